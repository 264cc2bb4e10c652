#!/usr/bin/env bash
# Sets up, builds and runs every test, in four runs:
#   1. the whole suite (build/, or $BUILD_DIR);
#   2. the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/);
#   3. the engine, queue, command-line and reliability tests, where the engine's thread meets the
#      interface thread, under ThreadSanitizer (build-tsan/);
#   4. the fuzzers for FUZZ_SECONDS seconds each (default 30; build-fuzz/, see fuzz/run.sh).
# TAVERO_TEST_QUICK=1 runs only the first. The last line sums up every run as
# "N passed, N failed"; the exit status is non-zero on any failure.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh" || exit 1

# Widgets run on Qt's offscreen platform unless a test starts its own X server.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
jobs="$(nproc)"
sup="$root/tests/sanitizers"
passed=0
failed=0

# Runs ctest in a build folder with the given arguments and adds its counts to the totals. A run
# that does not get as far as ctest's summary counts as one failure.
run_ctest() {
    local build="$1"
    shift
    local log="$build/ctest.log"
    (cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 900 "$@") 2>&1 | tee "$log"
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
    run_ctest "$build"
else
    failed=$((failed + 1))
fi
if [ "${TAVERO_TEST_QUICK:-0}" = 1 ]; then
    finish
fi

# Sanitized trees are built at -O1 with line tables only: quicker to build, still exact reports.
sanitized_tree() {
    local build="$1" sanitizers="$2"
    shift 2
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DTAVERO_SANITIZE="$sanitizers" "$@" >/dev/null &&
        cmake --build "$build" -j"$jobs" ${TARGETS:+--target $TARGETS}
}

stage "AddressSanitizer and UndefinedBehaviorSanitizer: the whole suite"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_init_order=1"
# use_tls=0: GCC 12's leak checker reads a bogus dynamic thread-local block in a program that has
# loaded the engine module with dlopen and crashes at exit ("Tracer caught signal 11") instead of
# checking. Without reading thread-local storage it works; what system libraries keep only there
# is suppressed in lsan.supp.
export LSAN_OPTIONS="suppressions=$sup/lsan.supp:print_suppressions=0:use_tls=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if sanitized_tree "$root/build-asan" address,undefined; then
    run_ctest "$root/build-asan"
else
    failed=$((failed + 1))
fi
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

stage "ThreadSanitizer: engine, queue, command line and reliability"
export TSAN_OPTIONS="suppressions=$sup/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
if TARGETS="test_engine test_convert test_cli test_reliability" \
    sanitized_tree "$root/build-tsan" thread -DTAVERO_BUILD_GUI=OFF; then
    run_ctest "$root/build-tsan" -L '^(engine|convert|cli|reliability)$'
else
    failed=$((failed + 1))
fi
unset TSAN_OPTIONS

stage "Fuzzing: ${FUZZ_SECONDS:-30} s per fuzzer"
if "$root/fuzz/run.sh" "${FUZZ_SECONDS:-30}"; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
fi

finish
