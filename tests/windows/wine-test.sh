#!/usr/bin/env bash
# Runs the Windows layer's test program under Wine, in a Wine prefix of its own in the build
# tree. Exits with the program's status, or with 77 (skipped, saying why) where Wine itself
# cannot run. No Wine server of the prefix outlives the script.
# Usage: wine-test.sh PREFIX PROGRAM.exe
set -uo pipefail

prefix=$1
program=$2
# The program's first line: Wine has started it.
marker='platform_test: started'

if ! command -v wine >/dev/null 2>&1; then
    echo "SKIP: no wine on the search path (Debian: the wine and wine64 packages)"
    exit 77
fi

export WINEPREFIX=$prefix
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer prompts, no menu entries made for the user's desktop.
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$prefix" || exit 1

stop_server() {
    # The server ends a few seconds after its last program; one that does not is ended.
    timeout 60 wineserver -w 2>/dev/null || wineserver -k 2>/dev/null
}
trap stop_server EXIT

# Wine itself first, with a program of its own: where that cannot run, the case is skipped;
# where it can, a program of ours that does not start is a failure. A fresh prefix takes some
# seconds to be made on the first start.
if ! probe=$(timeout 300 wine cmd /c exit 0 2>&1); then
    echo "$probe"
    echo "SKIP: Wine cannot run its own cmd here (output above)"
    exit 77
fi
log=$(mktemp "${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}/wine-test.XXXXXX") || exit 1
timeout 300 wine "$program" >"$log" 2>&1
status=$?
cat "$log"
if ! grep -q "^$marker" "$log"; then
    rm -f "$log"
    echo "FAIL: Wine runs, but did not start the program (status $status; output above)"
    exit 1
fi
rm -f "$log"
exit "$status"
