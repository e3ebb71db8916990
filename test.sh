#!/usr/bin/env bash
# Every test: installs what is missing, builds the Windows binaries (x86_64 and i686), the
# host build and the signed setup, then runs the native tests and the Wine tests in one ctest run.
set -euo pipefail
cd "$(dirname "$0")"

scripts/ensure-deps.sh

for preset in win64 win32 host-debug; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
cmake --build --preset host-debug --target installer

ctest --preset host-debug -j2
