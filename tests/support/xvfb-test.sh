#!/usr/bin/env bash
# Runs one test program on a private Xvfb screen of the given size and DPI, through Qt's xcb
# platform, as on a desktop whose font DPI is set to the same value.
# Usage: xvfb-test.sh WIDTHxHEIGHT DPI PROGRAM [ARGUMENTS...]
#
# The server picks a free display itself (-displayfd), listens on no TCP port, takes only
# clients with its own cookie, and never outlives this script: it is stopped on every exit,
# and both it and the test are killed by the kernel should this script be killed outright.
set -uo pipefail

size=$1
dpi=$2
shift 2

# Under CTest the folder lies in the case's own sandbox, so not even a killed run litters /tmp.
work=$(mktemp -d "${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}/xvfb-test.XXXXXX") || exit 1
server=
program=
stop() {
    for pid in $program $server; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
export XAUTHORITY=$work/auth
: >"$XAUTHORITY"
: >"$work/server-auth"
# The server reads every cookie in its file; the display number is not known yet.
xauth -q -f "$work/server-auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie" || exit 1

mkfifo "$work/display"
# -noreset keeps the font DPI below once the setting client has gone.
setpriv --pdeathsig KILL -- Xvfb -displayfd 3 -screen 0 "${size}x24" -dpi "$dpi" \
    -nolisten tcp -noreset -auth "$work/server-auth" 3>"$work/display" 2>"$work/server.log" &
server=$!
display=
read -r -t 30 display <"$work/display"
if [ -z "$display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
fi
export DISPLAY=:$display
xauth -q add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie" || exit 1

# Qt's xcb platform takes its logical DPI from Xft.dpi, as desktops set it; without it the
# DPI comes from the screen's size in whole millimetres and misses the value by a little.
xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi
" || exit 1

# On an X display without a session bus, libdbus would try to start one through X11
# autolaunch, and such a bus would outlive the run; the test gets an address that leads
# nowhere instead, as the offscreen runs effectively have.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-session-bus

# In the background, so that a signal to this script ends the wait at once.
QT_QPA_PLATFORM=xcb setpriv --pdeathsig KILL -- "$@" &
program=$!
wait "$program"
status=$?
program=
exit "$status"
