#!/bin/bash
# Loads memvault.sys as the service Memvault in a fresh Wine prefix and runs the
# end-to-end test program against it, group by group:
#   1. Driver.*           the driver freshly started
#   2. Unload.*           after `sc stop`
#   3. Recreate.Prepare   records and image files written while stopped
#   4. Recreate.Check*    after the next start (disks re-created from them)
#      ListAfterTrim.*    a dynamic disk filled, then trimmed, with `mvctl list` after each
#   5. Unload.*           after the next `sc stop`
#   6. LimitSetting.Prepare a small memory limit set while stopped
#   7. LimitTest.*        after the next start: writes past the limit
#   8. LongImageFolder*   an image folder too long for the image paths, set while stopped,
#                         a disk recorded after the next start, the folder put back
# The volumes that Driver.* reads back from a disk are then checked with ntfs-3g.
#   run_e2e.sh WIN64_BUILD_DIR WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$2"
win64=$(cd "$1" && pwd)
work=$(cd "$2" && pwd)
sys=$win64/driver/kernel/memvault.sys
exe=$win64/driver/e2e/driver_e2e_tests.exe
mvctl=$win64/tools/mvctl/mvctl.exe
for f in "$sys" "$exe" "$mvctl"; do
  [ -f "$f" ] || { echo "missing $f (build the win64 tree first)"; exit 1; }
done

source "$here/../../tools/wine/wine-env.sh"
source "$here/driver_service.sh"
out=$work/out
rm -rf "$out"
mkdir -p "$out"
export MV_E2E_OUT="Z:${out//\//\\}"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
trap 'mv_wine_stop' EXIT

mv_wine_prefix "$work/prefix"
mv_driver_install "$sys" || { echo "FAIL: driver did not start"; exit 1; }

run_group() {
  echo "== $1"
  mv_wine "$exe" --gtest_filter="$1" --gtest_brief=1 || fail "tests $1"
}

run_group 'DriverTest.*'
mv_driver_stop || fail "sc stop"
run_group 'Unload.*'
run_group 'Recreate.Prepare'
mv_driver_start || fail "driver did not start again"
run_group 'Recreate.Check*'
# `mvctl list` shows the disk's memory going down after a trim: 80 MiB, then 32 MiB.
listed_memory() {
  mv_wine "$mvctl" list 2>&1 | tr -d '\r' | grep -E '^30 ' | awk '{print $5, $6}'
}
run_group 'ListAfterTrim.Fill'
[ "$(listed_memory)" = "80 MiB" ] || fail "mvctl list before the trim: $(listed_memory)"
run_group 'ListAfterTrim.Trim'
[ "$(listed_memory)" = "32 MiB" ] || fail "mvctl list after the trim: $(listed_memory)"
mv_driver_stop || fail "sc stop"
run_group 'Unload.*'
run_group 'LimitSetting.Prepare'
mv_driver_start || fail "driver did not start with a memory limit"
run_group 'LimitTest.*'
mv_driver_stop || fail "sc stop"
run_group 'LongImageFolderSetting.Prepare'
mv_driver_start || fail "driver did not start with a long image folder"
run_group 'LongImageFolderTest.*'
mv_driver_stop || fail "sc stop"
run_group 'LongImageFolderSetting.Restore'

# The outside checker: ntfs-3g reads, lists, checks, writes and reads back each volume.
check_volume() {
  local image=$1 name
  name=$(basename "$image")
  [ -s "$image" ] || { fail "$name was not written"; return; }
  ntfsinfo -m "$image" >"$work/info.txt" 2>&1 || fail "ntfsinfo $name: $(head -c 300 "$work/info.txt")"
  grep -q "Volume Version: 3.1" "$work/info.txt" || fail "$name: not NTFS 3.1"
  ntfsls -a -s "$image" >"$work/ls.txt" 2>&1 || fail "ntfsls $name"
  grep -qxF '$MFT' "$work/ls.txt" || fail "$name: ntfsls does not list \$MFT"
  ntfsfix -n "$image" >"$work/fix.txt" 2>&1 || fail "ntfsfix $name"
  if grep -qE "FAILED|BAD|Correcting" "$work/fix.txt"; then fail "$name: ntfsfix: $(tr '\n' ' ' <"$work/fix.txt")"; fi
  head -c 300000 /dev/urandom >"$work/payload"
  ntfscp -f "$image" "$work/payload" payload.bin >/dev/null 2>&1 || fail "ntfscp into $name"
  ntfscat "$image" payload.bin >"$work/payload.back" 2>/dev/null || fail "ntfscat from $name"
  cmp -s "$work/payload" "$work/payload.back" || fail "$name: file written by ntfscp does not read back"
  rm -f "$work/payload" "$work/payload.back" "$image"
}
check_volume "$out/fresh-volume.img"
check_volume "$out/formatted-volume.img"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all end-to-end groups passed"
