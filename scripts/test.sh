#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite through CTest.
# With ORLITH_SANITIZE=1 it uses a second build directory built with ASan and UBSan.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
orlith_install_packages test
dir="$ORLITH_ROOT/build-tests"
# Prefix /usr lays the tree out as the Debian package installs it, so the package tests can
# pack this very build.
args=(-DORLITH_BUILD_TESTS=ON -DORLITH_BUILD_BENCH=ON -DCMAKE_INSTALL_PREFIX=/usr)
if [ "${ORLITH_SANITIZE:-0}" = 1 ]; then
    dir="$ORLITH_ROOT/build-sanitize"
    args=(-DORLITH_BUILD_TESTS=ON -DORLITH_BUILD_BENCH=OFF -DORLITH_SANITIZE=ON)
    # Leak checks are off because fontconfig, Pango and Qt keep process-wide caches that they
    # never free; every other check stays on and aborts the test.
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
orlith_configure "$dir" "${args[@]}"
cmake --build "$dir" -j "$(orlith_jobs)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$dir" --output-on-failure -j "$(orlith_jobs)" --timeout 300
