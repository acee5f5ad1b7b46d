#!/usr/bin/env bash
# Builds the .deb from a configured build tree and puts it to Debian's own tools.
#   check-package.sh build BUILD_DIR OUT_DIR   pack BUILD_DIR into OUT_DIR (emptied first)
#   check-package.sh STEP OUT_DIR|DEB          STEP: lintian, desktop, appstream, contents, all
# A step whose tool is missing exits 77, which CTest reports as skipped.
set -euo pipefail

app_id=tools.orlithtools.orlithscripts
skipped=77

need() {
    if ! command -v "$1" >/dev/null; then
        echo "SKIP: $1 is not installed (Debian package $2; scripts/setup.sh installs it)"
        exit $skipped
    fi
}

# The one .deb in a folder, or the file given.
find_deb() {
    local where=$1 debs
    if [ -f "$where" ]; then
        echo "$where"
        return
    fi
    debs=("$where"/*.deb)
    if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
        echo "expected one .deb in $where, found: ${debs[*]}" >&2
        exit 1
    fi
    echo "${debs[0]}"
}

# Unpacks the package into a temporary folder, removed on exit.
unpack() {
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
    dpkg-deb -x "$1" "$tree"
}

step_build() {
    local build=$1 out=$2
    rm -rf "$out"
    mkdir -p "$out"
    cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
        cat "$out/cpack.log"
        exit 1
    }
    rm -rf "$out/_CPack_Packages"
    find_deb "$out"
}

step_lintian() {
    need lintian lintian
    # Errors and warnings fail; the info tags are shown for the record.
    lintian --fail-on error,warning --display-info "$1"
    echo "lintian: no errors, no warnings"
}

step_desktop() {
    need desktop-file-validate desktop-file-utils
    unpack "$1"
    local entry=$tree/usr/share/applications/$app_id.desktop
    [ -f "$entry" ] || { echo "the package has no $app_id.desktop"; exit 1; }
    desktop-file-validate "$entry"
    echo "desktop-file-validate: $app_id.desktop is valid"
}

step_appstream() {
    need appstreamcli appstream
    unpack "$1"
    local metainfo=$tree/usr/share/metainfo/$app_id.metainfo.xml
    [ -f "$metainfo" ] || { echo "the package has no $app_id.metainfo.xml"; exit 1; }
    appstreamcli validate --no-net --pedantic --explain "$metainfo"
    # The listing together with the launcher entry and the icon it points to.
    appstreamcli validate-tree --no-net --pedantic "$tree"
}

step_contents() {
    local deb=$1 missing=0 path
    unpack "$deb"
    for path in usr/bin/orlithscripts \
        usr/share/man/man1/orlithscripts.1.gz \
        usr/share/bash-completion/completions/orlithscripts \
        usr/share/doc/orlithscripts/copyright \
        usr/share/doc/orlithscripts/changelog.gz \
        usr/share/applications/$app_id.desktop \
        usr/share/metainfo/$app_id.metainfo.xml \
        usr/share/mime/packages/$app_id.xml \
        usr/share/icons/hicolor/512x512/apps/$app_id.png; do
        if [ ! -f "$tree/$path" ]; then
            echo "missing from the package: /$path"
            missing=1
        fi
    done
    # Spell checking needs the Hunspell library and a dictionary; finding text needs ICU; the
    # PDF export embeds font subsets HarfBuzz makes.
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    for want in 'libhunspell-1.7' 'hunspell-en-us | hunspell-dictionary' 'libicu72' \
        'libharfbuzz-subset0'; do
        if ! grep -qF "$want" <<<"$depends"; then
            echo "the package does not depend on $want: $depends"
            missing=1
        fi
    done
    # Nothing to run at install or removal: the desktop's own triggers update the menus, the
    # file types and the icon cache.
    local scripts
    scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'preinst|postinst|prerm|postrm' || true)
    if [ -n "$scripts" ]; then
        echo "the package has maintainer scripts:" $scripts
        missing=1
    fi
    [ $missing -eq 0 ] || exit 1
    echo "contents: complete, no maintainer scripts"
}

step=${1:?usage: check-package.sh build BUILD_DIR OUT_DIR | STEP OUT_DIR|DEB}
case $step in
build) step_build "${2:?build folder}" "${3:?output folder}" ;;
lintian | desktop | appstream | contents)
    deb=$(find_deb "${2:?package or folder}")
    "step_$step" "$deb"
    ;;
all)
    deb=$(find_deb "${2:?package or folder}")
    for s in contents lintian desktop appstream; do
        ( "step_$s" "$deb" ) || { code=$?; [ $code -eq $skipped ] || exit $code; }
    done
    ;;
*)
    echo "unknown step: $step" >&2
    exit 2
    ;;
esac
