#!/usr/bin/env bash
# Builds the fuzzers (clang, AddressSanitizer, UndefinedBehaviorSanitizer), makes a small seed
# corpus with the ffmpeg command and runs each fuzzer for the given number of seconds (default
# 30). New inputs are kept in build-fuzz/corpus/<fuzzer>, crashes in build-fuzz/crashes.
#   fuzz/run.sh            the bounded run of the test command
#   fuzz/run.sh 3600       an hour per fuzzer
#   FUZZERS=convert fuzz/run.sh 600
# Exits non-zero when a fuzzer finds a crash, a leak or a hang.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
fuzzers=(${FUZZERS:-probe convert})

# The "fuzz" preset of CMakePresets.json: clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, no window and no tests.
cmake -S "$root" --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${fuzzers[@]/#/fuzz_}"

# Seeds: a fraction of a second in each common container, tiny pictures, so that mutations reach
# the packet data quickly.
seeds="$build/seeds"
mkdir -p "$seeds"
make_seed() {
    local name="$1"
    shift
    [ -s "$seeds/$name" ] && return
    ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
        -i testsrc2=size=32x24:rate=10:duration=0.3 -f lavfi \
        -i sine=frequency=440:sample_rate=8000:duration=0.3 "$@" "$seeds/$name"
}
make_seed clip.avi -c:v mpeg4 -q:v 31 -c:a mp2 -ac 1 -b:a 32k
make_seed clip.mp4 -c:v libx264 -preset ultrafast -c:a aac -ac 1 -b:a 16k
make_seed clip.mkv -c:v mpeg4 -q:v 31 -c:a libvorbis -ac 1
make_seed clip.mov -c:v mjpeg -q:v 31 -c:a pcm_u8 -ac 1
make_seed clip.mpg -r 25 -c:v mpeg1video -q:v 31 -c:a mp2 -ac 1 -b:a 32k
make_seed clip.flv -c:v flv -q:v 31 -c:a nellymoser -ac 1
make_seed clip.3gp -c:v h263 -s 128x96 -c:a libopencore_amrnb -ar 8000 -ac 1
make_seed tone.mp3 -vn -c:a libmp3lame -ac 1 -b:a 8k
make_seed tone.wav -vn -c:a pcm_s16le -ac 1
make_seed tone.ogg -vn -c:a libvorbis -ac 1

# A smaller quarantine than the default 256 MB keeps a long run's memory in check.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:quarantine_size_mb=64}"
status=0
for name in "${fuzzers[@]}"; do
    corpus="$build/corpus/$name"
    mkdir -p "$corpus" "$build/crashes"
    echo "fuzz_$name: ${seconds}s"
    if ! "$build/bin/fuzz_$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -malloc_limit_mb=2048 \
        -max_len=16384 -print_final_stats=1 -artifact_prefix="$build/crashes/$name-" \
        "$corpus" "$seeds" >"$build/fuzz_$name.log" 2>&1; then
        status=1
        echo "fuzz_$name FAILED; the last lines of $build/fuzz_$name.log:"
        tail -n 60 "$build/fuzz_$name.log"
    else
        grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)" \
            "$build/fuzz_$name.log" || true
    fi
done
exit "$status"
