#!/usr/bin/env bash
# Starts the program on a fresh X server with the accessibility bus and reads its window through
# AT-SPI, as a screen reader does: tests/desktop/a11y/a11y_tree.py does the checks.
#   run_a11y.sh [program] [work folder]
# The program defaults to build/bin/tavero; the work folder (settings, run logs, media fixtures)
# to build/a11y. Exit status 77 (skipped) where a tool the test needs is missing.
# Everything runs inside a session bus of its own; the X server, the accessibility bus and the
# program are ended on every way out.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
program="$(realpath -m "${1:-$root/build/bin/tavero}")"
work="$(realpath -m "${2:-$(dirname "$program")/../a11y}")"

skip() {
    echo "skipped: $*"
    exit 77
}

if [ -z "${TAVERO_A11Y_IN_SESSION:-}" ]; then
    [ -x "$program" ] || { echo "no program at $program"; exit 1; }
    command -v dbus-run-session >/dev/null 2>&1 || skip "dbus-run-session is not installed"
    export TAVERO_A11Y_IN_SESSION=1
    exec dbus-run-session -- "$BASH" "${BASH_SOURCE[0]}" "$program" "$work"
fi

# A python that has pyatspi: the system's, which a python earlier on PATH may hide.
python=""
for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c 'import pyatspi' >/dev/null 2>&1; then
        python="$candidate"
        break
    fi
done
[ -n "$python" ] || skip "python3-pyatspi is not installed"
command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is not installed"
command -v ffmpeg >/dev/null 2>&1 || skip "ffmpeg is not installed"
command -v xdotool >/dev/null 2>&1 || skip "xdotool is not installed"
launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$candidate" ] && launcher="$candidate" && break
done
[ -n "$launcher" ] || skip "at-spi2-core's at-spi-bus-launcher is not installed"

# Ends what this script started, last started first, and what those started (the accessibility
# bus launcher starts the bus, which starts the registry) before them, so that each is reaped by
# its own parent. Each is asked to end, and made to after a few seconds.
pids=()
alive() {
    local state
    state="$(ps -o stat= -p "$1" 2>/dev/null)"
    [ -n "$state" ] && [ "${state:0:1}" != Z ]
}
descendants() {
    local child
    for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
        descendants "$child"
        echo "$child"
    done
}
end_process() {
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 50); do
        alive "$1" || break
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null
}
cleanup() {
    local i pid child
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid="${pids[i]}"
        for child in $(descendants "$pid"); do
            end_process "$child"
        done
        end_process "$pid"
        wait "$pid" 2>/dev/null
    done
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

rm -rf "${work:?}/config" "${work:?}/state" "${work:?}/media" "${work:?}/runtime"
mkdir -p "$work/config" "$work/state" "$work/media"
# A runtime folder of its own, so that the files go to this window and not to one of the user's
# that is already open.
mkdir -m 700 "$work/runtime"

# The X server writes its display number once it is ready to take clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
display="$(tr -d '[:space:]' <"$work/display")"
[ -n "$display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$display"

# The accessibility bus, with its registry, on this session's bus.
"$launcher" --launch-immediately >"$work/at-spi.log" 2>&1 &
pids+=($!)

# A clip ffmpeg makes, and a file no decoder can read.
ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10:duration=1 -c:v mpeg4 \
    "$work/media/clip.avi" || { echo "ffmpeg could not make the clip"; exit 1; }
printf 'not a video, only text\n' >"$work/media/unreadable.avi"

XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime" \
    QT_QPA_PLATFORM=xcb \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    "$program" "$work/media/clip.avi" "$work/media/unreadable.avi" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

"$python" "$here/a11y_tree.py" --pid "$program_pid"
status=$?
if [ "$status" -ne 0 ] && [ -s "$work/program.log" ]; then
    echo "--- the program's output:"
    tail -n 40 "$work/program.log"
fi
exit "$status"
