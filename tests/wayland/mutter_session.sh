#!/usr/bin/env bash
# Runs a command inside a headless GNOME compositor (mutter) session of its own, with PipeWire,
# WirePlumber and the desktop portal's GNOME back end, and exits with the command's status.
# A root caller runs the session as the unprivileged user the sway sessions use.
# Usage: mutter_session.sh COMMAND [ARGUMENTS...]   (77 and a "not run" line when it cannot run)
set -euo pipefail

session_user=grab-wayland
here=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

not_run() {
    echo "not run: $*" >&2
    exit 77
}

# The session user must reach the program it runs: each folder above it that the user cannot
# enter gets search permission (x, nothing readable) for it.
let_user_reach() {
    local dir="" part
    local -a parts
    IFS=/ read -r -a parts <<<"$(dirname "$(readlink -f "$1")")"
    for part in "${parts[@]}"; do
        [[ -z $part ]] && continue
        dir+=/$part
        runuser -u "$session_user" -- test -x "$dir" && continue
        { command -v setfacl >/dev/null && setfacl -m "u:$session_user:x" "$dir"; } ||
            chmod o+x "$dir"
        echo "mutter_session: $session_user may now search $dir" >&2
    done
}

outer() {
    local program
    for program in mutter pipewire wireplumber dbus-run-session gst-launch-1.0; do
        command -v "$program" >/dev/null || not_run "$program is not installed"
    done
    [[ -x /usr/libexec/xdg-desktop-portal-gnome ]] || not_run "xdg-desktop-portal-gnome is not installed"
    # The test helper needs the system Python with the Debian D-Bus and GLib bindings.
    /usr/bin/python3 -c "import dbus, gi" 2>/dev/null || not_run "python3-dbus or python3-gi is not installed"
    runtime=$(mktemp -d /tmp/grab-mutter-XXXXXX)
    trap 'rm -rf "$runtime"' EXIT
    if [[ $(id -u) -eq 0 ]]; then
        flock /tmp/grab-wayland-user.lock sh -c \
            'id "$1" >/dev/null 2>&1 || useradd -m -s /bin/sh "$1"' sh "$session_user"
        chown "$session_user:" "$runtime"
        chmod 700 "$runtime"
        [[ $1 == */* ]] && let_user_reach "$1"
        runuser -u "$session_user" -- env -i PATH="$PATH" HOME="/home/$session_user" \
            LANG=C.UTF-8 GRAB_SESSION_RUNTIME="$runtime" KEEP="${KEEP:-}" \
            dbus-run-session -- "$here" --inner "$@"
    else
        chmod 700 "$runtime"
        env -u WAYLAND_DISPLAY -u DISPLAY -u SWAYSOCK GRAB_SESSION_RUNTIME="$runtime" \
            dbus-run-session -- "$here" --inner "$@"
    fi
}

# Waits up to 15 s for a condition, giving up early when the process it depends on ends.
wait_for() {
    local pid=$1 what=$2 log=$3
    shift 3
    local waited=0
    until "$@"; do
        kill -0 "$pid" 2>/dev/null || { tail -20 "$log" >&2; not_run "$what did not start"; }
        (( waited++ < 300 )) || { tail -20 "$log" >&2; not_run "$what did not come up within 15 s"; }
        sleep 0.05
    done
}

name_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

inner() {
    export XDG_RUNTIME_DIR=$GRAB_SESSION_RUNTIME
    export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
    local log=$XDG_RUNTIME_DIR
    # Global: the exit trap runs after this function has returned.
    pids=()
    trap 'kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
    pipewire >"$log/pipewire.log" 2>&1 &
    pids+=($!)
    wait_for "${pids[0]}" pipewire "$log/pipewire.log" test -S "$XDG_RUNTIME_DIR/pipewire-0"
    wireplumber >"$log/wireplumber.log" 2>&1 &
    pids+=($!)
    export WAYLAND_DISPLAY=grab-mutter
    mutter --headless --virtual-monitor 1280x720 --wayland --no-x11 \
        --wayland-display "$WAYLAND_DISPLAY" >"$log/mutter.log" 2>&1 &
    pids+=($!)
    wait_for "${pids[2]}" mutter "$log/mutter.log" name_owned org.gnome.Mutter.ScreenCast
    wait_for "${pids[2]}" mutter "$log/mutter.log" test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
    # Portals started by the bus later see the session's display.
    dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_RUNTIME_DIR \
        XDG_SESSION_TYPE
    local status=0
    "$@" || status=$?
    return "$status"
}

for argument in "$@"; do
    # Listing a test program's cases needs no session.
    [[ $argument == --gtest_list_tests ]] && exec "$@"
done

if [[ ${1:-} == --inner ]]; then
    shift
    inner "$@"
else
    outer "$@"
fi
