#!/usr/bin/env bash
# Cold start of the client, headless, to its first presented frame: the whole
# process (start-up, one frame, ordered shutdown), median of 10 runs, with
# the demo content as loose files and packed into res.dat.
# Usage: bench/cold_start.sh [BUILD_DIR]   (default build/rel, configured as
# Release when missing; another build type is refused: debug figures mislead)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/release_tree.sh
build=${1:-build/rel}
client=$build/app/gameclient
release_tree "$build" gameclient demo_resdat
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
write=$(mktemp -d)
trap 'rm -rf "$write"' EXIT
median() {
  local root=$1 times=()
  for _ in $(seq 10); do
    local start end
    start=$(date +%s%N)
    GAMECLIENT_WRITE_ROOT=$write "$client" --headless --frames 1 --read-root "$root" >/dev/null 2>&1
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 5,6p | awk '{s += $1} END {printf "%.1f ms\n", s / 2000}'
}
echo "loose files: $(median demo)"
echo "res.dat:     $(median "$build/demo-packed")"
