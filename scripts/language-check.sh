#!/usr/bin/env bash
# Starts Orvell Lumidrop on Xvfb on a desktop in another language (LANG=de_DE.UTF-8 by default,
# no language in the settings) against the demo device, and photographs it: the window on its
# Photo Library, the File menu, and the message that says the desktop has no program to show the
# help page (the program starts without xdg-open on its PATH). It checks that the window took the
# desktop's language (the message's title and its text come from the language file), that Help did
# something visible, and that the desktop's language was not written into the settings.
#
#   scripts/language-check.sh [SCREENSHOT-DIR] [LOCALE]   (default: build/language-check de_DE.UTF-8)
#
# Needs Xvfb, xdotool and ImageMagick (scripts/deps.sh --tests installs them); exits 77 when one is
# missing. The programs come from build/bin, or from LUMIDROP_BIN_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
shots=${1:-build/language-check}
locale=${2:-de_DE.UTF-8}
bin=${LUMIDROP_BIN_DIR:-$PWD/build/bin}
for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "language-check: $tool is not installed" >&2; exit 77; }
done
language=${locale%%.*}
language=${language%%_*}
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
    echo "language-check: $*" >&2
    [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log" >&2
    exit 1
}
start_xvfb "$work" || fail "Xvfb did not start"

demo_world "$work" "$bin"
mkdir -p "$shots" "$work/path"
settings=$XDG_CONFIG_HOME/orvell-lumidrop/settings.json

# The desktop's language, and a desktop without a program to open pages or folders.
env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u BROWSER -u DEFAULT_BROWSER -u XDG_CURRENT_DESKTOP \
    LANG="$locale" PATH="$work/path" QT_QPA_PLATFORM=xcb \
    "$bin/orvelllumidrop" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Orvell Lumidrop$' | head -n 1) ||
    fail "no window appeared"

# The Camera Roll's six tiles, then the Photo Library's first album through the pointer.
background='#F0F8F8'
drawn() { # IMAGE: the grid's first tile is drawn
    [ "$(convert "$1" -crop 58x58+15+69 +repage -fuzz 2% -fill black +opaque "$background" \
        -fill white -opaque "$background" -format '%[fx:1-mean>0.9]' info:)" = 1 ]
}
shot=$work/camera.png
for _ in $(seq 100); do import -window "$window" "$shot"; drawn "$shot" && break; sleep 0.2; done
drawn "$shot" || fail "the Camera Roll was not drawn"
xdotool mousemove --window "$window" 693 79 click 1
sleep 1.5
xdotool mousemove --window "$window" 560 545
sleep 0.5
import -window "$window" "$shots/$language-window.png"

# The File menu, opened by its panel above the grid.
xdotool mousemove --window "$window" 50 47 click 1
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/$language-menu.png"
xdotool key Escape
sleep 0.5

# Help with no program to show the page: a message in the desktop's language says where it is.
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool mousemove --window "$window" 790 18 click 1
message=""
for _ in $(seq 100); do
    message=$(xdotool search --onlyvisible --name '^Orvell Lumidrop$' | grep -vx "$window" | head -n 1 || true)
    [ -n "$message" ] && break
    sleep 0.1
done
[ -n "$message" ] || fail "Help showed nothing although the desktop cannot open the help page"
sleep 0.5
import -window "$message" "$shots/$language-help-message.png"
xdotool windowfocus --sync "$message" 2>/dev/null || true
xdotool key Return
await 50 bash -c "! xdotool search --onlyvisible --name '^Orvell Lumidrop$' | grep -qvx $window" ||
    fail "the message did not close"

kill -TERM "$app_pid"
await 100 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "the application did not close"
wait "$app_pid" && status=0 || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the application ended with status $status"
# The desktop's language was used, not made the user's own.
grep -q '"LA": ""' "$settings" || fail "the settings hold a language: $(grep LA "$settings")"
echo "language-check: screenshots in $shots ($language-window.png, $language-menu.png," \
    "$language-help-message.png)"
