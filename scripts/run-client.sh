#!/usr/bin/env bash
# Runs the client on the bundled demo content with its peers for the time of
# the run: the demo game server on 127.0.0.1:47001 and the update server on
# 127.0.0.1:47002 (serving pack/demo_pack.bin, made here). The store kit
# simulator signs the player out and in again when the sign-in view opens.
#
# DEMO_SERVER_PORT and DEMO_UPDATE_PORT name other ports for the two peers;
# 0 lets the system pick a free one. The ports the peers got go into
# "demo.ini" in the run's write root, where the demo looks for its peers.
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
server_port=${DEMO_SERVER_PORT:-47001}
update_port=${DEMO_UPDATE_PORT:-47002}
for p in "$server_port" "$update_port"; do
  if ! [[ $p =~ ^[0-9]{1,5}$ ]] || [ "$((10#$p))" -gt 65535 ]; then
    echo "run-client: DEMO_SERVER_PORT and DEMO_UPDATE_PORT take a port from 0 to 65535" >&2
    exit 2
  fi
done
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

# Starts a peer and waits for its "PORT <n>" line; the port it listens on is
# then in $peer_port. A peer that cannot start says why in one line on its
# stderr (a port in use, say), which becomes the one line printed here;
# anything longer is shown whole.
start_peer() {
  local name=$1 log=$work/$1.log err=$work/$1.err
  shift
  # Made before the peer starts: the peer's own shell may open them later
  # than the loop below first reads them.
  : >"$log"
  : >"$err"
  python3 "$@" >"$log" 2>"$err" &
  pids+=($!)
  # A peer starts in well under a second; a loaded machine may take longer.
  local deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    # A whole first line only.
    if [ "$(wc -l <"$log")" -ge 1 ]; then
      peer_port=$(sed -n '1s/^PORT \([0-9][0-9]*\)$/\1/p' "$log")
      [ -n "$peer_port" ] && return 0
    fi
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
start_peer "demo game server" tools/peer/demo_server.py --port "$((10#$server_port))" --conns 4 --timeout 3600
server_port=$peer_port
# The pack goes out in 48 chunks 60 ms apart: the bar fills over about three
# seconds, while the tour runs.
start_peer "update server" tools/peer/update_server.py --port "$((10#$update_port))" --root "$work/release" \
  --timeout 3600 --fault slow --slow-ms 60
update_port=$peer_port

# The demo's settings in a write root of the run's own: like every file there,
# "demo.ini" is stored under the MD5 of its name, split after 16 digits.
write_settings() {
  local md5
  md5=$(printf %s demo.ini | md5sum | cut -c1-32)
  (umask 077 && mkdir -p "$1/${md5:0:16}" &&
    printf '[server]\nhost=127.0.0.1\nport=%s\n[update]\nhost=127.0.0.1\nport=%s\n' "$server_port" "$update_port" \
      >"$1/${md5:0:16}/${md5:16}")
}

export GAMECLIENT_STORE_KIT=${GAMECLIENT_STORE_KIT:-show>sign-out:P7@300;sign-out>sign-in:K2@300}
args=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  write_settings "$work/write"
  args=(--args scripts/demo-tour.args --headless --write-root "$work/write")
elif [ "$server_port" != 47001 ] || [ "$update_port" != 47002 ]; then
  # A game played by hand keeps the player's write root, unless the demo's
  # peers are on other ports than the demo's own: then the run has a fresh
  # one that names them.
  write_settings "$work/write"
  args=(--write-root "$work/write")
fi
# The client's exit status is the script's (3: the main script failed).
status=0
"$client" "${args[@]}" "$@" || status=$?
if [ "$status" -eq 3 ]; then
  echo "run-client: the main script failed (see the error above): exit status 3" >&2
fi
exit "$status"
