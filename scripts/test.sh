#!/usr/bin/env bash
# Builds everything and runs every test: the unit and process tests, the Debian package (built,
# linted, and as root installed, run and removed), then the sanitizer and fuzzing checks of the
# binary readers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh --tests
export QT_QPA_PLATFORM=offscreen
# One test more than the cores: many of them spend their time waiting on processes and displays.
ctest --test-dir build --output-on-failure -j"$(($(nproc) + 1))" --timeout 600
# The package of the programs just tested, from the same build.
deb=$(scripts/package.sh build | tail -n 1)
scripts/package-check.sh "$deb"
if [ -x scripts/sanitize-fuzz.sh ]; then
    scripts/sanitize-fuzz.sh
fi
