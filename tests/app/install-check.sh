#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, checks what lands where (programs, language
# files, help pages, manual pages, bash completion, desktop entry, icons, AppStream metadata),
# then starts the installed application on the offscreen platform with a demo device: the
# connector must start beside it, the data files must go to the user's XDG data folder (never into
# bin/), and SIGTERM must close it with status 0.
#
#   tests/app/install-check.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: install-check.sh BUILD_DIR}
work=$(mktemp -d)
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    [ -n "${connector_pid:-}" ] && kill -KILL "$connector_pid" 2>/dev/null || true
    [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "install-check: $*" >&2
    [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log" >&2
    exit 1
}
# Whether a process runs: it exists and is not a zombie (the connector is not our child, and a
# container's first process may not reap it).
running() { [ -r "/proc/$1/stat" ] && [ "$(sed 's/.*) //' "/proc/$1/stat" | cut -d' ' -f1)" != Z ]; }
# Waits up to $1 tenths of a second for the command after it to succeed.
await() {
    local tries=$1
    shift
    for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
    return 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
id=com.orvell.Lumidrop
for program in orvelllumidrop orvellpx lumidrop; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing"
done
share=$prefix/share
for file in orvell-lumidrop/en.lng orvell-lumidrop/de.lng orvell-lumidrop/fr.lng orvell-lumidrop/es.lng \
    orvell-lumidrop/it.lng orvell-lumidrop/pt-BR.lng orvell-lumidrop/ja.lng orvell-lumidrop/zh-CN.lng \
    orvell-lumidrop/docs/real-device.md orvell-lumidrop/docs/help.html orvell-lumidrop/docs/help.de.html \
    orvell-lumidrop/docs/help.zh-CN.html man/man1/lumidrop.1.gz man/man1/orvelllumidrop.1.gz \
    bash-completion/completions/lumidrop \
    applications/$id.desktop metainfo/$id.metainfo.xml icons/hicolor/scalable/apps/$id.svg; do
    [ -s "$share/$file" ] || fail "share/$file is missing"
done
for size in 16 22 24 32 48 64 128 256; do
    icon=$share/icons/hicolor/${size}x${size}/apps/$id.png
    [ -s "$icon" ] || fail "the ${size}x${size} icon is missing"
    if command -v identify >/dev/null; then
        [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] ||
            fail "the ${size}x${size} icon is $(identify -format '%wx%h' "$icon")"
    fi
done
desktop=$share/applications/$id.desktop
grep -qx 'Exec=orvelllumidrop' "$desktop" || fail "the desktop entry does not start orvelllumidrop"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry does not name the icon $id"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
        { cat "$work/appstream.log" >&2; fail "the AppStream metadata is not valid"; }
else
    echo "install-check: appstreamcli is not installed; the metadata is not validated"
fi

# The installed application in a private world, without LUMIDROP_DATA_DIR: it chooses its own
# data folder. The update check goes to a local port where nothing listens.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/share
export LUMIDROP_RUNTIME_DIR=$work/run LUMIDROP_DEVICE=$work/device
export LUMIDROP_WEB_BASE=http://127.0.0.1:1/ QT_QPA_PLATFORM=offscreen
unset LUMIDROP_DATA_DIR XDG_RUNTIME_DIR LUMIDROP_SUPPORT_ROOT
mkdir -p "$HOME"
mkdir -m 700 "$LUMIDROP_RUNTIME_DIR"
"$prefix/bin/lumidrop" make-demo-device "$LUMIDROP_DEVICE" >/dev/null

data=$XDG_DATA_HOME/orvell-lumidrop
"$prefix/bin/orvelllumidrop" >"$work/app.log" 2>&1 &
app_pid=$!
connector_socket() { ls "$LUMIDROP_RUNTIME_DIR"/lumidropconnecter.lumidropconnecter.*.sock 2>/dev/null | head -n 1; }
connector_started() { [ -n "$(connector_socket)" ]; }
camera_filled() { [ -n "$(ls "$data/camera" 2>/dev/null)" ]; }
await 300 connector_started || fail "the connector did not start"
socket=$(connector_socket)
connector_pid=${socket%.sock}
connector_pid=${connector_pid##*.}
[ "$(readlink "/proc/$connector_pid/exe")" = "$prefix/bin/orvellpx" ] ||
    fail "the connector that runs is not the installed one"

await 300 test -s "$data/Pdbp.ant" || fail "the device's files did not arrive in $data"
await 100 camera_filled || fail "the camera folder stayed empty"
leftovers=$(ls "$prefix/bin")
[ "$leftovers" = "$(printf 'lumidrop\norvelllumidrop\norvellpx')" ] ||
    fail "bin/ holds more than the programs: $leftovers"

kill -TERM "$app_pid"
await 100 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "the application did not close on SIGTERM"
wait "$app_pid" && status=0 || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the application ended with status $status"
stopped() { ! running "$1"; }
await 100 stopped "$connector_pid" || fail "the connector still runs"
connector_pid=""
[ -z "$(ls "$data/camera")" ] || fail "the camera folder was not emptied"
[ -s "$XDG_CONFIG_HOME/orvell-lumidrop/settings.json" ] || fail "the settings were not written"
echo "install-check: installed files in place, the installed application ran and closed cleanly"
