#!/usr/bin/env bash
# The whole system under Wine: memvault.sys as the service Memvault, then Memvault.exe's main
# window, a RAM disk created through the window (size typed, Add, the notice confirmed), and
# the result as mvctl lists it. On the user's display when DISPLAY is set (the window stays up
# for MV_DEMO_SECONDS, 20 by default, then closes); otherwise on a private Xvfb display, with
# a screenshot whose path is printed.
#   run-demo.sh WIN64_BUILD_DIR WORKDIR [SIZE_MB]
set -euo pipefail
build="$(realpath "$1")"
work="$(realpath -m "$2")"
size_mb="${3:-128}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
for f in "$build/bin/Memvault.exe" "$build/driver/kernel/memvault.sys" "$build/tools/mvctl/mvctl.exe"; do
  [ -f "$f" ] || { echo "missing $f: build the win64 tree first" >&2; exit 1; }
done
rm -rf "$work"
mkdir -p "$work"

# shellcheck source=/dev/null
source "$here/gui-steps.sh"
if [ -n "${DISPLAY:-}" ]; then
  on_user_display=1
  # shellcheck source=/dev/null
  source "$root/tools/wine/wine-env.sh"
  # shellcheck source=/dev/null
  source "$root/driver/e2e/driver_service.sh"
  mv_wine_prefix "$work/prefix"
  trap 'mv_wine_stop' EXIT
  mv_driver_install "$build/driver/kernel/memvault.sys"
  loader="$MV_WINELOADER"
else
  on_user_display=0
  # shellcheck source=/dev/null
  source "$root/scripts/wine-gui.sh"
  gui_start "$work/display"
  gui_driver_install "$build/driver/kernel/memvault.sys"
  loader="$MV_GUI_LOADER"
fi
echo "memvault.sys is running as the service Memvault"

"$loader" "$build/bin/Memvault.exe" &
app_pid=$!
if ! app_window_at "Valtor RamDisk" 60; then
  echo "Memvault.exe showed no main window" >&2
  exit 1
fi
echo "Memvault.exe shows its main window; creating a ${size_mb} MB RAM disk through it"
sleep 1
app_create_disk "$size_mb" || { echo "the RAM disk was not created through the window" >&2; exit 1; }
sleep 2

if [ "$on_user_display" = 0 ]; then
  shot="$work/memvault-demo.png"
  gui_shot "$shot"
  echo "screenshot: $shot"
fi
echo "\$ mvctl list"
"$loader" "$build/tools/mvctl/mvctl.exe" list | tr -d '\r'

[ "$on_user_display" = 1 ] && sleep "${MV_DEMO_SECONDS:-20}"
# The close button ends the program; the RAM disk stays until the service stops.
if app_window_at "Valtor RamDisk" 5; then app_click $((618 + 12)) $((19 + 12)); fi
timeout 20 tail --pid="$app_pid" -f /dev/null || true
