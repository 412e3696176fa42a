#!/usr/bin/env bash
# Builds the game and its data, then runs the game inside the data folder.
# Arguments are passed to the game (for example -window -nosound).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release
build/release/zorvic_databuild data
cd data
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: running the game inside a virtual X server (Xvfb)."
    # Nobody can see or answer a message box there: messages go to standard error.
    export ZORVIC_NO_DIALOGS=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" ../build/release/zorvic "$@"
fi
exec ../build/release/zorvic "$@"
