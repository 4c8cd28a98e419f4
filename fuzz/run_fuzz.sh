#!/usr/bin/env bash
# Bounded fuzz run: run_fuzz.sh <build dir> <seconds> [config|fmi].
#   config  the configuration reader and its queries (the default)
#   fmi     random sequences of the 25 FMI functions
# Works on a copy of the target's seed corpus (corpus/<target>), so the kept seeds stay small
# and reviewed; exits non-zero when the fuzzer finds a crash, a leak or a broken invariant.
# The seconds may be anything from 1 to 86400; the test command asks for a short run.
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 <build dir> <seconds> [config|fmi]" >&2
  exit 2
fi
build_dir=$1
seconds=$2
target=${3:-config}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
  echo "seconds must be a whole number, got '$seconds'" >&2
  exit 2
fi
[ "$seconds" -gt 86400 ] && seconds=86400
[ "$seconds" -lt 1 ] && seconds=1
case $target in
  config) max_len=8192 ;;  # room for lines beyond the 1999-character line buffer
  fmi) max_len=4096 ;;     # some hundred FMI calls
  *)
    echo "unknown fuzz target '$target' (config or fmi)" >&2
    exit 2
    ;;
esac

here=$(cd "$(dirname "$0")" && pwd)
fuzzer="$build_dir/fuzz/quillmere_${target}_fuzz"
if [ ! -x "$fuzzer" ]; then
  echo "fuzz target not built: $fuzzer" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
cp "$here/corpus/$target"/* "$work/corpus/"

"$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" || {
  status=$?
  echo "fuzzer failed (exit $status); inputs that broke it:" >&2
  for artifact in "$work"/artifacts/*; do
    [ -e "$artifact" ] || continue
    keep="$build_dir/fuzz/$(basename "$artifact")"
    cp "$artifact" "$keep"
    echo "  $keep" >&2
  done
  exit "$status"
}
