#!/usr/bin/env bash
# Configures and builds one configuration: release or asan (or tsan).
set -euo pipefail
cd "$(dirname "$0")/.."
config="${1:-release}"
case "$config" in
    release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    asan) flags=(-DCMAKE_BUILD_TYPE=Debug -DZORVIC_SANITIZE=ON -DZORVIC_BENCH=OFF) ;;
    fuzz) flags=(-DCMAKE_BUILD_TYPE=Debug -DZORVIC_FUZZ=ON -DZORVIC_TESTS=OFF -DZORVIC_BENCH=OFF
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    tsan) flags=(-DCMAKE_BUILD_TYPE=Debug -DZORVIC_TSAN=ON -DZORVIC_BENCH=OFF) ;;
    *) echo "unknown configuration: $config" >&2; exit 2 ;;
esac
cmake -S . -B "build/$config" -G Ninja "${flags[@]}" >/dev/null
cmake --build "build/$config"
