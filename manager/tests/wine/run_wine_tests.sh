#!/usr/bin/env bash
# Runs a Windows test program of the manager in a fresh private Wine prefix.
#   run_wine_tests.sh PROGRAM.exe PREFIX_DIR [program arguments...]
set -euo pipefail
program="$1"
prefix="$2"
shift 2
if [ ! -f "$program" ]; then
  echo "missing $program: build the win64 tree first" >&2
  exit 1
fi
source "$(dirname "$0")/../../../tools/wine/wine-env.sh"
mv_wine_prefix "$prefix"
trap mv_wine_stop EXIT
mv_wine "$program" "$@"
