#!/bin/bash
# Builds the chunk publish race program in the host-tsan tree (only that target) and runs
# it under ThreadSanitizer; any report fails the run.
#   run_tsan.sh SOURCE_DIR
set -eu
cd "$1"
cmake --preset host-tsan >/dev/null
cmake --build --preset host-tsan >/dev/null
program=build/host-tsan/driver/tests/chunk_publish_race
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"
# ThreadSanitizer needs the address layout it knows; kernels with wide mmap randomisation
# break it, so the program runs with randomisation off where setarch can do that.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R "$program"
fi
exec "$program"
