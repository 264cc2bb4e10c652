#!/bin/sh
# Runs a program on a fresh Xvfb screen under the openbox window manager, then stops both:
#   under_wm.sh WIDTHxHEIGHT program [arguments...]
# The program finds the display in DISPLAY. Exit status 77 (skipped) where Xvfb, openbox,
# xdotool or xprop is missing; 1 when the server or the window manager does not come up.
size=$1
shift
for tool in Xvfb openbox xdotool xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is not installed: skipped"
        exit 77
    fi
done

work=$(mktemp -d)
xvfb=
wm=
stop() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 1' INT TERM HUP

# wait_for NAME PID LOG COMMAND...: polls COMMAND for up to 10 s; ends the script with NAME's
# log when NAME's process ends first or the time runs out.
wait_for() {
    name=$1 pid=$2 log=$3
    shift 3
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        if [ $tries -gt 200 ] || ! kill -0 "$pid" 2>/dev/null; then
            echo "$name did not start:"
            cat "$log"
            exit 1
        fi
        sleep 0.05
    done
}

wm_is_up() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}

# Xvfb picks a free display itself and writes its number once it takes connections.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
wait_for "Xvfb" "$xvfb" "$work/xvfb.log" test -s "$work/display"
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
# The window manager is up once it names its check window on the root window.
wait_for "openbox" "$wm" "$work/openbox.log" wm_is_up

echo "display $DISPLAY, screen $size, openbox"
"$@"
status=$?
exit $status
