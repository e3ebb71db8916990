#!/usr/bin/env bash
# Runs a test of the shipped i686 programs, or reports it skipped (exit 77, the tests'
# SKIP_RETURN_CODE) with the reason where this machine cannot run them. The answer comes
# from the run's probe (wine.i686_probe); without one it probes now.
#   run-i686.sh STATUS_FILE WIN32_BUILD_DIR COMMAND [ARGS...]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
status_file="$1"
win32="$2"
shift 2
if [ ! -s "$status_file" ]; then
  bash "$here/i686-probe.sh" "$win32" "$status_file" || exit 1
fi
status="$(head -n1 "$status_file")"
if [ "$status" != "available" ]; then
  echo "SKIPPED: the i686 programs cannot run on this machine: ${status#unavailable: }"
  exit 77
fi
exec "$@"
