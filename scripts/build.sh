#!/usr/bin/env bash
# Configures and builds the programs in build/ (incremental; ccache keeps rebuilds short), in the
# release configuration the Debian package is made with (scripts/lib/release-config.sh), so the
# test command tests what is shipped and packages it from the same build.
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
source scripts/lib/release-config.sh
cmake -S . -B build -G Ninja "${release_options[@]}" "${options[@]}" "$@" >/dev/null
cmake --build build -j"$(nproc)"
