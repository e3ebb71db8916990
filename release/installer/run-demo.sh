#!/usr/bin/env bash
# The setup at work under Wine: a silent install into a fresh prefix, the installed manager
# started from the Start menu's shortcut creating a RAM disk through its window, mvctl listing
# it, and the silent uninstall. On the user's display when DISPLAY is set, otherwise on a
# private Xvfb display with a screenshot whose path is printed.
#   run-demo.sh SETUP WORKDIR [SIZE_MB]
set -euo pipefail
setup="$(realpath "$1")"
work="$(realpath -m "$2")"
size_mb="${3:-128}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
rm -rf "$work"
mkdir -p "$work"
# shellcheck source=/dev/null
source "$root/manager/app/gui-steps.sh"
# shellcheck source=/dev/null
source "$root/tools/wine/wine-env.sh"
if [ -n "${DISPLAY:-}" ]; then
  on_user_display=1
  mv_wine_prefix "$work/prefix"
  trap 'mv_wine_stop' EXIT
else
  on_user_display=0
  # shellcheck source=/dev/null
  source "$root/scripts/wine-gui.sh"
  gui_start "$work/display"
fi
# A freshly started server's service manager starts kernel drivers.
"$MV_WINESERVER" -k 2>/dev/null || true
"$MV_WINESERVER" -w 2>/dev/null || true
"$MV_WINESERVER" -p 600
windir='C:\Program Files (x86)\Morvane\Valtor RAMDisk'

echo "\$ $(basename "$setup") /S"
cp "$setup" "$work/setup.exe"
"$MV_WINELOADER" 'Z:'"${work//\//\\}"'\setup.exe' /S >/dev/null 2>&1 || { echo "the setup failed: exit code $?" >&2; exit 1; }
echo "installed into $windir:"
ls "$WINEPREFIX/drive_c/Program Files (x86)/Morvane/Valtor RAMDisk" | sed 's/^/  /'
echo "driver: C:\\windows\\system32\\drivers\\memvault.sys; service Memvault:"
"$MV_WINELOADER" reg query 'HKLM\SYSTEM\CurrentControlSet\Services\Memvault' 2>/dev/null | tr -d '\r' |
  grep -E '^ +(Type|Start|ImagePath) ' | sed 's/^ */  /' || true
"$MV_WINELOADER" sc query Memvault 2>/dev/null | tr -d '\r' | grep STATE | sed 's/^ */  /' || true

lnk="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Memvault/Memvault.lnk"
target="$(strings -n 8 "$lnk" | grep -i -m1 '^[A-Z]:\\.*\\Memvault\.exe$')"
echo "Start menu: Memvault -> $target; creating a ${size_mb} MB RAM disk through its window"
"$MV_WINELOADER" "$target" >/dev/null 2>&1 &
app_create_disk "$size_mb" || { echo "the RAM disk was not created through the window" >&2; exit 1; }
sleep 2
if [ "$on_user_display" = 0 ]; then
  gui_shot "$work/installed-memvault.png"
  echo "screenshot: $work/installed-memvault.png"
fi
echo "\$ mvctl list"
"$MV_WINELOADER" "$windir\\mvctl.exe" list 2>/dev/null | tr -d '\r'

command="$("$MV_WINELOADER" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Memvault' /v QuietUninstallString 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')"
echo "\$ $command"
printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$command" >"$WINEPREFIX/drive_c/uninstall-quietly.cmd"
set +e
"$MV_WINELOADER" cmd /c 'C:\uninstall-quietly.cmd' >/dev/null 2>&1
code=$?
set -e
# The uninstaller's own file goes a moment after it has ended.
for i in $(seq 1 40); do [ -e "$WINEPREFIX/drive_c/Program Files (x86)/Morvane" ] || break; sleep 0.5; done
echo "uninstall: exit code $code; the service: $("$MV_WINELOADER" sc query Memvault 2>/dev/null | tr -d '\r' | grep -c STATE) left;" \
     "program folder: $([ -e "$WINEPREFIX/drive_c/Program Files (x86)/Morvane" ] && echo "still there" || echo "removed")"
