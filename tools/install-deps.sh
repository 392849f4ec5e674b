#!/usr/bin/env bash
# Installs the Debian packages the installer and its tests need, skipping the
# ones already present. Usage: tools/install-deps.sh [extra packages...]
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config ca-certificates openssl curl
    qtbase5-dev qttools5-dev-tools qttools5-dev libqt5svg5-dev libaria2-0-dev
    xvfb xauth x11-utils libxcb1-dev fonts-wqy-microhei g++-mingw-w64-x86-64 iproute2
    wine wine64
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
