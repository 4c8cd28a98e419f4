#!/usr/bin/env bash
# The main job: builds Quillmere.fmu, sets up its Python environment and runs a summer
# design-day co-simulation of the default unit coupled to a simple zone model. The FMU's
# linux64 library is built with the pinned zig (installed into build/zig-venv on first use),
# its win64 DLL with MinGW-w64 when that is installed.
# Results (CSV of every step, PNG plot, summary) go to out/design-day unless --out says
# otherwise; every other option is passed to tools/design_day.py (see --help).
set -euo pipefail
cd "$(dirname "$0")"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
jobs=$(nproc 2>/dev/null || echo 2)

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
exec build/venv/bin/python tools/design_day.py --fmu build/product/Quillmere.fmu --out out/design-day "$@"
