# SPDX-License-Identifier: GPL-3.0-or-later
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

    # Debian's rule for links: relative within one top-level folder, absolute between two.
    # Either way the launcher reaches the program once installed at /, and in this tree.
    local link=$root/usr/bin/kvvelmoria
    [ -L "$link" ] || { echo "FAIL: /usr/bin/kvvelmoria is not a symbolic link"; return 1; }
    local target resolved
    target=$(readlink "$link")
    case $target in
        /*) resolved=$target ;;
        *) resolved=$(realpath -m -s "/usr/bin/$target") ;;
    esac
    [ "$resolved" = "$prefix/kvvelmoria" ] \
        || { echo "FAIL: installed at /, /usr/bin/kvvelmoria -> $target misses $prefix/kvvelmoria"; return 1; }
    local top=${prefix#/}
    top=${top%%/*}
    if [ "$top" = usr ]; then
        case $target in /*) echo "FAIL: /usr/bin/kvvelmoria -> $target is absolute within /usr"; return 1 ;; esac
        [ "$(readlink -f "$link")" = "$(readlink -f "$root$prefix/kvvelmoria")" ] \
            || { echo "FAIL: /usr/bin/kvvelmoria -> $target misses the program in this tree"; return 1; }
    else
        case $target in /*) ;; *) echo "FAIL: /usr/bin/kvvelmoria -> $target is relative across /usr and /$top"; return 1 ;; esac
    fi

    # Licence, changelog and manual pages as Debian's tools expect them.
    local doc=$root/usr/share/doc/kvvelmoria
    cmp "$source/dist/copyright" "$doc/copyright" || { echo "FAIL: the copyright file is not dist/copyright"; return 1; }
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$doc/copyright" \
        && grep -q '^License: GPL-3+$' "$doc/copyright" && grep -q '/usr/share/common-licenses/GPL-3"' "$doc/copyright" \
        || { echo "FAIL: the copyright file does not name GPL-3+ and its common licence text"; return 1; }
    local gz
    for gz in "$doc/changelog.gz" "$root/usr/share/man/man1/kvvelmoria.1.gz" "$root/usr/share/man/zh_CN/man1/kvvelmoria.1.gz"; do
        # gzip -9n: maximum compression flag (XFL 2), no file name (FLG 0), no time stamp.
        [ "$(od -An -tx1 -N10 "$gz" | tr -d ' \n')" = 1f8b0800000000000203 ] \
            || { echo "FAIL: ${gz#"$root"} is not compressed with gzip -9n: $(od -An -tx1 -N10 "$gz")"; return 1; }
    done
    local changes=$root.changelog
    gzip -dc "$doc/changelog.gz" >"$changes"
    cmp "$source/dist/changelog" "$changes" || { echo "FAIL: changelog.gz is not dist/changelog"; return 1; }
    [ "$(dpkg-parsechangelog -l "$changes" -S Version)" = "$version" ] \
        || { echo "FAIL: the changelog's latest entry is not $version"; return 1; }
    local page lang
    for lang in "" zh_CN; do
        page=$root/usr/share/man/${lang:+$lang/}man1/kvvelmoria.1.gz
        LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" >"$root.man" 2>"$root.man.log" \
            || { echo "FAIL: man cannot show ${page#"$root"}"; cat "$root.man.log"; return 1; }
        # groff cannot break lines of Chinese text; every other complaint is an error.
        if [ -z "$lang" ] && [ -s "$root.man.log" ]; then
            LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null | head
            echo "FAIL: groff warns about ${page#"$root"}"; return 1
        fi
        grep -q 'kverror.mht' "$root.man" && grep -q 'SIGTERM' "$root.man" \
            && grep -q 'QTWEBENGINE_CHROMIUM_FLAGS' "$root.man" && grep -q 'WAYLAND_DISPLAY' "$root.man" \
            || { echo "FAIL: ${page#"$root"} lacks the files, signals or environment"; return 1; }
        grep -q "kvvelmoria $version" "$root.man" || { echo "FAIL: ${page#"$root"} is not of version $version"; return 1; }
    done
    grep -Pq '[\x{4e00}-\x{9fff}]' "$root.man" || { echo "FAIL: the zh_CN manual page is not in Chinese"; return 1; }

    local desktop=$root/usr/share/applications/$id.desktop
    desktop-file-validate "$desktop" || { echo "FAIL: desktop-file-validate rejects $id.desktop"; return 1; }
    local exec icon
    exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ "$(realpath -m -s "$root/usr/bin/$exec")" = "$(realpath -m -s "$link")" ] || { echo "FAIL: Exec=$exec is not the launcher"; return 1; }
    # A .wsz opened from a file manager reaches --use-skin, and the desktop knows the type.
    local skinentry=$root/usr/share/applications/$id.UseSkin.desktop
    desktop-file-validate "$skinentry" || { echo "FAIL: desktop-file-validate rejects $id.UseSkin.desktop"; return 1; }
    grep -qx 'Exec=kvvelmoria --use-skin %f' "$skinentry" && grep -qx 'MimeType=application/x-wsz;' "$skinentry" \
        || { echo "FAIL: $id.UseSkin.desktop does not take a .wsz to --use-skin"; return 1; }
    # Other archives are offered to --use-skin at the lowest preference, and .wsz not twice.
    local archiveentry=$root/usr/share/applications/$id.UseSkinArchive.desktop
    desktop-file-validate "$archiveentry" || { echo "FAIL: desktop-file-validate rejects $id.UseSkinArchive.desktop"; return 1; }
    grep -qx 'Exec=kvvelmoria --use-skin %f' "$archiveentry" && grep -qx 'InitialPreference=1' "$archiveentry" \
        && grep -q '^MimeType=.*application/x-7z-compressed;' "$archiveentry" && ! grep -q 'application/x-wsz' "$archiveentry" \
        || { echo "FAIL: $id.UseSkinArchive.desktop does not offer other archives to --use-skin, last"; return 1; }
    local mimedb=$root.mime
    rm -rf "$mimedb" && mkdir -p "$mimedb/packages"
    cp "$root/usr/share/mime/packages/kvvelmoria-skin.xml" "$mimedb/packages/"
    update-mime-database "$mimedb" >"$root.mime.log" 2>&1 || { echo "FAIL: update-mime-database rejects the skin type"; cat "$root.mime.log"; return 1; }
    grep -qx '50:application/x-wsz:\*\.wsz' "$mimedb/globs2" \
        && grep -qx 'application/x-wsz application/zip' "$mimedb/subclasses" \
        || { echo "FAIL: the skin type is not *.wsz, a kind of application/zip"; return 1; }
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
    grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" \
        || { echo "FAIL: the metainfo names no GPL-3.0-or-later project licence"; return 1; }
    grep -q "<release version=\"$version\"" "$metainfo" \
        || { echo "FAIL: the metainfo names no release $version"; return 1; }

    local service=$root/usr/share/dbus-1/services/KVNotify.CNotify.service
    grep -qx 'Name=KVNotify.CNotify' "$service" && grep -qx "Exec=$prefix/kvnotify" "$service" \
        || { echo "FAIL: the activation file does not start $prefix/kvnotify:"; cat "$service"; return 1; }
}

kv_install_tests=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
