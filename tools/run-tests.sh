#!/usr/bin/env bash
# Installs what is needed, builds the installer with its tests and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-$root/build}
jobs=$(nproc)

tools/install-deps.sh

# The test build trusts the test CA (system store plus the test CA) in the
# download engine and in Qt; certificate checks stay on.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DINSTALLER_EXTRA_CA_FILE="$build/testca/ca-bundle.pem"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
