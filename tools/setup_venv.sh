#!/usr/bin/env bash
# Creates (if missing) the virtual environment of the Python tools and installs the pinned
# requirements into it. Idempotent: when the installed set already matches requirements.txt,
# it returns without asking the package index anything.
#   usage: tools/setup_venv.sh <venv dir>
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 <venv dir>" >&2
  exit 2
fi
venv=$1
here=$(cd "$(dirname "$0")" && pwd)
requirements=$here/requirements.txt
stamp=$venv/.quillmere-requirements

if [ ! -x "$venv/bin/python" ]; then
  python3 -m venv "$venv"
fi
# The stamp is a copy of the requirements last installed successfully; equal files mean
# nothing to do.
if [ -f "$stamp" ] && cmp -s "$stamp" "$requirements"; then
  exit 0
fi
"$venv/bin/python" -m pip install --quiet --disable-pip-version-check -r "$requirements"
cp "$requirements" "$stamp"
