#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the C++ suites and the
# Python suite of the regular build. This is the CI run; a cold one must stay
# well under half an hour on two cores.
#   --sanitized         instead, build with AddressSanitizer and
#                       UndefinedBehaviorSanitizer (in <build>-asan) and run
#                       both suites there. Several times the cost of the
#                       regular run, so it is run by hand before landing a
#                       change to memory or thread handling (README).
#   TOLVARIN_BUILD_DIR  build directory (default: <repo>/build)
# Each stage prints its duration; the C++ test logs go to <build>/ctest.log
# (or <build>-asan/ctest.log), and reach the terminal whole only when a test
# fails.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${TOLVARIN_CACHE_DIR:-$repo/.deps}"
build="${TOLVARIN_BUILD_DIR:-$repo/build}"
jobs="${TOLVARIN_JOBS:-$(nproc)}"
sanitized=false
case "${1:-}" in
    "") ;;
    --sanitized) sanitized=true ;;
    *) echo "usage: $0 [--sanitized]" >&2; exit 2 ;;
esac

stage_start=$SECONDS
stage() {
    echo "   ($((SECONDS - stage_start)) s)"
    stage_start=$SECONDS
    echo "== $*"
}

run_ctest() {
    local dir=$1; shift
    if env "$@" ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 1500 >"$dir/ctest.log" 2>&1; then
        sed -n '/tests passed/,$p' "$dir/ctest.log"
    else
        cat "$dir/ctest.log"
        return 1
    fi
}

# The Python suite in one worker process per core (pytest-xdist): each test
# runs in its own temporary directory, and the tests that need a database of
# their own start their own interpreter. The slowest tests are listed, so that
# a test that grows shows in the log.
run_pytest() {
    "$TOLVARIN_VENV/bin/python" -m pytest -q -p no:cacheprovider -n "$jobs" --durations=10 "$repo/python/tests"
}

echo "== Set-up"
"$repo/scripts/setup.sh"
. "$deps/env.sh"

if ! $sanitized; then
    stage "Optimised build"
    "$repo/scripts/build.sh"

    stage "C++ tests"
    run_ctest "$build"

    stage "Python tests"
    PYTHONPATH="$build/python" PYTOLVARIN_BUILD_DIR="$build" run_pytest
    stage "All tests passed"
    exit 0
fi

stage "Sanitizer build"
# Light debug information (line tables) is all the sanitizers' reports need.
# The test programs and bindings, costly to compile and cheap to run, stay
# unoptimised; the library, where the sanitized tests spend their time, is
# compiled at -Og: a third more compile time than -O0 (-O1 takes more than
# twice as long) for instrumented numerical code that runs three times faster.
TOLVARIN_BUILD_DIR="$build-asan" "$repo/scripts/build.sh" \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" -DCMAKE_C_FLAGS_DEBUG="-O0 -g1" \
    -DTOLVARIN_CORE_FLAGS=-Og -DTOLVARIN_SANITIZE=address,undefined -DTOLVARIN_BUILD_PYTHON=ON

stage "C++ tests under AddressSanitizer + UndefinedBehaviorSanitizer"
run_ctest "$build-asan" ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# The interpreter is not built with the sanitizer: its runtime is preloaded
# (with the C++ runtime, whose exception throwing it must intercept), and leak
# checking is off because the interpreter keeps memory until exit.
stage "Python tests under AddressSanitizer + UndefinedBehaviorSanitizer"
LD_PRELOAD="$(c++ -print-file-name=libasan.so) $(c++ -print-file-name=libstdc++.so)" \
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
PYTHONPATH="$build-asan/python" PYTOLVARIN_BUILD_DIR="$build-asan" run_pytest
stage "All sanitized tests passed"
