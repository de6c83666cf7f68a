#!/usr/bin/env bash
# The example pictures end to end: svg_demo writes them, xmllint parses
# them, rsvg-convert renders them, and each stays well under a few MB.
#   svg_demo.sh PATH-TO-svg_demo
set -euo pipefail
demo=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$demo" "$dir/site.svg" "$dir/plan.svg" 2>/dev/null
for kind in site plan; do
  svg=$dir/$kind.svg
  xmllint --noout "$svg"
  rsvg-convert -o "$dir/$kind.png" "$svg"
  size=$(stat -c %s "$svg")
  [ "$size" -lt 3000000 ] || { echo "$kind.svg is $size bytes" >&2; exit 1; }
  [ "$(head -c 8 "$dir/$kind.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    { echo "$kind.png is not a PNG" >&2; exit 1; }
  grep -q 'products' "$svg"
done
# A demo that cannot write says so and fails.
if "$demo" /nonexistent/dir/site.svg "$dir/plan.svg" 2>"$dir/err"; then
  echo "svg_demo succeeded writing into a missing directory" >&2
  exit 1
fi
grep -q '^svg_demo: /nonexistent/dir/site.svg: ' "$dir/err"
echo "svg_demo: both pictures parse and render"
