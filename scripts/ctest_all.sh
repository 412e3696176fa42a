#!/usr/bin/env bash
# Runs the tests of every built configuration; the caller provides the display.
set -uo pipefail
cd "$(dirname "$0")/.."
# Leaks and races inside system libraries (Mesa, SDL, X) are not ours to report.
# System libraries are built without frame pointers: the slow unwinder reaches their frames,
# so the suppressions can match.
export ASAN_OPTIONS="fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp"
status=0
for config in release asan tsan fuzz; do
    echo "=== testing $config"
    filter=()
    # ThreadSanitizer runs only the tests of the code that has a second thread: the loading
    # screen and the sound system on SDL's audio thread.
    if [ "$config" = tsan ]; then
        filter=(-R '^(LoadingScreen|SoundDevice)')
    fi
    ctest --test-dir "build/$config" --output-on-failure -j "$(nproc)" "${filter[@]}" || status=1
done
exit $status
