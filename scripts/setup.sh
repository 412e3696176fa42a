#!/usr/bin/env bash
# Installs what building, testing and running Zorvic needs on Debian 12.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    libsdl2-dev libmpg123-dev libenet-dev libgl-dev libegl-dev libx11-dev
    libgtest-dev libgmock-dev libbenchmark-dev libbullet-dev
    xvfb xauth libgl1-mesa-dri libglx-mesa0 xdotool
    lame clang libclang-rt-14-dev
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

install=(apt-get install -y -qq --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    "${install[@]}"
else
    # A fresh Debian has no sudo: name the command itself, to be run as root (su -).
    echo "Missing packages. Run this as root (for example after su -), then try again:" >&2
    echo "  apt-get update -qq && DEBIAN_FRONTEND=noninteractive ${install[*]}" >&2
    exit 1
fi
