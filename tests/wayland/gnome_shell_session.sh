#!/usr/bin/env bash
# Runs a command inside a headless GNOME Shell session of its own (two monitors, 1280x720 and
# 800x600 right of it) and exits with the command's status. The shell wants a system bus: the session gets a private one. As root the session
# runs as an unprivileged user, as the sway sessions do.
# Usage: gnome_shell_session.sh COMMAND [ARGUMENTS...]   (77 and a "not run" line when it cannot run)
set -euo pipefail

session_script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
# shellcheck source=session_user.sh
source "$(dirname "$session_script")/session_user.sh"

session_check() {
    command -v gnome-shell >/dev/null || not_run "gnome-shell is not installed"
}

# A system bus that lets everyone own and call everything: only this session uses it.
start_system_bus() {
    local config=$XDG_RUNTIME_DIR/system-bus.conf
    cat >"$config" <<CONFIG
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$XDG_RUNTIME_DIR/system-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONFIG
    dbus-daemon --config-file="$config" --nofork >"$XDG_RUNTIME_DIR/system-bus.log" 2>&1 &
    system_bus_pid=$!
    export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/system-bus
    wait_until 10 "the private system bus did not start" test -S "$XDG_RUNTIME_DIR/system-bus"
}

shell() {
    dbus-send --session --print-reply --reply-timeout=2000 --dest=org.gnome.Shell /org/gnome/Shell \
        org.freedesktop.DBus.Properties."$@" 2>/dev/null
}

shell_has_screenshot() {
    dbus-send --session --print-reply --reply-timeout=2000 --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.gnome.Shell.Screenshot 2>/dev/null |
        grep -q 'boolean true'
}

inner() {
    export XDG_RUNTIME_DIR=$GRAB_SESSION_RUNTIME
    export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=grab-gnome
    # A home of the session's own: fresh desktop settings, and the portal's pictures apart
    # from those of sessions beside it.
    export HOME=$XDG_RUNTIME_DIR/home
    mkdir -p "$HOME"
    start_system_bus
    trap stop_session EXIT
    # Services the bus starts (the portals) need to know the session they serve.
    dbus-update-activation-environment HOME XDG_RUNTIME_DIR XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
        WAYLAND_DISPLAY DBUS_SYSTEM_BUS_ADDRESS
    use_portals gnome gtk gnome-shell
    if command -v pipewire >/dev/null; then
        pipewire >"$XDG_RUNTIME_DIR/pipewire.log" 2>&1 &
        pipewire_pid=$!
    fi
    # The pointer in the top left corner would open the overview; a banner coming and going
    # (the shell warns that it cannot lock the screen) would change the screen under a test.
    gsettings set org.gnome.desktop.interface enable-hot-corners false
    gsettings set org.gnome.desktop.screensaver lock-enabled false
    gsettings set org.gnome.desktop.notifications show-banners false
    # Two monitors side by side, tops aligned: the second one at (1280, 0).
    gnome-shell --headless --wayland --no-x11 --virtual-monitor 1280x720 \
        --virtual-monitor 800x600 --wayland-display "$WAYLAND_DISPLAY" >"$XDG_RUNTIME_DIR/shell.log" 2>&1 &
    shell_pid=$!
    # The shell opens the overview once it has started; the session begins on the desktop.
    wait_until 60 "gnome-shell did not start (see its log above)" \
        eval 'kill -0 $shell_pid 2>/dev/null && shell_has_screenshot &&
              shell Get string:org.gnome.Shell string:OverviewActive | grep -q "boolean true"'
    shell Set string:org.gnome.Shell string:OverviewActive variant:boolean:false >/dev/null
    wait_until 10 "the overview did not close" \
        eval 'shell Get string:org.gnome.Shell string:OverviewActive | grep -q "boolean false"'
    # GNOME starts its portal at login.
    start_services org.freedesktop.portal.Desktop
    local status=0
    "$@" || status=$?
    return "$status"
}

# The shell first: it holds the home folder's files open until it has ended. A shell that
# does not end within 5 s of being asked is killed.
stop_session() {
    local waited=0
    if [[ -n ${shell_pid:-} ]]; then
        kill "$shell_pid" 2>/dev/null || true
        while kill -0 "$shell_pid" 2>/dev/null && (( waited++ < 100 )); do sleep 0.05; done
        kill -KILL "$shell_pid" 2>/dev/null || true
        wait "$shell_pid" 2>/dev/null || true
    fi
    kill "$system_bus_pid" ${pipewire_pid:-} 2>/dev/null || true
}

# Polls a command every 50 ms for up to SECONDS; not run when it never succeeds.
wait_until() {
    local deadline=$((SECONDS + $1)) why=$2
    shift 2
    until "$@"; do
        if ((SECONDS >= deadline)); then
            [[ -f $XDG_RUNTIME_DIR/shell.log ]] && tail -20 "$XDG_RUNTIME_DIR/shell.log" >&2
            not_run "$why"
        fi
        sleep 0.05
    done
}

session_main "$@"
