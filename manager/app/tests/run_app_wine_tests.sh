#!/usr/bin/env bash
# Runs app_wine_tests.exe (x86_64) against Memvault.exe of PROGRAM_BUILD (win32: the shipped
# i686 program under WoW64; win64: its x86_64 twin) on a private Xvfb display, with
# memvault.sys installed as the service Memvault in the display's prefix.
#   run_app_wine_tests.sh WIN64_BUILD PROGRAM_BUILD WORKDIR [GTEST ARGS...]
set -uo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
win64="$(realpath "$1")"
programs="$(realpath "$2")"
work="$(realpath -m "$3")"
shift 3

for f in "$programs/bin/Memvault.exe" "$programs/bin/Revive.exe" "$programs/bin/Kromalo.dll" "$programs/flat-skin/resource" \
         "$win64/manager/app/tests/app_wine_tests.exe" "$win64/manager/app/tests/revive_standin.exe" \
         "$win64/driver/kernel/memvault.sys" "$win64/tools/mvctl/mvctl.exe"; do
  if [ ! -e "$f" ]; then
    echo "missing $f: build the program's tree, and the win64 tree's app_wine_tests, memvault_sys and mvctl first" >&2
    exit 1
  fi
done

# The flat skin's folder: the program, its library, texts and a stand-in loader.
rm -rf "$work"
flat="$work/flat"
mkdir -p "$flat"
cp "$programs/bin/Memvault.exe" "$programs/bin/Kromalo.dll" "$flat/"
cp -r "$programs/bin/LangFiles" "$programs/flat-skin/resource" "$flat/"
cp "$win64/manager/app/tests/revive_standin.exe" "$flat/Revive.exe"

# shellcheck source=/dev/null
source "$root/scripts/wine-gui.sh"
# No browser for the help button's manual.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winedbg.exe=d;winebrowser.exe=d"
gui_start "$work/display" || exit 1
if ! gui_driver_install "$win64/driver/kernel/memvault.sys" >"$work/driver.log" 2>&1; then
  echo "memvault.sys did not start:" >&2
  cat "$work/driver.log" >&2
  exit 1
fi

export MV_APP_FLAT="$flat" MV_APP_BIN="$programs/bin" MV_MVCTL="$win64/tools/mvctl/mvctl.exe"
export MV_SKIN_MANIFEST="$programs/manager/resource-src/skin_manifest.txt"
status=0
timeout --kill-after=10 220 "$MV_GUI_LOADER" "$win64/manager/app/tests/app_wine_tests.exe" "$@" || status=$?
[ $status -eq 124 ] && echo "app_wine_tests.exe did not end within 220 s" >&2
gui_stop
# The prefix is large; the logs stay.
rm -rf "$work/display/prefix"
exit $status
