#!/bin/bash
# grab.exe end to end under Wine: a fresh prefix, a virtual desktop in an Xvfb of its own,
# real X input into it, and the files that appear under the Linux path of the Z: drive.
# Runs the automatic-capture scenarios: once after 2 s, repeated at 100 ms until F11, the
# active window with its frame, and the missing-folder message.
# Usage: wine_smoke.sh path/to/grab.exe [screenshot.png]
# Each scenario's result line also goes to the file $GRAB_WINE_RESULTS when it is set.
# Uses $DISPLAY when set (an X server of 1280 x 1024 with nothing on it); otherwise starts
# an Xvfb of its own. The Wine prefix is always a new one, removed afterwards.
set -euo pipefail

exe=$(realpath "${1:?usage: wine_smoke.sh path/to/grab.exe [screenshot.png]}")
screenshot=${2:-}
export WINEDEBUG=${WINEDEBUG:--all}
work=$(mktemp -d /tmp/grab-wine-XXXXXX)
xvfb_pid=
cleanup() {
    if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
scenario_failures=0
begin() { scenario_failures=$failures; }
results=${GRAB_WINE_RESULTS:-/dev/null}
pass() {
    [ "$failures" = "$scenario_failures" ] || return 0
    echo "[  PASSED  ] $1" | tee -a "$results"
}
fail() {
    echo "[  FAILED  ] $1: $2" | tee -a "$results"
    failures=$((failures + 1))
}

if [ -z "${DISPLAY:-}" ]; then
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    read -r -t 10 number <&"$fd"
    export DISPLAY=:$number
fi
export WINEPREFIX=$work/prefix
wineboot -i >/dev/null 2>&1

# The Chinese texts need a face with CJK glyphs under the names the program and Wine's
# own dialogs ask for. Wine's OpenGL renderer would cover the main window's client area
# with the Direct3D device made on it at start-up; the program ignores whether Direct3D
# works, so the renderer without OpenGL serves.
cat >"$work/setup.reg" <<'EOF'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"宋体"="WenQuanYi Micro Hei"
"SimSun"="WenQuanYi Micro Hei"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]
"Tahoma"="wqy-microhei.ttc,WenQuanYi Micro Hei"
"MS Shell Dlg"="wqy-microhei.ttc,WenQuanYi Micro Hei"

[HKEY_CURRENT_USER\Software\Wine\Direct3D]
"renderer"="no3d"
EOF
iconv -f utf-8 -t utf-16le "$work/setup.reg" | { printf '\xff\xfe'; cat; } >"$work/setup16.reg"
wine regedit /S "$(winepath -w "$work/setup16.reg")" >/dev/null 2>&1
# The window buttons are drawn with Marlett, which this prefix finds only among its own.
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
wineserver -w

mkdir -p "$work/app"
cp "$exe" "$work/app/grab.exe"

shot() { import -window root "$1"; }
# Unique colours in a rectangle WxH+X+Y of a screenshot: 1 on the bare desktop.
colours() { convert "$1" -crop "$2" +repage -unique-colors -format "%w" info:; }
# The bounding box WxH+X+Y of whatever is not desktop background.
content() {
    convert "$1" -bordercolor "$background" -border 1 -format "%@" info: 2>/dev/null |
        awk -F'[x+]' '{ printf "%dx%d+%d+%d\n", $1, $2, $3 - 1, $4 - 1 }'
}
# Differing pixels of two pictures.
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
wait_for() {
    local seconds=$1
    shift
    local end=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.1
    done
}

main_shown() {
    shot "$work/probe.png"
    [ "$(colours "$work/probe.png" "$main_rect")" -gt 4 ]
}
main_hidden() { ! main_shown; }
capture_in() { ls "$1" | grep -q '^Vorlik_Cap_[0-9]*\.bmp$'; }
other_window_open() {
    shot "$work/probe.png"
    local box
    box=$(content "$work/probe.png")
    [ "${box%%x*}" -gt 400 ]
}

click() { xdotool mousemove "$1" "$2" click 1; }
# Client points of the controls, from their places in twips at 15 twips per pixel.
control() {
    case $1 in
        P) echo $((cx + 142)) $((cy + 11)) ;;
        Check1) echo $((cx + 48)) $((cy + 105)) ;;
        Text1) echo $((cx + 190)) $((cy + 106)) ;;
        Op1) echo $((cx + 105)) $((cy + 124)) ;;
        Command2) echo $((cx + 207)) $((cy + 137)) ;;
    esac
}
click_control() { click $(control "$1"); }
enter_text() {
    click_control "$1"
    xdotool key ctrl+a
    xdotool type --delay 20 "$2"
}
windows_path() { winepath -w "$1"; }

start_grab() {
    (cd "$work/app" && exec wine explorer /desktop=grabtest,1280x1024 grab.exe) \
        >"$work/grab.log" 2>&1 &
    wait_for 30 main_appeared || { echo "grab.exe did not show its window"; exit 1; }
    sleep 1
}
main_appeared() {
    shot "$work/start.png"
    background=$(convert "$work/start.png" -crop 1x1+2+2 -format "#%[hex:u.p{0,0}]" info:)
    local box
    box=$(content "$work/start.png")
    [ "${box%%x*}" -gt 200 ] || return 1
    main_rect=$box
}

start_grab
# The window is centred: its client area of 257 x 190 pixels sits at the bottom of the
# frame, with equal borders left, right and below.
read -r mw mh mx my < <(echo "$main_rect" | awk -F'[x+]' '{ print $1, $2, $3, $4 }')
border=$(((mw - 257) / 2))
cx=$((mx + border))
cy=$((my + mh - 190 - border))
desktop_screen="$work/start.png"
[ -n "$screenshot" ] && cp "$work/start.png" "$screenshot"
begin
if [ $((mx + mw / 2 - 640)) -ge -1 ] && [ $((mx + mw / 2 - 640)) -le 1 ]; then
    pass "Wine.MainWindowAppearsCentred"
else
    fail "Wine.MainWindowAppearsCentred" "window at $main_rect"
fi

# A second window gives the screen something to tell places apart by, and the active
# window scenario its other window. It opens over the main window; F11 twice brings the
# main window back on top.
(cd "$work" && exec wine explorer /desktop=grabtest,1280x1024 notepad.exe) \
    >"$work/notepad.log" 2>&1 &
wait_for 30 other_window_open || { echo "notepad did not open"; exit 1; }
xdotool key F11
sleep 0.5
xdotool key F11
wait_for 3 main_shown || { echo "F11 did not bring the main window back"; exit 1; }
xdotool mousemove 1270 1010

scenario_once() {
    begin
    local out="$work/once"
    mkdir -p "$out"
    enter_text P "$(windows_path "$out")\\"
    local t0
    t0=$(date +%s.%N)
    click_control Command2
    wait_for 2 main_hidden || { fail Wine.Once "the main window stayed"; return; }
    sleep 0.6
    shot "$work/once-screen.png"
    wait_for 6 test -e "$out/Vorlik_Cap_1.bmp" || { fail Wine.Once "no capture file"; return; }
    local elapsed
    elapsed=$(awk -v now="$(date +%s.%N)" -v t0="$t0" 'BEGIN { printf "%.2f", now - t0 }')
    if awk -v e="$elapsed" 'BEGIN { exit !(e < 1.9 || e > 4.5) }'; then
        fail Wine.Once "written after $elapsed s"
    fi
    sleep 0.3
    local diff
    diff=$(differing "$out/Vorlik_Cap_1.bmp" "$work/once-screen.png")
    [ "$diff" = 0 ] || fail Wine.Once "$diff pixels differ from the screen"
    wait_for 3 main_shown || fail Wine.Once "the main window did not come back"
    local files
    files=$(ls "$out")
    [ "$files" = "Vorlik_Cap_1.bmp" ] || fail Wine.Once "files: $files"
    pass Wine.Once
}

scenario_repeated() {
    begin
    local out="$work/repeated"
    mkdir -p "$out"
    enter_text P "$(windows_path "$out")\\"
    click_control Check1
    sleep 0.3
    enter_text Text1 100
    click_control Command2
    wait_for 2 main_hidden || { fail Wine.Repeated "the main window stayed"; return; }
    shot "$work/repeated-screen.png"
    sleep 1.6
    # Numbering goes on from the capture of the scenario before, in the same run.
    local numbers first last
    numbers=$(ls "$out" | sed -n 's/^Vorlik_Cap_\([0-9]*\)\.bmp$/\1/p' | sort -n)
    first=$(echo "$numbers" | head -1)
    last=$(echo "$numbers" | tail -1)
    [ "$(echo "$numbers" | grep -c .)" -ge 5 ] || fail Wine.Repeated "only $(echo "$numbers" | grep -c .) files in 1.6 s"
    [ "$first" = 2 ] || fail Wine.Repeated "the series starts at $first, not 2"
    [ "$(seq "$first" "$last" | tr '\n' ' ')" = "$(echo "$numbers" | tr '\n' ' ')" ] ||
        fail Wine.Repeated "the numbers have gaps: $(echo $numbers)"
    local diff
    diff=$(differing "$out/Vorlik_Cap_$first.bmp" "$work/repeated-screen.png")
    [ "$diff" = 0 ] || fail Wine.Repeated "$diff pixels differ from the screen"
    xdotool key F11
    wait_for 3 main_shown || fail Wine.Repeated "F11 did not show the window"
    sleep 0.4
    local stopped
    stopped=$(ls "$out" | wc -l)
    sleep 0.6
    [ "$(ls "$out" | wc -l)" = "$stopped" ] || fail Wine.Repeated "F11 did not stop the capture"
    # Back to once, for the scenarios after this one.
    click_control Check1
    pass Wine.Repeated
}

scenario_active_window() {
    begin
    local out="$work/active"
    mkdir -p "$out"
    enter_text P "$(windows_path "$out")\\"
    click_control Op1
    click_control Command2
    wait_for 2 main_hidden || { fail Wine.ActiveWindow "the main window stayed"; return; }
    shot "$work/active-before.png"
    local box
    box=$(content "$work/active-before.png")
    read -r nw nh nx ny < <(echo "$box" | awk -F'[x+]' '{ print $1, $2, $3, $4 }')
    # A click on the other window's title bar makes it the active one.
    click $((nx + 100)) $((ny + 8))
    sleep 0.4
    shot "$work/active-screen.png"
    # The number goes on from the scenarios before, in the same run.
    wait_for 6 capture_in "$out" || { fail Wine.ActiveWindow "no capture file"; return; }
    sleep 0.3
    local file size
    file=$(ls "$out"/Vorlik_Cap_*.bmp)
    size=$(identify -format "%wx%h" "$file")
    [ "$size" = "${nw}x${nh}" ] || fail Wine.ActiveWindow "picture $size, window with frame ${nw}x${nh}"
    convert "$work/active-screen.png" -crop "$box" +repage "$work/active-expected.png"
    local diff
    diff=$(differing "$file" "$work/active-expected.png")
    [ "$diff" = 0 ] || fail Wine.ActiveWindow "$diff pixels differ from the window"
    wait_for 3 main_shown || fail Wine.ActiveWindow "the main window did not come back"
    pass Wine.ActiveWindow
}

scenario_missing_folder() {
    begin
    local out="$work/missing-parent"
    mkdir -p "$out"
    enter_text P "$(windows_path "$out")\\missing\\"
    shot "$work/missing-before.png"
    click_control Command2
    sleep 1
    shot "$work/missing-box.png"
    local changed
    changed=$(differing "$work/missing-before.png" "$work/missing-box.png")
    [ "$changed" -gt 2000 ] || { fail Wine.MissingFolder "no message box"; return; }
    main_shown || fail Wine.MissingFolder "the main window went away"
    sleep 2.5
    [ -z "$(ls "$out")" ] || fail Wine.MissingFolder "files were written: $(ls "$out")"
    xdotool key Return
    sleep 0.7
    shot "$work/missing-after.png"
    [ "$(differing "$work/missing-before.png" "$work/missing-after.png")" -lt 2000 ] ||
        fail Wine.MissingFolder "the message box stayed after Return"
    main_shown || fail Wine.MissingFolder "the main window is gone after the message"
    pass Wine.MissingFolder
}

scenario_once
scenario_repeated
scenario_missing_folder
scenario_active_window

echo "$failures failed"
[ "$failures" = 0 ]
