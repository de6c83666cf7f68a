#!/usr/bin/env bash
# End-to-end test of straymix-scan --svg on a real multi-band site (an FM
# mast with aviation, VHF and UHF receivers, docs/hilltop.csv): the normal
# output byte for byte the same with and without the picture, the picture
# well-formed XML, rendered by rsvg-convert and read back pixel by pixel
# (png_column), and the files that cannot be written.
#   scan_svg.sh STRAYMIX-SCAN PNG-COLUMN SITE.csv
set -euo pipefail
scan=$1
column=$2
site=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export LC_ALL=C.UTF-8

# The output is the same bytes, whatever the format, and stderr stays empty.
n=0
for args in "" "--csv" "--json" "--jsonl" "--top 2" "--max-offset 0.01" "--summary" "--summary --json" \
            "--victim 121.5 --width 0.025"; do
  n=$((n + 1))
  # shellcheck disable=SC2086
  "$scan" $args "$site" >"$tmp/plain" || fail "$args: exit status $?"
  # shellcheck disable=SC2086
  "$scan" $args --svg "$tmp/$n.svg" "$site" >"$tmp/drawn" 2>"$tmp/err" || fail "$args --svg: exit status $?"
  cmp -s "$tmp/plain" "$tmp/drawn" || fail "$args: the output changes with --svg"
  [ ! -s "$tmp/err" ] || fail "$args --svg: $(cat "$tmp/err")"
  xmllint --noout "$tmp/$n.svg" || fail "$args: not well-formed XML"
  ! grep -qiE '<script|href=|url\((https?:|file:|data:)' "$tmp/$n.svg" || fail "$args: a script or an outside reference"
  size=$(stat -c %s "$tmp/$n.svg")
  [ "$size" -lt 200000 ] || fail "$args: $size bytes"
done
svg=$tmp/1.svg

# The marks are the hits listed, order by order, as the summary counts them.
summary=$("$scan" "$site" | grep '^hits by order')
[ "$summary" = "hits by order: 2: 0, 3: 39, 5: 181 (220 in all)" ] || fail "the site's hits: $summary"
for o in "order 2 (0)" "order 3 (39)" "order 5 (181)" ">220 products<"; do
  grep -qF "$o" "$svg" || fail "no \"$o\" in the picture"
done
# --summary counts the same hits without listing them: they are listed
# into the picture alone, and it is the same picture.
cmp -s "$svg" "$tmp/7.svg" || fail "--summary draws another picture"
# A listing that is cut says so, and draws what it lists.
grep -qF 'at most the 2 most serious hits of each receiver are drawn (--top)' "$tmp/5.svg" || fail "--top not said"
top_lines=$("$scan" --csv --top 2 "$site" | tail -n +2 | wc -l)
grep -qF ">$top_lines products<" "$tmp/5.svg" || fail "--top: not $top_lines marks"
grep -qF 'drawn (--max-offset)' "$tmp/6.svg" || fail "--max-offset not said"

# The plots' frames, one per band (88-125, 154, 450-460): "TOP BOTTOM" each.
grep -o '<rect x="[0-9.]*" y="[0-9.]*" width="[0-9]*" height="[0-9]*" fill="none"' "$svg" |
  sed 's/.* y="\([0-9.]*\)" width="[0-9]*" height="\([0-9]*\)".*/\1 \2/' |
  awk '{ printf "%d %d\n", $1 + 0.5, $1 + $2 - 0.5 }' >"$tmp/frames"
[ "$(wc -l <"$tmp/frames")" = 3 ] || fail "$(wc -l <"$tmp/frames") panels, not 3"
frame_x=$(grep -o '<rect x="[0-9.]*" y="[0-9.]*" width="[0-9]*" height="[0-9]*" fill="none"' "$svg" | head -1 |
  sed 's/<rect x="\([0-9]*\).*/\1/')

rsvg-convert -o "$tmp/pic.png" "$svg" || fail "rsvg-convert"
[ "$("$column" "$tmp/pic.png")" = "1200 $(sed -n 's/.*<svg [^>]* height="\([0-9]*\)".*/\1/p' "$svg")" ] ||
  fail "rendered as $("$column" "$tmp/pic.png")"
# The rendered frames: runs of 100 dark pixels or more down their left edge.
frames=$("$column" "$tmp/pic.png" "$frame_x" | awk '
  function low(h) { return index("01234567", h) > 0 }  # a channel below 128
  { run = (low(substr($1, 2, 1)) && low(substr($1, 4, 1)) && low(substr($1, 6, 1))) ? run + 1 : 0
    if (run == 100) n++ }
  END { print n + 0 }')
[ "$frames" = 3 ] || fail "$frames frames drawn, not 3"

# Where a frequency lies in panel P (1 to 3), read from the panel's axis:
# its first and last tick labels, under the frame.
x_of() {
  local p=$1 f=$2 bottom
  bottom=$(sed -n "${p}p" "$tmp/frames" | cut -d' ' -f2)
  grep -o '<text x="[0-9.]*" y="[0-9.]*" text-anchor="middle">[0-9.]*</text>' "$svg" |
    sed 's/<text x="\([0-9.]*\)" y="\([0-9.]*\)" text-anchor="middle">\([0-9.]*\)<.*/\1 \2 \3/' |
    awk -v b="$bottom" -v f="$f" '$2 > b && $2 < b + 20 { if (!n++) { x0 = $1; f0 = $3 } x1 = $1; f1 = $3 }
      END { if (n < 2) exit 1; printf "%d\n", x0 + (f - f0) * (x1 - x0) / (f1 - f0) }'
}
# How many pixels of colour C column X holds between rows Y0 and Y1.
count_in() {
  "$column" "$tmp/pic.png" "$1" | sed -n "$(($3 + 1)),$(($4 + 1))p" | grep -c "^$2\$" || true
}
carrier='#1f3b73' order3='#f28e2b' order5='#59a14f'
read -r fm_top fm_bottom < <(sed -n 1p "$tmp/frames")
read -r uhf_top uhf_bottom < <(sed -n 3p "$tmp/frames")

# KLLL on 106.7 and KAAA on 88.5 are drawn as bars over the FM panel; between
# 108 and 117 MHz (no station, no receiver) the strip and the plot are empty.
for f in 88.5 106.7; do
  x=$(x_of 1 "$f")
  [ "$(count_in "$x" "$carrier" $((fm_top - 14)) $((fm_top - 1)))" -ge 8 ] || fail "no transmitter drawn at $f (column $x)"
done
for f in 109 112 116; do
  x=$(x_of 1 "$f")
  [ "$(count_in "$x" "$carrier" $((fm_top - 14)) $((fm_top - 1)))" = 0 ] || fail "a transmitter drawn at $f"
  for c in $order3 $order5; do
    [ "$(count_in "$x" "$c" "$fm_top" "$fm_bottom")" = 0 ] || fail "a mark drawn at $f"
  done
done
# 2·KEEE − KDDD = 95.3 at the off-air monitor, 2·PMR base 1 − PMR base 2 =
# 459.85 at the PMR receiver: third-order marks from the foot of the plot.
mark_near() {
  local p=$1 f=$2 colour=$3 bottom=$4 x dx
  x=$(x_of "$p" "$f")
  for dx in -2 -1 0 1 2; do
    [ "$(count_in $((x + dx)) "$colour" $((bottom - 3)) $((bottom - 1)))" -gt 0 ] && return 0
  done
  return 1
}
mark_near 1 95.3 "$order3" "$fm_bottom" || fail "no third-order mark at 95.3"
mark_near 3 459.85 "$order3" "$uhf_bottom" || fail "no third-order mark at 459.85"
mark_near 3 455 "$order3" "$uhf_bottom" && fail "a mark at 455, where nothing lands"

# Standard input names the picture so.
"$scan" --svg "$tmp/stdin.svg" - <"$site" >/dev/null
grep -qF '<title>straymix-scan: standard input</title>' "$tmp/stdin.svg" || fail "standard input's title"

# Files that cannot be written: said, named, before any output (exit 2) or
# after it (exit 1), and no picture left that could pass for a whole one.
expect_error() {
  local want_status=$1 want=$2
  shift 2
  local status=0
  "$scan" "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" = "$want_status" ] || fail "$*: exit status $status, not $want_status"
  grep -qF -- "$want" "$tmp/err" || fail "$*: said $(cat "$tmp/err")"
}
expect_error 2 "straymix-scan: $tmp/no/such/dir.svg: No such file or directory" --svg "$tmp/no/such/dir.svg" "$site"
[ ! -s "$tmp/out" ] || fail "output before an unwritable picture's error"
expect_error 2 "straymix-scan: $tmp: Is a directory" --svg "$tmp" "$site"
expect_error 2 "straymix-scan: --svg: an empty name" --svg "" "$site"
sed -n 2p "$tmp/err" | grep -q '^usage: straymix-scan' || fail "--svg '': no usage line"
expect_error 2 "straymix-scan: --svg: - would mix the picture into the output" --svg - "$site"
cp "$site" "$tmp/site.csv"
expect_error 2 "straymix-scan: --svg: $tmp/site.csv is the site file itself" --svg "$tmp/site.csv" "$tmp/site.csv"
cmp -s "$site" "$tmp/site.csv" || fail "the site file was changed"
if [ -w /dev/full ]; then
  expect_error 1 "straymix-scan: /dev/full: No space left on device" --svg /dev/full "$site"
fi
# A run that fails leaves no new file, and an old picture as it was.
printf 'name,freq,role\nA,1,tx\nB,x,rx\n' >"$tmp/bad.csv"
expect_error 2 "bad.csv:3:" --svg "$tmp/new.svg" "$tmp/bad.csv"
[ ! -e "$tmp/new.svg" ] || fail "a failed run left a picture"
cp "$svg" "$tmp/old.svg"
expect_error 2 "bad.csv:3:" --svg "$tmp/old.svg" "$tmp/bad.csv"
cmp -s "$svg" "$tmp/old.svg" || fail "a failed run changed the old picture"
echo "straymix-scan --svg: the output unchanged, the panels and marks drawn, the errors said"
