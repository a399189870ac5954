#!/usr/bin/env bash
# Builds the programs (not the tests), makes the demo device once and starts Orvell Lumidrop on
# it. Without a display it says so and shows the product working on the command line instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
bin=build/bin
demo=${LUMIDROP_DEMO_DIR:-$PWD/demo-device}
[ -d "$demo" ] || "$bin/lumidrop" make-demo-device "$demo"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/orvelllumidrop" ]; then
    LUMIDROP_DEVICE="$demo" exec "$bin/orvelllumidrop"
fi
out=${LUMIDROP_EXPORT_DIR:-$PWD/demo-export}
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): exporting the demo device's first album into $out instead."
"$bin/lumidrop" export "$demo" --album 0 --resolution 2 --format jpg --out "$out"
