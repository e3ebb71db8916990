#!/usr/bin/env bash
# The disk page's Wine test: a private Xvfb display and prefix with memvault.sys (x86_64)
# installed as the service Memvault, then the test program of PROGRAM_BUILD_DIR (win32: i686
# under WoW64; win64: the x86_64 twin): the fake cases and, with MV_DISK_PAGE_DRIVER set,
# the cases against the driver.
#   run-wine-test.sh WIN64_BUILD_DIR PROGRAM_BUILD_DIR WORKDIR [test program arguments...]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
win64="$(cd "$1" && pwd)"
programs="$(cd "$2" && pwd)"
work="$3"
shift 3
sys="$win64/driver/kernel/memvault.sys"
exe="$programs/flat-skin/disk_page_wine_tests.exe"
for f in "$sys" "$exe"; do
  [ -f "$f" ] || { echo "missing $f (build the win64 tree and the program's tree first)" >&2; exit 1; }
done
# shellcheck source=/dev/null
source "$here/../../../../../scripts/wine-gui.sh"
gui_start "$work" || exit 1
gui_driver_install "$sys" || { echo "memvault.sys did not start" >&2; exit 1; }
status=0
MV_DISK_PAGE_DRIVER=1 timeout --kill-after=10 170 "$MV_GUI_LOADER" "$exe" "$@" 2>&1 | tee "$work/test.log" ||
  status=$?
[ $status -eq 124 ] && echo "the disk page test did not end within 170 s" >&2
# A program that vanished half-way may still end with 0: only gtest's own summary counts.
if [ $status -eq 0 ] && ! grep -q '^\[  PASSED  \]' "$work/test.log"; then
  echo "the disk page test ended without its summary" >&2
  status=1
fi
gui_stop
# A prefix is some 700 MB: it goes once the run is over.
rm -rf "$work/prefix"
exit $status
