#!/usr/bin/env bash
# Shows the layered demo under Wine on a private Xvfb display, saves a screenshot of it (with
# a margin of desktop around it), drags it by its background with xdotool and prints where
# the window was before and after.
#   run-demo.sh WIN64_BUILD_DIR WORKDIR SHOT.png
set -euo pipefail
build="$(realpath "$1")"
work="$2"
shot="$(realpath -m "$3")"
here="$(cd "$(dirname "$0")" && pwd)"
demo="$build/bin/layered_demo.exe"
[ -f "$demo" ] || { echo "missing $demo: build the win64 tree first" >&2; exit 1; }

source "$here/../../../../scripts/wine-gui.sh"
gui_start "$work"
gui_launch "$demo" --close-after 60000
gui_wait_window "Memvault layered demo" 60 || { echo "the demo window did not appear" >&2; exit 1; }
sleep 1
window="$(timeout 10 xdotool search --onlyvisible --name '^Memvault layered demo$' | head -n1)"
eval "$(timeout 10 xdotool getwindowgeometry --shell "$window")"
echo "== window at $X,$Y, ${WIDTH}x${HEIGHT}"
timeout 30 import -silent -window root -crop "$((WIDTH + 40))x$((HEIGHT + 40))+$((X - 20))+$((Y - 20))" +repage "$shot"
echo "== screenshot: $shot"
timeout 20 xdotool mousemove $((X + 60)) $((Y + 20)) sleep 0.3 mousedown 1 sleep 0.3 \
  mousemove $((X + 100)) $((Y + 50)) sleep 0.2 mousemove $((X + 160)) $((Y + 80)) sleep 0.3 mouseup 1
sleep 1
eval "$(timeout 10 xdotool getwindowgeometry --shell "$window")"
echo "== dragged by (100,60): window at $X,$Y"
gui_stop
