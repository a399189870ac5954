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
