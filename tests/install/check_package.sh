#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package with scripts/package and other community addresses than the
# defaults, and inspects it: control fields, computed dependencies, contents, the addresses
# compiled in, and what Debian's lintian says of it (no error; each warning it may still
# give is named in tests/install/lintian-accepted.txt with the README's reason). With KV_TEST_SYSTEM_INSTALL=1 (a throwaway machine: this installs into the
# system) it also installs the package with apt-get, starts the panel as the menu would,
# and checks that apt-get remove leaves nothing of it behind.
# Usage: check_package.sh SOURCE_DIR WORK_DIR VERSION
set -euo pipefail
source_dir=$1 work=$2 version=$3
source "$(dirname "$0")/layout.sh"

site=http://www.kvpackage.invalid/
forum=http://bbs.kvpackage.invalid/
mkdir -p "$work"
rm -rf "$work/extract"

started=$SECONDS
KV_PACKAGE_BUILD_DIR=$work/build "$source_dir/scripts/package" \
    -DKV_SITE_URL=$site -DKV_FORUM_URL=$forum >"$work/package.log" 2>&1 \
    || { tail -50 "$work/package.log"; echo "FAIL: scripts/package"; exit 1; }
deb=$work/build/kvvelmoria_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { tail -20 "$work/package.log"; echo "FAIL: no $deb"; exit 1; }
echo "package built in $((SECONDS - started)) s: $(basename "$deb"), $(stat -c %s "$deb") bytes"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kvvelmoria ] && [ "$(field Version)" = "$version" ] \
    && [ "$(field Section)" = web ] && [ -n "$(field Maintainer)" ] \
    && [ "$(field Homepage)" = "$site" ] \
    || { dpkg-deb -I "$deb"; echo "FAIL: control fields"; exit 1; }
depends=$(field Depends)
echo "Depends: $depends"
# libqt6webenginecore6 and libc6 come from dpkg-shlibdeps; the rest are named by the build.
for package in libc6 libqt6webenginecore6 libqt6dbus6 fonts-wqy-microhei qt6-translations-l10n dbus xdg-utils; do
    grep -Eq "(^|, )$package( \(|,|$)" <<<"$depends" || { echo "FAIL: Depends lacks $package"; exit 1; }
done
recommends=$(field Recommends)
grep -Eq '(^|, )qt6-wayland(,|$)' <<<"$recommends" || { echo "FAIL: Recommends lacks qt6-wayland: $recommends"; exit 1; }
field Description | grep -Pq '[\x{4e00}-\x{9fff}]' || { echo "FAIL: no Chinese line in the description"; exit 1; }

dpkg-deb -x "$deb" "$work/extract"
kv_check_layout "$work/extract" /usr/lib/kvvelmoria "$source_dir" "$version"
owners=$(dpkg-deb -c "$deb" | awk '{print $2}' | sort -u)
[ "$owners" = root/root ] || { echo "FAIL: files owned by $owners"; exit 1; }
file -b "$work/extract/usr/lib/kvvelmoria/kvvelmoria" | grep -q ', stripped' \
    || { echo "FAIL: the packaged program is not stripped"; exit 1; }
python3 - "$work/extract/usr/lib/kvvelmoria/kvvelmoria" "${site}softinfo/kvvelmoria.htm" "$forum" <<'PY' \
    || { echo "FAIL: the package does not carry the addresses given to scripts/package"; exit 1; }
import sys
data = open(sys.argv[1], "rb").read()
sys.exit(0 if all(a.encode("utf-16-le") in data for a in sys.argv[2:]) else 1)
PY
grep -q "<url type=\"homepage\">$site</url>" "$work/extract/usr/share/metainfo/org.kelvore.Kvvelmoria.metainfo.xml" \
    || { echo "FAIL: the metainfo's homepage is not $site"; exit 1; }
cmp "$source_dir/LICENSE" /usr/share/common-licenses/GPL-3 || { echo "FAIL: LICENSE is not the GPL-3 text"; exit 1; }
echo "package contents and fields: ok"

# lintian as Debian runs it on an archive upload: every error fails, and so does any
# warning that is not on the accepted list (each entry justified in the README).
lintian_out=$work/lintian.log
status=0
lintian --no-cfg --fail-on error --display-level '>=info' "$deb" >"$lintian_out" 2>&1 || status=$?
cat "$lintian_out"
[ $status -eq 0 ] || { echo "FAIL: lintian reports errors or could not check the package (status $status)"; exit 1; }
unexpected=$(grep '^W: ' "$lintian_out" | awk '{print $3}' | sort -u \
    | grep -vxF -f <(grep -v '^\(#\|$\)' "$kv_install_tests/lintian-accepted.txt") || true)
[ -z "$unexpected" ] || { echo "FAIL: lintian warnings not accepted: $unexpected"; exit 1; }
# scripts/package builds with Debian's hardening flags. Lintian reads relocation hardening
# reliably from the programs; "no fortify functions" it also says of a program built with
# _FORTIFY_SOURCE that has no call it could fortify, so that flag is checked in the build.
! grep -E '^I: .* hardening-no-(relro|bindnow|pie)' "$lintian_out" \
    || { echo "FAIL: the programs lack relocation hardening"; exit 1; }
grep -Eq '^CMAKE_CXX_FLAGS:STRING=.*-D_FORTIFY_SOURCE=[23]( |$)' "$work/build/CMakeCache.txt" \
    || { echo "FAIL: the package was built without _FORTIFY_SOURCE"; exit 1; }
echo "lintian: no errors, $(grep -c '^W: ' "$lintian_out") accepted warnings"

if [ "${KV_TEST_SYSTEM_INSTALL:-0}" != 1 ]; then
    echo "installing into this system skipped: set KV_TEST_SYSTEM_INSTALL=1 on a throwaway machine"
    exit 0
fi
[ "$(id -u)" -eq 0 ] || { echo "FAIL: installing into the system needs root"; exit 1; }
package_status() { dpkg-query -W -f='${db:Status-Status}' kvvelmoria 2>/dev/null || echo not-installed; }
if [ "$(package_status)" != not-installed ]; then
    echo "FAIL: kvvelmoria is $(package_status) here; this test will not touch it"; exit 1
fi
[ ! -e /usr/lib/kvvelmoria ] || { echo "FAIL: /usr/lib/kvvelmoria exists without the package"; exit 1; }

apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -q -y -o DPkg::Lock::Timeout=300 "$@" >>"$work/apt.log" 2>&1 \
        || { tail -30 "$work/apt.log"; echo "FAIL: apt-get $*"; return 1; }
}
installed=0
remove_on_exit() { [ $installed -eq 0 ] || apt_get remove kvvelmoria || true; }
trap remove_on_exit EXIT

: >"$work/apt.log"
started=$SECONDS
apt_get install --no-install-recommends "$deb"
installed=1
echo "apt-get install took $((SECONDS - started)) s"
dpkg -L kvvelmoria >"$work/files"

desktop=/usr/share/applications/org.kelvore.Kvvelmoria.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$(command -v "${exec_line%% *}")" = /usr/bin/kvvelmoria ] \
    || { echo "FAIL: Exec=$exec_line does not find /usr/bin/kvvelmoria on PATH"; exit 1; }
# A standard session bus, as on a desktop: the installed activation file starts kvnotify.
# shellcheck disable=SC2086 # the Exec line is split into words as a launcher does
python3 "$kv_install_tests/runpanel.py" --own-bus --announce-log \
    --error-page /usr/lib/kvvelmoria/kverror.mht \
    --wm-class "$(sed -n 's/^StartupWMClass=//p' "$desktop")" -- $exec_line

started=$SECONDS
apt_get remove kvvelmoria
installed=0
echo "apt-get remove took $((SECONDS - started)) s"
left=()
while read -r path; do
    [ -d "$path" ] && [ ! -L "$path" ] && continue
    if [ -e "$path" ] || [ -L "$path" ]; then left+=("$path"); fi
done <"$work/files"
[ ${#left[@]} -eq 0 ] || { echo "FAIL: left behind: ${left[*]}"; exit 1; }
[ ! -e /usr/lib/kvvelmoria ] || { echo "FAIL: /usr/lib/kvvelmoria left behind"; find /usr/lib/kvvelmoria; exit 1; }
[ "$(package_status)" = not-installed ] || { echo "FAIL: dpkg still has kvvelmoria $(package_status)"; exit 1; }
! command -v kvvelmoria >/dev/null || { echo "FAIL: kvvelmoria still on PATH"; exit 1; }
echo "installed, started from the menu's command line and removed without a trace"
