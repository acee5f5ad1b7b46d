#!/usr/bin/env bash
# Times the whole headless export of a generated project as a process (start-up, read, render,
# write) with /usr/bin/time -v, and prints the median wall time and peak memory.
#   bench/export_process.sh BUILD_DIR [PAGES] [RUNS] [--produced]
# --produced: with emphasis, dual dialogues and scene numbers.
set -euo pipefail
build=${1:?usage: export_process.sh BUILD_DIR [PAGES] [RUNS]}
pages=${2:-120}
runs=${3:-11}
produced=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_project" "$pages" "$work/project.orlithscript" $produced
# /usr/bin/time gives the peak memory; its wall clock counts only hundredths of a second, so
# the wall time is taken here, to the microsecond (it includes starting /usr/bin/time).
for _ in $(seq "$runs"); do
    start=$EPOCHREALTIME
    rss=$(/usr/bin/time -v "$build/src/app/orlithscripts" --export-pdf "$work/out.pdf" \
        "$work/project.orlithscript" 2>&1 >/dev/null |
        awk -F': ' '/Maximum resident set size/ { print $2 }')
    end=$EPOCHREALTIME
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $rss"
done >"$work/times"
wall=$(sort -n -k1,1 "$work/times" | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] * 1000 }')
rss=$(sort -n -k2,2 "$work/times" | awk '{ a[NR] = $2 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1024 }')
most=$(sort -n -k2,2 "$work/times" | awk '{ a[NR] = $2 } END { printf "%.1f", a[NR] / 1024 }')
echo "export of $pages pages, $runs runs: median wall $wall ms, median peak RSS $rss MiB (highest $most MiB)"
