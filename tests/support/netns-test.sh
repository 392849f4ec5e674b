#!/usr/bin/env bash
# Runs one test program in a network namespace of its own, where only the loopback interface
# exists, so that nothing the program starts can reach past the machine.
# Usage: netns-test.sh PROGRAM [ARGUMENTS...]
#
# Where no namespace can be made (no user namespaces, no iproute2), the program runs as it is,
# with TEST_NETNS_MISSING saying why, and skips what needs one.
set -uo pipefail

if ! command -v ip >/dev/null 2>&1; then
    export TEST_NETNS_MISSING="ip (iproute2) is not installed"
    exec "$@"
fi
if ! reason=$(unshare --net --user --map-root-user ip link set lo up 2>&1); then
    export TEST_NETNS_MISSING="unshare --net --user failed: ${reason:-no reason given}"
    exec "$@"
fi
exec unshare --net --user --map-root-user sh -c 'ip link set lo up && exec "$@"' sh "$@"
