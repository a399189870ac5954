#!/usr/bin/env bash
# Builds the binary-reader tests and the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-san/, runs the corrupt-input tests and a short fuzzing run
# of each target. Any sanitizer report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null 2>&1; then
    echo "sanitize-fuzz: clang++ not found; run scripts/deps.sh --tests" >&2
    exit 1
fi
seconds=${LUMIDROP_FUZZ_SECONDS:-5}
fuzzers=(fuzz_photodatabase fuzz_thumbnails fuzz_transport_frame fuzz_connector_request fuzz_media
         fuzz_video)
targets=(test_iPhonecomponent test_media "${fuzzers[@]}")

CC=clang CXX=clang++ cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMIDROP_SANITIZE=ON -DLUMIDROP_FUZZ=ON -DLUMIDROP_GUI=OFF -DLUMIDROP_BENCH=OFF \
    -DLUMIDROP_TESTS=ON >/dev/null
cmake --build build-san -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=offscreen
# libgpod, which writes the fixtures, keeps a few allocations until exit; the leak check is for
# our readers and runs in the fuzzers below.
seeds=build-san/fuzz-seeds
rm -rf "$seeds" && mkdir -p "$seeds"
ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 LUMIDROP_FUZZ_SEED_DIR=$PWD/$seeds \
    build-san/bin/test_iPhonecomponent --gtest_brief=1
# The media readers' damaged-file tests (EXIF, HEIF, JPEG, the Camera Roll database).
ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 build-san/bin/test_media --gtest_brief=1

# Each fuzzer runs on one core: as many at once as there are cores, each one's output kept until
# it ends.
fuzz_one() {
    local fuzzer=$1
    local corpus=build-san/fuzz-corpus/$fuzzer
    mkdir -p "$corpus"
    case $fuzzer in
        fuzz_photodatabase) cp "$seeds"/* "$corpus"/ ;;
        # Its own seeds, one for each reader, and the libgpod-written database behind the
        # selector of the Photo Library thumbnail reader (2, no padding).
        fuzz_thumbnails)
            LUMIDROP_FUZZ_WRITE_SEEDS=$PWD/$corpus build-san/bin/$fuzzer
            for seed in "$seeds"/*; do
                { printf '\002\000\000'; cat "$seed"; } >"$corpus/library-$(basename "$seed")"
            done
            ;;
        # The other targets make their own seeds.
        # (x265, which encodes the HEIC and HEVC seeds, keeps a few allocations until exit.)
        *) ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 LUMIDROP_FUZZ_WRITE_SEEDS=$PWD/$corpus \
            build-san/bin/$fuzzer ;;
    esac
    echo "sanitize-fuzz: $fuzzer for ${seconds}s"
    build-san/bin/$fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix=build-san/fuzz-findings/ -print_final_stats=0 "$corpus"
}
# A finding is kept beside the build, not in the source tree.
mkdir -p build-san/fuzz-findings build-san/fuzz-logs
failed=0
for ((i = 0; i < ${#fuzzers[@]}; i += $(nproc))); do
    batch=("${fuzzers[@]:i:$(nproc)}")
    pids=()
    for fuzzer in "${batch[@]}"; do
        fuzz_one "$fuzzer" >"build-san/fuzz-logs/$fuzzer.log" 2>&1 &
        pids+=($!)
    done
    for j in "${!batch[@]}"; do
        rc=0
        wait "${pids[$j]}" || rc=$?
        head -n 1 "build-san/fuzz-logs/${batch[$j]}.log"
        if [ "$rc" -ne 0 ]; then
            cat "build-san/fuzz-logs/${batch[$j]}.log"
            failed=1
        else
            tail -n 3 "build-san/fuzz-logs/${batch[$j]}.log"
        fi
    done
done
[ "$failed" -eq 0 ] || { echo "sanitize-fuzz: a fuzzer failed" >&2; exit 1; }
echo "sanitize-fuzz: no sanitizer reports"
