#!/usr/bin/env bash
# Builds every configuration and runs every test in each. Pixel tests need a display:
# without one the tests run inside a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
for config in release asan; do
    echo "=== building $config"
    scripts/build.sh "$config"
done

run_ctest() {
    local status=0
    for config in release asan; do
        echo "=== testing $config"
        ctest --test-dir "build/$config" --output-on-failure -j "$jobs" || status=1
    done
    return $status
}

if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
    run_ctest
else
    export -f run_ctest
    export jobs
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c run_ctest
fi
