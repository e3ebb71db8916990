#!/bin/bash
# Builds the chunk publish race program in the host-tsan tree (only that target) and runs
# it under ThreadSanitizer; any report fails the run.
#   run_tsan.sh SOURCE_DIR
set -eu
cd "$1"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake --preset host-tsan && cmake --build --preset host-tsan; } >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
program=build/host-tsan/driver/tests/chunk_publish_race
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"
# ThreadSanitizer needs the address layout it knows; kernels with wide mmap randomisation
# break it, so the program runs with randomisation off where setarch can do that.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  setarch "$(uname -m)" -R "$program"
else
  "$program"
fi
