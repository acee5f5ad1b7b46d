#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and fuzzes the project reader.
# Usage: scripts/fuzz.sh [seconds]   (default 600)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
ORLITH_PACKAGES+=(clang libclang-rt-14-dev)
orlith_install_packages
dir="$ORLITH_ROOT/build-fuzz"
orlith_configure "$dir" -DCMAKE_CXX_COMPILER=clang++ -DORLITH_FUZZ=ON -DORLITH_BUILD_TESTS=OFF \
    -DORLITH_BUILD_BENCH=OFF -DORLITH_BUILD_GUI=OFF
cmake --build "$dir" --target fuzz_project_reader -j "$(orlith_jobs)"
corpus="$ORLITH_ROOT/fuzz/corpus-run"
mkdir -p "$corpus"
cp -n "$ORLITH_ROOT"/fuzz/corpus/* "$corpus"/
"$dir/fuzz/fuzz_project_reader" -max_total_time="${1:-600}" -rss_limit_mb=2048 -timeout=10 \
    -max_len=65536 -dict="$ORLITH_ROOT/fuzz/project.dict" "$corpus"
