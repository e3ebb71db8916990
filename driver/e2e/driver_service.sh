# Sourced after tools/wine/wine-env.sh: installs, starts and stops memvault.sys as the
# service Memvault in the current prefix, as a service manager would.
#   mv_driver_install SYS   copy, create the service, start it
#   mv_driver_start / mv_driver_stop

mv_driver_start() {
  local i state
  # `sc start` can come back before the entry routine ran, and a fresh prefix's service
  # manager may not know a just-created service yet: poll for RUNNING.
  for i in $(seq 1 40); do
    state=$(mv_wine sc query Memvault 2>/dev/null | grep STATE)
    case "$state" in
      *RUNNING*) return 0 ;;
      *STOPPED*) mv_wine sc start Memvault >/dev/null 2>&1 ;;
    esac
    sleep 0.5
  done
  echo "Memvault did not start: $state"
  return 1
}

mv_driver_stop() {
  local i
  mv_wine sc stop Memvault >/dev/null 2>&1
  for i in $(seq 1 120); do
    mv_wine sc query Memvault 2>/dev/null | grep -q STOPPED && return 0
    sleep 0.5
  done
  return 1
}

mv_driver_install() {
  local sys=$1
  # The service manager of the boot that made the prefix does not start kernel drivers
  # (the service stays STOPPED, exit code 1077); one started by a fresh server does.
  "$MV_WINESERVER" -k 2>/dev/null
  "$MV_WINESERVER" -w 2>/dev/null
  "$MV_WINESERVER" -p 600
  cp "$sys" "$WINEPREFIX/drive_c/windows/system32/drivers/memvault.sys"
  mv_wine sc create Memvault type= kernel start= demand binPath= 'C:\windows\system32\drivers\memvault.sys' \
    >/dev/null 2>&1
  mv_driver_start
}
