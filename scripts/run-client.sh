#!/usr/bin/env bash
# Runs the client on the bundled demo content: windowed when a display exists,
# headless otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
client=build/debug/app/gameclient
if [ ! -x "$client" ]; then
  echo "The client program is not built yet; the libraries and tests are:"
  echo "  make test"
  exit 0
fi
args=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  args+=(--headless --frames 600)
fi
exec "$client" "${args[@]}" "$@"
