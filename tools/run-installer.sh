#!/usr/bin/env bash
# Installs what is needed, builds the installer and runs it. With a display the
# window opens for you; without one it runs under Xvfb and saves screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-$root/build-run}
shots=${SCREENSHOT_DIR:-$build/screenshots}

tools/install-deps.sh

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINSTALLER_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target tarnwick tarnwick-demo

if [ -n "${DISPLAY:-}" ]; then
    exec "$build/tarnwick"
fi

echo "No display: running under Xvfb, screenshots go to $shots"
xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 96" \
    "$build/tools/tarnwick-demo" --screenshots "$shots"
