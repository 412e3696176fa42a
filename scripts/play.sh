#!/usr/bin/env bash
# Runs the built game in the data folder, inside a virtual X server when there is no display.
# Arguments are passed to the game. scripts/run.sh builds both first.
set -euo pipefail
cd "$(dirname "$0")/../data"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec ../build/release/zorvic "$@"
fi

echo "No display found: running the game inside a virtual X server (Xvfb)."
# Nobody can see or answer a message box there: messages go to standard error.
export ZORVIC_NO_DIALOGS=1
# The server and the game each get a process group of their own, so a Ctrl+C in the terminal
# reaches this script alone: it passes the signal to the game, which saves and quits, and stops
# the server only after the game has gone. A server stopped first would take the game's display
# away in the middle of the frame.
auth_dir=$(mktemp -d)
server=
stop_server() {
    if [ -n "$server" ]; then
        kill -TERM "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$auth_dir"
}
export XAUTHORITY="$auth_dir/Xauthority"
# The server takes every cookie of its file, whatever display the entry names.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
touch "$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
# Xvfb picks a free display number and writes it down the pipe.
mkfifo "$auth_dir/display"
setsid Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 1280x1024x24 \
    3>"$auth_dir/display" >/dev/null 2>&1 &
server=$!
trap 'stop_server; exit 130' INT TERM
number=
read -r -t 30 number <"$auth_dir/display" || true
if [ -z "$number" ]; then
    echo "The virtual X server (Xvfb) did not start." >&2
    stop_server
    exit 1
fi
export DISPLAY=":$number"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"

setsid ../build/release/zorvic "$@" &
game=$!
trap 'forwarded=1; kill -INT "$game" 2>/dev/null || true' INT
trap 'forwarded=1; kill -TERM "$game" 2>/dev/null || true' TERM
# A signal passed on ends the wait early: wait again for the game's own exit. A second wait
# after the game's status was taken finds no such child (127).
status=0
while :; do
    forwarded=0
    code=0
    wait "$game" || code=$?
    if [ "$code" -eq 127 ]; then
        break
    fi
    status=$code
    if [ "$forwarded" = 0 ]; then
        break
    fi
done
trap - INT TERM
stop_server
exit "$status"
