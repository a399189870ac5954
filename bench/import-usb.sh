#!/usr/bin/env bash
# Import speed from a phone on the cable: `lumidrop import usb` of the simulated iPhone against a
# plain libimobiledevice reader that does the same work (bench_reference_import usb: the files
# of DCIM read over AFC with libimobiledevice's own client, 1 MiB at a time, each written,
# flushed (fsync) with its folder, read back and compared, XXH3-128). The phone holds a phone's
# mix (JPEGS camera photos of about 3 MB with their capture data and EXIF thumbnails, VIDEOS
# videos of 64 MiB), its cable runs at RATE MiB/s (0: as fast as the socket goes). The two take
# turns RUNS times, each first in turn; every run starts with no memory of copies and an empty
# tile cache (a first import). Prints each pair, the ratio (reader's time / import's time: 1.0 is
# as fast as the plain reader) as median and range, and the file system written to.
# Goals: at least 0.8 with no link limit, at least 0.97 at 35 MiB/s.
#
#   bench/import-usb.sh [RATE] [RUNS] [JPEGS] [VIDEOS]   (default 0 5 120 4; programs from
#        build/bin or LUMIDROP_BIN_DIR; work folder from BENCH_DIR or a new one under /var/tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
rate=${1:-0}
runs=${2:-5}
jpegs=${3:-120}
videos=${4:-4}
bin=${LUMIDROP_BIN_DIR:-$PWD/build/bin}
for program in lumidrop orvellpx simulated-iphone bench_reference_import; do
    [ -x "$bin/$program" ] || { echo "import-usb: $bin/$program is not built (cmake --build build --target benchmarks)" >&2; exit 1; }
done
work=${BENCH_DIR:-$(mktemp -d -p /var/tmp lumidrop-import-usb-bench.XXXXXX)}
mkdir -p "$work"
phone_pid=""
cleanup() {
    [ -n "$phone_pid" ] && kill "$phone_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export TZ=UTC HOME=$work/home XDG_DATA_HOME=$work/xdg XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/run
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# A command-line import needs no tiles (a connector that knows the variable makes none).
export LUMIDROP_NO_TILES=1
mkdir -p "$HOME"

"$bin/bench_reference_import" make-phone "$work/phone" "$jpegs" "$videos" 2>/dev/null
files=$((jpegs + videos))
bytes=$(du -sb "$work/phone/DCIM" | cut -f1)
sync

socket=$work/usbmuxd.sock
coproc PHONE { exec "$bin/simulated-iphone" --socket "$socket" --quit-on-eof "$work/phone"; }
phone_pid=$PHONE_PID
IFS= read -r line <&"${PHONE[0]}"
[ "$line" = ready ] || { echo "import-usb: the simulated phone did not start" >&2; exit 1; }
echo "rate $rate" >&"${PHONE[1]}"
IFS= read -r line <&"${PHONE[0]}"
[ "$line" = ok ] || { echo "import-usb: the simulated phone took no rate" >&2; exit 1; }
export USBMUXD_SOCKET_ADDRESS=UNIX:$socket

fs=$(df --output=fstype "$work" | tail -1)
source=$(df --output=source "$work" | tail -1)
seconds() { date +%s.%N; }
ratios=()
ours_run() {
    local start copies
    rm -rf "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
    start=$(seconds)
    "$bin/lumidrop" import usb --out "$work/out" --names date > "$work/report" 2>/dev/null
    ours_time=$(echo "$(seconds) - $start" | bc)
    copies=$(find "$work/out" -type f | wc -l)
    [ "$copies" -eq "$files" ] || { echo "import-usb: $copies copies, not $files" >&2; exit 1; }
    rm -rf "$work/out"
    sync
}
reference_run() {
    local start
    start=$(seconds)
    "$bin/bench_reference_import" usb "$work/reference" > /dev/null
    reference_time=$(echo "$(seconds) - $start" | bc)
    rm -rf "$work/reference"
    sync
}
for ((run = 1; run <= runs; run++)); do
    if ((run % 2)); then reference_run; ours_run; else ours_run; reference_run; fi
    ratio=$(echo "scale=3; $reference_time / $ours_time" | bc)
    ratios+=("$ratio")
    printf 'run %d: plain reader %.2f s (%.0f MiB/s), import usb %.2f s (%.0f MiB/s), ratio %s\n' \
        "$run" "$reference_time" "$(echo "$bytes / 1048576 / $reference_time" | bc -l)" \
        "$ours_time" "$(echo "$bytes / 1048576 / $ours_time" | bc -l)" "$ratio"
done
sorted=$(printf '%s\n' "${ratios[@]}" | sort -n)
median=$(echo "$sorted" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "$jpegs photos and $videos videos ($((bytes / 1048576)) MiB), link ${rate} MiB/s (0: unlimited)," \
    "file system $fs on $source: ratio min $(echo "$sorted" | head -1), median $median," \
    "max $(echo "$sorted" | tail -1)"
