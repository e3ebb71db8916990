#!/bin/bash
# Times every skin file of both skins through Kromalo.dll's own decoder and through WIC, in
# one fresh Wine prefix without a display; prints ms per file and the ratio.
#   run_kromalo_bench.sh WIN64_BUILD_DIR WORKDIR [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$2"
win64=$(cd "$1" && pwd)
work=$(cd "$2" && pwd)
rounds=${3:-21}
bench=$win64/bench/wine/kromalo_decode_bench.exe
manifest=$win64/manager/resource-src/skin_manifest.txt
for f in "$bench" "$manifest" "$win64/bin/Kromalo.dll" "$win64/kromalo/Kromalo_seam.dll"; do
  [ -f "$f" ] || { echo "missing $f (build kromalo_decode_bench in the win64 tree first)"; exit 1; }
done

source "$here/../../tools/wine/wine-env.sh"
mv_wine_prefix "$work/prefix" >/dev/null 2>&1 </dev/null
trap mv_wine_stop EXIT
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
mv_wine "$bench" "Z:${win64//\//\\}" "Z:${manifest//\//\\}" "$rounds" </dev/null
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
