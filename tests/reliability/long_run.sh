#!/usr/bin/env bash
# Memory across a long queue: converts N short clips (default 200) in one run of tavero-cli and
# samples its resident memory as the rows go by. A measurement for a developer, not a test:
#   tests/reliability/long_run.sh [N] [tavero-cli]
# Prints the resident size at every tenth row, the peak, and a count of each row's status.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
count="${1:-200}"
cli="${2:-$root/build/bin/tavero-cli}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/out"

# Half a second of video with sound; every tenth file is not media at all and must read "Fail".
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc2=size=160x120:rate=25:duration=0.5 \
    -f lavfi -i sine=sample_rate=44100:duration=0.5 -ac 2 -shortest "$work/clip.avi"
for i in $(seq -w 1 "$count"); do
    if [ $((10#$i % 10)) -eq 0 ]; then
        head -c 4096 /dev/urandom >"$work/in/clip$i.avi"
    else
        cp "$work/clip.avi" "$work/in/clip$i.avi"
    fi
done

"$cli" -q -f "MP4 - MPEG4 Video (*.mp4)" -o "$work/out" "$work/in"/*.avi >"$work/rows" 2>/dev/null &
pid=$!
last=-1
echo "rows done  VmRSS"
while kill -0 "$pid" 2>/dev/null; do
    done_rows="$(find "$work/out" -name '*.mp4' | wc -l)"
    rss="$(awk '/^VmRSS/ {print $2 " " $3}' "/proc/$pid/status" 2>/dev/null || true)"
    hwm="$(awk '/^VmHWM/ {print $2 " " $3}' "/proc/$pid/status" 2>/dev/null || true)"
    if [ -n "$rss" ] && [ $((done_rows / 10)) -ne "$last" ]; then
        last=$((done_rows / 10))
        printf '%9s  %s\n' "$done_rows" "$rss"
    fi
    [ -n "$hwm" ] && peak="$hwm"
    sleep 0.1
done
wait "$pid" || true
echo "peak VmHWM: ${peak:-?}"
echo "rows by status:"
cut -f1 "$work/rows" | sort | uniq -c
expected_fail=$((count / 10))
actual_fail="$(grep -c '^Fail' "$work/rows" || true)"
actual_done="$(grep -c '^Done' "$work/rows" || true)"
if [ "$actual_fail" -ne "$expected_fail" ] || [ "$actual_done" -ne $((count - expected_fail)) ]; then
    echo "WRONG: expected $((count - expected_fail)) Done and $expected_fail Fail"
    exit 1
fi
