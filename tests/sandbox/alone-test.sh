#!/usr/bin/env bash
# A test program run as a developer runs it, outside ctest: with nothing of ctest's
# environment and a home folder of its own. It must pass and leave that home as it found it.
# Usage: alone-test.sh PROGRAM [TEST FUNCTION...]
set -uo pipefail

home=$(mktemp -d "${TMPDIR:-/tmp}/developer-home.XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT
touch "$home/.profile"
before=$(cd "$home" && find . | sort)

# The sanitizer builds' settings pass on: they are the build's, not the developer's.
keep=()
for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
    [ -n "${!name:-}" ] && keep+=("$name=${!name}")
done
env -i PATH="$PATH" HOME="$home" USER="${USER:-developer}" "${keep[@]}" "$@"
status=$?

after=$(cd "$home" && find . | sort)
if [ "$before" != "$after" ]; then
    echo "FAIL: the run changed the developer's home:"
    diff <(echo "$before") <(echo "$after")
    exit 1
fi
exit "$status"
