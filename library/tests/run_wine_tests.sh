#!/usr/bin/env bash
# Runs Hovane.dll's tests under Wine in a fresh private prefix: the shipped i686 DLL under
# WoW64 from the win32 tree, or the x86_64 twin from the win64 tree.
#   run_wine_tests.sh LIBRARY_DIR PREFIX_PARENT [gtest arguments...]
# LIBRARY_DIR holds hovane_wine_tests.exe and Hovane.dll (the tests load the DLL
# from their own folder); the prefix goes to PREFIX_PARENT/prefix.
set -euo pipefail
program_dir="$1"
work_dir="$2"
shift 2

for file in hovane_wine_tests.exe Hovane.dll; do
  if [ ! -f "$program_dir/$file" ]; then
    echo "FAIL: $program_dir/$file is missing (build that tree first)" >&2
    exit 1
  fi
done

source "$(dirname "$0")/../../tools/wine/wine-env.sh"
mkdir -p "$work_dir"
# The server's output would hold ctest's pipe open after the test ends.
mv_wine_prefix "$work_dir/prefix" >/dev/null 2>&1 </dev/null
trap mv_wine_stop EXIT
trap 'exit 1' INT TERM

# Windows need a graphics driver; the null driver gives real, invisible windows without a
# display. The desktop process reads the setting at start, so restart the server.
mv_wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 </dev/null
mv_wine_stop
"$MV_WINESERVER" -w
"$MV_WINESERVER" -p 600 >/dev/null 2>&1 </dev/null

cd "$program_dir"
mv_wine ./hovane_wine_tests.exe "$@" </dev/null
