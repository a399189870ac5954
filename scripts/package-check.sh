#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it: lintian shows no error, its desktop
# entry passes desktop-file-validate and its AppStream metadata appstreamcli validate. As root it
# then installs the package with apt-get as a user would, runs the installed `lumidrop --version`
# and the installed window under Xvfb on a demo device (the installed connector must start beside
# it and end with it), and removes the package again, checking that none of its files is left.
# Without root the install is skipped, and it says so.
#
#   scripts/package-check.sh [PACKAGE.deb]     (default: the one scripts/package.sh builds)
#
# What it found goes to build-package/package-check/: lintian.txt, the package's fields, and a
# screenshot of the installed window.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/display.sh
deb=${1:-}
if [ -z "$deb" ]; then
    deb=$(scripts/package.sh | tail -n 1)
fi
deb=$(readlink -f "$deb")
out=build-package/package-check
mkdir -p "$out"
work=$(mktemp -d)
app_pid=""
xvfb_pid=""
installed_here=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    # A package this check installed goes again, whatever failed.
    if [ -n "$installed_here" ]; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 \
            orvell-lumidrop >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "package-check: $*" >&2
    [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log" >&2
    exit 1
}

name=$(basename "$deb")
[[ "$name" =~ ^orvell-lumidrop_[0-9][0-9.]*_[a-z0-9]+\.deb$ ]] || fail "the package is named $name"
size=$(stat -c %s "$deb")
dpkg-deb -f "$deb" Package Version Architecture Depends Installed-Size >"$out/fields.txt"
depends=$(dpkg-deb -f "$deb" Depends)
[[ ", $depends," == *", usbmuxd,"* ]] || fail "Depends lacks usbmuxd: $depends"
for library in libqt6core6 libimobiledevice6 libheif1 libsqlite3-0; do
    [[ "$depends" == *"$library "* ]] || fail "Depends lacks $library (from the programs' libraries): $depends"
done

# Lintian: no error (warnings and pedantic notes are shown).
lintian --pedantic -E -I "$deb" >"$out/lintian.txt" 2>&1 || true
grep -v '^running with root' "$out/lintian.txt" >&2 || true
if grep -q '^E:' "$out/lintian.txt"; then fail "lintian reports errors"; fi

# The desktop entry and the AppStream metadata as the package ships them.
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/com.orvell.Lumidrop.desktop" ||
    fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/com.orvell.Lumidrop.metainfo.xml" ||
    fail "appstreamcli rejects the AppStream metadata"

if [ "$(id -u)" -ne 0 ]; then
    echo "package-check: not root, so the package was built and checked but not installed;" \
        "run as root (as CI does) to install, run and remove it"
    echo "package-check: $deb ($size bytes)"
    exit 0
fi
if dpkg-query -W -f='${Status}' orvell-lumidrop 2>/dev/null | grep -q "install ok installed"; then
    fail "orvell-lumidrop is installed already; this check installs and removes its own"
fi

export DEBIAN_FRONTEND=noninteractive
installed_here=1
apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get could not install the package"; }
dpkg-query -L orvell-lumidrop >"$work/files"
for program in lumidrop orvelllumidrop orvellpx; do
    [ -x "/usr/bin/$program" ] || fail "/usr/bin/$program was not installed"
done
version=$(/usr/bin/lumidrop --version)
[ "$version" = "lumidrop $(dpkg-deb -f "$deb" Version)" ] || fail "lumidrop --version says: $version"

# The installed window on a real X server, in a private home, on a demo device the installed tool
# makes; the update check goes to a local port where nothing listens.
start_xvfb "$work" || fail "Xvfb did not start"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/share"
export LUMIDROP_RUNTIME_DIR="$work/run" LUMIDROP_DEVICE="$work/device"
export LUMIDROP_WEB_BASE=http://127.0.0.1:1/
unset LUMIDROP_DATA_DIR LUMIDROP_BIN_DIR XDG_RUNTIME_DIR
mkdir -p "$HOME"
mkdir -m 700 "$LUMIDROP_RUNTIME_DIR"
/usr/bin/lumidrop make-demo-device "$LUMIDROP_DEVICE" >/dev/null
(cd "$HOME" && exec env QT_QPA_PLATFORM=xcb /usr/bin/orvelllumidrop) >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Orvell Lumidrop$' | head -n 1) ||
    fail "the installed window did not appear"
connector_socket() { ls "$LUMIDROP_RUNTIME_DIR"/lumidropconnecter.lumidropconnecter.*.sock 2>/dev/null | head -n 1; }
connector_started() { [ -n "$(connector_socket)" ]; }
await 300 connector_started || fail "the installed connector did not start"
socket=$(connector_socket)
connector_pid=${socket%.sock}
connector_pid=${connector_pid##*.}
[ "$(readlink "/proc/$connector_pid/exe")" = /usr/bin/orvellpx ] ||
    fail "the connector that runs is $(readlink "/proc/$connector_pid/exe"), not the installed one"
data=$XDG_DATA_HOME/orvell-lumidrop
await 300 test -s "$data/Pdbp.ant" || fail "the device's files did not arrive in $data"
sleep 1
import -window "$window" "$out/installed-window.png"
kill -TERM "$app_pid"
await 100 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "the installed window did not close on SIGTERM"
wait "$app_pid" && status=0 || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the installed window ended with status $status"
stopped() { ! running "$1"; }
await 100 stopped "$connector_pid" || fail "the installed connector still runs"

# Removed cleanly: dpkg forgets it and none of its files is left.
apt-get purge -y -qq -o DPkg::Lock::Timeout=300 orvell-lumidrop >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get could not remove the package"; }
installed_here=""
if dpkg-query -W -f='${Status}' orvell-lumidrop 2>/dev/null | grep -q "installed"; then
    fail "dpkg still lists orvell-lumidrop: $(dpkg-query -W -f='${Status}' orvell-lumidrop)"
fi
left=$(while read -r file; do
    if [ -f "$file" ] || [ -L "$file" ]; then echo "$file"; fi
done <"$work/files")
[ -z "$left" ] || fail "files left after removal: $left"
[ ! -e /usr/share/orvell-lumidrop ] || fail "/usr/share/orvell-lumidrop is left after removal"
echo "package-check: $name ($size bytes) installed with apt-get, lumidrop --version and the" \
    "window ran from /usr/bin, removed without leftovers"
echo "package-check: Depends: $depends"
