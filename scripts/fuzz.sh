#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one.
# Usage: scripts/fuzz.sh [project_reader|interchange] [seconds]   (defaults: project_reader, 600)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
ORLITH_PACKAGES+=(clang libclang-rt-14-dev)
orlith_install_packages
dir="$ORLITH_ROOT/build-fuzz"
orlith_configure "$dir" -DCMAKE_CXX_COMPILER=clang++ -DORLITH_FUZZ=ON -DORLITH_BUILD_TESTS=OFF \
    -DORLITH_BUILD_BENCH=OFF -DORLITH_BUILD_GUI=OFF
target=${1:-project_reader}
seconds=${2:-600}
cmake --build "$dir" --target "fuzz_$target" -j "$(orlith_jobs)"
case "$target" in
project_reader) seeds=corpus run=corpus-run extra=(-dict="$ORLITH_ROOT/fuzz/project.dict") ;;
interchange) seeds=corpus-interchange run=corpus-interchange-run extra=() ;;
*) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac
corpus="$ORLITH_ROOT/fuzz/$run"
mkdir -p "$corpus"
cp -n "$ORLITH_ROOT/fuzz/$seeds"/* "$corpus"/
"$dir/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -max_len=65536 "${extra[@]}" "$corpus"
