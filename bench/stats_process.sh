#!/usr/bin/env bash
# Times `--stats` on a generated project as a whole process (start-up, read, pagination,
# printing) with /usr/bin/time -v, and prints the median wall time and peak memory.
#   bench/stats_process.sh BUILD_DIR [PAGES] [RUNS]
set -euo pipefail
build=${1:?usage: stats_process.sh BUILD_DIR [PAGES] [RUNS]}
pages=${2:-120}
runs=${3:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_project" "$pages" "$work/project.orlithscript"
for _ in $(seq "$runs"); do
    /usr/bin/time -v "$build/src/app/orlithscripts" --stats "$work/project.orlithscript" \
        2>&1 >/dev/null |
        awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = t[n] + 60 * t[n-1] }
                    /Maximum resident set size/ { print s, $2 }'
done >"$work/times"
wall=$(sort -n -k1,1 "$work/times" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] * 1000 }')
rss=$(sort -n -k2,2 "$work/times" | awk '{ a[NR] = $2 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1024 }')
echo "--stats of $pages pages, $runs runs: median wall $wall ms, median peak RSS $rss MiB"
