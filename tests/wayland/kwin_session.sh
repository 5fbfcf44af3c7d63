#!/usr/bin/env bash
# Runs a command inside a KWin session of its own (kwin_wayland --virtual, composited with
# QPainter as on a machine without a GPU) and exits with the command's status.
# Usage: kwin_session.sh COMMAND [ARGUMENTS...]   (77 and a "not run" line when KWin cannot run)
# The command finds KWin's log, where KWin scripts print, in GRAB_KWIN_LOG.
# GRAB_SESSION_SCALE, when set, is the output's scale (device pixels per logical unit).
set -euo pipefail

session_script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
# shellcheck source=session_user.sh
source "$(dirname "$session_script")/session_user.sh"

session_check() {
    command -v kwin_wayland >/dev/null || not_run "kwin_wayland is not installed"
    command -v dbus-send >/dev/null || not_run "dbus-send is not installed"
}

inner() {
    export XDG_RUNTIME_DIR=$GRAB_SESSION_RUNTIME
    export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland KWIN_COMPOSE=Q
    use_portals kde
    session_services=(org.freedesktop.portal.Desktop)
    # The installed binary carries a file capability that keeps an unprivileged user from
    # starting it here; a plain copy starts.
    cp "$(command -v kwin_wayland)" "$XDG_RUNTIME_DIR/kwin_wayland"
    export GRAB_KWIN_LOG=$XDG_RUNTIME_DIR/kwin.log
    # A fresh configuration each time for KWin alone: it writes what it learns into kwinrc.
    mkdir -p "$XDG_RUNTIME_DIR/config"
    XDG_CONFIG_HOME=$XDG_RUNTIME_DIR/config "$XDG_RUNTIME_DIR/kwin_wayland" --virtual --width 1280 --height 720 --socket grab-kwin \
        --scale "${GRAB_SESSION_SCALE:-1}" \
        --no-lockscreen >"$GRAB_KWIN_LOG" 2>&1 &
    kwin_pid=$!
    trap 'kill "$kwin_pid" 2>/dev/null; wait "$kwin_pid" 2>/dev/null || true' EXIT
    local waited=0
    until dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
        org.freedesktop.DBus.Introspectable.Introspect >/dev/null 2>&1 &&
        [[ -S $XDG_RUNTIME_DIR/grab-kwin ]]; do
        kill -0 "$kwin_pid" 2>/dev/null || { cat "$GRAB_KWIN_LOG" >&2; not_run "KWin did not start"; }
        (( waited++ < 400 )) || not_run "KWin did not answer within 20 s"
        sleep 0.05
    done
    export WAYLAND_DISPLAY=grab-kwin
    run_in_session "$@"
}

session_main "$@"
