#!/bin/bash
# Shows mvctl at work under Wine: loads memvault.sys as the service Memvault in a fresh
# private prefix (the driver's own service harness), then creates, lists, saves, formats
# and removes a RAM disk. Stops at the first command that fails.
#   demo.sh WIN64_BUILD_DIR WORKDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$2"
win64=$(cd "$1" && pwd)
work=$(cd "$2" && pwd)
mvctl=$win64/tools/mvctl/mvctl.exe
sys=$win64/driver/kernel/memvault.sys
for f in "$mvctl" "$sys"; do
  [ -f "$f" ] || { echo "missing $f (build the win64 tree first)"; exit 1; }
done

source "$here/../wine/wine-env.sh"
source "$here/../../driver/e2e/driver_service.sh"
mv_wine_prefix "$work/prefix"
trap mv_wine_stop EXIT
mv_driver_install "$sys"

run() {
  echo "\$ mvctl $*"
  mv_wine "$mvctl" "$@" | tr -d '\r'
}
run create R 64M
run list
number=$(mv_wine "$mvctl" list | tr -d '\r' | awk '$2 == "R:" {print $1}')
# The driver writes images into the image folder that an installer makes.
images="$WINEPREFIX/drive_c/Program Files (x86)/Morvane/Valtor RAMDisk"
mkdir -p "$images"
run save R:
ls -l "$images" | awk 'NR > 1 {print "  image file:", $NF, $5, "bytes"}'
run format "$number"
run list
run remove R:
run list
