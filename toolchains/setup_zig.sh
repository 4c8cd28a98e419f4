#!/usr/bin/env bash
# Installs the pinned zig (requirements.txt beside this script) into a virtual environment
# of its own and prints the path of the zig executable. Idempotent: when the environment
# already holds the pinned version, nothing is asked of the package index.
#   usage: toolchains/setup_zig.sh <venv dir>
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 <venv dir>" >&2
  exit 2
fi
venv=$1
requirements=$(cd "$(dirname "$0")" && pwd)/requirements.txt
stamp=$venv/.quillmere-toolchain

if [ ! -x "$venv/bin/python" ]; then
  python3 -m venv "$venv" >&2
fi
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$(cat "$requirements")" ]; then
  "$venv/bin/python" -m pip install --quiet --disable-pip-version-check -r "$requirements" >&2
  cp "$requirements" "$stamp"
fi
# The package keeps the executable inside its module folder; python -m ziglang runs it.
"$venv/bin/python" -c 'import os, ziglang; print(os.path.join(os.path.dirname(ziglang.__file__), "zig"))'
