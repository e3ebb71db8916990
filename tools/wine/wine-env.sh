# Sourced by the scripts that run our Windows programs under Wine (64-bit only: these
# machines cannot run 32-bit Linux programs, so wine32 never works here).
#
#   source tools/wine/wine-env.sh
#   mv_wine_prefix DIR      # make a fresh private prefix in DIR and keep its server alive
#   mv_wine PROGRAM ARGS... # run a Windows program in it
#   mv_wine_stop            # end the server (and every driver it hosts)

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

mv_wine() {
  "$MV_WINELOADER" "$@"
}

mv_wine_stop() {
  "$MV_WINESERVER" -k 2>/dev/null || true
}
