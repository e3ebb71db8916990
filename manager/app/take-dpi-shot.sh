#!/usr/bin/env bash
# What a 150% display shows: Memvault.exe from BUILD_DIR/bin on Xvfb with the system's
# resolution set to 144 dpi, the main window on the disk page with the splash's wait over.
# The program declares itself DPI-aware, so its skin is drawn pixel for pixel at any scale.
#   take-dpi-shot.sh BUILD_DIR WIN64_BUILD_DIR WORKDIR SHOT.png
# (BUILD_DIR: build/win32 for the shipped i686 program, build/win64 for its twin; the driver
# always comes from WIN64_BUILD_DIR.)
set -euo pipefail
build="$(realpath "$1")"
win64="$(realpath "$2")"
work="$(realpath -m "$3")"
shot="$(realpath -m "$4")"
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
rm -rf "$work"

# shellcheck source=/dev/null
source "$root/scripts/wine-gui.sh"
# shellcheck source=/dev/null
source "$here/gui-steps.sh"
gui_start "$work"
"$MV_GUI_LOADER" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
gui_driver_install "$win64/driver/kernel/memvault.sys" >"$work/driver.log" 2>&1

gui_launch "$build/bin/Memvault.exe"
app_window_at "Valtor RamDisk" 90
sleep 2
geometry=$(xdotool search --onlyvisible --name '^Valtor RamDisk$' getwindowgeometry --shell | awk -F= '/WIDTH|HEIGHT/ {print $2}' | paste -sd x)
gui_shot "$work/screen.png"
convert "$work/screen.png" -crop "${geometry}+${APP_X}+${APP_Y}" +repage "$shot"
echo "== $shot ($geometry at 144 dpi)"
app_click $((618 + 12)) $((19 + 12))
timeout 20 tail --pid="$MV_GUI_PID" -f /dev/null || true
gui_stop
rm -rf "$work/prefix"
