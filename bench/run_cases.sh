#!/bin/bash
# Runs every case of one benchmark program in a process of its own:
#   bench/run_cases.sh PROGRAM [benchmark options...]
# A case that runs after others in the same process finds the heap, the
# allocator's thresholds and the driver's caches as they left them, and can
# look faster than a screen's first frames really are; alone, each case pays
# its own start. Options (a --benchmark_filter, say) go to every run; the
# status is the worst of the runs.
set -u
prog=${1:?usage: run_cases.sh PROGRAM [benchmark options...]}
shift
cases=$("$prog" --benchmark_list_tests "$@") || exit
status=0
while IFS= read -r name; do
    [ -n "$name" ] || continue
    # The name as a regular expression matching itself alone.
    pattern=$(printf '%s' "$name" | sed 's/[][\\.*^$+?(){}|]/\\&/g')
    "$prog" "$@" --benchmark_filter="^$pattern\$" || status=$?
done <<<"$cases"
exit $status
