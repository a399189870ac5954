#!/usr/bin/env bash
# The README's two commands install and build what they promise: scripts/build.sh (the run
# command's step) only what building and running the programs needs, with the tests and
# benchmarks switched off; scripts/build.sh --tests (the test command's step) everything, the
# window manager of the placement check among it. apt-get, dpkg-query and cmake are stand-ins
# that record what they were asked, so nothing is installed or built.
#
#   tests/app/run-command-check.sh
set -euo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "run-command-check: $*" >&2; exit 1; }

mkdir "$work/bin"
# Nothing is installed yet, as on a fresh machine.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho "$*" >>"%s/apt-get.log"\n' "$work" >"$work/bin/apt-get"
printf '#!/bin/sh\necho "$*" >>"%s/cmake.log"\n' "$work" >"$work/bin/cmake"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*

run() { # LABEL BUILD-ARGUMENTS...
    local label=$1
    shift
    rm -f "$work/apt-get.log" "$work/cmake.log"
    PATH="$work/bin:$PATH" "$source/scripts/build.sh" "$@" >"$work/$label.out" 2>&1 ||
        { cat "$work/$label.out" >&2; fail "scripts/build.sh $* failed"; }
    installed=" $(grep '^install' "$work/apt-get.log" | tr '\n' ' ') "
    configured=$(grep -- '-S' "$work/cmake.log")
}
has() { [[ "$installed" == *" $1 "* ]]; }

run demo
for p in qt6-base-dev libimobiledevice-dev libjpeg62-turbo-dev libsqlite3-dev cmake; do
    has "$p" || fail "the run command does not install $p"
done
for p in libgtest-dev libbenchmark-dev libgpod-dev clang xvfb openbox xdotool imagemagick; do
    has "$p" && fail "the run command installs $p, which only the tests need"
done
[[ "$configured" == *"-DLUMIDROP_TESTS=OFF"* && "$configured" == *"-DLUMIDROP_BENCH=OFF"* ]] ||
    fail "the run command configures: $configured"

run tests --tests
for p in qt6-base-dev libgtest-dev libbenchmark-dev libgpod-dev clang xvfb openbox xdotool \
    imagemagick; do
    has "$p" || fail "the test command does not install $p"
done
[[ "$configured" == *"-DLUMIDROP_TESTS=ON"* && "$configured" == *"-DLUMIDROP_BENCH=ON"* ]] ||
    fail "the test command configures: $configured"
grep -q -- '--build' "$work/cmake.log" || fail "the test command builds nothing"
echo "run-command-check: the run command installs and builds the programs only; the test command everything"
