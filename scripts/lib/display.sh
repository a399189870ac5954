# What the checks that start the programs on a display of their own share; sourced, not run.

# await TENTHS COMMAND...: waits up to TENTHS tenths of a second for COMMAND to succeed.
await() {
    local tries=$1
    shift
    for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
    return 1
}

# running PID: the process exists and is not a zombie (a connector is not our child, and a
# container's first process may not reap it).
running() { [ -r "/proc/$1/stat" ] && [ "$(sed 's/.*) //' "/proc/$1/stat" | cut -d' ' -f1)" != Z ]; }

# start_xvfb WORK: starts Xvfb on a display number it picks itself (told through WORK/display),
# exports DISPLAY and sets xvfb_pid; returns 1 when Xvfb did not start.
start_xvfb() {
    local work=$1
    exec 5> >(cat >"$work/display")
    Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    exec 5>&-
    # The number is complete with its line break.
    await 100 bash -c "[ \"\$(wc -l <'$work/display')\" -ge 1 ]" || return 1
    export DISPLAY=":$(cat "$work/display")"
}

# demo_world WORK BIN: a private world under WORK for one start of the window: home, settings
# (without the update check, which would ask the network for the maker's host), data and runtime
# folders, and the demo device made by BIN/lumidrop, all exported.
demo_world() {
    local work=$1 bin=$2
    export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/share"
    export LUMIDROP_DATA_DIR="$work/data" LUMIDROP_RUNTIME_DIR="$work/run"
    export LUMIDROP_DEVICE="$work/device"
    mkdir -p "$HOME" "$LUMIDROP_DATA_DIR" "$XDG_CONFIG_HOME/orvell-lumidrop"
    mkdir -m 700 "$LUMIDROP_RUNTIME_DIR"
    echo '{ "AutoUpdateCheck": 0 }' >"$XDG_CONFIG_HOME/orvell-lumidrop/settings.json"
    "$bin/lumidrop" make-demo-device "$LUMIDROP_DEVICE" >/dev/null
}
