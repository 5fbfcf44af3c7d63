#!/usr/bin/env bash
# Runs a command inside a headless GNOME compositor (mutter) session of its own, with PipeWire,
# WirePlumber and the desktop portal's GNOME back end, and exits with the command's status.
# GRAB_SESSION_COMPOSITOR=mutter tells the command where it runs.
# A root caller runs the session as the unprivileged user the other sessions use.
# Usage: mutter_session.sh COMMAND [ARGUMENTS...]   (77 and a "not run" line when it cannot run)
set -euo pipefail

session_script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
# shellcheck source=session_user.sh
source "$(dirname "$session_script")/session_user.sh"

session_check() {
    local program
    for program in mutter pipewire wireplumber dbus-send; do
        command -v "$program" >/dev/null || not_run "$program is not installed"
    done
    [[ -x /usr/libexec/xdg-desktop-portal-gnome ]] || not_run "xdg-desktop-portal-gnome is not installed"
    # The test helper needs the system Python with the Debian D-Bus and GLib bindings.
    /usr/bin/python3 -c "import dbus, gi; gi.require_version('Gst', '1.0')" 2>/dev/null ||
        not_run "python3-dbus, python3-gi or gir1.2-gstreamer-1.0 is not installed"
}

# Waits up to 30 s for a condition, giving up early when the process it depends on ends.
wait_for() {
    local pid=$1 what=$2 log=$3
    shift 3
    local waited=0
    until "$@"; do
        kill -0 "$pid" 2>/dev/null || { tail -20 "$log" >&2; not_run "$what did not start"; }
        (( waited++ < 600 )) || { tail -20 "$log" >&2; not_run "$what did not come up within 30 s"; }
        sleep 0.05
    done
}

# Ends what the session started; a compositor that does not end within 5 s is killed.
stop_session() {
    local waited=0
    kill "${pids[@]}" 2>/dev/null || true
    while kill -0 "${pids[@]}" 2>/dev/null && (( waited++ < 100 )); do sleep 0.05; done
    kill -KILL "${pids[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
}

name_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

inner() {
    export XDG_RUNTIME_DIR=$GRAB_SESSION_RUNTIME
    export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
    use_portals gnome gtk
    session_services=(org.freedesktop.portal.Desktop)
    local log=$XDG_RUNTIME_DIR
    # Global: the exit trap runs after this function has returned.
    pids=()
    trap stop_session EXIT
    pipewire >"$log/pipewire.log" 2>&1 &
    pids+=($!)
    wait_for "${pids[0]}" pipewire "$log/pipewire.log" test -S "$XDG_RUNTIME_DIR/pipewire-0"
    wireplumber >"$log/wireplumber.log" 2>&1 &
    pids+=($!)
    export WAYLAND_DISPLAY=grab-mutter
    local compositor=mutter
    export GRAB_SESSION_COMPOSITOR=$compositor
    "$compositor" --headless --virtual-monitor 1280x720 --wayland --no-x11 \
        --wayland-display "$WAYLAND_DISPLAY" >"$log/mutter.log" 2>&1 &
    pids+=($!)
    wait_for "${pids[-1]}" "$compositor" "$log/mutter.log" name_owned org.gnome.Mutter.ScreenCast
    wait_for "${pids[-1]}" "$compositor" "$log/mutter.log" test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
    run_in_session "$@"
}

session_main "$@"
