#!/usr/bin/env bash
# The mechanisms' benchmark: each mechanism beside the intermodulation
# search on the benchmark's sites (bench/scan_gen) and on a realistic one
# (real bandwidths: its intermodulation hits run to millions at 300
# stations, so larger ones are left out).
#
#   bench/scan_mechanisms.sh [BUILD-DIR] [SIZES...]   (default: build 1000 2000 1000w)
set -euo pipefail
build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 2000 1000w)
for tool in "$build/bench/scan_gen" "$build/bench/scan_mechanisms"; do
  [ -x "$tool" ] || { echo "missing $tool: build with 'make -C $build scan-mechanisms-bench'" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/scan-mech.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "machine: $(nproc) threads; load average $(cut -d' ' -f1-3 /proc/loadavg)"
for size in "${sizes[@]}"; do
  n=${size%w}
  if [ "$n" != "$size" ]; then
    "$build/bench/scan_gen" "$n" "$n" 1 wide >"$work/site.csv"
  else
    "$build/bench/scan_gen" "$n" "$n" 1 >"$work/site.csv"
  fi
  echo
  "$build/bench/scan_mechanisms" "$work/site.csv" 5 "scan_gen $n $n 1$([ "$n" != "$size" ] && echo " wide")"
done
for n in 300; do
  echo
  "$build/bench/scan_mechanisms" realistic "$n" 1 5
done
