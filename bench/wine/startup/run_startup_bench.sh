#!/bin/bash
# Start-up time and idle CPU of Memvault.exe under wine64 on a private Xvfb display, against
# plain_window.exe (one window painted with one colour) measured in the same run:
#   - from launch to the window being mapped (xdotool finds it visible by its title) and
#     painted (a pixel only the painted window has); rounds alternate between the two
#     programs after one unmeasured launch of each; best and median, and the ratio raw and
#     without the splash's 3000 ms and the 500 ms after it
#   - CPU time of each running program's Wine process over 30 s, as a percentage of one core
# memvault.sys is installed as the service Memvault first, as on a machine with the driver.
#   run_startup_bench.sh WIN64_DIR WORK [ROUNDS]
# Another program in place of Memvault.exe (for trying the script out):
#   MV_STARTUP_PROGRAM='NAME=EXE|TITLE|DX,DY|RRGGBB' (see startup_probe.py), MV_STARTUP_SPLASH_MS=0,
#   MV_STARTUP_SPLASH_TITLE=''
# The prefix (about 700 MiB) is removed at the end; results.txt stays in WORK.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
if [ $# -lt 2 ]; then
  echo "usage: run_startup_bench.sh WIN64_DIR WORK [ROUNDS]" >&2
  exit 2
fi
mkdir -p "$2"
win64=$(cd "$1" && pwd)
work=$(cd "$2" && pwd)
rounds=${3:-7}
sys=$win64/driver/kernel/memvault.sys
plain=$win64/bench/wine/startup/plain_window.exe
memvault=$win64/bin/Memvault.exe
for f in "$sys" "$plain"; do
  [ -f "$f" ] || { echo "missing $f (build memvault_sys and plain_window in the win64 tree)"; exit 1; }
done

# Memvault.exe's main window: its title, and a point on the disk tab's underline, a colour
# that neither the splash nor the desktop has there.
memvault_spec="memvault=$memvault|Valtor RamDisk|${MV_STARTUP_POINT:-100,97}|${MV_STARTUP_COLOUR:-3BFFDC}"
program_spec=${MV_STARTUP_PROGRAM:-$memvault_spec}
export MV_STARTUP_SPLASH_MS=${MV_STARTUP_SPLASH_MS-3500}
# The splash's title, to split the start-up time (unset it for another program).
export MV_STARTUP_SPLASH_TITLE=${MV_STARTUP_SPLASH_TITLE-Memvault}
if [ -z "${MV_STARTUP_PROGRAM:-}" ] && [ ! -f "$memvault" ]; then
  echo "missing $memvault (build the Memvault target in the win64 tree)"
  exit 1
fi
plain_spec="plain=$plain|Plain Window|320,240|1E9050"

source "$root/scripts/wine-gui.sh"
gui_start "$work/gui" || exit 1
trap 'gui_stop; rm -rf "$work/gui/prefix"' EXIT
gui_driver_install "$sys" || { echo "the driver did not start"; exit 1; }

{
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  timeout 1800 python3 "$here/startup_probe.py" times "$rounds" "$plain_spec" "$program_spec"
  status=$?
  [ $status -eq 0 ] || echo "start-up rounds failed ($status)"
  timeout 300 python3 "$here/startup_probe.py" idle 30 "$plain_spec" "$program_spec" || echo "idle measurement failed"
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
} 2>&1 | tee "$work/results.txt"
