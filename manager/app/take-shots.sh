#!/usr/bin/env bash
# Screenshots of Memvault.exe with the real skin for the README: the splash, the disk page
# with a RAM disk in its list, and the junction page. Runs the program from <build>/bin under
# wine64 on Xvfb with memvault.sys as its service.
#   take-shots.sh WIN64_BUILD_DIR WORKDIR DOCS_DIR
set -euo pipefail
build="$(realpath "$1")"
work="$(realpath -m "$2")"
docs="$(realpath -m "$3")"
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
mkdir -p "$docs"
rm -rf "$work"

# shellcheck source=/dev/null
source "$root/scripts/wine-gui.sh"
# shellcheck source=/dev/null
source "$here/gui-steps.sh"
gui_start "$work"
gui_driver_install "$build/driver/kernel/memvault.sys" >"$work/driver.log" 2>&1
"$MV_GUI_LOADER" "$build/tools/mvctl/mvctl.exe" create R 512M --dynamic | tr -d '\r'

crop() {  # crop FILE NAME: the visible window NAME out of the display's picture
  local name="$2"
  app_window_at "$name" 10
  local geometry
  geometry=$(xdotool search --onlyvisible --name "^$name\$" getwindowgeometry --shell | awk -F= '/WIDTH|HEIGHT/ {print $2}' | paste -sd x)
  gui_shot "$work/screen.png"
  convert "$work/screen.png" -crop "${geometry}+${APP_X}+${APP_Y}" +repage "$1"
  echo "== $1"
}

gui_launch "$build/bin/Memvault.exe"
app_window_at "Memvault" 60
sleep 1
crop "$docs/splash.png" "Memvault"
app_window_at "Valtor RamDisk" 60
sleep 2
crop "$docs/main-disk.png" "Valtor RamDisk"
app_click $((195 + 89)) $((59 + 20))
sleep 2
crop "$docs/main-junction.png" "Valtor RamDisk"
app_click $((618 + 12)) $((19 + 12))
timeout 20 tail --pid="$MV_GUI_PID" -f /dev/null || true
"$MV_GUI_LOADER" "$build/tools/mvctl/mvctl.exe" remove R: | tr -d '\r'
gui_stop
