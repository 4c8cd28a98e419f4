#!/usr/bin/env bash
# The main job: builds Quillmere.fmu, sets up its Python environment and runs the built-in
# summer design day of the default unit coupled to a lumped zone (quillmere-run, see --help).
# The FMU defaults to the one built here and the results to out/design-day in this checkout
# ($QUILLMERE_FMU and $QUILLMERE_OUT, or --fmu and --out, choose others); every other path is
# taken relative to the folder you run it from.
set -euo pipefail
repo=$(cd "$(dirname "$0")" && pwd)
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
jobs=$(nproc 2>/dev/null || echo 2)

(
  cd "$repo"
  cmake -S . -B build/product "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_TESTS=OFF >/dev/null
  cmake --build build/product --parallel "$jobs" >/dev/null
  tools/setup_venv.sh build/venv >/dev/null
)
export QUILLMERE_FMU=${QUILLMERE_FMU:-$repo/build/product/Quillmere.fmu}
export QUILLMERE_OUT=${QUILLMERE_OUT:-$repo/out/design-day}
exec "$repo/build/venv/bin/quillmere-run" "$@"
