# Sourced by the install tests: checks of an installed tree.
# kv_check_layout ROOT PREFIX SOURCE VERSION: ROOT holds exactly the files the panel
# installs for PREFIX, and each of them is what a desktop expects.
kv_check_layout() {
    local root=$1 prefix=$2 source=$3 version=$4
    local id=org.kelvore.Kvvelmoria
    local expected actual
    expected=$(sed "s|@PREFIX@|${prefix#/}|" "$kv_install_tests/expected-files.txt" | sort)
    actual=$(cd "$root" && find . \( -type f -o -type l \) -printf '%P\n' | sort)
    if [ "$expected" != "$actual" ]; then
        echo "FAIL: installed files differ from the expected layout (- expected, + installed):"
        diff <(echo "$expected") <(echo "$actual") || true
        return 1
    fi

    local exe
    for exe in "$prefix/kvvelmoria" "$prefix/kvnotify"; do
        [ -x "$root$exe" ] || { echo "FAIL: $exe is not executable"; return 1; }
        file -b "$root$exe" | grep -q '^ELF' || { echo "FAIL: $exe is not an ELF program"; return 1; }
    done
    cmp "$source/assets/kverror.mht" "$root$prefix/kverror.mht" \
        || { echo "FAIL: kverror.mht beside the program is not the one in assets/"; return 1; }

    # The launcher resolves to the program both in this tree and once installed at /.
    local link=$root/usr/bin/kvvelmoria
    [ -L "$link" ] || { echo "FAIL: /usr/bin/kvvelmoria is not a symbolic link"; return 1; }
    [ "$(readlink -f "$link")" = "$(readlink -f "$root$prefix/kvvelmoria")" ] \
        || { echo "FAIL: /usr/bin/kvvelmoria -> $(readlink "$link") misses the program in this tree"; return 1; }
    local target
    target=$(readlink "$link")
    case $target in /*) ;; *) target=/usr/bin/$target ;; esac
    [ "$(realpath -m -s "$target")" = "$prefix/kvvelmoria" ] \
        || { echo "FAIL: installed at /, /usr/bin/kvvelmoria -> $(readlink "$link") misses $prefix/kvvelmoria"; return 1; }

    local desktop=$root/usr/share/applications/$id.desktop
    desktop-file-validate "$desktop" || { echo "FAIL: desktop-file-validate rejects $id.desktop"; return 1; }
    local exec icon
    exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ "$root/usr/bin/$exec" -ef "$link" ] || { echo "FAIL: Exec=$exec is not the launcher"; return 1; }
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    local size
    for size in 16 32 48 64 128 256; do
        local png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
        file -b "$png" | grep -q "^PNG image data, $size x $size," \
            || { echo "FAIL: Icon=$icon: ${size}x${size} is $(file -b "$png" 2>&1)"; return 1; }
    done

    local metainfo=$root/usr/share/metainfo/$id.metainfo.xml
    appstreamcli validate --no-net "$metainfo" >"$root.appstream.log" 2>&1 \
        || { echo "FAIL: appstreamcli rejects the metainfo:"; cat "$root.appstream.log"; return 1; }
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
        || { echo "FAIL: the metainfo does not launch $id.desktop"; return 1; }
    grep -q "<release version=\"$version\"" "$metainfo" \
        || { echo "FAIL: the metainfo names no release $version"; return 1; }

    local service=$root/usr/share/dbus-1/services/KVNotify.CNotify.service
    grep -qx 'Name=KVNotify.CNotify' "$service" && grep -qx "Exec=$prefix/kvnotify" "$service" \
        || { echo "FAIL: the activation file does not start $prefix/kvnotify:"; cat "$service"; return 1; }
}

kv_install_tests=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
