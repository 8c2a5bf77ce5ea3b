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

kv_start_xvfb() {
    local fifo="$kv_session_dir/displayfd"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    kv_pids+=($!)
    local num
    read -r num <"$fifo"
    export DISPLAY=":$num"
}

kv_start_bus() {
    local config=${1:-}
    local args=(--fork --print-address=1 --print-pid=2)
    if [ -n "$config" ]; then args+=(--config-file="$config"); else args+=(--session); fi
    local out
    out=$(dbus-daemon "${args[@]}" 2>"$kv_session_dir/bus.pid")
    export DBUS_SESSION_BUS_ADDRESS=$(printf '%s\n' "$out" | head -n1)
    kv_pids+=($(cat "$kv_session_dir/bus.pid"))
}

kv_private_home() {
    # Runtime folder, profile and downloads of this run only.
    export XDG_RUNTIME_DIR="$kv_session_dir/runtime"
    export HOME="$kv_session_dir/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
    export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
    mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
    chmod 700 "$XDG_RUNTIME_DIR"
}

# Chromium's sandbox cannot run as root; normal users keep it.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
