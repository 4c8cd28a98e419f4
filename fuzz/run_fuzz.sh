#!/usr/bin/env bash
# Bounded fuzz run of the configuration reader: run_fuzz.sh <build dir> <seconds>.
# Works on a copy of the seed corpus, so the kept seeds stay small and reviewed; exits
# non-zero when the fuzzer finds a crash, a leak or a broken invariant.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <build dir> <seconds>" >&2
  exit 2
fi
build_dir=$1
seconds=$2
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
  echo "seconds must be a whole number, got '$seconds'" >&2
  exit 2
fi
[ "$seconds" -gt 60 ] && seconds=60
[ "$seconds" -lt 1 ] && seconds=1

here=$(cd "$(dirname "$0")" && pwd)
fuzzer="$build_dir/fuzz/quillmere_config_fuzz"
if [ ! -x "$fuzzer" ]; then
  echo "fuzz target not built: $fuzzer" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
cp "$here"/corpus/config/* "$work/corpus/"

# -max_len keeps room for lines beyond the 1999-character line buffer.
"$fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=10 -print_final_stats=1 \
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
