#!/bin/bash
# Runs the Windows service tests under Wine in a virtual desktop, where the hooks see the
# input sent into it and the desktop DC holds real pixels.
# Usage: run_under_wine.sh path/to/grab_win32_tests.exe
# Uses $WINEPREFIX and $DISPLAY when set; otherwise makes a prefix in a temporary folder and
# starts an Xvfb of its own, and removes both afterwards. $GRAB_TEST_DPI, when set, is the
# display's resolution in dots per inch for the tests. $GRAB_WINE_TEMPLATE, when set, is a
# booted prefix that the temporary one copies instead of booting anew.
set -euo pipefail

exe=$(realpath "$1")
export WINEDEBUG=${WINEDEBUG:--all}
work=$(mktemp -d)
xvfb_pid=
cleanup() {
    # Our own prefix's wineserver still writes the registry for a moment after the tests
    # end; it is stopped and waited for before its folder goes.
    if [ "${WINEPREFIX:-}" = "$work/prefix" ]; then
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work" || true
}
trap cleanup EXIT

if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX=$work/prefix
    if [ -n "${GRAB_WINE_TEMPLATE:-}" ]; then
        cp -a "$GRAB_WINE_TEMPLATE" "$WINEPREFIX"
    else
        wineboot -i >/dev/null 2>&1
    fi
fi
if [ -z "${DISPLAY:-}" ]; then
    exec {fd}<> >(:)
    Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    read -r -t 10 number <&"$fd"
    export DISPLAY=:$number
fi

if [ -n "${GRAB_TEST_DPI:-}" ]; then
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$GRAB_TEST_DPI" \
        /f >/dev/null 2>&1
fi

# The desktop's exit code is not the program's: the summary line decides.
# Wine's console ends lines with CR LF.
timeout 300 wine explorer /desktop=grab_win32_tests,1280x1024 "$exe" 2>&1 | tr -d '\r' |
    tee "$work/log" | grep -v '^wine: Read access denied'
summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$work/log" || true)
[ -n "$summary" ] && [ "${summary#* passed, }" = "0 failed" ]
