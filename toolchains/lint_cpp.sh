#!/usr/bin/env bash
# The C++ linters of the test command, on the whole tree; any finding fails the stage.
#  - clang-format --dry-run -Werror (the root .clang-format) on every C and C++ file git tracks;
#  - clang-tidy (the root .clang-tidy) on every source of a configured build, from its
#    compile_commands.json, several at once, with the project's headers they include;
#  - the include rules of model/: the fast form of the selection (model/fast/) includes the
#    rule, and nothing outside it includes the fast form's files but the tests and benchmarks.
# The tools come pinned from toolchains/lint-requirements.txt into the environment VENV.
#   usage: toolchains/lint_cpp.sh VENV BUILD
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <venv dir> <configured build dir>" >&2
  exit 2
fi
venv=$1
build=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QUILLMERE_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ -x "$venv/bin/python" ] || python3 -m venv "$venv"
"$venv/bin/python" -m pip install -q -r "$root/toolchains/lint-requirements.txt"
cd "$root"

status=0
git ls-files -z '*.c' '*.h' '*.cpp' '*.hpp' |
  xargs -0 "$venv/bin/clang-format" --dry-run -Werror || status=1

# The build's compile commands, one per source (the benchmarks' second build of the model
# compiles the same files again), without GCC's scheduling options, which clang does not know.
mkdir -p "$build/lint"
"$venv/bin/python" - "$build/compile_commands.json" "$build/lint/compile_commands.json" <<'PY'
import json, sys
gcc_only = {"-fschedule-insns", "-fsched-pressure", "-Wa,-muse-unaligned-vector-move"}
commands = {}
for entry in json.load(open(sys.argv[1])):
    entry["command"] = " ".join(a for a in entry["command"].split(" ") if a not in gcc_only)
    commands.setdefault(entry["file"], entry)
json.dump(list(commands.values()), open(sys.argv[2], "w"), indent=1)
print("\n".join(sorted(commands)), file=open(sys.argv[2] + ".files", "w"))
PY
xargs -d '\n' -P "$jobs" -n 1 "$venv/bin/clang-tidy" -p "$build/lint" --quiet \
  < "$build/lint/compile_commands.json.files" || status=1

outside=$(git grep -l '#include "model/fast/' -- '*.c' '*.h' '*.cpp' '*.hpp' \
  ':!model/fast/' ':!tests/' ':!bench/' || true)
if [ -n "$outside" ]; then
  echo "the fast form's headers (model/fast/) are included from outside it:" $outside >&2
  status=1
fi
exit $status
