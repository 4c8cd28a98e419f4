#!/usr/bin/env bash
# Builds the unit and runs every test: the plain build with the FMU's product libraries
# (linux64 with the pinned zig, win64 with MinGW-w64, whose tests run under Wine when it is
# installed), the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, the tests
# of calls from several threads under ThreadSanitizer, bounded fuzz runs of the configuration
# reader and of the FMI call sequences (under the same sanitizers as the second), and the
# Python side (tools and the end-to-end runs through FMPy) in its own virtual environment, and
# the wheel of the tools installed into a fresh one with no compiler on PATH; the Python linters
# come first (ruff) and the C++ linters run on the plain build's compile commands (clang-format,
# clang-tidy), all pinned in toolchains/lint-requirements.txt. What it needs is checked first.
#
# Options, as environment variables:
#   QUILLMERE_FUZZ_SECONDS  seconds for each of the two fuzz runs (default 30; up to 86400)
#   QUILLMERE_JOBS          parallel build and test jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
jobs=${QUILLMERE_JOBS:-$(nproc 2>/dev/null || echo 2)}
fuzz_seconds=${QUILLMERE_FUZZ_SECONDS:-30}
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

export ZIG_GLOBAL_CACHE_DIR=${ZIG_GLOBAL_CACHE_DIR:-$root/build/zig-global-cache}
export ZIG_LOCAL_CACHE_DIR=${ZIG_LOCAL_CACHE_DIR:-$root/build/zig-local-cache}
mkdir -p build/logs

# Each stage is counted: one that a later stage follows has passed, the one running when the
# script ends has passed or failed by its exit status, and the last line is the verdict.
stages_passed=0
stage_now=
stage() {
  [ -n "$stage_now" ] && stages_passed=$((stages_passed + 1))
  stage_now=$*
  printf '\n==== %s ====\n' "$*"
}
verdict() {
  local status=$? failed=0
  if [ -n "$stage_now" ]; then
    if [ "$status" = 0 ]; then stages_passed=$((stages_passed + 1)); else failed=1; fi
  fi
  [ "$failed" = 1 ] && printf '\nrun_tests: FAILED in the stage "%s" (exit status %s); later stages did not run\n' "$stage_now" "$status"
  printf '\nstages: %d passed, %d failed\n' "$stages_passed" "$failed"
}
trap verdict EXIT
# A fuzz run's chatter (libFuzzer's NEW_FUNC lines, ...) goes to build/logs/fuzz-TARGET.log; its
# last lines are shown, and on failure its end.
fuzz() {
  local log=build/logs/fuzz-$1.log
  if "$root/fuzz/run_fuzz.sh" "$root/build/fuzz" "$fuzz_seconds" "$1" >"$log" 2>&1; then
    echo "fuzz $1: no failure in ${fuzz_seconds} s ($(grep -c NEW "$log" || true) new-coverage lines; log: $log)"
    grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
  else
    local status=$?
    echo "fuzz $1: FAILED (exit $status); the end of $log:"
    tail -n 40 "$log"
    return "$status"
  fi
}

toolchains/check_prerequisites.sh

stage "lint: ruff check and ruff format --check on the Python sources (ruff.toml)"
[ -x build/lint-venv/bin/python ] || python3 -m venv build/lint-venv
build/lint-venv/bin/python -m pip install --quiet --disable-pip-version-check -r toolchains/lint-requirements.txt
build/lint-venv/bin/ruff check --no-cache . && build/lint-venv/bin/ruff format --check --no-cache .

stage "plain build with the FMU's product libraries, and tests (the benchmarks are built, not run)"
zig=$(toolchains/setup_zig.sh build/zig-venv)
rm -f build/release/product-comparison.txt build/release/three-fmus-comparison.txt
cmake -S . -B build/release "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_WERROR=ON \
  -DQUILLMERE_BENCH=ON -DQUILLMERE_ZIG="$zig" -DQUILLMERE_WIN64=ON >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

stage "C++ linters: clang-format and clang-tidy on the whole tree"
toolchains/lint_cpp.sh "$root/build/lint-venv" build/release

stage "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DQUILLMERE_WERROR=ON -DQUILLMERE_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

stage "the plain form of the selection as the model's default, and the tests"
cmake -S . -B build/plain "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_WERROR=ON \
  -DQUILLMERE_FMU=OFF -DCMAKE_CXX_FLAGS=-DQUILLMERE_PLAIN_SELECTION >/dev/null
cmake --build build/plain -j "$jobs"
ctest --test-dir build/plain --output-on-failure -j "$jobs"

stage "calls from several threads under ThreadSanitizer"
tsan_compiler=$(toolchains/check_prerequisites.sh --thread-sanitizer-compiler)
CXX=$tsan_compiler cmake -S . -B build/tsan "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLMERE_WERROR=ON -DQUILLMERE_SANITIZE_THREAD=ON -DQUILLMERE_FMU=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target test_fmi_threads quillmere_platform_tests \
  fmi_call_sequence_replay
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" \
  -R '^(ThreadedCallsTest|BlockingWaitTest)\.|^fmi_call_sequence_replay_two_threads$'

if [ -d fuzz ] && [ -f fuzz/CMakeLists.txt ]; then
  stage "bounded fuzz runs: configuration reader, FMI call sequences (${fuzz_seconds} s each)"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug \
    -DQUILLMERE_TESTS=OFF -DQUILLMERE_FUZZ=ON >/dev/null
  cmake --build build/fuzz -j "$jobs"
  fuzz config
  fuzz fmi
fi

if [ -f tools/requirements.txt ]; then
  stage "Python tools and end-to-end runs through FMPy"
  "$root/tools/setup_venv.sh" "$root/build/venv" >/dev/null
  toolchains/check_prerequisites.sh --python "$root/build/venv/bin/python"
  "$root/build/venv/bin/python" -m pytest -q tests/python
  if [ -f build/release/product-comparison.txt ]; then
    stage "product libraries against the development library"
    cat build/release/product-comparison.txt
  fi
  if [ -f build/release/three-fmus-comparison.txt ]; then
    stage "the FMI 2.0 and 3.0 FMUs against the FMI 1.0 FMU"
    cat build/release/three-fmus-comparison.txt
  fi
  stage "the wheel: installed into a clean environment without a compiler, run with its own FMU and checker"
  "$root/build/venv/bin/python" tools/build_wheel.py build/release
  QUILLMERE_WHEEL_BUILD=$root/build/release "$root/build/venv/bin/python" -m pytest -q tests/wheel
fi
