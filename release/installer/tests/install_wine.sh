#!/usr/bin/env bash
# The setup and its uninstaller for real under Wine, in one fresh 64-bit prefix on a private
# Xvfb display: refused on a Windows that is too old; a silent install puts every file where it
# belongs, creates and starts the service; the manager started from the Start-menu shortcut's
# target makes a RAM disk through its window; `mvctl save --all` writes its image; a silent
# upgrade with the manager open closes it and keeps the disk and its image (the driver is not
# stopped); an uninstall with a folder that cannot be moved back stops and changes nothing; a
# silent uninstall removes everything; a second uninstall and an install over a half-removed
# install each say what is wrong.
#   install_wine.sh SETUP WORKDIR REMOVEALL_STANDIN
set -uo pipefail
setup="$(realpath "$1")"
work="$(realpath -m "$2")"
standin="$3"
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../../.."
[ -f "$setup" ] || { echo "FAIL: missing $setup (build the target 'installer')"; exit 1; }
[ -f "$standin" ] || { echo "FAIL: missing $standin (build the win64 tree)"; exit 1; }
rm -rf "$work"
mkdir -p "$work"

# shellcheck source=/dev/null
source "$root/scripts/wine-gui.sh"
# shellcheck source=/dev/null
source "$root/manager/app/gui-steps.sh"
gui_start "$work/display" || exit 1
# shellcheck source=/dev/null
source "$root/tools/wine/wine-env.sh"
# The service manager of the boot that made the prefix does not start kernel drivers; one
# started by a fresh server does.
"$MV_WINESERVER" -k 2>/dev/null
"$MV_WINESERVER" -w 2>/dev/null
"$MV_WINESERVER" -p 600

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
step() { echo "== [${SECONDS}s] $*"; }
c="$WINEPREFIX/drive_c"
dir="$c/Program Files (x86)/Morvane/Valtor RAMDisk"
windir='C:\Program Files (x86)\Morvane\Valtor RAMDisk'
drivers="$c/windows/system32/drivers"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Memvault'
cp "$setup" "$work/setup.exe"
run_setup() { echo "   setup $* [${SECONDS}s]"; timeout 300 "$MV_WINELOADER" 'Z:'"${work//\//\\}"'\setup.exe' "$@" >/dev/null 2>&1; }
reg_value() { mv_wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v v="$2" '$1 == v {sub(/^ *[^ ]+ +[^ ]+ +/, ""); print}'; }
service_state() { mv_wine sc query Memvault 2>/dev/null | tr -d '\r' | awk '/STATE/ {print $4}'; }
hovane_key() {
  # The i686 library records into the 32-bit view, its x86_64 twin into the 64-bit one.
  local key
  for key in 'HKLM\SOFTWARE\Morvane\Memvault' 'HKLM\SOFTWARE\WOW6432Node\Morvane\Memvault'; do
    mv_wine reg query "$key" /v InstalledDir >/dev/null 2>&1 && { echo "$key"; return 0; }
  done
  return 1
}
# As scripts do: the entry's QuietUninstallString, which runs the uninstaller in place.
uninstall_quietly() {
  local command
  command="$(reg_value "$uninstall_key" QuietUninstallString)"
  [ "$command" = "\"$windir\\Uninstall.exe\" /S _?=$windir" ] || { echo "FAIL: QuietUninstallString is '$command'"; return 99; }
  # Through a batch file, so that the command line reaches the uninstaller as written.
  printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$command" >"$c/uninstall-quietly.cmd"
  timeout 300 "$MV_WINELOADER" cmd /c 'C:\uninstall-quietly.cmd' >/dev/null 2>&1
}
mvctl() { mv_wine "$windir\\mvctl.exe" "$@" 2>/dev/null | tr -d '\r'; }
# Windows programs show their Windows path in ps; NSIS's uninstaller copy is Au_.exe or Un_A.exe.
our_processes() { ps -eo args | grep -iE 'Valtor RAMDisk|\\(au_|un_a)\.exe' | grep -v grep; }

step "a Windows older than 7 SP1 is refused"
mv_wine reg add 'HKCU\Software\Wine' /v Version /d vista /f >/dev/null 2>&1
run_setup /S
code=$?
[ "$code" -eq 11 ] || fail "setup on Vista: exit code $code, expected 11"
[ -e "$dir" ] && fail "setup on Vista created $dir"
mv_wine reg delete 'HKCU\Software\Wine' /v Version /f >/dev/null 2>&1

step "silent install"
run_setup /S
code=$?
[ "$code" -eq 0 ] || fail "silent install: exit code $code"
for f in Memvault.exe Revive.exe Kromalo.dll Hovane.dll mvctl.exe Uninstall.exe \
         "RAMDisk Manual/index.html" LangFiles/Lexivar.ini LangFiles/English resource; do
  [ -e "$dir/$f" ] || fail "not installed: $dir/$f"
done
[ -f "$drivers/memvault.sys" ] || fail "memvault.sys is not in the 64-bit drivers folder"
[ -e "$c/windows/syswow64/drivers/memvault.sys" ] && fail "memvault.sys went into the 32-bit drivers folder"
[ -e "$drivers/memvault.sys.new" ] && fail "memvault.sys.new was left behind"
key='HKLM\SYSTEM\CurrentControlSet\Services\Memvault'
[ "$(reg_value "$key" Type)" = 0x1 ] || fail "service Type is '$(reg_value "$key" Type)', expected 0x1 (kernel driver)"
[ "$(reg_value "$key" Start)" = 0x2 ] || fail "service Start is '$(reg_value "$key" Start)', expected 0x2 (automatic)"
[ "$(reg_value "$key" ErrorControl)" = 0x1 ] || fail "service ErrorControl is '$(reg_value "$key" ErrorControl)'"
image_path="$(reg_value "$key" ImagePath)"
[ "$image_path" = '\SystemRoot\System32\drivers\memvault.sys' ] || fail "service ImagePath is '$image_path'"
for i in $(seq 1 40); do [ "$(service_state)" = RUNNING ] && break; sleep 0.5; done
[ "$(service_state)" = RUNNING ] || fail "the service is '$(service_state)', not RUNNING"
for v in DisplayName DisplayVersion Publisher InstallLocation DisplayIcon UninstallString QuietUninstallString EstimatedSize; do
  [ -n "$(reg_value "$uninstall_key" "$v")" ] || fail "Programs and Features entry has no $v"
done
[ "$(reg_value "$uninstall_key" InstallLocation)" = "$windir" ] || fail "InstallLocation is '$(reg_value "$uninstall_key" InstallLocation)'"
if hk="$(hovane_key)"; then
  [ "$(reg_value "$hk" InstalledDir)" = "$windir" ] || fail "Hovane record InstalledDir is '$(reg_value "$hk" InstalledDir)'"
  [ "$(reg_value "$hk" UninstallPath)" = "$windir\\Uninstall.exe" ] || fail "Hovane record UninstallPath is '$(reg_value "$hk" UninstallPath)'"
else
  fail "Hovane.dll recorded no SOFTWARE\\Morvane\\Memvault"
fi
lnk="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Memvault/Memvault.lnk"
target=""
if [ -f "$lnk" ]; then
  target="$(strings -n 8 "$lnk" | grep -i -m1 '^[A-Z]:\\.*\\Memvault\.exe$')"
  [ "$target" = "$windir\\Memvault.exe" ] || fail "the shortcut's target is '$target'"
else
  fail "no Start-menu shortcut $lnk"
fi

step "the installed manager, started from the shortcut's target, makes a RAM disk through its window"
"$MV_WINELOADER" "${target:-$windir\\Memvault.exe}" >/dev/null 2>&1 &
if app_create_disk 64; then
  sleep 2
  letter="$(mvctl list | awk 'NR > 1 && $2 ~ /^[A-Z]:$/ {print $2; exit}')"
  [ -n "$letter" ] || fail "mvctl lists no disk with a letter after the window made one"
else
  fail "no RAM disk made through the installed manager's window"
  letter=""
fi

step "mvctl save --all writes the image into the image folder"
mvctl save --all >/dev/null
image="$(ls "$dir"/ValtorDisk*.img 2>/dev/null | head -n1)"
[ -n "$image" ] || fail "no image file in $dir after mvctl save --all"
image_size_before=$( [ -n "$image" ] && stat -c %s "$image" || echo 0)

step "silent upgrade with the manager open and the disk present"
app_window_at "Valtor RamDisk" 5 || fail "the manager's window was not open before the upgrade"
run_setup /S
code=$?
[ "$code" -eq 0 ] || fail "silent upgrade: exit code $code"
app_window_at "Valtor RamDisk" 2 && fail "the manager is still open after the upgrade"
[ "$(service_state)" = RUNNING ] || fail "the service is '$(service_state)' after the upgrade"
if [ -n "$letter" ]; then
  mvctl list | grep -q " $letter" || fail "the disk $letter is gone after the upgrade"
fi
[ -n "$image" ] && { [ -f "$image" ] || fail "the image $image is gone after the upgrade"; }
[ "$(stat -c %s "${image:-/nonexistent}" 2>/dev/null || echo 0)" = "$image_size_before" ] || fail "the image changed size in the upgrade"
[ -f "$drivers/memvault.sys" ] || fail "memvault.sys is missing after the upgrade"

step "an uninstall whose /removeall reports a folder not released stops and changes nothing"
cp "$dir/Uninstall.exe" "$work/uninstall-copy.exe"
cp "$dir/Memvault.exe" "$work/Memvault.exe"
cp "$standin" "$dir/Memvault.exe"
uninstall_quietly
code=$?
[ "$code" -eq 21 ] || fail "uninstall with a folder not released: exit code $code, expected 21"
cp "$work/Memvault.exe" "$dir/Memvault.exe"
for f in Memvault.exe Revive.exe Hovane.dll mvctl.exe Uninstall.exe "RAMDisk Manual/index.html"; do
  [ -e "$dir/$f" ] || fail "the stopped uninstall removed $f"
done
[ -f "$drivers/memvault.sys" ] || fail "the stopped uninstall removed memvault.sys"
[ "$(service_state)" = RUNNING ] || fail "the stopped uninstall stopped the service"
[ -n "$(reg_value "$uninstall_key" DisplayName)" ] || fail "the stopped uninstall removed the Programs and Features entry"
hovane_key >/dev/null || fail "the stopped uninstall removed the Hovane.dll record"
if [ -n "$letter" ]; then
  mvctl list | grep -q " $letter" || fail "the disk $letter is gone after the stopped uninstall"
fi

step "silent uninstall"
uninstall_quietly
code=$?
[ "$code" -eq 0 ] || fail "silent uninstall: exit code $code"
state="$(service_state)"
[ -z "$state" ] || fail "the service is still there ($state)"
mv_wine reg query "$key" >/dev/null 2>&1 && fail "the service's key is still there"
[ -e "$drivers/memvault.sys" ] && fail "memvault.sys is still in the drivers folder"
# Windows lets the running uninstaller rename its own file out of the folder; Wine does not,
# and a command interpreter deletes it once the uninstaller has ended.
for i in $(seq 1 40); do [ -e "$dir" ] || break; sleep 0.5; done
[ -e "$dir" ] && fail "the program folder is still there: $(ls -A "$dir" | tr '\n' ' ')"
[ -e "$c/Program Files (x86)/Morvane" ] && fail "the folder Morvane is still there"
mv_wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the Programs and Features entry is still there"
hovane_key >/dev/null && fail "the Hovane.dll record is still there"
[ -e "$lnk" ] && fail "the Start-menu shortcut is still there"
sleep 1
if procs="$(our_processes)"; then fail "processes still running: $procs"; fi

step "uninstalling twice says it is not installed"
mkdir -p "$c/copy"
cp "$work/uninstall-copy.exe" "$c/copy/Uninstall.exe"
mv_wine 'C:\copy\Uninstall.exe' /S '_?=C:\copy' >/dev/null 2>&1
code=$?
[ "$code" -eq 20 ] || fail "second uninstall: exit code $code, expected 20"

step "an install over a half-removed install puts back what is missing"
run_setup /S || fail "reinstall: exit code $?"
rm -f "$dir/Memvault.exe"
mv_wine reg delete "$uninstall_key" /f >/dev/null 2>&1
run_setup /S >"$work/half.log" 2>&1
code=$?
[ "$code" -eq 0 ] || fail "install over a half-removed install: exit code $code"
[ -f "$dir/Memvault.exe" ] || fail "Memvault.exe was not put back"
[ -n "$(reg_value "$uninstall_key" DisplayName)" ] || fail "the Programs and Features entry was not put back"

mv_wine_stop
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "ok: install, manager's disk, save, upgrade, refused and silent uninstall, twice, half-removed install"
