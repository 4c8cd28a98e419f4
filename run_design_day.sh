#!/usr/bin/env bash
# The main job: builds Quillmere.fmu, sets up its Python environment and runs the built-in
# summer design day of the default unit coupled to a lumped zone (quillmere-run, see --help).
# The FMU defaults to the one built here and the results to out/design-day in this checkout
# ($QUILLMERE_FMU and $QUILLMERE_OUT, or --fmu and --out, choose others); every other path is
# taken relative to the folder you run it from. The FMU's linux64 library is built with the
# pinned zig (installed into build/zig-venv on first use), its win64 DLL with MinGW-w64 when
# that is installed.
set -euo pipefail
repo=$(cd "$(dirname "$0")" && pwd)
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
jobs=$(nproc 2>/dev/null || echo 2)

(
  cd "$repo"
  zig=$(toolchains/setup_zig.sh build/zig-venv)
  win64=ON
  if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
    win64=OFF
    echo "MinGW-w64 is not installed (Debian: g++-mingw-w64-x86-64-posix): the FMU gets no win64 DLL" >&2
  fi
  cmake -S . -B build/product "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_TESTS=OFF \
    -DQUILLMERE_ZIG="$zig" -DQUILLMERE_WIN64=$win64 >/dev/null
  cmake --build build/product --parallel "$jobs" >/dev/null
  tools/setup_venv.sh build/venv >/dev/null
)
export QUILLMERE_FMU=${QUILLMERE_FMU:-$repo/build/product/Quillmere.fmu}
export QUILLMERE_OUT=${QUILLMERE_OUT:-$repo/out/design-day}
# The configuration checker built with this FMU, not an older one of another build folder.
if [ -z "${QUILLMERE_CHECK:-}" ] && [ -x "$repo/build/product/quillmere-check" ]; then
  export QUILLMERE_CHECK=$repo/build/product/quillmere-check
fi
exec "$repo/build/venv/bin/quillmere-run" "$@"
