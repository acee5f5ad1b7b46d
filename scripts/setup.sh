#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only the missing ones) and
# configures a build directory. Sourced by run.sh and test.sh.
set -euo pipefail

ORLITH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

ORLITH_PACKAGES=(
    build-essential cmake ninja-build pkg-config git clang-format
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libpango1.0-dev libcairo2-dev libfontconfig-dev libharfbuzz-dev libfreetype-dev zlib1g-dev
    libhunspell-dev hunspell-en-us libicu-dev
    fonts-urw-base35 fonts-dejavu-core
    libgtest-dev libgmock-dev libbenchmark-dev
    poppler-utils
    xvfb xauth
)
# What the tests and scripts/package.sh also need: the tools that build and check the package,
# and lupdate, which checks that every text can be translated.
ORLITH_TEST_PACKAGES=(file lintian desktop-file-utils appstream qt6-l10n-tools)

# orlith_install_packages [test]: with "test", the test tools as well.
orlith_install_packages() {
    local missing=() wanted=("${ORLITH_PACKAGES[@]}")
    [ "${1:-}" = test ] && wanted+=("${ORLITH_TEST_PACKAGES[@]}")
    for p in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# orlith_configure BUILD_DIR [cmake args...]
orlith_configure() {
    local dir=$1
    shift
    cmake -S "$ORLITH_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# Parallel jobs: ORLITH_JOBS, or one per processor.
orlith_jobs() { echo "${ORLITH_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }
