#!/usr/bin/env bash
# Start-up time of Orvell Lumidrop: from starting the process to its main window shown on the
# screen and painted (the program prints "shown" then when LUMIDROP_EXIT_WHEN_SHOWN is set, and
# closes itself). Median, minimum and maximum of RUNS runs after one warm-up run, on the offscreen
# platform and, where Xvfb is installed, on a real X server. The demo device is served by the
# connector in the background; it is not part of the measure.
#
#   bench/startup.sh [RUNS]      (default 15; programs from build/bin or LUMIDROP_BIN_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
bin=${LUMIDROP_BIN_DIR:-$PWD/build/bin}
[ -x "$bin/orvelllumidrop" ] || { echo "startup: $bin/orvelllumidrop is not built" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A private world, as a first-time user's; the update check goes to a port where nothing listens.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/share
export LUMIDROP_DATA_DIR=$work/data LUMIDROP_RUNTIME_DIR=$work/run LUMIDROP_DEVICE=$work/device
export LUMIDROP_WEB_BASE=http://127.0.0.1:1/ LUMIDROP_EXIT_WHEN_SHOWN=1
mkdir -p "$HOME" "$LUMIDROP_DATA_DIR"
mkdir -m 700 "$LUMIDROP_RUNTIME_DIR"
"$bin/lumidrop" make-demo-device "$LUMIDROP_DEVICE" >/dev/null

# One start: milliseconds from the process's start to its "shown".
once() {
    local start end line
    start=$EPOCHREALTIME
    coproc APP { exec "$bin/orvelllumidrop" 2>/dev/null; }
    local pid=$APP_PID
    IFS= read -r line <&"${APP[0]}" || true
    end=$EPOCHREALTIME
    wait "$pid" || true  # it closes itself (and stops its connector) before the next start
    [ "$line" = "shown" ] || { echo "startup: the window was not shown" >&2; exit 1; }
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f\n", (e - s) * 1000 }'
}

measure() {
    local platform=$1 times=()
    export QT_QPA_PLATFORM=$platform
    once >/dev/null
    for _ in $(seq "$runs"); do times+=("$(once)"); done
    printf '%s\n' "${times[@]}" | sort -n | awk -v p="$platform" -v n="$runs" '
        { t[NR] = $1 }
        END {
            median = (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2
            printf "%-10s start to window shown: median %.1f ms, min %.1f ms, max %.1f ms (%d runs)\n",
                   p, median, t[1], t[n], n
        }'
}

measure offscreen
if command -v Xvfb >/dev/null; then
    exec 5> >(cat > "$work/display")
    Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    exec 5>&-
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$work/display")"
    measure xcb
else
    echo "xcb        skipped: Xvfb is not installed"
fi
