#!/usr/bin/env bash
# Runs the client on the bundled demo content, windowed when a display
# exists and headless (600 frames) otherwise, with the demo game server on
# 127.0.0.1:47001 for the time of the run. Extra arguments go to the client.
set -euo pipefail
cd "$(dirname "$0")/.."
client=build/debug/app/gameclient
if [ ! -x "$client" ]; then
  echo "The client is not built yet: make run builds it." >&2
  exit 1
fi
args=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  args+=(--headless --frames 600)
fi
log=$(mktemp)
python3 tools/peer/demo_server.py --port 47001 --conns 4 --timeout 3600 >"$log" &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 50); do grep -q '^PORT' "$log" && break; sleep 0.1; done
"$client" "${args[@]}" "$@"
