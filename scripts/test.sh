#!/usr/bin/env bash
# Sets up, builds and runs every test, in four runs:
#   1. the whole suite (build/, or $BUILD_DIR);
#   2. the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/);
#   3. the engine, queue, command-line and reliability tests, where the engine's thread meets the
#      interface thread, under ThreadSanitizer (build-tsan/);
#   4. the fuzzers for FUZZ_SECONDS seconds each (default 30; build-fuzz/, see fuzz/run.sh).
# TAVERO_TEST_QUICK=1 runs only the first. The last line sums up every run as
# "N passed, N failed"; the exit status is non-zero on any failure. Each tree is a preset of
# CMakePresets.json (default, asan, tsan, fuzz), so that one run can be repeated by hand, e.g.
#   cmake --preset tsan && cmake --build --preset tsan && ctest --preset tsan -R Queue
# TARGETS="test_convert ..." builds only those targets in the sanitized trees.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh" || exit 1

# Widgets run on Qt's offscreen platform unless a test starts its own X server.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
jobs="$(nproc)"
passed=0
failed=0

# Runs ctest with the given arguments (a test preset, or the build folder) from the source folder,
# keeps its output in the build folder's ctest.log and adds its counts to the totals. A run that
# does not get as far as ctest's summary counts as one failure.
run_ctest() {
    local build="$1"
    shift
    local log="$build/ctest.log"
    (cd "$root" && ctest -j"$jobs" "$@") 2>&1 | tee "$log"
    local summary
    summary="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)"
    if [ -z "$summary" ]; then
        failed=$((failed + 1))
        return
    fi
    local fails total
    fails="$(sed -E 's/.*passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")"
    total="$(sed -E 's/.*failed out of ([0-9]+).*/\1/' <<<"$summary")"
    passed=$((passed + total - fails))
    failed=$((failed + fails))
}

stage() {
    echo
    echo "=== $* ==="
}

finish() {
    echo
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

stage "Test suite"
build="${BUILD_DIR:-$root/build}"
if BUILD_DIR="$build" "$root/scripts/build.sh"; then
    # The default test preset's options, in a build folder that may be elsewhere.
    run_ctest "$build" --test-dir "$build" --output-on-failure --timeout 900
else
    failed=$((failed + 1))
fi
if [ "${TAVERO_TEST_QUICK:-0}" = 1 ]; then
    finish
fi

# Configures and builds the tree of a preset. Sanitized trees are built at -O1 with line tables
# only: quicker to build, still exact reports.
sanitized_tree() {
    local preset="$1"
    cmake -S "$root" --preset "$preset" >/dev/null &&
        (cd "$root" && cmake --build --preset "$preset" -j"$jobs" ${TARGETS:+--target $TARGETS})
}

# The sanitizers' options are in the test presets. For the leak check, use_tls=0: GCC 12's leak
# checker reads a bogus dynamic thread-local block in a program that has loaded the engine module
# with dlopen and crashes at exit ("Tracer caught signal 11") instead of checking. Without reading
# thread-local storage it works; what system libraries keep only there is suppressed in lsan.supp.
stage "AddressSanitizer and UndefinedBehaviorSanitizer: the whole suite"
if sanitized_tree asan; then
    run_ctest "$root/build-asan" --preset asan
else
    failed=$((failed + 1))
fi

stage "ThreadSanitizer: engine, queue, command line and reliability"
if sanitized_tree tsan; then
    run_ctest "$root/build-tsan" --preset tsan
else
    failed=$((failed + 1))
fi

stage "Fuzzing: ${FUZZ_SECONDS:-30} s per fuzzer"
if "$root/fuzz/run.sh" "${FUZZ_SECONDS:-30}"; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
fi

finish
