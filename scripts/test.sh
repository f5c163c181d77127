#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the C++ suites and the
# Python suite of the regular (GCC) build, then the C++ suites again, with the
# libFuzzer harnesses replaying their corpora, in a clang build under
# AddressSanitizer and UndefinedBehaviorSanitizer. This is the CI run; a cold
# one must stay under 40 minutes on two cores (the README's table).
#   --sanitized         instead, build with GCC's AddressSanitizer and
#                       UndefinedBehaviorSanitizer (in <build>-asan) and run
#                       the C++ and the Python suite there. The Python suite
#                       under the sanitizers costs more than the CI run may
#                       take, so this is run by hand before landing a change
#                       to memory or thread handling (README).
#   TOLVARIN_BUILD_DIR  build directory (default: <repo>/build; the clang
#                       build goes to <build>-clang-sanitized)
# Each stage prints its duration; the C++ test logs go to <build>/ctest.log
# (or <build>-clang-sanitized/ctest.log, <build>-asan/ctest.log), and reach
# the terminal whole only when a test fails.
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

# The sanitizers' run-time settings: stop at the first report, check leaks
# where the process is ours (not the interpreter's), and leave out the one
# leak that is glibc's own (scripts/lsan.supp).
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$repo/scripts/lsan.supp:print_suppressions=0"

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
# their own start their own interpreter. The long tests come first
# (conftest.py), and each worker is handed one test at a time, not a run of
# consecutive ones, so that a worker with a long test does not keep a queue
# of others while the rest stand idle at the end. The slowest tests are
# listed, so that a test that grows shows in the log.
run_pytest() {
    "$TOLVARIN_VENV/bin/python" -m pytest -q -p no:cacheprovider -n "$jobs" --maxschedchunk=1 --durations=10 \
        "$repo/python/tests"
}

# The shadow stage: each C++ suite in one shard per core, from a scratch
# directory (the rare decays write their tables into the working one), then
# the Python modules. Left to the regular run: the B -> K* P5' draws, the
# B -> K* ll switch test that compares every input a lepton switch reads
# with a facade built afresh (the Python module of both leptons moves those
# inputs here), and the angular-table test of the statistics workflows,
# which is about when the table is written and moves nothing the other
# fit and Monte Carlo tests here do not; each costs several times its
# regular time under the shadow mode.
run_shadowed() {
    local scratch
    scratch="$(mktemp -d)"
    local -a pids=()
    local suite filter shard
    for suite in BusinessLogic:'-BKstarllDecay.KeptLeptonPartsFollowEveryInputASwitchReads' PhysicalModel:'-Marty*:*Marty*' Statistic:'*' Core:'*'; do
        filter="${suite#*:}"
        suite="${suite%%:*}"
        for ((shard = 0; shard < jobs; ++shard)); do
            (cd "$scratch" && TOLVARIN_SHADOW_KEPT=1 GTEST_TOTAL_SHARDS="$jobs" GTEST_SHARD_INDEX="$shard" \
                "$build/core/tests/tests_$suite" --gtest_filter="$filter" \
                >"$build/shadow-$suite-$shard.log" 2>&1) &
            pids+=($!)
        done
        # Every shard ends before a failure is shown, so that none runs on
        # past the stage.
        local failed=false
        for pid in "${pids[@]}"; do
            wait "$pid" || failed=true
        done
        pids=()
        if $failed; then
            cat "$build"/shadow-"$suite"-*.log
            rm -rf "$scratch"
            return 1
        fi
        echo "   tests_$suite: passed"
    done
    rm -rf "$scratch"
    local tests="$repo/python/tests"
    TOLVARIN_SHADOW_KEPT=1 PYTHONPATH="$build/python" PYTOLVARIN_BUILD_DIR="$build" \
        "$TOLVARIN_VENV/bin/python" -m pytest -q -p no:cacheprovider -n "$jobs" -k "not p5_uncertainty and not angular_table" \
        "$tests/test_kept_rare_inputs.py" "$tests/test_statistic_rare_uncertainties.py" \
        "$tests/test_statistic_fits.py" "$tests/test_observable_bkstarll.py" "$tests/test_observable_bsphi.py" \
        "$tests/test_observable_bkll.py" "$tests/test_observable_lambda_b.py" \
        "$tests/test_observable_repeated_calls.py" \
        "$tests/test_observable_bxsll.py" "$tests/test_observable_radiative.py"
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

    # The shadow mode (docs/development.md): every value a decay finds kept
    # is computed afresh as well, and a kept value whose key leaves out an
    # input it reads aborts the run naming it. Once, over the C++ rare-decay,
    # Wilson, statistics and database suites and the Python modules that move inputs
    # (Monte Carlo draws, scans, fits, lepton and charge switches, set_param
    # of every input a rare decay declares), but for the three tests
    # run_shadowed names.
    stage "Kept values against their fresh computation (TOLVARIN_SHADOW_KEPT=1)"
    run_shadowed

    # clang with its own sanitizer runtimes: a second compiler that sees what
    # GCC lets pass, and the one that builds the libFuzzer harnesses, whose
    # seed corpora run through the instrumented readers (-runs=0). The library
    # is compiled at -O1, the test programs at -O0 with line tables, and
    # without libFuzzer's coverage feedback, which only a fuzzing run reads.
    stage "Sanitizer build (clang, AddressSanitizer + UndefinedBehaviorSanitizer, libFuzzer harnesses)"
    CC="$TOLVARIN_CLANG_CC" CXX="$TOLVARIN_CLANG_CXX" TOLVARIN_BUILD_DIR="$build-clang-sanitized" \
        "$repo/scripts/build.sh" \
        -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" -DCMAKE_C_FLAGS_DEBUG="-O0 -g1" \
        -DTOLVARIN_CORE_FLAGS=-O1 -DTOLVARIN_SANITIZE=address,undefined -DTOLVARIN_FUZZ=ON \
        -DTOLVARIN_FUZZ_COVERAGE=OFF -DTOLVARIN_BUILD_PYTHON=OFF

    stage "C++ tests and fuzz corpora under AddressSanitizer + UndefinedBehaviorSanitizer"
    # Allocation stacks of eight frames name the caller of every block a
    # report is about, and cost less to record at every allocation than
    # the default thirty. The two MARTY-mode sessions that build every
    # coefficient's programs spend their half minute each in g++ and in the
    # generated programs, outside the instrumented process; they ran in the
    # GCC stage, and the MARTY bridge's own tests run here.
    run_ctest "$build-clang-sanitized" ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:malloc_context_size=8 \
        GTEST_FILTER=-MartyMode.StandardModelTwinOfGroupBEqualsTheBuiltInValues:MartyMode.ChangingTheYukawaTypeInASessionRecomputesTheCoefficient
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
run_ctest "$build-asan" ASAN_OPTIONS=detect_leaks=1:abort_on_error=1

# The interpreter is not built with the sanitizer: its runtime is preloaded
# (with the C++ runtime, whose exception throwing it must intercept), and leak
# checking is off because the interpreter keeps memory until exit.
stage "Python tests under AddressSanitizer + UndefinedBehaviorSanitizer"
LD_PRELOAD="$(c++ -print-file-name=libasan.so) $(c++ -print-file-name=libstdc++.so)" \
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
PYTHONPATH="$build-asan/python" PYTOLVARIN_BUILD_DIR="$build-asan" run_pytest
stage "All sanitized tests passed"
