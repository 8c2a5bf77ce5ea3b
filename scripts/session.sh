# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts: a private virtual display and a private D-Bus session bus, each
# started here and stopped on exit, so tests never touch the user's desktop.

kv_session_dir=$(mktemp -d /tmp/kvvelmoria-session.XXXXXX)
chmod 700 "$kv_session_dir"
kv_pids=()

kv_cleanup() {
    for pid in "${kv_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${kv_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$kv_session_dir"
}
trap kv_cleanup EXIT

# KV_XVFB_SCREEN=WxHxD gives the screen another size, e.g. for a window at 200 %.
kv_start_xvfb() {
    local fifo="$kv_session_dir/displayfd"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "${KV_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    kv_pids+=($!)
    local num
    read -r num <"$fifo"
    export DISPLAY=":$num"
}

# A private session bus (with the given configuration file, or the standard one), and a
# private home with its runtime folder: tools/paneldriver says how, for every script and test.
kv_paneldriver="$(dirname "${BASH_SOURCE[0]}")/../tools/paneldriver/paneldriver.py"

kv_start_bus() {
    local out
    out=$(python3 "$kv_paneldriver" start-bus ${1:+"$1"})
    export DBUS_SESSION_BUS_ADDRESS=$(printf '%s\n' "$out" | sed -n 1p)
    kv_pids+=($(printf '%s\n' "$out" | sed -n 2p))
}

kv_private_home() {
    # Runtime folder, profile and downloads of this run only.
    eval "$(python3 "$kv_paneldriver" home-env "$kv_session_dir/home")"
}

# Chromium's sandbox cannot run as root; normal users keep it.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
