#!/usr/bin/env bash
# Shows the framework demo under Wine on a private Xvfb display, prints its control dump
# (asked for by mvdump over WM_COPYDATA) and saves a screenshot.
#   run-demo.sh WIN64_BUILD_DIR WORKDIR SHOT.png
set -euo pipefail
build="$(realpath "$1")"
work="$2"
shot="$(realpath -m "$3")"
here="$(cd "$(dirname "$0")" && pwd)"
demo="$build/manager/tools/framework_demo.exe"
mvdump="$build/manager/framework/mvdump.exe"
for program in "$demo" "$mvdump"; do
  [ -f "$program" ] || { echo "missing $program: build the win64 tree first" >&2; exit 1; }
done

source "$here/../../../scripts/wine-gui.sh"
gui_start "$work"
gui_launch "$demo" --close-after 60000
gui_wait_window "Memvault framework demo" 60 || { echo "the demo window did not appear" >&2; exit 1; }
sleep 1
echo "== control dump"
timeout 30 "$MV_GUI_LOADER" "$mvdump" TfrmDemo "" | tr -d '\r'
gui_shot "$shot"
echo "== screenshot: $shot"
gui_stop
