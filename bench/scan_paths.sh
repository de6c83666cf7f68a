#!/usr/bin/env bash
# What the antenna paths cost the levelled straymix-scan: a scan_gen site
# levelled as bench/scan_levels.sh makes it (powers, gains, positions), and
# the same site with a filter, a feeder, an antenna pattern pointed at
# random, and a mask (transmitters) or a selectivity (receivers) on every
# station, each scanned to CSV (no summary) and as the table with its
# summary.  Medians of three runs, wall seconds.
#
#   bench/scan_paths.sh [BUILD-DIR] [SITE...]
#   BASELINE=OTHER-BUILD-DIR bench/scan_paths.sh ...
#
# With BASELINE, the straymix-scan built there (the tree before a change)
# scans the plain levelled site too, in the same run.  A SITE is
# N:MASTS:KM as for scan_levels.sh; the default is 3000:2000:300, the
# spread-out site.
set -euo pipefail
build=${1:-build}
shift || true
sites=("$@")
[ ${#sites[@]} -gt 0 ] || sites=(3000:2000:300)
. "$(dirname "$0")/scan_timing.sh" scan-paths "$build"
# The site with its levels' columns, and with paths: the same draws, so the
# two differ only in the paths' columns (gain gives way to the pattern).
levelled() {
  awk -F, -v masts="$2" -v km="$3" -v paths="$4" 'BEGIN {
      srand(7); OFS = ","
      for (m = 0; m < masts; ++m) { lat[m] = 48.1 + (2 * rand() - 1) * km / 111; lon[m] = 11.5 + (2 * rand() - 1) * km / 74 }
      split("cavity:800:0.5 bandpass:30-3000:1:30 comb", tx_filters, " ")
    }
    NR == 1 { print $0, "power", "gain", "lat", "lon", "height", "filter", "feeder", "antenna", "azimuth", "tilt", "mask", "selectivity"; next }
    { m = int(rand() * masts); p = $3 == "tx" ? sprintf("%.1f", 30 + 27 * rand()) : ""
      g = sprintf("%.1f", 10 * rand()); la = sprintf("%.6f", lat[m]); lo = sprintf("%.6f", lon[m]); h = sprintf("%.0f", 10 + 140 * rand())
      az = sprintf("%.0f", 360 * rand()); ti = sprintf("%.0f", 8 * rand() - 2); f = tx_filters[1 + int(3 * rand())]
      if (!paths) print $0, p, g, la, lo, h, "", "", "", "", "", "", ""
      else print $0, p, "", la, lo, h, f, sprintf("%.1f", 3 * rand()), "panel", az, ti, $3 == "tx" ? "noisy" : "", $3 == "rx" ? "sel" : "" }' "$1"
}
# A panel of 0.1 dB a degree off its boresight and 0.2 off the horizon.
{
  printf 'NAME Panel\nFREQUENCY 600\nGAIN 10 dBd\nHORIZONTAL 360\n'
  for d in $(seq 0 359); do awk -v d="$d" 'BEGIN { printf "%d %.1f\n", d, 0.1 * (d < 180 ? d : 360 - d) }'; done
  printf 'VERTICAL 360\n'
  for d in $(seq 0 359); do awk -v d="$d" 'BEGIN { printf "%d %.1f\n", d, 0.2 * (d < 180 ? d : 360 - d) }'; done
} >"$work/panel.msi"
mkdir -p "$work/antennas"
mv "$work/panel.msi" "$work/antennas/"
printf 'filter,offset,attenuation\ncomb,-5,30\ncomb,0,1\ncomb,2,2\ncomb,5,35\n' >"$work/filters.csv"
printf 'mask,offset,dbc,bandwidth\nnoisy,0.01,-70,0.001\nnoisy,1,-120,0.001\nsel,0.1,-30,1\nsel,10,-80,1\n' >"$work/masks.csv"
paths=(--filters "$work/filters.csv" --antennas "$work/antennas" --masks "$work/masks.csv")

printf '| site | levelled CSV | with paths | ratio | levelled table | with paths | ratio |%s\n|---|---:|---:|---:|---:|---:|---:|%s\n' \
  "${base:+ baseline levelled CSV | table |}" "${base:+---:|---:|}"
for site_def in "${sites[@]}"; do
  IFS=: read -r n masts km <<<"$site_def"
  "$gen" "$n" "$n" 1 >"$work/plain.csv"
  levelled "$work/plain.csv" "$masts" "$km" 0 >"$work/lv.csv"
  levelled "$work/plain.csv" "$masts" "$km" 1 >"$work/paths.csv"
  lv_csv=$(median3 "$scan" --csv "$work/lv.csv")
  paths_csv=$(median3 "$scan" --csv "${paths[@]}" "$work/paths.csv")
  lv=$(median3 "$scan" "$work/lv.csv")
  with=$(median3 "$scan" "${paths[@]}" "$work/paths.csv")
  extra=
  [ -n "$base" ] && extra=" $(median3 "$base" --csv "$work/lv.csv") s | $(median3 "$base" "$work/lv.csv") s |"
  printf '| %s x %s, %s masts in %s km | %s s | %s s | %s | %s s | %s s | %s |%s\n' "$n" "$n" "$masts" "$km" \
    "$lv_csv" "$paths_csv" "$(awk -v a="$lv_csv" -v b="$paths_csv" 'BEGIN { printf "%.2f", b / a }')" \
    "$lv" "$with" "$(awk -v a="$lv" -v b="$with" 'BEGIN { printf "%.2f", b / a }')" "$extra"
done
