#!/usr/bin/env bash
# Times `--stats` on a generated project as a whole process (start-up, read, pagination,
# printing), and prints the median wall time and peak memory.
#   bench/stats_process.sh BUILD_DIR [PAGES] [RUNS] [KIND]
# KIND is passed to make_project: --produced, or --emphasis for one paragraph of PAGES KiB.
set -euo pipefail
build=${1:?usage: stats_process.sh BUILD_DIR [PAGES] [RUNS]}
pages=${2:-120}
runs=${3:-11}
kind=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_project" "$pages" "$work/project.orlithscript" ${kind:+"$kind"}
# Wall time to the microsecond from the clock (time(1) counts hundredths), peak memory from
# time(1).
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    rss=$(/usr/bin/time -f %M "$build/src/app/orlithscripts" --stats \
        "$work/project.orlithscript" 2>&1 >/dev/null | tail -n 1)
    end=$(date +%s%N)
    echo "$(((end - start) / 1000)) $rss"
done >"$work/times"
wall=$(sort -n -k1,1 "$work/times" | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1000 }')
rss=$(sort -n -k2,2 "$work/times" | awk '{ a[NR] = $2 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1024 }')
what="$pages pages${kind:+ ($kind)}"
[ "$kind" = --emphasis ] && what="one paragraph of $pages KiB in alternating emphasis"
echo "--stats of $what, $runs runs: median wall $wall ms, median peak RSS $rss MiB"
