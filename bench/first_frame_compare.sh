#!/usr/bin/env bash
# Like-for-like cold start to the first frame against the LOVE 2D framework:
# the client of a Release tree on the demo (`--window --frames 1`) and
# bench/love_frame (a one-frame love.run drawing a text line and a
# rectangle) each start, draw one frame in a window of the same Xvfb server
# (Mesa's llvmpipe) and quit. The whole process is timed, from the start to
# its exit, with its peak resident memory.
# Runs come in pairs, ours and LOVE's back to back, the order swapped from one
# pair to the next, PAIRS times (default 8) after one unmeasured run of each
# (page cache, Mesa's shader cache). Each pair gives a ratio ours/LOVE; the
# median ratio is printed with its range, the medians of both programs (with
# their CPU time, every thread) and the load average before and after.
#
# Optional tools, only for this script (never a build or CI dependency):
#   apt-get install -y love xvfb
#
# Usage: bench/first_frame_compare.sh [BUILD_DIR]   (default build/rel,
# configured as Release when missing). PAIRS=N overrides the pair count;
# OURS="path/to/gameclient" times another client binary (an A/B of two
# builds: OTHER="path/to/gameclient" then takes LOVE's place).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/release_tree.sh
build=${1:-build/rel}

if [[ -z ${FIRST_FRAME_INSIDE_XVFB:-} ]]; then
  need_tools xvfb-run python3
  [[ -n ${OTHER:-} ]] || need_tools love
  [[ -n ${OURS:-} ]] || release_tree "$build" gameclient
  # One X server for every run of both programs.
  export FIRST_FRAME_INSIDE_XVFB=1
  exec xvfb-run -a -s "-screen 0 1136x640x24" "$0" "$build"
fi

export LIBGL_ALWAYS_SOFTWARE=1
ours=${OURS:-$build/app/gameclient}
write=$(mktemp -d)
trap 'rm -rf "$write"' EXIT
export GAMECLIENT_WRITE_ROOT=$write
if [[ -n ${OTHER:-} ]]; then
  other_name=other
  other=("$OTHER" --window --frames 1 --read-root demo)
else
  other_name=love
  other=(love bench/love_frame)
fi

python3 - "${PAIRS:-8}" "$other_name" -- "$ours" --window --frames 1 --read-root demo -- "${other[@]}" <<'EOF'
import os, statistics, subprocess, sys, time

pairs, other_name = int(sys.argv[1]), sys.argv[2]
rest = sys.argv[4:]
split = rest.index("--")
commands = {"ours": rest[:split], other_name: rest[split + 1:]}

def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])

def run(name):
    """Wall time in ms, peak RSS in KiB and CPU time (user + system, every thread) in ms of one run."""
    start = time.perf_counter()
    child = subprocess.Popen(commands[name], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = child.stderr.read()
    _, status, usage = os.wait4(child.pid, 0)
    ms = (time.perf_counter() - start) * 1000
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit("%s exited with %d: %s" % (name, child.returncode, err.decode(errors="replace")[-400:]))
    return ms, usage.ru_maxrss, (usage.ru_utime + usage.ru_stime) * 1000

print("load average before:", load())
for name in commands:  # page cache and shader cache
    run(name)
rows = []
for p in range(pairs):
    order = ["ours", other_name] if p % 2 == 0 else [other_name, "ours"]
    got = {name: run(name) for name in order}
    (o_ms, o_kb, o_cpu), (l_ms, l_kb, l_cpu) = got["ours"], got[other_name]
    rows.append((o_ms, l_ms, o_ms / l_ms, o_kb, l_kb, o_kb / l_kb, o_cpu, l_cpu))
    print("pair %2d  ours %7.1f ms %7d KiB cpu %6.1f  %s %7.1f ms %7d KiB cpu %6.1f  time %.3f  rss %.3f  load %s"
          % (p + 1, o_ms, o_kb, o_cpu, other_name, l_ms, l_kb, l_cpu, o_ms / l_ms, o_kb / l_kb, load().split()[0]))

def col(i):
    return [r[i] for r in rows]

med = statistics.median
print()
print("ours median %.1f ms, %s median %.1f ms" % (med(col(0)), other_name, med(col(1))))
print("time ratio ours/%s: median %.3f (range %.3f to %.3f) over %d pairs"
      % (other_name, med(col(2)), min(col(2)), max(col(2)), pairs))
print("peak RSS ours %d KiB, %s %d KiB: median ratio %.3f (range %.3f to %.3f)"
      % (med(col(3)), other_name, med(col(4)), med(col(5)), min(col(5)), max(col(5))))
print("CPU time (user + system) ours %.1f ms, %s %.1f ms (medians)" % (med(col(6)), other_name, med(col(7))))
print("load average after:", load())
EOF
