#!/usr/bin/env bash
# Installs the Debian packages that are missing; skips what is there.
#
#   scripts/deps.sh            what building and running the programs needs (the run command)
#   scripts/deps.sh --tests    that and what the tests, benchmarks and fuzzers add (the test command)
set -euo pipefail
# Building and running: the compiler and build tools, Qt, the codecs and databases, the device
# stack, and a font for the window's texts.
packages=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev libgl-dev
    libjpeg62-turbo-dev libsqlite3-dev libheif-dev libxxhash-dev
    libimobiledevice-dev libplist-dev libusbmuxd-dev usbmuxd libssl-dev
    fonts-droid-fallback
)
# Testing adds: libgpod (the independent peer), GoogleTest and Google Benchmark, clang for the
# sanitizers and fuzzers, and an X server with a window manager and the tools that drive and
# photograph the window.
test_packages=(
    libgpod-dev libgdk-pixbuf-2.0-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-dev
    python3
    xvfb openbox xdotool imagemagick x11-utils appstream
)
case "${1:-}" in
    "") ;;
    --tests) packages+=("${test_packages[@]}") ;;
    *) echo "usage: scripts/deps.sh [--tests]" >&2; exit 2 ;;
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
