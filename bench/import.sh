#!/usr/bin/env bash
# Import speed: `lumidrop import` of a device folder (PHOTOS photos of MB megabytes in its camera
# folders, each a JPEG with its capture time in EXIF, one second after the previous photo's, and
# a unique tag, then random bytes) with date-and-time names, every copy flushed, read back and
# verified and remembered, against a plain copy that does the same work (bench_reference_import
# folder: each file read, written, flushed (fsync) with its folder, read back and compared with
# XXH3-128), and against plain `cp -r` of the same files followed by `sync` (a second line: it
# neither flushes each file nor reads anything back). The three take turns RUNS times, the first
# one in turn; the source stays in the page cache for all. Prints each run, the ratios (the
# comparator's time / the import's time: 1.0 is as fast as it) as median and range, and the file
# system written to. Goal: at least 0.8 of the plain copy doing the same work.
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

[ -x "$bin/bench_reference_import" ] || { echo "import: $bin/bench_reference_import is not built (cmake --build build --target benchmarks)" >&2; exit 1; }
export XDG_RUNTIME_DIR=$work/run
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# The device: folders of 999 photos as a phone numbers them.
device=$work/device
"$bin/bench_reference_import" make-folder "$device" "$photos" "$mb" 2>/dev/null
sync

fs=$(df --output=fstype "$work" | tail -1)
source=$(df --output=source "$work" | tail -1)
seconds() { date +%s.%N; }
ratios=()
cp_ratios=()
cp_run() {
    local start
    start=$(seconds)
    cp -r "$device/DCIM" "$work/cp"
    sync
    cp_time=$(echo "$(seconds) - $start" | bc)
    rm -rf "$work/cp"
    sync
}
reference_run() {
    local start
    start=$(seconds)
    "$bin/bench_reference_import" folder "$device" "$work/reference" > /dev/null
    reference_time=$(echo "$(seconds) - $start" | bc)
    rm -rf "$work/reference"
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
    # Which goes first turns, so none always meets another's leftovers.
    case $((run % 3)) in
        1) reference_run; import_run; cp_run ;;
        2) import_run; cp_run; reference_run ;;
        0) cp_run; reference_run; import_run ;;
    esac
    ratio=$(echo "scale=3; $reference_time / $import_time" | bc)
    cp_ratio=$(echo "scale=3; $cp_time / $import_time" | bc)
    ratios+=("$ratio")
    cp_ratios+=("$cp_ratio")
    printf 'run %d: plain copy doing the same work %.2f s, cp+sync %.2f s, import %.2f s (%.0f MB/s); ratios %s and %s\n' \
        "$run" "$reference_time" "$cp_time" "$import_time" \
        "$(echo "$photos * $mb * 1.048576 / $import_time" | bc -l)" "$ratio" "$cp_ratio"
done
summary() {
    local sorted
    sorted=$(printf '%s\n' "$@" | sort -n)
    echo "median $(echo "$sorted" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'), from" \
        "$(echo "$sorted" | head -1) to $(echo "$sorted" | tail -1)"
}
echo "$photos photos of $mb MB, file system $fs on $source:"
echo "  against the plain copy doing the same work: ratio $(summary "${ratios[@]}") (goal >= 0.8)"
echo "  against cp -r + sync: ratio $(summary "${cp_ratios[@]}")"
