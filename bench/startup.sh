#!/usr/bin/env bash
# Start-up time of Orvell Lumidrop: from starting the process to its main window shown on the
# screen and painted (the program prints "shown" then when LUMIDROP_EXIT_WHEN_SHOWN is set, and
# closes itself), side by side with a bare Qt window of the same size and kind (bench_bare_window,
# which prints "shown" the same way): the two start in turns, each pair's ratio (ours / bare) is
# taken, and its median, minimum and maximum over RUNS pairs after one warm-up pair are printed,
# with each one's median time, on the offscreen platform and, where Xvfb is installed, on a real X
# server. The demo device is served by the connector in the background; it is not part of the
# measure. Goal: ratio at most 1.3 under Xvfb.
#
#   bench/startup.sh [RUNS]      (default 15; programs from build/bin or LUMIDROP_BIN_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
bin=${LUMIDROP_BIN_DIR:-$PWD/build/bin}
[ -x "$bin/orvelllumidrop" ] || { echo "startup: $bin/orvelllumidrop is not built" >&2; exit 1; }
[ -x "$bin/bench_bare_window" ] || { echo "startup: $bin/bench_bare_window is not built (cmake --build build --target benchmarks)" >&2; exit 1; }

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

# One start of PROGRAM: milliseconds from the process's start to its "shown".
once() {
    local program=$1 start end line
    start=$EPOCHREALTIME
    coproc APP { exec "$program" 2>/dev/null; }
    local pid=$APP_PID
    IFS= read -r line <&"${APP[0]}" || true
    end=$EPOCHREALTIME
    wait "$pid" || true  # it closes itself (and stops its connector) before the next start
    [ "$line" = "shown" ] || { echo "startup: $program showed no window" >&2; exit 1; }
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f\n", (e - s) * 1000 }'
}

median() { sort -n | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }

measure() {
    local platform=$1 ours bare
    local -a times=() bares=() ratios=()
    export QT_QPA_PLATFORM=$platform
    once "$bin/orvelllumidrop" >/dev/null
    once "$bin/bench_bare_window" >/dev/null
    for run in $(seq "$runs"); do
        # Which starts first alternates, so neither always follows the other.
        if ((run % 2)); then
            ours=$(once "$bin/orvelllumidrop"); bare=$(once "$bin/bench_bare_window")
        else
            bare=$(once "$bin/bench_bare_window"); ours=$(once "$bin/orvelllumidrop")
        fi
        times+=("$ours"); bares+=("$bare")
        ratios+=("$(awk -v a="$ours" -v b="$bare" 'BEGIN { printf "%.3f", a / b }')")
    done
    local sorted
    sorted=$(printf '%s\n' "${ratios[@]}" | sort -n)
    printf '%-10s start to window shown: ours median %.1f ms (min %.1f), bare Qt window median %.1f ms (min %.1f); ratio median %s, min %s, max %s (%d pairs)\n' \
        "$platform" "$(printf '%s\n' "${times[@]}" | median)" "$(printf '%s\n' "${times[@]}" | sort -n | head -1)" \
        "$(printf '%s\n' "${bares[@]}" | median)" "$(printf '%s\n' "${bares[@]}" | sort -n | head -1)" \
        "$(echo "$sorted" | median)" "$(echo "$sorted" | head -1)" "$(echo "$sorted" | tail -1)" "$runs"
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
