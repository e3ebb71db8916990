#!/usr/bin/env bash
# ui_wine_tests.exe's missing-skin test: the program with Kromalo.dll and the language files
# but no resource\ folder, under Wine on Xvfb.
#   run-no-skin.sh WIN64_BUILD_DIR WORKDIR
set -euo pipefail
build="$(realpath "$1")"
work="$(realpath -m "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../../.."
program="$work/program"
rm -rf "$program"
mkdir -p "$program"
cp "$build/flat-skin/ui_wine_tests.exe" "$build/bin/Kromalo.dll" "$program/"
cp -r "$root/manager/LangFiles" "$program/"
exec "$root/scripts/wine-gui.sh" run --time-limit 120 "$work/gui" "$program/ui_wine_tests.exe" \
  --gtest_also_run_disabled_tests --gtest_filter='MissingSkin.*' --gtest_brief=1
