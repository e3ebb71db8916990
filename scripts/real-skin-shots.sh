#!/usr/bin/env bash
# Screenshots for the README from a Wine test program's disabled `Screenshots.*` cases, run
# beside the real skin (<build>/bin/resource) instead of the flat test skin, under Wine on Xvfb.
# Each case saves its pictures into the work folder; they are copied to DOCS_DIR.
#   real-skin-shots.sh WIN64_BUILD_DIR WORKDIR DOCS_DIR PROGRAM.exe SHOT.png...
set -euo pipefail
build="$(realpath "$1")"
work="$(realpath -m "$2")"
docs="$(realpath -m "$3")"
exe="$4"
shift 4
root="$(cd "$(dirname "$0")/.." && pwd)"
program="$work/program"
rm -rf "$program"
mkdir -p "$program" "$docs"
cp "$build/flat-skin/$exe" "$build/bin/Kromalo.dll" "$program/"
cp -r "$build/bin/resource" "$root/manager/LangFiles" "$program/"
"$root/scripts/wine-gui.sh" run --time-limit 120 "$work/gui" "$program/$exe" \
  --gtest_also_run_disabled_tests --gtest_filter='Screenshots.*' --gtest_brief=1
for shot in "$@"; do
  cp "$work/gui/$shot" "$docs/$shot"
  echo "== $docs/$shot"
done
# A prefix is about 700 MB.
rm -rf "$work/gui/prefix"
