#!/usr/bin/env bash
# Builds the programs, makes the demo device once and shows the product working on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
bin=build/bin
demo=${LUMIDROP_DEMO_DIR:-$PWD/demo-device}
if [ -x "$bin/orvelllumidrop" ]; then
    [ -d "$demo" ] || "$bin/lumidrop" make-demo-device "$demo"
    LUMIDROP_DEVICE="$demo" exec "$bin/orvelllumidrop"
elif "$bin/lumidrop" make-demo-device --help >/dev/null 2>&1; then
    [ -d "$demo" ] || "$bin/lumidrop" make-demo-device "$demo"
    out=${LUMIDROP_EXPORT_DIR:-$PWD/demo-export}
    "$bin/lumidrop" export "$demo" --album 0 --resolution 2 --format jpg --out "$out"
    echo "Exported the demo device's first album into $out"
    echo "(the desktop window is not built yet; this shows the export on the demo device)"
else
    echo "Built the programs in $bin. The demo device and the export are not there yet."
fi
