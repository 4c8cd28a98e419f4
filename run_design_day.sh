#!/usr/bin/env bash
# The main job: builds Quillmere.fmu, sets up its Python environment, packs the wheel of the
# tools with the FMU and the checker in it, and runs the built-in
# summer design day of the default unit coupled to a lumped zone (quillmere-run, see --help).
# The FMU defaults to the one built here and the results to out/design-day in this checkout
# ($QUILLMERE_FMU and $QUILLMERE_OUT, or --fmu and --out, choose others); every other path is
# taken relative to the folder you run it from. The FMU's linux64 library is built with the
# pinned zig (installed into build/zig-venv on first use), its win64 DLL with MinGW-w64 when
# that is installed.
#
# It says what it does: one line per stage (toolchain, build, Python environment, run) with its
# time, on standard error; each stage's own output goes to build/logs/<stage>.log, whose end is
# shown if the stage fails. Only what the run and the wheel need is built (the FMUs and
# quillmere-check), and the Python environment is set up while the FMUs build. A stage that runs long says so every
# 30 s (QUILLMERE_HEARTBEAT_SECONDS) and is stopped, its log's end shown with what to do, after
# 20 minutes (QUILLMERE_STAGE_LIMIT_SECONDS). zig's caches are this checkout's own,
# build/zig-global-cache and build/zig-local-cache ($ZIG_GLOBAL_CACHE_DIR and
# $ZIG_LOCAL_CACHE_DIR choose others), so that builds of several checkouts never share one.
#
# --help (or -h) prints quillmere-run's options without building anything, when the Python
# environment is already there, else this text.
set -euo pipefail
repo=$(cd "$(dirname "$0")" && pwd)
here=$PWD
for arg in "$@"; do
  case $arg in
    -h | --help)
      if [ -x "$repo/build/venv/bin/quillmere-run" ]; then
        exec "$repo/build/venv/bin/quillmere-run" --help
      fi
      sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
      echo
      echo "quillmere-run's own options are listed by ./run_design_day.sh --help once the first run has set up build/venv."
      exit 0
      ;;
    --) break ;;
  esac
done
export ZIG_GLOBAL_CACHE_DIR=${ZIG_GLOBAL_CACHE_DIR:-$repo/build/zig-global-cache}
export ZIG_LOCAL_CACHE_DIR=${ZIG_LOCAL_CACHE_DIR:-$repo/build/zig-local-cache}
# shellcheck source=toolchains/watch_stage.sh
. "$repo/toolchains/watch_stage.sh"
logs=$repo/build/logs
jobs=$(nproc 2>/dev/null || echo 2)
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
mkdir -p "$logs"

microseconds() { local t=${EPOCHREALTIME/[.,]/}; echo "${t:-$(($(date +%s) * 1000000))}"; }
seconds_since() { local d=$(($(microseconds) - $1)); printf '%d.%d' $((d / 1000000)) $((d % 1000000 / 100000)); }
stage() { printf 'run_design_day: %-18s %6s s  %s\n' "$1" "$2" "$3" >&2; }
failed() {  # stage, seconds, log, exit status of the stage
  # A stage stopped at its limit has said so, with the end of its log, already.
  if [ "${4:-1}" != 124 ]; then
    stage "$1" "$2" "FAILED; the end of ${3#"$repo"/}:"
    tail -n 25 "$3" >&2
  fi
  exit 1
}

# The Python environment does not depend on the build: it is set up meanwhile, in a process
# group of its own, stopped if this script ends first.
set -m
venv_start=$(microseconds)
venv_seconds=$SECONDS
rm -f "$logs/python-environment.status"
( set +e
  "$repo/tools/setup_venv.sh" "$repo/build/venv" > "$logs/python-environment.log" 2>&1
  echo $? > "$logs/python-environment.status"
  seconds_since "$venv_start" > "$logs/python-environment.time" ) &
venv_job=$!
set +m
trap 'kill -- -$venv_job 2>/dev/null || true' EXIT

cd "$repo"
start=$(microseconds)
: > "$logs/toolchain.log"
status=0
watch_stage_run run_design_day toolchain "$logs/toolchain.log" toolchains/setup_zig.sh build/zig-venv ||
  status=$?
[ $status = 0 ] || failed toolchain "$(seconds_since "$start")" "$logs/toolchain.log" $status
zig=$(tail -n 1 "$logs/toolchain.log")
win64=ON
what="zig $("$zig" version 2>/dev/null) (build/zig-venv) for linux64"
if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  what+=", MinGW-w64 for win64"
else
  win64=OFF
  what+="; MinGW-w64 is not installed (Debian: g++-mingw-w64-x86-64-posix): the FMU gets no win64 DLL"
fi
stage toolchain "$(seconds_since "$start")" "$what"

start=$(microseconds)
product=build/product
cached() { grep -qx "$1" "$product/CMakeCache.txt" 2>/dev/null; }
build_product() {
  # Configured once; later builds reconfigure by themselves when a CMakeLists.txt changes.
  if ! cached "QUILLMERE_ZIG:FILEPATH=$zig" || ! cached "QUILLMERE_WIN64:BOOL=$win64" ||
     ! cached "QUILLMERE_TESTS:BOOL=OFF"; then
    cmake -S . -B "$product" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_TESTS=OFF \
      -DQUILLMERE_ZIG="$zig" -DQUILLMERE_WIN64=$win64
  fi
  cmake --build "$product" --parallel "$jobs" --target quillmere_fmu quillmere_check
}
: > "$logs/build.log"
status=0
watch_stage_run run_design_day build "$logs/build.log" build_product || status=$?
[ $status = 0 ] || failed build "$(seconds_since "$start")" "$logs/build.log" $status
stage build "$(seconds_since "$start")" "$product/Quillmere.fmu and $product/quillmere-check (log: build/logs/build.log)"

venv_wait=$(microseconds)
status=0
watch_stage_job run_design_day "Python environment" "$logs/python-environment.log" "$venv_job" \
  "$venv_seconds" || status=$?
[ $status = 124 ] && failed "Python environment" "$(seconds_since "$venv_start")" \
  "$logs/python-environment.log" $status
trap - EXIT
venv_time=$(cat "$logs/python-environment.time" 2>/dev/null || seconds_since "$venv_start")
if [ "$(cat "$logs/python-environment.status" 2>/dev/null)" != 0 ]; then
  failed "Python environment" "$venv_time" "$logs/python-environment.log"
fi
stage "Python environment" "$venv_time" "build/venv, alongside the build (waited $(seconds_since "$venv_wait") s for it after the build; log: build/logs/python-environment.log)"

# The wheel of the tools with this build's FMUs and checker (tools/build_wheel.py), rebuilt only
# when one of them or the package changed.
start=$(microseconds)
"$repo/build/venv/bin/python" tools/build_wheel.py "$product" > "$logs/wheel.log" 2>&1 ||
  failed wheel "$(seconds_since "$start")" "$logs/wheel.log"
stage wheel "$(seconds_since "$start")" "$product/$(basename "$(tail -n 1 "$logs/wheel.log")") and $product/constraints.txt (log: build/logs/wheel.log)"

cd "$here"
export QUILLMERE_FMU=${QUILLMERE_FMU:-$repo/build/product/Quillmere.fmu}
export QUILLMERE_OUT=${QUILLMERE_OUT:-$repo/out/design-day}
# The configuration checker built with this FMU, not an older one of another build folder.
if [ -z "${QUILLMERE_CHECK:-}" ] && [ -x "$repo/build/product/quillmere-check" ]; then
  export QUILLMERE_CHECK=$repo/build/product/quillmere-check
fi
start=$(microseconds)
status=0
"$repo/build/venv/bin/quillmere-run" "$@" || status=$?
stage run "$(seconds_since "$start")" "quillmere-run${*:+ $*} (exit code $status)"
exit $status
