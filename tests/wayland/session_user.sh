# Shared by the scripts that run a command in a compositor session of its own (sourced):
# compositors refuse root or are kept from it, so a root caller runs the session as an
# unprivileged user, under dbus-run-session, with its own 0700 XDG_RUNTIME_DIR.
# A script sets session_script to its own path, defines session_check() (not_run when the
# compositor is missing) and inner() (the session itself, the command in "$@"), and ends with
# `session_main "$@"`; it exits with the command's status, 77 and a "not run" line when the
# compositor cannot run.

session_user=grab-wayland
session_services=()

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
        echo "session: $session_user may now search $dir" >&2
    done
}

# Starts the calling script again as the session (with --inner), as the session user when
# run as root.
outer() {
    session_check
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
            LANG=C.UTF-8 GRAB_BIN="${GRAB_BIN:-}" GRAB_SESSION_SCALE="${GRAB_SESSION_SCALE:-}" \
            GRAB_SESSION_RUNTIME="$runtime" \
            dbus-run-session -- "$session_script" --inner "$@"
    else
        chmod 700 "$runtime"
        env -u WAYLAND_DISPLAY -u DISPLAY -u SWAYSOCK GRAB_SESSION_RUNTIME="$runtime" \
            dbus-run-session -- "$session_script" --inner "$@"
    fi
}

# The desktop portal's back ends that the session's desktop ships, by the names of their
# .portal files. This machine has every desktop's, and the portal would start all of them (a
# program with a toolkit of its own each) in every session, where a real desktop has its own.
use_portals() {
    local dir=$XDG_RUNTIME_DIR/portals name
    mkdir -p "$dir"
    for name in "$@"; do
        [[ -f /usr/share/xdg-desktop-portal/portals/$name.portal ]] &&
            ln -sf "/usr/share/xdg-desktop-portal/portals/$name.portal" "$dir/"
    done
    export XDG_DESKTOP_PORTAL_DIR=$dir
    dbus-update-activation-environment XDG_DESKTOP_PORTAL_DIR
}

# Starts each bus name given, in turn, where the bus can start it, and returns once each is
# up (within the bus's own limit for a start), as a desktop starts its portal at login.
start_services() {
    local name
    for name in "$@"; do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.ListActivatableNames | grep -q "\"$name\"" || continue
        dbus-send --session --print-reply --reply-timeout=120000 --dest=org.freedesktop.DBus \
            /org/freedesktop/DBus org.freedesktop.DBus.StartServiceByName "string:$name" \
            uint32:0 >/dev/null || { echo "session: $name did not start" >&2; return 1; }
    done
}

# Runs the test command once the compositor is up: services the bus starts later (the desktop
# portal's back ends) see the session's display too. A desktop that starts its portal at login
# names it in session_services, and the command begins once it is up. Returns the command's
# status.
run_in_session() {
    dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_RUNTIME_DIR \
        XDG_SESSION_TYPE
    start_services "${session_services[@]}"
    local status=0
    "$@" || status=$?
    return "$status"
}

session_main() {
    local argument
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
}
