#!/usr/bin/env bash
# Side-by-side frame time of the sprite scene: our sprite benchmark (headless
# EGL surface) against the same scene drawn by the LOVE 2D framework in a
# 1136x640 window under Xvfb. Both use Mesa's software renderer, vsync off,
# the median of 300 frames for 100, 1,000 and 10,000 64x64 sprites.
#
# Optional tools, only for this script (not part of the build or CI deps):
#   apt-get install -y love xvfb        # optional: LOVE reference run
#
# Usage: bench/love_compare.sh [BUILD_DIR]   (default build/rel)
# BUILD_DIR must be a Release configuration with benchmarks enabled, e.g.
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DCLIENT_TESTS=OFF
#   cmake --build build/rel --target bench_sprite_bench
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/rel}
ours=$build/bench/bench_sprite_bench
counts=(100 1000 10000)

for tool in love xvfb-run python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing '$tool' (optional: apt-get install -y love xvfb)" >&2
    exit 1
  fi
done
if [[ -f $build/build.ninja || -f $build/Makefile ]]; then
  cmake --build "$build" --target bench_sprite_bench >/dev/null
fi
if [[ ! -x $ours ]]; then
  echo "no $ours; build it with:" >&2
  echo "  cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCLIENT_TESTS=OFF" >&2
  echo "  cmake --build $build --target bench_sprite_bench" >&2
  exit 1
fi

export LIBGL_ALWAYS_SOFTWARE=1
xvfb=(xvfb-run -a -s "-screen 0 1136x640x24")

# Our figures: "N median_ms" per sprite count, from the benchmark's JSON.
declare -A our_ms
while read -r n ms; do our_ms[$n]=$ms; done < <(
  "$ours" --benchmark_filter='BM_SpriteFrame' --benchmark_format=json 2>/dev/null |
    python3 -c '
import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    if "median_ms" in b:
        print(int(b["sprites"]), "%.3f" % b["median_ms"])
')

love_run() {  # love_run N [batch] -> median ms
  "${xvfb[@]}" love bench/love "$@" | awk -v n="$1" '$1 == n {print $2}' | tail -1
}

printf '%-8s %12s %12s %10s %14s\n' sprites ours_ms love_ms ours/love love_batch_ms
for n in "${counts[@]}"; do
  o=${our_ms[$n]:-}
  l=$(love_run "$n")
  b=$(love_run "$n" batch)
  ratio=$(awk -v o="$o" -v l="$l" 'BEGIN { if (o != "" && l > 0) printf "%.2f", o / l; else print "n/a" }')
  printf '%-8s %12s %12s %10s %14s\n' "$n" "${o:-n/a}" "${l:-n/a}" "$ratio" "${b:-n/a}"
done
echo "ours: headless EGL, clear + draw + glFinish; love: Xvfb window, clear + draw + present"
