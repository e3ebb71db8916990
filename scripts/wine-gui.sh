#!/usr/bin/env bash
# Real windows for tests: a private Xvfb display of a fixed size, a private 64-bit Wine prefix, a
# Windows program (x86_64, or i686 under WoW64 where wine32 runs), screenshots, and a teardown
# that runs even when the program fails or hangs. Every wait has a time limit.
#
# Run one program and tear down (its exit status is the script's):
#   scripts/wine-gui.sh run [--time-limit SECONDS] [--shot FILE.png] WORKDIR PROGRAM.exe [ARGS...]
#     --shot takes a screenshot of the whole display when the program has ended.
#
# Or source it and drive the display yourself (gui_stop runs on exit):
#   source scripts/wine-gui.sh
#   gui_start WORKDIR                     # display and prefix; exports DISPLAY, WINEPREFIX, MV_GUI_WORK
#   gui_launch PROGRAM.exe [ARGS...]      # in the background; its pid in MV_GUI_PID
#   gui_wait_window TITLE [SECONDS]       # until a window with this title is mapped
#   gui_shot FILE.png                     # the whole display
#   gui_pixel X Y                         # prints "R G B" of a screen pixel
#   gui_driver_install SYS                # memvault.sys as the service Memvault in this prefix
#   xdotool ...                           # real input on the display
#   gui_stop
#
# The programs see MV_GUI_WORK (a Unix folder, reachable from Windows as Z:) and DISPLAY, so a
# test program can start /usr/bin/xdotool and /usr/bin/import itself.

MV_GUI_SCREEN="${MV_GUI_SCREEN:-1024x768x24}"
MV_GUI_LOADER=/usr/lib/wine/wine64
MV_GUI_SERVER=/usr/lib/wine/wineserver64
MV_GUI_XVFB_PID=""
MV_GUI_PID=""

gui_start() {
  local work
  work="$(realpath -m "$1")"
  mkdir -p "$work"
  export MV_GUI_WORK="$work"
  trap gui_stop EXIT

  # Xvfb chooses a free display and writes its number to descriptor 3.
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "$MV_GUI_SCREEN" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  MV_GUI_XVFB_PID=$!
  local waited=0
  until [ -s "$work/display" ]; do
    if [ $waited -ge 100 ] || ! kill -0 "$MV_GUI_XVFB_PID" 2>/dev/null; then
      echo "wine-gui: Xvfb did not start (see $work/xvfb.log)" >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  export DISPLAY=":$(head -n1 "$work/display")"

  export WINEPREFIX="$work/prefix"
  export WINELOADER="$MV_GUI_LOADER"
  export WINESERVER="$MV_GUI_SERVER"
  export WINEDEBUG="${WINEDEBUG:--all}"
  export WINEARCH=win64
  # Never offer to download Mono or Gecko (on a display that would wait on a dialog), and
  # let a crashing program end instead of waiting in the debugger.
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=;winedbg.exe=d}"
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  "$MV_GUI_SERVER" -p 600
  if ! timeout 180 "$MV_GUI_LOADER" wineboot -i >"$work/wineboot.log" 2>&1; then
    echo "wine-gui: the prefix was not made in time (see $work/wineboot.log)" >&2
    return 1
  fi
}

# The driver's own service harness, in the display's prefix: the manager's windows then
# talk to a real memvault.sys. The server it restarts keeps the display's environment.
gui_driver_install() {
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  # shellcheck source=/dev/null
  source "$root/tools/wine/wine-env.sh"
  # shellcheck source=/dev/null
  source "$root/driver/e2e/driver_service.sh"
  mv_driver_install "$1"
}

gui_launch() {
  "$MV_GUI_LOADER" "$@" &
  MV_GUI_PID=$!
}

gui_wait_window() {
  local title="$1" seconds="${2:-30}"
  timeout "$seconds" xdotool search --sync --onlyvisible --name "^$title\$" >/dev/null 2>&1
}

gui_shot() {
  timeout 30 import -silent -window root "$1"
}

gui_pixel() {
  timeout 30 import -silent -window root -crop "1x1+$1+$2" -depth 8 rgb:- | od -An -tu1 | xargs
}

gui_stop() {
  trap - EXIT
  if [ -n "${WINEPREFIX:-}" ] && [ -d "${WINEPREFIX:-}" ]; then
    timeout 30 "$MV_GUI_SERVER" -k >/dev/null 2>&1 || true
  fi
  if [ -n "$MV_GUI_PID" ]; then
    kill "$MV_GUI_PID" 2>/dev/null || true
    wait "$MV_GUI_PID" 2>/dev/null || true
    MV_GUI_PID=""
  fi
  if [ -n "$MV_GUI_XVFB_PID" ]; then
    kill "$MV_GUI_XVFB_PID" 2>/dev/null || true
    wait "$MV_GUI_XVFB_PID" 2>/dev/null || true
    MV_GUI_XVFB_PID=""
  fi
}

gui_run_main() {
  local limit=600 shot=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --time-limit) limit="$2"; shift 2 ;;
      --shot) shot="$2"; shift 2 ;;
      *) break ;;
    esac
  done
  if [ $# -lt 2 ]; then
    echo "usage: wine-gui.sh run [--time-limit SECONDS] [--shot FILE.png] WORKDIR PROGRAM.exe [ARGS...]" >&2
    return 2
  fi
  local work="$1" program="$2"
  shift 2
  if [ ! -f "$program" ]; then
    echo "wine-gui: missing $program: build the win64 tree first" >&2
    return 1
  fi
  gui_start "$work" || return 1
  local status=0
  timeout --kill-after=10 "$limit" "$MV_GUI_LOADER" "$program" "$@" || status=$?
  if [ $status -eq 124 ] || [ $status -eq 137 ]; then
    echo "wine-gui: $program did not end within $limit s" >&2
  fi
  [ -n "$shot" ] && gui_shot "$shot"
  gui_stop
  return $status
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  case "${1:-}" in
    run) shift; gui_run_main "$@"; exit $? ;;
    *) echo "usage: wine-gui.sh run [--time-limit SECONDS] [--shot FILE.png] WORKDIR PROGRAM.exe [ARGS...]" >&2; exit 2 ;;
  esac
fi
