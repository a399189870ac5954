#!/usr/bin/env bash
# Configures and builds the release tree in build/ (incremental; ccache keeps rebuilds short).
#
#   scripts/build.sh [--tests] [CMAKE OPTIONS...]
#
# Without --tests only the programs are built (no test programs, no benchmarks) and only what
# building and running them needs is installed; with it, everything the test command needs.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --tests ]; then
    shift
    scripts/deps.sh --tests
    options=(-DLUMIDROP_TESTS=ON -DLUMIDROP_BENCH=ON)
else
    scripts/deps.sh
    options=(-DLUMIDROP_TESTS=OFF -DLUMIDROP_BENCH=OFF)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" "$@" >/dev/null
cmake --build build -j"$(nproc)"
