#!/usr/bin/env bash
# Screenshots of the controls gallery with the real skin, for the README: gallery.exe beside
# <build>/bin/resource, Kromalo.dll and the language files, under Wine on a private Xvfb
# display. mvdump (the form's control dump) gives the form's place and the regular combo's
# drop button; xdotool opens that combo for the second picture.
#   take-shots.sh WIN64_BUILD_DIR [WORKDIR] [DOCS_DIR]
set -euo pipefail
build="$(realpath "$1")"
work="$(realpath -m "${2:-$build/gallery-shots}")"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(realpath "$here/../../..")"
docs="$(realpath -m "${3:-$root/docs}")"
mvdump="$build/manager/framework/mvdump.exe"
for file in "$build/flat-skin/gallery.exe" "$build/bin/Kromalo.dll" "$mvdump"; do
  [ -f "$file" ] || { echo "missing $file: build the win64 tree (targets gallery, mvdump)" >&2; exit 1; }
done

program="$work/program"
rm -rf "$program"
mkdir -p "$program" "$docs"
cp "$build/flat-skin/gallery.exe" "$build/bin/Kromalo.dll" "$program/"
cp -r "$build/bin/resource" "$root/manager/LangFiles" "$program/"

source "$root/scripts/wine-gui.sh"
gui_start "$work/gui"
gui_launch "$program/gallery.exe"
gui_wait_window "Memvault controls gallery" 60 || { echo "the gallery did not appear" >&2; exit 1; }
xdotool mousemove 1020 765
sleep 2

timeout 30 "$MV_GUI_LOADER" "$mvdump" TfrmGallery "" | tr -d '\r' >"$work/dump.txt"
# The form's line: its screen rectangle (fields 4-7) and its client area's place (8, 9).
read -r left top width height client_x client_y < <(awk -F'\t' '$1 == 0 { print $4, $5, $6, $7, $8, $9; exit }' "$work/dump.txt")
# A control's place in the form's client area (fields 8, 9).
place() { awk -F'\t' -v name="$1" '$3 == name { print $8, $9; exit }' "$work/dump.txt"; }
shot() { timeout 30 import -silent -window root -crop "${width}x${height}+${left}+${top}" +repage "$1"; }

shot "$docs/gallery.png"
echo "== $docs/gallery.png"

read -r button_x button_y < <(place cboRegularButton)
xdotool mousemove $((client_x + button_x + 10)) $((client_y + button_y + 12)) click 1
sleep 1
# The list is placed now that it is open: hover its second item.
timeout 30 "$MV_GUI_LOADER" "$mvdump" TfrmGallery "" | tr -d '\r' >"$work/dump.txt"
read -r list_x list_y < <(place cboRegularList)
xdotool mousemove $((client_x + list_x + 40)) $((client_y + list_y + 26))
sleep 1
shot "$docs/gallery-combo-open.png"
echo "== $docs/gallery-combo-open.png"
gui_stop
