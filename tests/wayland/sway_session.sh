#!/usr/bin/env bash
# Runs a command inside a headless sway session of its own and exits with the command's status.
# sway refuses to run as root, so a root caller runs the session as an unprivileged user.
# Usage: sway_session.sh COMMAND [ARGUMENTS...]   (77 and a "not run" line when sway cannot run)
# GRAB_BIN, when set, names the grab binary that the session's F9 and F11 bindings start;
# without it F9 and F11 reach the focused window.
set -euo pipefail

session_user=grab-wayland
here=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

not_run() {
    echo "not run: $*" >&2
    exit 77
}

# The session user must reach the program it runs: each folder above it that the user cannot
# enter gets search permission (x, nothing readable) for it, through an ACL where there is
# setfacl, else for everyone. A build under /root needs this.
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
        echo "sway_session: $session_user may now search $dir" >&2
    done
}

outer() {
    command -v sway >/dev/null || not_run "sway is not installed"
    command -v dbus-run-session >/dev/null || not_run "dbus-run-session is not installed"
    runtime=$(mktemp -d /tmp/grab-wayland-XXXXXX)
    trap 'rm -rf "$runtime"' EXIT
    if [[ $(id -u) -eq 0 ]]; then
        # Sessions start side by side: one of them makes the user.
        flock /tmp/grab-wayland-user.lock sh -c \
            'id "$1" >/dev/null 2>&1 || useradd -m -s /bin/sh "$1"' sh "$session_user"
        chown "$session_user:" "$runtime"
        chmod 700 "$runtime"
        [[ $1 == */* ]] && let_user_reach "$1"
        runuser -u "$session_user" -- env -i PATH="$PATH" HOME="/home/$session_user" \
            LANG=C.UTF-8 GRAB_BIN="${GRAB_BIN:-}" GRAB_SESSION_RUNTIME="$runtime" \
            dbus-run-session -- "$here" --inner "$@"
    else
        chmod 700 "$runtime"
        env -u WAYLAND_DISPLAY -u DISPLAY -u SWAYSOCK GRAB_SESSION_RUNTIME="$runtime" \
            dbus-run-session -- "$here" --inner "$@"
    fi
}

inner() {
    export XDG_RUNTIME_DIR=$GRAB_SESSION_RUNTIME
    export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
    export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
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
