#!/usr/bin/env bash
# Builds the Debian package of the three programs, orvell-lumidrop_<version>_<arch>.deb, from a
# Release build in build-package/ (CPack's DEB generator; its Depends line computed by
# dpkg-shlibdeps, plus usbmuxd), and prints the package's path as its last line.
#
#   scripts/package.sh
#
# Install it with: sudo apt-get install ./build-package/orvell-lumidrop_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --package >&2
build=build-package
# Debian's own compiler and linker flags (hardening: fortified functions, stack protector, full
# RELRO), as a Debian build of the package would use them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
CFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS CFLAGS LDFLAGS
# Flags are read when a build folder is first configured; a new set needs a new folder.
flags="$CXXFLAGS | $LDFLAGS"
if [ -f "$build/flags" ] && [ "$(cat "$build/flags")" != "$flags" ]; then rm -rf "$build"; fi
mkdir -p "$build"
echo "$flags" >"$build/flags"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DLUMIDROP_TESTS=OFF -DLUMIDROP_BENCH=OFF >&2
cmake --build "$build" -j"$(nproc)" >&2
rm -f "$build"/orvell-lumidrop_*.deb
(cd "$build" && cpack -G DEB >&2)
deb=$(ls "$build"/orvell-lumidrop_*.deb)
[ "$(echo "$deb" | wc -l)" -eq 1 ] || { echo "package: expected one package, found: $deb" >&2; exit 1; }
echo "$PWD/$deb"
