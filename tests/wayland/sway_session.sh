#!/usr/bin/env bash
# Runs a command inside a headless sway session of its own and exits with the command's status.
# sway refuses to run as root, so a root caller runs the session as an unprivileged user.
# Usage: sway_session.sh COMMAND [ARGUMENTS...]   (77 and a "not run" line when sway cannot run)
# GRAB_BIN, when set, names the grab binary that the session's F9 and F11 bindings start;
# without it F9 and F11 reach the focused window.
set -euo pipefail

session_script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
# shellcheck source=session_user.sh
source "$(dirname "$session_script")/session_user.sh"

session_check() {
    command -v sway >/dev/null || not_run "sway is not installed"
}

inner() {
    export XDG_RUNTIME_DIR=$GRAB_SESSION_RUNTIME
    export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
    export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
    use_portals wlr gtk
    local config=$XDG_RUNTIME_DIR/sway.config
    cat >"$config" <<CONFIG
output HEADLESS-1 resolution 1280x720 position 0 0
default_border normal 2
focus_follows_mouse no
exec dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP SWAYSOCK XDG_RUNTIME_DIR XDG_SESSION_TYPE
CONFIG
    if [[ -n ${GRAB_BIN:-} ]]; then
        printf 'bindsym F9 exec %s --action region\nbindsym F11 exec %s --action toggle\n' \
            "$GRAB_BIN" "$GRAB_BIN" >>"$config"
    fi
    sway -c "$config" >"$XDG_RUNTIME_DIR/sway.log" 2>&1 &
    sway_pid=$!
    trap 'kill "$sway_pid" 2>/dev/null; wait "$sway_pid" 2>/dev/null || true' EXIT
    local waited=0
    until SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -1) &&
        [[ -n $SWAYSOCK ]] && SWAYSOCK=$SWAYSOCK swaymsg -t get_version >/dev/null 2>&1; do
        kill -0 "$sway_pid" 2>/dev/null || { cat "$XDG_RUNTIME_DIR/sway.log" >&2; not_run "sway did not start"; }
        (( waited++ < 200 )) || not_run "sway did not answer within 10 s"
        sleep 0.05
    done
    export SWAYSOCK
    # The wlroots portal will not start without a PipeWire daemon to talk to.
    if command -v pipewire >/dev/null; then
        pipewire >"$XDG_RUNTIME_DIR/pipewire.log" 2>&1 &
        pipewire_pid=$!
        trap 'kill "$pipewire_pid" ${keyboard_pid:-} "$sway_pid" 2>/dev/null; wait "$sway_pid" 2>/dev/null || true' EXIT
    fi
    WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* | grep -v lock | head -1)
    export WAYLAND_DISPLAY
    # A headless seat has a keyboard only while a client makes one. One kept for the whole
    # session lets clients hold their keyboard, so the first key of each wtype reaches them.
    if command -v wtype >/dev/null; then
        wtype -s 86400000 &
        keyboard_pid=$!
        trap 'kill ${pipewire_pid:-} "$keyboard_pid" "$sway_pid" 2>/dev/null; wait "$sway_pid" 2>/dev/null || true' EXIT
        waited=0
        until swaymsg -t get_inputs 2>/dev/null | grep -q '"type": "keyboard"'; do
            (( waited++ < 200 )) || not_run "the session got no keyboard"
            sleep 0.05
        done
    fi
    local status=0
    "$@" || status=$?
    return "$status"
}

session_main "$@"
