#!/bin/bash
# Start-up time and idle CPU of Memvault.exe under wine64 on a private Xvfb display, against
# plain_window.exe (one window painted with one colour) measured in the same run:
#   - from launch to the window being mapped (xdotool finds it visible by its title) and
#     painted (a pixel only the painted window has); rounds alternate between the two
#     programs after one unmeasured launch of each; best and median, and the ratio raw and
#     without the splash's 3000 ms and the 500 ms after it
#   - Wine's desktop process is held up by a hidden plain_window.exe /hold-desktop throughout
#   - CPU time of each running program's Wine process over 30 s, as a percentage of one core
#   - per phase (the programs' start-up traces, MEMVAULT_STARTUP_TRACE, one per launch):
#     medians against the plain window's
# memvault.sys is installed as the service Memvault first, as on a machine with the driver.
# With WIN32_DIR the shipped i686 Memvault.exe is measured in the same rounds under WoW64 when
# tools/wine/i686-probe.sh says this machine can run it; otherwise the report says why not.
#   run_startup_bench.sh WIN64_DIR WORK [ROUNDS] [WIN32_DIR]
# Another program in place of Memvault.exe (for trying the script out):
#   MV_STARTUP_PROGRAM='NAME=EXE|TITLE|DX,DY|RRGGBB' (see startup_probe.py), MV_STARTUP_SPLASH_MS=0,
#   MV_STARTUP_SPLASH_TITLE=''
# One more program in the same rounds (an earlier build, for before/after figures):
#   MV_STARTUP_EXTRA='NAME=EXE|TITLE|DX,DY|RRGGBB'
# The prefix (about 700 MiB) is removed at the end; results.txt stays in WORK.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
if [ $# -lt 2 ]; then
  echo "usage: run_startup_bench.sh WIN64_DIR WORK [ROUNDS] [WIN32_DIR]" >&2
  exit 2
fi
mkdir -p "$2"
win64=$(cd "$1" && pwd)
work=$(cd "$2" && pwd)
rounds=${3:-7}
win32=${4:-}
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

# The shipped i686 program, when this machine runs i686 programs.
i686_spec=""
i686_note="skipped: no i686 build given (WIN32_DIR)"
if [ -n "$win32" ] && [ -z "${MV_STARTUP_PROGRAM:-}" ]; then
  win32=$(cd "$win32" && pwd)
  if ! bash "$root/tools/wine/i686-probe.sh" "$win32" "$work/i686-status.txt" >/dev/null 2>&1; then
    i686_note="skipped: the i686 probe could not run (build wow64_probe in the win32 tree)"
  else
    status=$(cat "$work/i686-status.txt")
    if [ "$status" != "available" ]; then
      i686_note="skipped: ${status#unavailable: }"
    elif [ ! -f "$win32/bin/Memvault.exe" ]; then
      i686_note="skipped: $win32/bin/Memvault.exe is missing (build Memvault and Revive in the win32 tree)"
    else
      i686_spec="i686=$win32/bin/Memvault.exe|Valtor RamDisk|${MV_STARTUP_POINT:-100,97}|${MV_STARTUP_COLOUR:-3BFFDC}|/usr/lib/wine/wine"
      i686_note="measured under WoW64"
      # The x86_64 twin under the name that sets it apart.
      program_spec=${program_spec/#memvault=/x86_64=}
    fi
  fi
fi

source "$root/scripts/wine-gui.sh"
gui_start "$work/gui" || exit 1
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; gui_stop; rm -rf "$work/gui/prefix"' EXIT
gui_driver_install "$sys" || { echo "the driver did not start"; exit 1; }
# Wine's desktop process (explorer.exe /desktop) ends with the last program that used it and
# each launch would then wait for a new one (1 to 3 s on a busy machine, for both programs
# alike); Windows' desktop is always there, so one is held for the whole run.
"$MV_GUI_LOADER" "$plain" /hold-desktop >/dev/null 2>&1 &
holder=$!
sleep 3

{
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "i686 Memvault.exe: $i686_note"
  mkdir -p "$work/traces"
  MV_STARTUP_TRACE_DIR="$work/traces" timeout 1800 python3 "$here/startup_probe.py" times "$rounds" "$plain_spec" \
    "$program_spec" ${i686_spec:+"$i686_spec"} ${MV_STARTUP_EXTRA:+"$MV_STARTUP_EXTRA"}
  status=$?
  [ $status -eq 0 ] || echo "start-up rounds failed ($status)"
  timeout 300 python3 "$here/startup_probe.py" idle 30 "$plain_spec" "$program_spec" ${i686_spec:+"$i686_spec"} ||
    echo "idle measurement failed"
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
} 2>&1 | tee "$work/results.txt"
