#!/usr/bin/env bash
# Installs what is needed, builds the installer against a local stand-in vendor
# on 127.0.0.1 (its own test CA, trusted through the build-time settings; checks
# stay on), starts that vendor and runs the whole road. With a display you click
# through it yourself; without one it runs under Xvfb, clicks Install and then
# Launch as a user would, and saves a screenshot of each page.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-$root/build-run}
port=${DEMO_PORT:-47443}
shots=${SCREENSHOT_DIR:-$build/screenshots}
vendor="https://127.0.0.1:$port"

tools/install-deps.sh

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DINSTALLER_CONFIG_URL_1="$vendor/mirror1/download_config.json" \
    -DINSTALLER_CONFIG_URL_2="$vendor/mirror2/download_config.json" \
    -DINSTALLER_CONFIG_URL_3="$vendor/mirror3/download_config.json" \
    -DINSTALLER_DEFAULT_URL_PRODUCT="$vendor/download_default/framquill-x64.exe" \
    -DINSTALLER_ANALYTICS_ORIGIN="$vendor" \
    -DINSTALLER_ANALYTICS_MEASUREMENT_ID="G-DEMO000001" \
    -DINSTALLER_ANALYTICS_API_SECRET="local-demo-vendor" \
    -DINSTALLER_EXTRA_CA_FILE="$build/testca/ca-bundle.pem"
cmake --build "$build" -j "$(nproc)" --target tarnwick tarnwick-demo standin-vendor standin-setup

# The demo installs its stand-in product into a folder of its own, never into
# the real user's application data.
demo_data="$build/demo-data"
rm -rf "$demo_data"
mkdir -p "$demo_data"
export XDG_DATA_HOME="$demo_data"

"$build/tools/standin-vendor" --port "$port" --setup "$build/tools/standin-setup" &
vendor_pid=$!
trap 'kill "$vendor_pid" 2>/dev/null || true; wait "$vendor_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    curl -sf --cacert "$build/testca/ca.pem" "$vendor/mirror1/download_config.json" >/dev/null && break
    sleep 0.1
done

if [ -n "${DISPLAY:-}" ]; then
    "$build/tarnwick"
else
    echo "No display: running under Xvfb; screenshots go to $shots"
    rm -rf "$shots"
    xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 96" \
        "$build/tools/tarnwick-demo" --autopilot --screenshots "$shots"
fi
