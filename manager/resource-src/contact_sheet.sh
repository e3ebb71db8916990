#!/usr/bin/env bash
# One picture of the whole skin on a mid-grey ground (so that both dark art and
# transparency show), small pictures labelled by name, then the large backgrounds.
#   contact_sheet.sh SKIN_DIR OUTPUT.png
set -euo pipefail
skin="$1"
output="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cd "$skin"
large=(ram_bg03_a.png S.png soft_loading.png form/form_ran.png form/form_jun.png form/line01.png)
mapfile -t small < <(find . -name '*.png' | sed 's|^\./||' | sort | grep -v -x -F "${large[@]/#/-e}" || true)
common=(-font DejaVu-Sans -background '#707070' -fill white -pointsize 10)
montage "${common[@]}" -label '%t' "${small[@]}" -tile 9x -geometry '180x44>+6+6' "$work/small.png"
montage "${common[@]}" -label '%f' "${large[@]}" -tile 3x -geometry '+10+10' "$work/large.png"
convert "$work/small.png" -scale 150% "$work/small2.png"
convert -background '#707070' "$work/small2.png" "$work/large.png" -gravity center -append +repage "$output"
echo "$output"
