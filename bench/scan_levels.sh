#!/usr/bin/env bash
# What levels cost the whole straymix-scan command, and what --min-margin
# saves it, in one run: each scan_gen site scanned as it is (no levels)
# and with powers, gains and positions added (levelled), to /dev/null: the
# table (whose unlevelled summary is the exact count, a pass of its own;
# the levelled one is made of the hits listed) and CSV (no summary in
# either: the cost of the levels alone), and the levelled table again with
# --min-margin.  Medians of three runs, wall seconds.
#
#   bench/scan_levels.sh [BUILD-DIR] [SITE...]
#   BASELINE=OTHER-BUILD-DIR bench/scan_levels.sh ...
#
# With BASELINE, the straymix-scan built there (the tree before a change,
# built beside this one) runs the same unlevelled and levelled CSV and the
# --min-margin table in the same run, in columns of its own.
#
# A SITE is N:MASTS:KM[:dense[:ORDERS]], e.g. 1000:40:3 (N transmitters and
# N receivers of scan_gen, on MASTS masts within KM of a point, transmitters
# of 1 to 500 W, antennas of 0 to 10 dBi, 10 to 150 m up).
#
# IF_EVERY=K gives every K-th receiver an IF chain (21.4 MHz then 455 kHz,
# the first oscillator low, the second high), with levels and without:
# their image and half-IF windows are searched too.
set -euo pipefail
build=${1:-build}
shift || true
sites=("$@")
[ ${#sites[@]} -gt 0 ] || sites=(1000:40:3 1000:40:3:dense:3 3000:2000:300)
. "$(dirname "$0")/scan_timing.sh" scan-levels "$build"
# The site with its levels' columns: masts placed at random within km.
levelled() {
  awk -F, -v masts="$2" -v km="$3" 'BEGIN {
      srand(7); OFS = ","
      for (m = 0; m < masts; ++m) { lat[m] = 48.1 + (2 * rand() - 1) * km / 111; lon[m] = 11.5 + (2 * rand() - 1) * km / 74 }
    }
    NR == 1 { print $0, "power", "gain", "lat", "lon", "height"; next }
    { m = int(rand() * masts); p = $3 == "tx" ? sprintf("%.1f", 30 + 27 * rand()) : ""
      print $0, p, sprintf("%.1f", 10 * rand()), sprintf("%.6f", lat[m]), sprintf("%.6f", lon[m]), sprintf("%.0f", 10 + 140 * rand()) }' "$1"
}

printf '| site | hits | table: unlevelled | levelled | ratio | CSV: unlevelled | levelled | ratio | levelled table, --min-margin 20 | hits at 20 dB |%s\n|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|%s\n' \
  "${base:+ baseline CSV: unlevelled | levelled | --min-margin 20 |}" "${base:+---:|---:|---:|}"
for site_def in "${sites[@]}"; do
  IFS=: read -r n masts km kind orders <<<"$site_def"
  "$gen" "$n" "$n" 1 ${kind:+"$kind"} >"$work/gen.csv"
  if [ -n "${IF_EVERY:-}" ]; then
    awk -F, -v every="$IF_EVERY" 'BEGIN { OFS = "," }
      NR == 1 { print $0, "if", "injection"; next }
      $3 == "rx" && ++k % every == 0 { print $0, "21.4;0.455", "low;high"; next }
      { print $0, "", "" }' "$work/gen.csv" >"$work/plain.csv"
  else
    mv "$work/gen.csv" "$work/plain.csv"
  fi
  levelled "$work/plain.csv" "$masts" "$km" >"$work/lv.csv"
  args=(${orders:+--orders "$orders"})
  hits=$("$scan" --csv "${args[@]}" "$work/plain.csv" | tail -n +2 | wc -l)
  cut=$("$scan" --csv "${args[@]}" --min-margin 20 "$work/lv.csv" | tail -n +2 | wc -l)
  plain=$(median3 "$scan" "${args[@]}" "$work/plain.csv")
  lv=$(median3 "$scan" "${args[@]}" "$work/lv.csv")
  plain_csv=$(median3 "$scan" --csv "${args[@]}" "$work/plain.csv")
  lv_csv=$(median3 "$scan" --csv "${args[@]}" "$work/lv.csv")
  pruned=$(median3 "$scan" "${args[@]}" --min-margin 20 "$work/lv.csv")
  extra=
  if [ -n "$base" ]; then
    extra=" $(median3 "$base" --csv "${args[@]}" "$work/plain.csv") s | $(median3 "$base" --csv "${args[@]}" "$work/lv.csv") s |"
    extra+=" $(median3 "$base" "${args[@]}" --min-margin 20 "$work/lv.csv") s |"
  fi
  ratio=$(awk -v a="$plain" -v b="$lv" 'BEGIN { printf "%.2f", b / a }')
  ratio_csv=$(awk -v a="$plain_csv" -v b="$lv_csv" 'BEGIN { printf "%.2f", b / a }')
  printf '| %s x %s%s, %s masts in %s km%s%s | %s | %s s | %s s | %s | %s s | %s s | %s | %s s | %s |%s\n' "$n" "$n" \
    "${kind:+ $kind}" "$masts" "$km" "${orders:+, orders $orders}" "${IF_EVERY:+, IF chains on 1 in $IF_EVERY}" "$hits" "$plain" "$lv" "$ratio" "$plain_csv" \
    "$lv_csv" "$ratio_csv" "$pruned" "$cut" "$extra"
done
