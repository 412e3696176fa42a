#!/usr/bin/env bash
# Builds the game and its data, then runs the game inside the data folder.
# Arguments are passed to the game (for example -window -nosound).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh play
scripts/build.sh game
build/release/zorvic_databuild data
exec scripts/play.sh "$@"
