#!/usr/bin/env bash
# Starts Orvell Lumidrop on Qt's Wayland platform under weston against the demo device, twice:
#
# 1. On weston's headless backend (pixman renderer, no display at all): the window is shown at
#    836 x 570 with its rounded corners clear (the desktop's colour shows in each corner, no grey
#    wedge), its Camera Roll drawn, and photographed through weston's screenshooter
#    (OUT/wayland.png).
# 2. The headless backend has no seat: nothing can reach a window there as input. For input,
#    weston runs on its X11 backend inside Xvfb, where xdotool's pointer and keys come to weston
#    as a real seat's, and weston passes them on as Wayland input: a click on Photo Library (the
#    album list fills), a drag of the title strip (the compositor moves the window by the drag),
#    a tile clicked and Copy clicked (the folder picker opens), Return (the copy runs, the report
#    opens), Escape (the report closes). Photographed through the screenshooter (OUT/wayland-*.png).
#
# Both times, Qt prints nothing about the window's shape, place, move or activation, and the
# protocol (WAYLAND_DEBUG) shows the picker and the report made children of the main window
# (xdg_toplevel.set_parent), so that a compositor can place them over it. Where they open is not
# checked: weston's desktop shell (10) puts every new window at a random place, children too.
#
#   scripts/wayland-check.sh [OUT]     (default: build/wayland-check)
#
# Needs weston (with its headless and X11 backends and weston-screenshooter), Qt's Wayland
# platform (qt6-wayland), Xvfb, xdotool and ImageMagick (scripts/deps.sh --tests); exits 77 when
# one is missing. The programs come from build/bin, or from LUMIDROP_BIN_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/display.sh
out=$(realpath -m "${1:-build/wayland-check}")
bin=${LUMIDROP_BIN_DIR:-$PWD/build/bin}
skip() { echo "wayland-check: $* is not installed" >&2; exit 77; }
for tool in weston weston-screenshooter Xvfb xdotool convert; do
    command -v "$tool" >/dev/null || skip "$tool"
done
for module in headless-backend.so x11-backend.so; do
    compgen -G "/usr/lib/*/libweston-*/$module" >/dev/null || skip "weston's $module"
done
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
    skip "Qt's Wayland platform (qt6-wayland)"

work=$(mktemp -d)
weston_pid="" xvfb_pid="" app_pid=""
cleanup() {
    for pid in $app_pid $weston_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
    for pid in $app_pid $weston_pid; do wait "$pid" 2>/dev/null || true; done
    # The connector ends with the window, and may still be removing its copies.
    [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || await 50 rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT
log=""
fail() {
    echo "wayland-check: $*" >&2
    [ -n "$log" ] && [ -f "$log" ] && qt_lines "$log" | sed 's/^/  app: /' >&2
    exit 1
}
# What the program printed, without the protocol's trace.
qt_lines() { grep -avE '^\[ *[0-9]+\.[0-9]+\] ' "$1" || true; }
mkdir -p "$out" "$work/shots"
demo_world "$work" "$bin"
export XDG_RUNTIME_DIR="$work/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The desktop in one plain colour, nothing on it but the program's windows.
desktop=20A040
cat >"$work/weston.ini" <<EOF
[core]
idle-time=0
[shell]
background-color=0xff$desktop
panel-position=none
locking=false
EOF
width=1280 height=800

# start_weston SOCKET BACKEND: weston on that backend, with the screenshooter open to clients
# (--debug), until it draws the desktop.
start_weston() {
    weston --backend="$2" --socket="$1" --use-pixman --width=$width --height=$height --debug \
        --config="$work/weston.ini" --log="$work/weston-$1.log" >/dev/null 2>&1 &
    weston_pid=$!
    export WAYLAND_DISPLAY=$1
    # A loaded machine (the other tests) can keep weston from drawing for many seconds.
    await 300 desktop_drawn || fail "weston ($2) did not start; see its log: $(tail -n 5 "$work/weston-$1.log")"
}
# shot FILE: what weston shows, from weston itself.
shot() {
    rm -f "$work/shots"/*.png
    (cd "$work/shots" && weston-screenshooter >/dev/null 2>&1) || return 1
    mv "$work/shots"/wayland-screenshot-*.png "$1" 2>/dev/null
}
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info:; }
desktop_drawn() { shot "$work/now.png" && [ "$(pixel "$work/now.png" 0 0)" = $desktop ]; }
# The rectangle of what is not the desktop, as "X Y WIDTH HEIGHT" (the rows and columns more
# than half covered, so that the pointer does not count).
window_box() {
    convert "$1" -fill black -opaque "#$desktop" -fill white +opaque black -colorspace gray \
        "$work/mask.png"
    local xs ys
    xs=$(convert "$work/mask.png" -scale "${width}x1!" -depth 8 txt: |
        awk -F'[,: ()]+' 'NR > 1 && $4 > 128 { print $1 }' | sed -n '1p;$p')
    ys=$(convert "$work/mask.png" -scale "1x${height}!" -depth 8 txt: |
        awk -F'[,: ()]+' 'NR > 1 && $4 > 128 { print $2 }' | sed -n '1p;$p')
    [ -n "$xs" ] && [ -n "$ys" ] || return 0
    set -- $xs $ys
    echo "$1 $3 $(($2 - $1 + 1)) $(($4 - $3 + 1))"
}
# The main window at its full size on the last shot: sets X Y.
main_shown() {
    shot "$work/now.png" || return 1
    local box
    box=$(window_box "$work/now.png")
    [ -n "$box" ] && [ "${box#* * }" = "836 570" ] || return 1
    read -r X Y _ <<<"$box"
}
# How many pixels of a colour a shot holds (inside WxH+X+Y when given).
count() {
    convert "$1" ${3:+-crop "$3" +repage} -fill black +opaque "#$2" -fill white -opaque "#$2" \
        -format '%[fx:round(mean*w*h)]' info:
}
first_tile_drawn() {
    shot "$work/now.png" && [ "$(pixel "$work/now.png" $((X + 5 + 6 + 33)) $((Y + 59 + 6 + 33)))" != F0F8F8 ]
}
start_app() {
    log="$work/app-$1.log"
    env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client "$bin/orvelllumidrop" >"$log" 2>&1 &
    app_pid=$!
    await 300 main_shown || fail "no 836 x 570 window appeared"
}
stop_app() {
    kill -TERM "$app_pid"
    wait "$app_pid" || fail "the application ended with status $?"
    app_pid=""
    # Qt says what it could not do with the window under Wayland (its shape, place, move,
    # activation) as warnings; none may come.
    if qt_lines "$log" | grep -qiE 'wayland|qpa|shape|mask|move|position|activat'; then
        fail "Qt printed warnings about the window"
    fi
}
stop_weston() {
    kill "$weston_pid"
    wait "$weston_pid" 2>/dev/null || true
    weston_pid=""
}

# 1. The headless compositor: the window as it shows, no input.
start_weston lumidrop-headless headless-backend.so
start_app headless
echo "wayland-check: headless: the window is shown at $X,$Y, 836 x 570"
await 150 first_tile_drawn || fail "the Camera Roll's first tile was not drawn"
shot "$out/wayland.png"
for corner in "0 0" "835 0" "0 569" "835 569" "1 1" "834 1" "1 568" "834 568"; do
    read -r cx cy <<<"$corner"
    colour=$(pixel "$out/wayland.png" $((X + cx)) $((Y + cy)))
    [ "$colour" = $desktop ] ||
        fail "the window's corner at $cx,$cy shows $colour, not the desktop ($out/wayland.png)"
done
echo "wayland-check: headless: its four corners are clear; shot in $out/wayland.png"
stop_app
stop_weston

# 2. Input through the compositor: weston on X11 inside Xvfb, the pointer and keys from xdotool.
start_xvfb "$work" || fail "Xvfb did not start"
start_weston lumidrop-x11 x11-backend.so
start_app x11
await 150 first_tile_drawn || fail "the Camera Roll's first tile was not drawn"

# A click on Photo Library: the album list fills with its first line selected (the list's blue).
xdotool mousemove $((X + 693)) $((Y + 79)) click 1
album_selected() { shot "$work/now.png" && [ "$(count "$work/now.png" 0246CF "160x16+$((X + 652))+$((Y + 95))")" -gt 500 ]; }
await 100 album_selected || fail "a click on Photo Library did not open it"
shot "$out/wayland-1-photo-library.png"
echo "wayland-check: a click on Photo Library opened it"

# A drag of the title strip (left of the status line), towards where there is room: the
# compositor moves the window with the pointer.
dx=$((X <= width - 836 - 100 ? 100 : -100))
dy=$((Y <= height - 570 - 70 ? 70 : -70))
x0=$X y0=$Y
xdotool mousemove $((x0 + 150)) $((y0 + 12)) mousedown 1
# The press makes the program ask weston for the move; the pointer moves once weston has it.
move_asked() { grep -aqE 'xdg_toplevel@[0-9]+\.move\(' "$log"; }
await 50 move_asked || fail "a press on the title strip asked the compositor for no move"
sleep 0.3
for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((x0 + 150 + step * dx / 10)) $((y0 + 12 + step * dy / 10))
done
xdotool mouseup 1
moved() { main_shown && [ "$X" -eq $((x0 + dx)) ] && [ "$Y" -eq $((y0 + dy)) ]; }
await 50 moved || fail "a drag of $dx,$dy moved the window from $x0,$y0 to $X,$Y"
echo "wayland-check: a drag of $dx,$dy moved the window by $((X - x0)),$((Y - y0))"

# A tile and Copy: the folder picker (Qt's own, in the window colour EFEFEF) opens; Return takes
# the folder offered, the copy runs and the report (its colour DBDBE5) opens; Escape closes it.
xdotool mousemove $((X + 5 + 6 + 33)) $((Y + 59 + 6 + 33)) click 1
xdotool mousemove $((X + 768)) $((Y + 518)) click 1
picker_shown() { shot "$work/now.png" && [ "$(count "$work/now.png" EFEFEF)" -gt 20000 ]; }
await 100 picker_shown || fail "Copy did not open the folder picker"
shot "$out/wayland-2-picker.png"
xdotool key Return
report_shown() { shot "$work/now.png" && [ "$(count "$work/now.png" DBDBE5)" -gt 20000 ]; }
await 300 report_shown || fail "the report did not open after the copy"
shot "$out/wayland-3-report.png"
echo "wayland-check: the folder picker and the report opened"
xdotool key Escape
report_closed() { shot "$work/now.png" && [ "$(count "$work/now.png" DBDBE5)" -lt 100 ]; }
await 100 report_closed || fail "Escape did not close the report"

# The picker and the report were children of the main window (its first toplevel).
main_toplevel=$(grep -aoE 'get_toplevel\(new id xdg_toplevel@[0-9]+\)' "$log" | head -n 1 |
    grep -oE 'xdg_toplevel@[0-9]+')
children=$(grep -acE "xdg_toplevel@[0-9]+\.set_parent\($main_toplevel\)" "$log" || true)
toplevels=$(grep -acE 'get_toplevel\(new id' "$log" || true)
[ "$toplevels" -eq 3 ] && [ "$children" -eq 2 ] ||
    fail "of $toplevels windows after the main window's, $children were made its children"
echo "wayland-check: the picker and the report were made children of the main window"
stop_app
echo "wayland-check: Qt printed no warning about the window; shots in $out"
