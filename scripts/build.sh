#!/usr/bin/env bash
# Configures and builds one configuration: release, asan, tsan or fuzz; "game" builds only the
# game and the data builder in the release folder, which needs none of the test packages.
set -euo pipefail
cd "$(dirname "$0")/.."
config="${1:-release}"
release_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "$config" = game ]; then
    # A folder the test command has configured already keeps its tests and benchmarks.
    if [ ! -f build/release/CMakeCache.txt ]; then
        cmake -S . -B build/release -G Ninja "${release_flags[@]}" -DZORVIC_TESTS=OFF \
            -DZORVIC_BENCH=OFF >/dev/null
    fi
    cmake --build build/release --target zorvic zorvic_databuild
    exit 0
fi
case "$config" in
    release) flags=("${release_flags[@]}" -DZORVIC_TESTS=ON -DZORVIC_BENCH=ON) ;;
    asan) flags=(-DCMAKE_BUILD_TYPE=Debug -DZORVIC_SANITIZE=ON -DZORVIC_BENCH=OFF) ;;
    fuzz) flags=(-DCMAKE_BUILD_TYPE=Debug -DZORVIC_FUZZ=ON -DZORVIC_TESTS=OFF -DZORVIC_BENCH=OFF
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    tsan) flags=(-DCMAKE_BUILD_TYPE=Debug -DZORVIC_TSAN=ON -DZORVIC_BENCH=OFF) ;;
    *) echo "unknown configuration: $config" >&2; exit 2 ;;
esac
# Under ThreadSanitizer or the fuzzing instrumentation the data builder runs many times slower
# and finds nothing the release and asan runs do not: those two take the release builder.
if [ "$config" = tsan ] || [ "$config" = fuzz ]; then
    cmake -S . -B build/release -G Ninja "${release_flags[@]}" -DZORVIC_TESTS=ON >/dev/null
    cmake --build build/release --target zorvic_databuild
    flags+=(-DZORVIC_DATA_BUILDER="$PWD/build/release/zorvic_databuild")
fi
cmake -S . -B "build/$config" -G Ninja "${flags[@]}" >/dev/null
cmake --build "build/$config"
