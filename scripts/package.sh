#!/usr/bin/env bash
# Builds the Debian package from the project folder: orlithscripts_VERSION_ARCH.deb in the
# project folder, built in build-package/ with Debian's hardening flags, then checked with
# lintian, desktop-file-validate and appstreamcli (each skipped when not installed).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
orlith_install_packages test

dir="$ORLITH_ROOT/build-package"
# The flags Debian builds its own packages with: stack protector, fortified functions,
# read-only relocations bound at start.
flags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
flags+=" $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)"
ldflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
# Prefix /usr lays the tree out as the package installs it.
cmake -S "$ORLITH_ROOT" -B "$dir" -G Ninja --fresh -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX=/usr -DORLITH_BUILD_TESTS=OFF -DORLITH_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$dir" -j "$(orlith_jobs)"

deb=$("$ORLITH_ROOT/scripts/check-package.sh" build "$dir" "$dir/package")
"$ORLITH_ROOT/scripts/check-package.sh" all "$deb"
cp "$deb" "$ORLITH_ROOT/"
echo
echo "Built $(basename "$deb"). Install it with:"
echo "    sudo apt install ./$(basename "$deb")"
