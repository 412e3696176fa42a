#!/usr/bin/env bash
# Installs what Zorvic needs on Debian 12: "play" for building and running the game, no argument
# for that and everything the tests, benchmarks and fuzz targets need as well.
set -euo pipefail

play_packages=(
    build-essential cmake ninja-build pkg-config
    libsdl2-dev libmpg123-dev libenet-dev libgl-dev libegl-dev libx11-dev
    xvfb xauth libgl1-mesa-dri libglx-mesa0
    lame
)
test_packages=(
    git libgtest-dev libgmock-dev libbenchmark-dev libbullet-dev xdotool
    clang libclang-rt-14-dev
)

case "${1:-all}" in
    play) packages=("${play_packages[@]}") ;;
    all) packages=("${play_packages[@]}" "${test_packages[@]}") ;;
    *) echo "usage: $0 [play]" >&2; exit 2 ;;
esac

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
