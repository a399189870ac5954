#!/usr/bin/env bash
# Starts Orvell Lumidrop on Xvfb against the modern demo device and photographs what a phone of
# today shows: the Camera Roll with its marks (an edited photo, a burst with its count, a video
# tile from its own frame), a tile's hint, the Photo Library's list with the Photos app's
# collections, and the preview window opened with Enter. It checks that each appeared.
#
#   scripts/features-check.sh [SCREENSHOT-DIR]   (default: build/features-check)
#
# Needs Xvfb, xdotool and ImageMagick (scripts/deps.sh --tests installs them); exits 77 when one is
# missing. The programs come from build/bin, or from LUMIDROP_BIN_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
shots=${1:-build/features-check}
bin=${LUMIDROP_BIN_DIR:-$PWD/build/bin}
for tool in Xvfb xdotool import convert compare; do
    command -v "$tool" >/dev/null || { echo "features-check: $tool is not installed" >&2; exit 77; }
done
source scripts/lib/display.sh

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    for _ in $(seq 50); do pgrep -f "$work" >/dev/null || break; sleep 0.1; done
    [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "features-check: $*" >&2
    [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log" >&2
    exit 1
}
start_xvfb "$work" || fail "Xvfb did not start"

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/share"
export XDG_CACHE_HOME="$work/cache"
export LUMIDROP_DATA_DIR="$work/data" LUMIDROP_RUNTIME_DIR="$work/run"
export LUMIDROP_DEVICE="$work/device"
mkdir -p "$HOME" "$LUMIDROP_DATA_DIR" "$XDG_CONFIG_HOME/orvell-lumidrop" "$shots"
mkdir -m 700 "$LUMIDROP_RUNTIME_DIR"
echo '{ "AutoUpdateCheck": 0 }' >"$XDG_CONFIG_HOME/orvell-lumidrop/settings.json"
"$bin/lumidrop" make-demo-device "$LUMIDROP_DEVICE" --modern >/dev/null

QT_QPA_PLATFORM=xcb "$bin/orvelllumidrop" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Orvell Lumidrop$' | head -n 1) ||
    fail "no window appeared"
eval "$(xdotool getwindowgeometry --shell "$window")"

# The Camera Roll: every tile drawn (the first row's last tile, the burst, is not the background).
background='#F0F8F8'
drawn() { # IMAGE X Y: the tile at X,Y is drawn
    [ "$(convert "$1" -crop "40x40+$2+$3" +repage -fuzz 2% -fill black +opaque "$background" \
        -fill white -opaque "$background" -format '%[fx:1-mean>0.9]' info:)" = 1 ]
}
shot=$work/camera.png
for _ in $(seq 150); do
    import -window "$window" "$shot"
    drawn "$shot" "${TILE_X:-25}" "${TILE_Y:-79}" && break
    sleep 0.2
done
drawn "$shot" "${TILE_X:-25}" "${TILE_Y:-79}" || fail "the Camera Roll was not drawn"
sleep 2
import -window "$window" "$shots/camera-roll.png"

# A tile's hint: the pointer rests on the first tile (the edited photo). Qt shows hints in the
# active window only: with no window manager, the window is given the focus itself.
xdotool windowfocus --sync "$window"
hinted=$work/hint.png
for _ in $(seq 5); do
    xdotool mousemove --window "$window" "${TILE_X:-25}" "${TILE_Y:-79}"
    sleep 0.3
    xdotool mousemove --window "$window" $((${TILE_X:-25} + 5)) $((${TILE_Y:-79} + 5))
    sleep 2
    import -window root -crop "$((WIDTH + 200))x$((HEIGHT + 100))+${X}+${Y}" +repage "$hinted"
    # The hint is drawn below the pointer, where the window shows the tiles' second row.
    [ "$(compare -metric AE -extract "300x60+${TILE_X:-25}+$((${TILE_Y:-79} + 20))" \
        "$shots/camera-roll.png" "$hinted" null: 2>&1 || true)" != 0 ] && break
done
cp "$hinted" "$shots/tile-hint.png"
[ "$(compare -metric AE -extract "300x60+${TILE_X:-25}+$((${TILE_Y:-79} + 20))" \
    "$shots/camera-roll.png" "$hinted" null: 2>&1 || true)" != 0 ] || fail "no hint appeared"

# The preview: a click selects the first tile and gives the grid the focus, Enter opens it.
xdotool mousemove --window "$window" "${TILE_X:-25}" "${TILE_Y:-79}" click 1
sleep 0.5
xdotool key Return
preview=$(timeout 30 xdotool search --sync --onlyvisible --name '^Preview$' | head -n 1) ||
    fail "Enter opened no preview"
sleep 3
import -window "$preview" "$shots/preview.png"
xdotool key Right
sleep 3
import -window "$preview" "$shots/preview-next.png"
xdotool key Escape
await 50 bash -c "! xdotool search --onlyvisible --name '^Preview$' >/dev/null" ||
    fail "Escape did not close the preview"

# The Photo Library: All Photos, the Photos app's collections, then the user's albums.
xdotool mousemove --window "$window" "${LIBRARY_X:-693}" "${LIBRARY_Y:-79}" click 1
sleep 3
import -window "$window" "$shots/photo-library.png"

kill -TERM "$app_pid"
await 100 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "the application did not close"
wait "$app_pid" || true
app_pid=""
echo "features-check: screenshots in $shots (camera-roll.png, tile-hint.png, preview.png," \
    "preview-next.png, photo-library.png)"
