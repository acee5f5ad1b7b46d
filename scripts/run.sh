#!/usr/bin/env bash
# Sets up, builds and starts OrlithScripts. Arguments are passed to the application: project
# files to open, or the command line's options (see --help).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
orlith_install_packages
orlith_configure "$ORLITH_ROOT/build" -DORLITH_BUILD_TESTS=OFF -DORLITH_BUILD_BENCH=OFF
cmake --build "$ORLITH_ROOT/build" --target orlithscripts -j "$(orlith_jobs)"
exec "$ORLITH_ROOT/build/src/app/orlithscripts" "$@"
