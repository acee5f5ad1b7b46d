#!/usr/bin/env bash
# Sets up, builds and starts OrlithScripts. Arguments are passed to the application.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
orlith_install_packages
orlith_configure "$ORLITH_ROOT/build" -DORLITH_BUILD_TESTS=OFF -DORLITH_BUILD_BENCH=OFF
cmake --build "$ORLITH_ROOT/build" --target orlithscripts -j "$(orlith_jobs)"
app="$ORLITH_ROOT/build/src/app/orlithscripts"
if [ $# -gt 0 ]; then
    exec "$app" "$@"
fi
out="$ORLITH_ROOT/build/example.pdf"
"$app" --export-pdf "$out" "$ORLITH_ROOT/examples/the-lighthouse-keeper.orlithscript"
echo "Exported the example screenplay to $out"
