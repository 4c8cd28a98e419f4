#!/usr/bin/env bash
# The main job: builds Quillmere.fmu, sets up its Python environment and runs a summer
# design-day co-simulation of the default unit coupled to a simple zone model.
# Results (CSV of every step, PNG plot, summary) go to out/design-day unless --out says
# otherwise; every other option is passed to tools/design_day.py (see --help).
set -euo pipefail
cd "$(dirname "$0")"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build/product "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_TESTS=OFF >/dev/null
cmake --build build/product --parallel "$jobs" >/dev/null
tools/setup_venv.sh build/venv >/dev/null
exec build/venv/bin/python tools/design_day.py --fmu build/product/Quillmere.fmu --out out/design-day "$@"
