#!/usr/bin/env bash
# Builds every configuration and runs every test in each. Pixel tests need a display:
# without one (and always in CI) the tests run inside a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

for config in release asan tsan fuzz; do
    echo "=== building $config"
    scripts/build.sh "$config"
done

if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
    exec scripts/ctest_all.sh
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" scripts/ctest_all.sh
