#!/usr/bin/env bash
# straymix-scan's exact count at scale: the summary of the dense 2,000 x 2,000
# site, and the baseline of listing the hits, in the same run.  Figures and
# how to read them: bench/README.md ("straymix-scan's count").
#   scan_count.sh BUILD-DIR
set -euo pipefail
build=$1
bin=$build/bench/scan_count
scan=$build/scan/straymix-scan
gen=$build/bench/scan_gen
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
timed() {  # label, command...: wall time and peak RSS of one run
  local label=$1
  shift
  /usr/bin/time -f "$label: %e s, peak RSS %M kB" "$@" >"$tmp/out" 2>"$tmp/time" || { cat "$tmp/time"; exit 1; }
  tail -1 "$tmp/time"
  grep -m1 -E 'hits' "$tmp/out" || true
}
"$bin" site 2000 2000 1 >"$tmp/s2000.csv"
"$bin" site 2000 2000 1 mixed >"$tmp/m2000.csv"
"$bin" site 500 500 1 >"$tmp/s500.csv"
echo "== 2,000 x 2,000, 400-500 MHz on 12.5 kHz, all 12.5 kHz wide, orders 2,3,5"
timed "straymix-scan --summary" "$scan" --summary "$tmp/s2000.csv"
timed "scan_count count (fix list of 10)" "$bin" count "$tmp/s2000.csv"
timed "scan_count count (no fix list)" "$bin" count "$tmp/s2000.csv" 235 0
echo "== the same, one in three 25 kHz wide (two bandwidths)"
timed "scan_count count" "$bin" count "$tmp/m2000.csv"
echo "== baseline: 500 x 500 of the same kind, listed by the search and counted, against the count"
timed "scan_count list" "$bin" list "$tmp/s500.csv"
timed "scan_count count" "$bin" count "$tmp/s500.csv"
if [ -x "$gen" ]; then
  echo "== scan_gen 2000 2000 1 (bandwidths all different, few hits: listed)"
  "$gen" 2000 2000 1 >"$tmp/g2000.csv"
  timed "scan_count list" "$bin" list "$tmp/g2000.csv"
  timed "scan_count count" "$bin" count "$tmp/g2000.csv"
fi
