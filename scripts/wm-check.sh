#!/usr/bin/env bash
# Starts Orvell Lumidrop under a window manager (openbox) on Xvfb against the demo device and checks
# where its windows go: the folder picker, the Options dialog and the copy report open centred over
# the main window, also before the window was ever moved and after it was dragged; dragging the
# borderless window by its title strip follows the pointer exactly. The titles the window manager
# draws (the picker's, the Options dialog's) are whole, not cut for want of room; the report draws
# its own. Screenshots of each step go beside the first one.
#
#   scripts/wm-check.sh [SCREENSHOT-DIR]     (default: build/wm-check)
#
# Needs Xvfb, openbox, xdotool and ImageMagick's import (scripts/deps.sh --tests installs them);
# exits 77 when one is missing. The programs come from build/bin, or from LUMIDROP_BIN_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
shots=${1:-build/wm-check}
bin=${LUMIDROP_BIN_DIR:-$PWD/build/bin}
for tool in Xvfb openbox xdotool import convert identify xdpyinfo xprop xwininfo; do
    command -v "$tool" >/dev/null || { echo "wm-check: $tool is not installed" >&2; exit 77; }
done

work=$(mktemp -d)
app_pid=""
pids=()  # Xvfb and openbox: ended the other way round
cleanup() {
    local i
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    # The connector ends with the application; its data may still be closing.
    for _ in $(seq 50); do pgrep -f "$work" >/dev/null || break; sleep 0.1; done
    [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "wm-check: $*" >&2
    [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log" >&2
    exit 1
}
# Waits up to $1 tenths of a second for the command after it to succeed.
await() {
    local tries=$1
    shift
    for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
    return 1
}

exec 5> >(cat > "$work/display")
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 5>&-
# The number is complete with its line break.
display_told() { [ "$(wc -l <"$work/display")" -ge 1 ]; }
await 100 display_told || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
# The window manager, with its own empty configuration (its defaults: decorations, smart placement).
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/share"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/orvell-lumidrop"
display_up() { xdpyinfo >/dev/null 2>&1; }
await 100 display_up || fail "the display $DISPLAY does not answer"
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# On a busy machine openbox has been seen to give up on a display that had just answered; the
# check is about our windows, so it is given a second and a third chance.
for attempt in 1 2 3; do
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    await 100 wm_running && break
    [ "$attempt" = 3 ] && fail "openbox did not start: $(cat "$work/openbox.log")"
    echo "wm-check: openbox did not start (attempt $attempt): $(cat "$work/openbox.log")" >&2
    await 100 display_up || fail "the display $DISPLAY stopped answering"
done

export LUMIDROP_DATA_DIR="$work/data" LUMIDROP_RUNTIME_DIR="$work/run"
export LUMIDROP_DEVICE="$work/device"
out=$work/out
mkdir -p "$LUMIDROP_DATA_DIR" "$out"
mkdir -m 700 "$LUMIDROP_RUNTIME_DIR"
# No update check; the copies go to a folder of ours, which the picker offers first.
printf '{ "AutoUpdateCheck": 0, "SP": "%s" }\n' "$out" >"$XDG_CONFIG_HOME/orvell-lumidrop/settings.json"
"$bin/lumidrop" make-demo-device "$LUMIDROP_DEVICE" >/dev/null

mkdir -p "$shots"
start_app() {
    QT_QPA_PLATFORM=xcb "$bin/orvelllumidrop" >"$work/app.log" 2>&1 &
    app_pid=$!
    main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Orvell Lumidrop$' | head -n 1) ||
        fail "no window appeared"
}
# Closes it as the desktop would and waits for its end (its connector ends with it).
stop_app() {
    kill -TERM "$app_pid"
    wait "$app_pid" || fail "the application ended with status $?"
    app_pid=""
}

# A window's place on the screen and its size, as "X Y W H".
geometry() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $Y $WIDTH $HEIGHT"
}
# The visible window named $1 other than the main window; empty while there is none.
other_window() {
    local w
    for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
        [ "$w" != "$main" ] && { echo "$w"; return; }
    done
}
shown() { [ -n "$(other_window "$1")" ]; }
hidden() { [ -z "$(other_window "$1")" ]; }
# Checks that window $2 (named $1 in messages) is centred over the main window, within a few pixels
# for the window manager's frame around it.
centred() {
    local what=$1 mx my mw mh x y w h ex ey
    read -r mx my mw mh <<<"$(geometry "$main")"
    read -r x y w h <<<"$(geometry "$2")"
    ex=$((mx + (mw - w) / 2))
    ey=$((my + (mh - h) / 2))
    if [ $((x - ex)) -lt -12 ] || [ $((x - ex)) -gt 12 ] || [ $((y - ey)) -lt -30 ] ||
        [ $((y - ey)) -gt 30 ]; then
        fail "$what is at $x,$y (${w}x$h); centred over the main window at $mx,$my it would be at $ex,$ey"
    fi
    echo "wm-check: $what at $x,$y, centred over the main window at $mx,$my"
}
# The frame the window manager draws around window $1: "LEFT RIGHT TOP BOTTOM"; empty for none.
frame_extents() {
    xprop -id "$1" _NET_FRAME_EXTENTS |
        sed -n 's/.*= \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)$/\1 \2 \3 \4/p'
}
# The text of the title bar the window manager draws around window $1, as a black and white
# picture in $2: the bar less the icon at its left and the buttons at its right, its white text
# kept, trimmed to the text.
title_text() {
    local x y w h left right top
    # The client's place as the X server tells it (xdotool's counts the frame in twice).
    read -r x y w h <<<"$(xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF }
        /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $NF } /Height:/ { h = $NF }
        END { print x, y, w, h }')"
    read -r left right top _ <<<"$(frame_extents "$1")" || true
    [ "${top:-0}" -gt 0 ] || fail "window $1 has no title bar"
    # Icon: a square of the bar's height; buttons: three of them.
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "$((w + left + right - 4 * top))x${top}+$((x - left + top))+$((y - top))" \
        +repage -fuzz 10% -fill black +opaque white -trim +repage "$2"
}
# Checks that the title of window $2 (named $1 in messages) is drawn whole, not cut with "…" for
# want of room: its text in the bar at the window's own width is as wide as with the window made
# far wider than any title needs (then put back).
title_whole() {
    local what=$1 x y w h left top own wide
    read -r x y w h <<<"$(geometry "$2")"
    read -r left _ top _ <<<"$(frame_extents "$2")" || true
    title_text "$2" "$work/title-own.png"
    xdotool windowmove --sync "$2" 0 "$y" windowsize --sync "$2" 1200 "$h"
    sleep 0.3
    title_text "$2" "$work/title-wide.png"
    # Moved back where it was: xdotool tells the place with the frame counted in once more.
    xdotool windowsize --sync "$2" "$w" "$h" windowmove --sync "$2" $((x - left)) $((y - top))
    sleep 0.3
    own=$(identify -format %w "$work/title-own.png")
    wide=$(identify -format %w "$work/title-wide.png")
    [ $((wide - own)) -le 2 ] ||
        fail "the title of $what is cut: ${own} pixels of text drawn at its width of $w, $wide when wide"
    echo "wm-check: the title of $what is drawn whole ($own pixels of text at its width of $w)"
}
# Checks that the window manager draws no title bar around window $2 (named $1 in messages): its
# title is its own, drawn in its artwork.
unframed() {
    local top
    read -r _ _ top _ <<<"$(frame_extents "$2")" || true
    [ "${top:-0}" -eq 0 ] || fail "the window manager draws a title bar of $top pixels around $1"
    echo "wm-check: $1 has its own title strip, no title bar of the window manager"
}
# Selects tile $1 (counted from 0), asks for a copy, takes the picker (shot $2) and then the
# report (shot $3), each checked to be centred, and closes the report.
copy_once() {
    local picker report
    xdotool mousemove --window "$main" $((5 + 6 + $1 * 72 + 33)) $((59 + 6 + 33)) click 1
    sleep 0.3
    xdotool mousemove --window "$main" 768 518 click 1
    await 100 shown '^Select Folder' || fail "the folder picker did not open"
    picker=$(other_window '^Select Folder')
    sleep 0.5
    import -window root "$shots/$2"
    centred "the folder picker" "$picker"
    title_whole "the folder picker" "$picker"
    xdotool windowactivate --sync "$picker" 2>/dev/null || true
    xdotool key Return
    await 300 shown '^Orvell Lumidrop$' || fail "the report did not open"
    report=$(other_window '^Orvell Lumidrop$')
    sleep 0.5
    import -window root "$shots/$3"
    centred "the report" "$report"
    unframed "the report" "$report"
    # Its "Close" button.
    xdotool mousemove --window "$report" $((191 + 46)) $((117 + 14)) click 1
    await 50 hidden '^Orvell Lumidrop$' || fail "the report did not close"
}

# The Camera Roll's first tile, drawn a second after the file list: the grid's background gone
# from its middle.
first_tile_drawn() {
    import -window "$main" "$work/grid.png"
    [ "$(convert "$work/grid.png" -crop "20x20+$((5 + 6 + 23))+$((59 + 6 + 23))" +repage \
        -format '%[hex:p{10,10}]' info:)" != F0F8F8 ]
}

# Where a window manager frames a new window can race with the program reading its position, so
# the first dialog of a fresh start is checked on a few starts: a photo selected, Copy opens the
# picker first.
for start in $(seq "${LUMIDROP_WM_STARTS:-3}"); do
    start_app
    await 100 first_tile_drawn || fail "the Camera Roll's first tile was not drawn"
    xdotool mousemove --window "$main" $((5 + 6 + 33)) $((59 + 6 + 33)) click 1
    sleep 0.3
    xdotool mousemove --window "$main" 768 518 click 1
    await 100 shown '^Select Folder' || fail "the folder picker did not open"
    centred "the folder picker of start $start" "$(other_window '^Select Folder')"
    xdotool key Escape
    await 50 hidden '^Select Folder' || fail "the folder picker did not close"
    stop_app
done

start_app
await 150 first_tile_drawn || fail "the Camera Roll was not drawn"
import -window root "$shots/1-start.png"
# The File menu, for a look: "Help" starts its second column.
xdotool mousemove --window "$main" 50 47 click 1
sleep 0.5
import -window root "$shots/1-file-menu.png"
# File > Options..., framed by the window manager.
xdotool mousemove --window "$main" 53 202 click 1
await 100 shown '^Options' || fail "the Options dialog did not open"
options=$(other_window '^Options')
sleep 0.5
import -window root "$shots/1-options.png"
centred "the Options dialog" "$options"
title_whole "the Options dialog" "$options"
xdotool windowactivate --sync "$options" 2>/dev/null || true
xdotool key Escape
await 50 hidden '^Options' || fail "the Options dialog did not close"
copy_once 0 2-picker.png 3-report.png

# Dragging the window by its title strip (left of the status line) moves it with the pointer.
read -r x0 y0 _ _ <<<"$(geometry "$main")"
xdotool mousemove $((x0 + 150)) $((y0 + 12)) mousedown 1
sleep 0.3
for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((x0 + 150 + step * 10)) $((y0 + 12 + step * 7))
    sleep 0.05
done
sleep 0.3
xdotool mouseup 1
sleep 0.5
read -r x1 y1 _ _ <<<"$(geometry "$main")"
import -window root "$shots/4-dragged.png"
[ $((x1 - x0)) -eq 100 ] && [ $((y1 - y0)) -eq 70 ] ||
    fail "a drag of +100,+70 moved the window by +$((x1 - x0)),+$((y1 - y0))"
echo "wm-check: a drag of +100,+70 moved the window by +100,+70"

copy_once 1 5-picker-after-drag.png 6-report-after-drag.png
stop_app
echo "wm-check: screenshots in $shots"
