#!/usr/bin/env bash
# Import speed: `lumidrop import` of a device folder (PHOTOS photos of MB megabytes in its camera
# folders, one capture time per second) with date-and-time names, every copy flushed, read back
# and verified and remembered, against plain `cp -r` of the same files followed by `sync` (the fair
# match for a writer that flushes each file). The two alternate RUNS times, each first in turn; the
# source stays in the page cache for both. Prints each pair, the median and range of the ratio
# (cp+sync time / import time: 1.0 is as fast as cp+sync) and the file system written to. Goal:
# at least 0.8.
#
#   bench/import.sh [PHOTOS] [MB] [RUNS]   (default 2000 3 5; programs from build/bin or
#                                            LUMIDROP_BIN_DIR; work folder from BENCH_DIR or a new
#                                            one under /var/tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
photos=${1:-2000}
mb=${2:-3}
runs=${3:-5}
bin=${LUMIDROP_BIN_DIR:-$PWD/build/bin}
[ -x "$bin/lumidrop" ] || { echo "import: $bin/lumidrop is not built" >&2; exit 1; }
work=${BENCH_DIR:-$(mktemp -d -p /var/tmp lumidrop-import-bench.XXXXXX)}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/xdg TZ=UTC

# The device: folders of 999 photos as a phone numbers them, each photo a unique 16-byte head on
# a block of random bytes, its time one second after the previous one's.
device=$work/device
head -c $((mb * 1048576 - 16)) /dev/urandom > "$work/block"
base=$(date -d '2026-07-04 12:00:00' +%s)
for ((i = 0; i < photos; i++)); do
    folder=$device/DCIM/$((100 + i / 999))APPLE
    [ -d "$folder" ] || mkdir -p "$folder"
    file=$(printf '%s/IMG_%04d.JPG' "$folder" $((i % 999 + 1)))
    { printf '%016d' "$i"; cat "$work/block"; } > "$file"
    touch -d "@$((base + i))" "$file"
done
rm "$work/block"
sync

fs=$(df --output=fstype "$work" | tail -1)
source=$(df --output=source "$work" | tail -1)
seconds() { date +%s.%N; }
ratios=()
cp_run() {
    local start
    start=$(seconds)
    cp -r "$device/DCIM" "$work/cp"
    sync
    cp_time=$(echo "$(seconds) - $start" | bc)
    rm -rf "$work/cp"
    sync
}
import_run() {
    local start copies
    rm -rf "$XDG_DATA_HOME"
    start=$(seconds)
    "$bin/lumidrop" import "$device" --out "$work/out" --names date > "$work/report" 2>/dev/null
    import_time=$(echo "$(seconds) - $start" | bc)
    copies=$(find "$work/out" -type f | wc -l)
    [ "$copies" -eq "$photos" ] || { echo "import: $copies copies, not $photos" >&2; exit 1; }
    rm -rf "$work/out"
    sync
}
for ((run = 1; run <= runs; run++)); do
    # Which goes first alternates, so neither always meets the other's leftovers.
    if ((run % 2)); then cp_run; import_run; else import_run; cp_run; fi
    ratio=$(echo "scale=3; $cp_time / $import_time" | bc)
    ratios+=("$ratio")
    printf 'run %d: cp+sync %.2f s (%.0f MB/s), import %.2f s (%.0f MB/s), ratio %s\n' "$run" \
        "$cp_time" "$(echo "$photos * $mb * 1.048576 / $cp_time" | bc -l)" "$import_time" \
        "$(echo "$photos * $mb * 1.048576 / $import_time" | bc -l)" "$ratio"
done
sorted=$(printf '%s\n' "${ratios[@]}" | sort -n)
median=$(echo "$sorted" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "$photos photos of $mb MB, file system $fs on $source: ratio median $median, from" \
    "$(echo "$sorted" | head -1) to $(echo "$sorted" | tail -1) (goal >= 0.8)"
