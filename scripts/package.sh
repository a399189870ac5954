#!/usr/bin/env bash
# Builds the Debian package of the three programs, orvell-lumidrop_<version>_<arch>.deb, with
# CPack's DEB generator (its Depends line computed by dpkg-shlibdeps, plus usbmuxd), and prints the
# package's path as its last line.
#
#   scripts/package.sh [BUILD]
#
# BUILD is a tree scripts/build.sh configured (the test command packages its own build/); without
# it the programs are built alone in build-package/. Either way in the release configuration of
# scripts/lib/release-config.sh: Release, with Debian's hardening flags.
#
# Install it with: sudo apt-get install ./build-package/orvell-lumidrop_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --package >&2
source scripts/lib/release-config.sh
build=${1:-build-package}
if [ -n "${1:-}" ]; then
    # The tree is taken as scripts/build.sh configured it; only a release tree is packaged.
    grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" 2>/dev/null ||
        { echo "package: $build is not a release build of scripts/build.sh" >&2; exit 1; }
else
    cmake -S . -B "$build" -G Ninja "${release_options[@]}" -DLUMIDROP_TESTS=OFF \
        -DLUMIDROP_BENCH=OFF >&2
fi
cmake --build "$build" -j"$(nproc)" >&2
rm -f "$build"/orvell-lumidrop_*.deb
(cd "$build" && cpack -G DEB >&2)
deb=$(ls "$build"/orvell-lumidrop_*.deb)
[ "$(echo "$deb" | wc -l)" -eq 1 ] || { echo "package: expected one package, found: $deb" >&2; exit 1; }
echo "$PWD/$deb"
