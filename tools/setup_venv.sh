#!/usr/bin/env bash
# Creates (if missing) the virtual environment of the Python tools, installs the pinned
# requirements into it and then the tools' own package (quillmere_tools, editable, so that its
# console scripts run the sources of this checkout). Idempotent: when the installed set already
# matches requirements.txt and pyproject.toml, it returns without asking the package index
# anything.
#   usage: tools/setup_venv.sh <venv dir>
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 <venv dir>" >&2
  exit 2
fi
venv=$1
here=$(cd "$(dirname "$0")" && pwd)
requirements=$here/requirements.txt
project=$here/pyproject.toml
stamp=$venv/.quillmere-requirements

if [ ! -x "$venv/bin/python" ]; then
  python3 -m venv "$venv"
fi
# The stamp is a copy of the requirements and the project file last installed successfully,
# together with the checkout they were installed from; equal text means nothing to do.
wanted=$(cat "$requirements" "$project"; echo "source: $here")
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  exit 0
fi
"$venv/bin/python" -m pip install --quiet --disable-pip-version-check -r "$requirements"
# The package was distributed as quillmere-tools before it was quillmere: the old one goes, so
# that one distribution owns the package and its commands.
if "$venv/bin/python" -m pip show --quiet quillmere-tools >/dev/null 2>&1; then
  "$venv/bin/python" -m pip uninstall --quiet --yes quillmere-tools
fi
# The package itself: no dependencies of its own beyond the pinned ones above, and built with
# the environment's setuptools, so this step needs no package index.
"$venv/bin/python" -m pip install --quiet --disable-pip-version-check --no-deps \
  --no-build-isolation -e "$here"
printf '%s' "$wanted" > "$stamp"
