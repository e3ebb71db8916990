#!/usr/bin/env bash
# Runs Kromalo.dll's Wine tests in a fresh private prefix: the test program of a build tree
# with that tree's DLL (win32: the shipped i686 DLL under WoW64; win64: the x86_64 twin).
#   run_wine_tests.sh BUILD_DIR WORK_DIR [gtest arguments...]
# The DLL and the skin come from BUILD_DIR/bin, the flat skin from BUILD_DIR/flat-skin;
# WIC decodes without a display, so none is started.
set -euo pipefail
build_dir="$(cd "$1" && pwd)"
work_dir="$2"
shift 2

program="$build_dir/kromalo/kromalo_wine_tests.exe"
manifest="$build_dir/manager/resource-src/skin_manifest.txt"
for file in "$program" "$build_dir/bin/Kromalo.dll" "$manifest"; do
  if [ ! -f "$file" ]; then
    echo "FAIL: $file is missing (build that tree first)" >&2
    exit 1
  fi
done

source "$(dirname "$0")/../../tools/wine/wine-env.sh"
mkdir -p "$work_dir"
mv_wine_prefix "$work_dir/prefix" >/dev/null 2>&1 </dev/null
trap mv_wine_stop EXIT
trap 'exit 1' INT TERM

# Wine sees the host's root as drive Z:.
export KROMALO_BUILD_ROOT="Z:${build_dir//\//\\}"
export KROMALO_MANIFEST="Z:${manifest//\//\\}"
mv_wine "$program" "$@" </dev/null
