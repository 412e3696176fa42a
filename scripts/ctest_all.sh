#!/usr/bin/env bash
# Runs the tests of every built configuration; the caller provides the display.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
for config in release asan; do
    echo "=== testing $config"
    ctest --test-dir "build/$config" --output-on-failure -j "$(nproc)" || status=1
done
exit $status
