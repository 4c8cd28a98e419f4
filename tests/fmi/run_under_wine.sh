#!/usr/bin/env bash
# Runs a Windows program of the win64 build under Wine, as the tests do: a Wine prefix of the
# build's own (created on first use, without the Mono and Gecko installers that would
# otherwise be offered), Wine's debug output off, and a time limit, so that a Wine that hangs
# fails the test instead of stopping the test command.
#   usage: run_under_wine.sh <wine prefix> <program.exe> [arguments...]
#   QUILLMERE_WINE_TIMEOUT: the limit in seconds (default 600)
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 <wine prefix> <program.exe> [arguments...]" >&2
  exit 2
fi
prefix=$1
shift
wine=$(command -v wine64 || command -v wine || true)
if [ -z "$wine" ]; then
  echo "$0: Wine is not installed (Debian: apt-get install wine64)" >&2
  exit 2
fi
mkdir -p "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
exec timeout --kill-after=10 "${QUILLMERE_WINE_TIMEOUT:-600}" "$wine" "$@"
