#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# cmake --install into temporary DESTDIRs: the layout for the default prefix and for another
# one, then the installed program started through its launcher link must show the
# kverror.mht of its real folder when the product page fails (the community hosts do not
# resolve here).
# Usage: check_install.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
source "$(dirname "$0")/layout.sh"

work=$(mktemp -d /tmp/kvinstall.XXXXXX)
trap 'rm -rf "$work"' EXIT

for prefix in /usr/lib/kvvelmoria /opt/kelvore/panel; do
    root=$work/root${prefix//\//_}
    DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$work/install.log" \
        || { cat "$work/install.log"; exit 1; }
    kv_check_layout "$root" "$prefix" "$source" "$version"
    # The installed program, component and module find the system's libraries only.
    for file in "$root$prefix/kvvelmoria" "$root$prefix/kvnotify" "$root$prefix/modules/kvvelmoria-browser.so"; do
        if readelf -d "$file" | grep -Eq '\((RPATH|RUNPATH)\)'; then
            echo "FAIL: $file keeps a library search path:"; readelf -d "$file" | grep -E 'RPATH|RUNPATH'; exit 1
        fi
    done
    echo "layout for prefix $prefix: ok"
done

root=$(realpath "$work/root_usr_lib_kvvelmoria")
wmclass=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/org.kelvore.Kvvelmoria.desktop")
python3 "$kv_install_tests/runpanel.py" --error-page "$root/usr/lib/kvvelmoria/kverror.mht" \
    --wm-class "$wmclass" -- "$root/usr/bin/kvvelmoria"
