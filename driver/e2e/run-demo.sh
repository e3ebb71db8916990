#!/bin/bash
# Starts memvault.sys under Wine, creates a dynamic RAM disk and shows its volume facts:
# what the driver reports, then ntfsinfo and ntfsls on a copy of the volume.
#   run-demo.sh WIN64_BUILD_DIR WORKDIR [SIZE_MIB]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$2"
win64=$(cd "$1" && pwd)
work=$(cd "$2" && pwd)
size=${3:-64}
sys=$win64/driver/kernel/memvault.sys
demo=$win64/driver/e2e/driver_demo.exe
for f in "$sys" "$demo"; do
  [ -f "$f" ] || { echo "missing $f (build the win64 tree first)"; exit 1; }
done

source "$here/../../tools/wine/wine-env.sh"
source "$here/driver_service.sh"
mv_wine_prefix "$work/prefix"
trap 'mv_wine_stop; rm -f "$work/volume.img"' EXIT
mv_driver_install "$sys"
echo "memvault.sys is running as the service Memvault"
mv_wine "$demo" "$size" R "Z:${work//\//\\}\\volume.img" | tr -d '\r'
ntfsinfo -m "$work/volume.img"
ntfsls -a -l "$work/volume.img"
