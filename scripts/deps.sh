#!/usr/bin/env bash
# Installs the Debian packages that are missing; skips what is there.
#
#   scripts/deps.sh            what building and running the programs needs (the run command)
#   scripts/deps.sh --package  that and what making the Debian package adds (scripts/package.sh)
#   scripts/deps.sh --tests    that, the package's, and what the tests, benchmarks and fuzzers add
#                              (the test command)
set -euo pipefail
# Building and running: the compiler and build tools, Qt, the codecs (FFmpeg's libraries for the
# frames of videos) and databases, the device stack, and a font for the window's texts.
packages=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev libgl-dev
    libjpeg62-turbo-dev libsqlite3-dev libheif-dev libxxhash-dev
    libimobiledevice-dev libplist-dev libusbmuxd-dev usbmuxd libssl-dev
    libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
    fonts-droid-fallback
)
# Testing adds: libgpod (the independent peer), GoogleTest and Google Benchmark, clang for the
# sanitizers and fuzzers, an X server with a window manager and the tools that drive and
# photograph the window, a Wayland compositor (weston: headless, and on X11 for input) with Qt's
# Wayland platform, and the accessibility bus with its Python client (the screen-reader check).
test_packages=(
    libgpod-dev libgdk-pixbuf-2.0-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-dev
    python3
    xvfb openbox xdotool imagemagick x11-utils appstream
    lintian desktop-file-utils
    weston qt6-wayland
    at-spi2-core dbus-daemon python3-pyatspi
)
# Making the Debian package adds the tools CPack runs: dpkg-shlibdeps (the Depends line) and file.
package_packages=(dpkg-dev file)
case "${1:-}" in
    "") ;;
    --package) packages+=("${package_packages[@]}") ;;
    --tests) packages+=("${package_packages[@]}" "${test_packages[@]}") ;;
    *) echo "usage: scripts/deps.sh [--package | --tests]" >&2; exit 2 ;;
esac
# libheif decodes and (for the demo device) encodes HEIC with HEVC. Debian 12's libheif1 has both
# codecs built in; later releases ship them as plugins, installed where they exist.
for plugin in libheif-plugin-libde265 libheif-plugin-x265; do
    if apt-cache show "$plugin" >/dev/null 2>&1; then packages+=("$plugin"); fi
done
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
