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
started=no
for _ in $(seq 100); do
  if grep -q '^PORT' "$log"; then started=yes; break; fi
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ "$started" != yes ]; then
  echo "run-client: the demo game server did not start (is port 47001 in use?); its output:" >&2
  cat "$log" >&2
  exit 1
fi
"$client" "${args[@]}" "$@"
