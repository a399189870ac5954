#!/usr/bin/env bash
# Reads Orvell Lumidrop over AT-SPI, as a screen reader does, on a real X server (Xvfb) with its
# own session bus and accessibility bus: each control found by its name and role, a button
# pressed through its action, the grid walked with the arrow keys, Space and Shift+Down (the
# focused and selected tiles read back), and Tab followed through every control
# (tests/app/atspi_check.py). Leaves the window's tree and a picture of the focused tile in OUT.
#
#   scripts/atspi-check.sh [OUT]     (default: build/atspi-check)
#
# Needs Xvfb, xdotool, ImageMagick, dbus-daemon, at-spi2-core and python3-pyatspi
# (scripts/deps.sh --tests); exits 77 when one is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/display.sh
out=$(realpath -m "${1:-build/atspi-check}")
bin=${LUMIDROP_BIN_DIR:-$PWD/build/bin}
launcher=/usr/libexec/at-spi-bus-launcher
for tool in Xvfb xdotool import dbus-daemon "$launcher"; do
    command -v "$tool" >/dev/null || { echo "atspi-check: $tool is not installed" >&2; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "atspi-check: python3-pyatspi is not installed" >&2; exit 77; }

work=$(mktemp -d)
xvfb_pid="" app_pid="" bus_pid="" launcher_pid=""
cleanup() {
    for pid in $app_pid $launcher_pid $bus_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
    [ -n "$app_pid" ] && { wait "$app_pid" 2>/dev/null || true; }
    # The connector ends with the window, and may still be removing its copies.
    [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || await 50 rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT
fail() {
    echo "atspi-check: $*" >&2
    [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log" >&2
    exit 1
}
mkdir -p "$out"

start_xvfb "$work" || fail "Xvfb did not start"
# A session bus of our own, and the accessibility bus beside it.
export XDG_RUNTIME_DIR="$work/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid" \
    2>/dev/null
bus_pid=$(cat "$work/bus.pid")
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS
"$launcher" --launch-immediately >"$work/launcher.log" 2>&1 &
launcher_pid=$!

demo_world "$work" "$bin"

# Qt speaks AT-SPI when the desktop asks for it; here it is told to.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$bin/orvelllumidrop" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Orvell Lumidrop$' | head -n 1) ||
    fail "no window appeared"
# The keyboard goes to the window, as a click on it would send it.
xdotool windowfocus --sync "$window"

timeout 120 /usr/bin/python3 tests/app/atspi_check.py "$window" "$out" ||
    fail "the window as a screen reader reads it is not as expected (tree in $out/atspi-tree.txt)"
echo "atspi-check: every control found by its name; tree in $out/atspi-tree.txt, the focused" \
    "tile in $out/focused-tile.png"
