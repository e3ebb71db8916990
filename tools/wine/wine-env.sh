# Sourced by the scripts that run our Windows programs under Wine. Prefixes are 64-bit;
# with wine32:i386 installed they run the shipped i686 programs under WoW64 as well (the
# loader below hands a 32-bit program to /usr/lib/wine/wine). Whether a machine can is
# probed once per test run (i686-probe.sh, run-i686.sh).
#
#   source tools/wine/wine-env.sh
#   mv_wine_prefix DIR        # make a fresh private prefix in DIR and keep its server alive
#   mv_wine_prefix_retry DIR  # the same, tried twice
#   mv_wine PROGRAM ARGS...   # run a Windows program (x86_64 or i686) in it
#   mv_wine_stop              # end the server (and every driver it hosts)

MV_WINELOADER=/usr/lib/wine/wine64
MV_WINESERVER=/usr/lib/wine/wineserver64

mv_wine_prefix() {
  export WINEPREFIX="$1"
  export WINELOADER="$MV_WINELOADER"
  export WINESERVER="$MV_WINESERVER"
  export WINEDEBUG="${WINEDEBUG:--all}"
  # Never offer to download Mono or Gecko: with a display it would wait on a dialog.
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=}"
  export WINEARCH=win64
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  # The server outlives each program, so a driver stays loaded between commands.
  "$MV_WINESERVER" -p 600
  "$MV_WINELOADER" wineboot -i >/dev/null 2>&1
}

# The first prefix made right after wine32 was installed once failed to load kernel32.dll;
# the next one worked.
mv_wine_prefix_retry() {
  mv_wine_prefix "$1" && [ -f "$1/system.reg" ] && return 0
  mv_wine_stop
  mv_wine_prefix "$1" && [ -f "$1/system.reg" ]
}

mv_wine() {
  "$MV_WINELOADER" "$@"
}

mv_wine_stop() {
  "$MV_WINESERVER" -k 2>/dev/null || true
}
