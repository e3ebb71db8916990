#!/bin/bash
# Loads memvault.sys and the floor driver in one fresh Wine prefix, creates a dynamic RAM
# disk and times the same reads and writes through both devices; prints the ratios.
#   run_wine_bench.sh WIN64_BUILD_DIR WORKDIR [SPAN_MIB] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$2"
win64=$(cd "$1" && pwd)
work=$(cd "$2" && pwd)
span=${3:-128}
rounds=${4:-3}
sys=$win64/driver/kernel/memvault.sys
floor=$win64/bench/wine/memvault_floor.sys
bench=$win64/bench/wine/wine_io_bench.exe
demo=$win64/driver/e2e/driver_demo.exe
for f in "$sys" "$floor" "$bench" "$demo"; do
  [ -f "$f" ] || { echo "missing $f (build the win64 tree first)"; exit 1; }
done

source "$here/../../tools/wine/wine-env.sh"
source "$here/../../driver/e2e/driver_service.sh"
mv_wine_prefix "$work/prefix"
trap 'mv_wine_stop; rm -f "$work/volume.img"' EXIT
mv_driver_install "$sys"
cp "$floor" "$WINEPREFIX/drive_c/windows/system32/drivers/memvault_floor.sys"
mv_wine sc create MemvaultFloor type= kernel start= demand \
  binPath= 'C:\windows\system32\drivers\memvault_floor.sys' >/dev/null 2>&1
for i in $(seq 1 40); do
  mv_wine sc query MemvaultFloor 2>/dev/null | grep -q RUNNING && break
  mv_wine sc start MemvaultFloor >/dev/null 2>&1 || true
  sleep 0.5
done
# The demo creates disk 0 (dynamic, letter R) and copies its volume out.
mv_wine "$demo" "$span" R "Z:${work//\//\\}\\volume.img" >/dev/null
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
mv_wine "$bench" '\Device\Memvault0' '\Device\MemvaultFloor' "$span" "$rounds" | tr -d '\r'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
