#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one, or both side by side.
# Usage: scripts/fuzz.sh [project_reader|interchange|all] [seconds] [libFuzzer options…]
#   (defaults: project_reader, 600; e.g. `scripts/fuzz.sh all 600 -jobs=2 -workers=2`)
# With -jobs, libFuzzer writes each job's log to fuzz-N.log in build-fuzz/run-TARGET/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
ORLITH_PACKAGES+=(clang libclang-rt-14-dev)
orlith_install_packages
dir="$ORLITH_ROOT/build-fuzz"
orlith_configure "$dir" -DCMAKE_CXX_COMPILER=clang++ -DORLITH_FUZZ=ON -DORLITH_BUILD_TESTS=OFF \
    -DORLITH_BUILD_BENCH=OFF -DORLITH_BUILD_GUI=OFF
target=${1:-project_reader}
seconds=${2:-600}
shift $(($# < 2 ? $# : 2))
case "$target" in
project_reader | interchange) targets=("$target") ;;
all) targets=(project_reader interchange) ;;
*) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac
cmake --build "$dir" $(printf -- '--target fuzz_%s ' "${targets[@]}") -j "$(orlith_jobs)"

run() {
    local target=$1 seeds run max timeout=10 extra=()
    shift
    case "$target" in
    # Projects are small; 1 MB reaches every shape of the reader.
    project_reader) seeds=corpus run=corpus-run max=1048576 extra=(-dict="$ORLITH_ROOT/fuzz/project.dict") ;;
    # Large enough for the deep, wide and long shapes of the seeds. A megabyte of boneyard,
    # kept as omitted text, takes some 25 s through every trip under the sanitizers.
    interchange) seeds=corpus-interchange run=corpus-interchange-run max=2097152 timeout=60 ;;
    esac
    local corpus="$ORLITH_ROOT/fuzz/$run"
    mkdir -p "$corpus" "$dir/run-$target"
    cp -n "$ORLITH_ROOT/fuzz/$seeds"/* "$corpus"/
    cd "$dir/run-$target"
    "$dir/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout="$timeout" \
        -max_len="$max" "${extra[@]}" "$@" "$corpus"
}

if [ ${#targets[@]} -eq 1 ]; then
    run "${targets[0]}" "$@"
else
    pids=()
    for t in "${targets[@]}"; do
        run "$t" "$@" >"$dir/run-$t.log" 2>&1 &
        pids+=($!)
    done
    status=0
    for p in "${pids[@]}"; do wait "$p" || status=1; done
    for t in "${targets[@]}"; do echo "== $t: $dir/run-$t.log"; tail -n 5 "$dir/run-$t.log"; done
    exit $status
fi
