#!/usr/bin/env bash
# Runs one side of a Wine suite of the shipped programs, or reports it skipped (exit 77, the
# tests' SKIP_RETURN_CODE) with the reason. Where this machine runs i686 programs, the i686
# build is tested and its x86_64 twin's run is skipped as covered; where it cannot, the i686
# run is skipped with the probe's reason and the twin runs instead, so a run takes the time
# of one side only. The answer comes from the run's probe (wine.i686_probe); without one it
# probes now.
#   run-i686.sh i686|twin STATUS_FILE WIN32_BUILD_DIR COMMAND [ARGS...]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
side="$1"
status_file="$2"
win32="$3"
shift 3
if [ ! -s "$status_file" ]; then
  bash "$here/i686-probe.sh" "$win32" "$status_file" || exit 1
fi
status="$(head -n1 "$status_file")"
case "$side" in
  i686)
    if [ "$status" != "available" ]; then
      echo "SKIPPED: the i686 programs cannot run on this machine (${status#unavailable: }); the x86_64 twin's run stands in"
      exit 77
    fi ;;
  twin)
    if [ "$status" = "available" ]; then
      echo "SKIPPED: the i686 run of this suite covers it"
      exit 77
    fi ;;
  *) echo "run-i686.sh: the side is i686 or twin, not $side" >&2; exit 2 ;;
esac
exec "$@"
