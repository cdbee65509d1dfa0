#!/usr/bin/env bash
# Like-for-like frame time of the sprite scene against the LOVE 2D framework:
# BM_SpriteScene (bench/sprite_bench.cpp) and bench/love/main.lua draw the
# same moving, wrapping 64x64 straight-alpha sprites in a 1136x640 window of
# the same Xvfb server on Mesa's llvmpipe, vsync off, each reporting the
# median frame time of SCENE_FRAMES frames (events, moves, clear, draw,
# present).
# Runs alternate ours / LOVE for each sprite count, ROUNDS times (default 5);
# each pair gives a ratio ours/LOVE and the median ratio is reported, with
# the llvmpipe thread count and the load average before and after.
#
# Optional tools, only for this script (never a build or CI dependency):
#   apt-get install -y love xvfb
#
# Usage: bench/love_compare.sh [BUILD_DIR]   (default build/rel, configured
# as Release when missing). ROUNDS=N, COUNTS="100 1000" and SCENE_FRAMES=N
# (timed frames per run, default 300) override.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/release_tree.sh
build=${1:-build/rel}
rounds=${ROUNDS:-5}
counts=(${COUNTS:-100 1000 10000})
ours=$build/bench/bench_sprite_bench

if [[ -z ${LOVE_COMPARE_INSIDE_XVFB:-} ]]; then
  need_tools love xvfb-run python3
  release_tree "$build" bench_sprite_bench
  # One X server for every run of both programs.
  export LOVE_COMPARE_INSIDE_XVFB=1
  exec xvfb-run -a -s "-screen 0 1136x640x24" "$0" "$build"
fi

export LIBGL_ALWAYS_SOFTWARE=1 GAMECLIENT_VIDEO=window
threads=${LP_NUM_THREADS:-$(nproc)}
echo "llvmpipe threads: $threads (LP_NUM_THREADS, else the CPU count)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

ours_ms() {  # ours_ms N -> median ms (batched)
  "$ours" --benchmark_filter="BM_SpriteScene/$1/1/" --benchmark_format=json 2>/dev/null |
    python3 -c '
import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("label") != "sdl":
        sys.exit("not drawn to a window: " + str(b.get("label") or b.get("error_message")))
    print("%.3f" % b["median_ms"])
'
}
love_ms() {  # love_ms N -> median ms
  love bench/love "$1" 2>/dev/null | awk -v n="$1" '$1 == n {print $2}' | tail -1
}

declare -A ratios ours_all love_all
for ((r = 1; r <= rounds; ++r)); do
  for n in "${counts[@]}"; do
    o=$(ours_ms "$n")
    l=$(love_ms "$n")
    ratio=$(awk -v o="$o" -v l="$l" 'BEGIN { printf "%.3f", o / l }')
    printf 'round %d  %6d sprites  ours %8s ms  love %8s ms  ratio %s  load %s\n' \
      "$r" "$n" "$o" "$l" "$ratio" "$(cut -d' ' -f1 /proc/loadavg)"
    ratios[$n]+="$ratio "
    ours_all[$n]+="$o "
    love_all[$n]+="$l "
  done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
echo
printf '%-8s %12s %12s %14s\n' sprites ours_ms love_ms median_ratio
for n in "${counts[@]}"; do
  printf '%-8s %12s %12s %14s\n' "$n" "$(median <<<"${ours_all[$n]}")" "$(median <<<"${love_all[$n]}")" \
    "$(median <<<"${ratios[$n]}")"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
