#!/usr/bin/env bash
# Starts Orvell Lumidrop on a real X server (Xvfb) against the demo device, checks that exactly one
# 836 x 570 window is shown and that the connector runs, that the Camera Roll's tiles are drawn,
# opens the Photo Library and selects two photos with the pointer (and checks on the screen that
# they show as selected), takes a screenshot, then closes the application the way the desktop
# would (SIGTERM) and checks that it and its connector ended and left no camera copies behind.
#
#   scripts/xvfb-check.sh [SCREENSHOT.png]     (default: docs/main-window.png)
#
# Needs Xvfb, xdotool and ImageMagick's import (scripts/deps.sh --tests installs them). The
# programs come from build/bin, or from LUMIDROP_BIN_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/display.sh
shot=${1:-docs/main-window.png}
bin=${LUMIDROP_BIN_DIR:-$PWD/build/bin}
for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "xvfb-check: $tool is not installed" >&2; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "${connector_pid:-}" ] && kill "$connector_pid" 2>/dev/null || true
    [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "xvfb-check: $*" >&2; exit 1; }

start_xvfb "$work" || fail "Xvfb did not start"

demo_world "$work" "$bin"

QT_QPA_PLATFORM=xcb "$bin/orvelllumidrop" >"$work/app.log" 2>&1 &
app_pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Orvell Lumidrop$' | head -n 1) ||
    fail "no window appeared"
count=$(xdotool search --onlyvisible --name '^Orvell Lumidrop$' | wc -l)
[ "$count" -eq 1 ] || fail "$count windows are shown, expected one"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 836 ] && [ "$HEIGHT" = 570 ] || fail "the window is ${WIDTH}x${HEIGHT}, expected 836x570"

# The connector: its window on the transport, and its process.
for _ in $(seq 100); do
    ls "$LUMIDROP_RUNTIME_DIR"/lumidropconnecter.lumidropconnecter.*.sock >/dev/null 2>&1 && break
    sleep 0.1
done
socket=$(ls "$LUMIDROP_RUNTIME_DIR"/lumidropconnecter.lumidropconnecter.*.sock 2>/dev/null | head -n 1)
[ -n "$socket" ] || fail "the connector's window never appeared"
connector_pid=${socket%.sock}
connector_pid=${connector_pid##*.}
running "$connector_pid" || fail "orvellpx is not running"

# The share of a square of the screenshot that is not the grid's background: near 1 where a tile
# is drawn, 0 on the empty grid. The grid's inside starts at (5, 59) of the window.
background='#F0F8F8'
covered() { # IMAGE X Y SIDE (X, Y inside the grid)
    convert "$1" -crop "$4x$4+$((5 + $2))+$((59 + $3))" +repage -fuzz 2% \
        -fill black +opaque "$background" -fill white -opaque "$background" \
        -format '%[fx:1-mean]' info:
}
# Whether tiles of that side are drawn at the first `count` places of the grid, and not after.
tiles_drawn() { # IMAGE SIDE COUNT
    local side=$2 pitch=$(($2 + 6)) k x y
    for k in $(seq 0 "$3"); do
        x=$((6 + (k % 8) * pitch + 4))
        y=$((6 + (k / 8) * pitch + 4))
        if [ "$k" -lt "$3" ]; then
            awk -v c="$(covered "$1" $x $y $((side - 8)))" 'BEGIN { exit !(c > 0.9) }' || return 1
        else
            awk -v c="$(covered "$1" $x $y $((side - 8)))" 'BEGIN { exit !(c < 0.01) }' || return 1
        fi
    done
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
# The mean lightness (0 to 1) of a tile's inside: the `index`th tile of `side` pixels, without
# the 4-pixel strip along its right and bottom edges that a selection leaves unveiled.
tile_lightness() { # IMAGE SIDE INDEX
    local pitch=$(($2 + 6))
    convert "$1" -crop "$(($2 - 8))x$(($2 - 8))+$((5 + 6 + ($3 % 8) * pitch))+$((59 + 6 + ($3 / 8) * pitch))" \
        +repage -colorspace Gray -format '%[fx:mean]' info:
}

# The Camera Roll arrives a second after the file list: the demo's six photos, 66 pixels wide.
camera_shot=$work/camera-roll.png
for _ in $(seq 100); do
    import -window "$window" "$camera_shot"
    tiles_drawn "$camera_shot" 66 6 && break
    sleep 0.2
done
tiles_drawn "$camera_shot" 66 6 || fail "the Camera Roll's six tiles were not drawn"

# The Photo Library through the real pointer: its first album (twelve photos, 71 pixels wide),
# then two photos selected.
click 693 79
library_shot=$work/library.png
for _ in $(seq 50); do
    import -window "$window" "$library_shot"
    tiles_drawn "$library_shot" 71 12 && break
    sleep 0.2
done
tiles_drawn "$library_shot" 71 12 || fail "the Photo Library's twelve tiles were not drawn"
click $((5 + 6 + 77 + 35)) $((59 + 6 + 35))
click $((5 + 6 + 4 * 77 + 35)) $((59 + 6 + 35))
xdotool mousemove --window "$window" 560 500
sleep 0.5
mkdir -p "$(dirname "$shot")"
import -window "$window" "$shot"
echo "xvfb-check: screenshot in $shot"

# The two clicked tiles are selected: the selection's white veil lightens them; the other ten
# are unchanged.
for k in $(seq 0 11); do
    before=$(tile_lightness "$library_shot" 71 "$k")
    after=$(tile_lightness "$shot" 71 "$k")
    if [ "$k" -eq 1 ] || [ "$k" -eq 4 ]; then
        awk -v b="$before" -v a="$after" 'BEGIN { exit !(a - b > 0.05) }' ||
            fail "tile $k was clicked but does not show as selected (lightness $before, then $after)"
    else
        awk -v b="$before" -v a="$after" 'BEGIN { d = a - b; exit !(d < 0.01 && d > -0.01) }' ||
            fail "tile $k changed without a click (lightness $before, then $after)"
    fi
done

# The Camera Roll's thumbnails were copied into the camera folder (the demo's pictures themselves
# are not, as their thumbnails exist); closing must remove them.
camera_copies() {
    find "$LUMIDROP_DATA_DIR/camera" -maxdepth 1 -type f \( -iname "$1" \) 2>/dev/null | wc -l
}
for _ in $(seq 50); do [ "$(camera_copies '*.THM')" -eq 6 ] && break; sleep 0.1; done
[ "$(camera_copies '*.THM')" -eq 6 ] ||
    fail "the camera folder holds $(camera_copies '*.THM') thumbnails, expected the demo's six"

kill -TERM "$app_pid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then fail "the application did not close on SIGTERM"; fi
wait "$app_pid" && status=0 || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the application ended with status $status"
for _ in $(seq 50); do running "$connector_pid" || break; sleep 0.1; done
if running "$connector_pid"; then fail "the connector still runs after closing"; fi
# The Camera Roll's copies, pictures and thumbnails alike, are gone.
for kind in '*.JPG' '*.THM'; do
    [ "$(camera_copies "$kind")" -eq 0 ] || fail "the camera folder still holds $kind copies"
done
echo "xvfb-check: one 836x570 window, connector started and stopped, clean close"
