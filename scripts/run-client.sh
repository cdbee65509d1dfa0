#!/usr/bin/env bash
# Runs the client on the bundled demo content with its peers for the time of
# the run: the demo game server on 127.0.0.1:47001 and the update server on
# 127.0.0.1:47002 (serving pack/demo_pack.bin, made here). The store kit
# simulator signs the player out and in again when the sign-in view opens.
#
# With a display the client opens a window and the demo is played by hand.
# Without one it runs headless with a fresh write root and plays itself:
# synthetic taps on "Send" and "Sign in", drags on the track bar and the list, then "Quit",
# upon which the demo prints its summary and the client exits.
# Extra arguments go to the client.
set -euo pipefail
cd "$(dirname "$0")/.."
# The client of the debug tree (CLIENT_BINARY_DIR names another tree).
client=${CLIENT_BINARY_DIR:-build/debug}/app/gameclient
if [ ! -x "$client" ]; then
  echo "The client is not built yet: make run builds it." >&2
  exit 1
fi
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # What the peers wrote on stderr while they ran.
  for f in "$work"/*.err; do
    if [ -s "$f" ]; then cat "$f" >&2; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a peer and waits for its "PORT" line. A peer that cannot start says
# why in one line on its stderr (a port in use, say), which becomes the one
# line printed here; anything longer is shown whole.
start_peer() {
  local name=$1 log=$work/$1.log err=$work/$1.err
  shift
  python3 "$@" >"$log" 2>"$err" &
  pids+=($!)
  for _ in $(seq 100); do
    grep -q '^PORT' "$log" && return 0
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$(wc -l <"$err")" -eq 1 ]; then
    echo "run-client: the $name did not start: $(sed 's/^[^:]*: //' "$err")" >&2
  else
    echo "run-client: the $name did not start; its output:" >&2
    cat "$log" "$err" >&2
  fi
  : >"$err"
  exit 1
}

mkdir -p "$work/release/named/pack"
head -c 393216 /dev/urandom >"$work/release/named/pack/demo_pack.bin"
start_peer "demo game server" tools/peer/demo_server.py --port 47001 --conns 4 --timeout 3600
# The pack goes out in 48 chunks 60 ms apart: the bar fills over about three
# seconds, while the tour runs.
start_peer "update server" tools/peer/update_server.py --port 47002 --root "$work/release" --timeout 3600 \
  --fault slow --slow-ms 60

export GAMECLIENT_STORE_KIT=${GAMECLIENT_STORE_KIT:-show>sign-out:P7@300;sign-out>sign-in:K2@300}
args=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  args=(--args scripts/demo-tour.args --headless --write-root "$work/write")
fi
# The client's exit status is the script's (3: the main script failed).
status=0
"$client" "${args[@]}" "$@" || status=$?
if [ "$status" -eq 3 ]; then
  echo "run-client: the main script failed (see the error above): exit status 3" >&2
fi
exit "$status"
