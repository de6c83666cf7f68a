#!/usr/bin/env bash
# straymix-scan --summary with every transmitter a victim, where the self
# hits (those landing on a station they come from) are searched apart and
# left out of the counts and the fix list: this build against a baseline
# scanner built from another commit, in the same run, runs alternating.
# Figures and how to read them: bench/README.md ("The self hits").
#   scan_self.sh BUILD-DIR BASELINE-SCANNER [RUNS]
set -euo pipefail
build=$1
old=$2
runs=${3:-3}
new=$build/scan/straymix-scan
gen=$build/bench/scan_gen
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$gen" 1000 1000 1 dense >"$tmp/dense.csv"
"$gen" 5000 5000 1 >"$tmp/g5000.csv"
for site in "dense.csv --orders 3" "dense.csv" "g5000.csv"; do
  set -- $site
  file=$1
  shift
  echo "== scan_gen ${file%.csv} --victims all --summary $*"
  for i in $(seq "$runs"); do
    for b in "$old" "$new"; do
      /usr/bin/time -f "$([ "$b" = "$new" ] && echo "this build" || echo "baseline  "): %e s wall, %U s user, %M kB" \
        "$b" --summary --victims all "$@" "$tmp/$file" >"$tmp/out" 2>"$tmp/time" || { cat "$tmp/time"; exit 1; }
      tail -1 "$tmp/time"
      grep -v '^  TX' "$tmp/out" >"$tmp/figures-$([ "$b" = "$new" ] && echo new || echo old)"
    done
  done
  # The counts agree; the fix lists differ where the baseline counted the self hits.
  cmp -s "$tmp/figures-old" "$tmp/figures-new" || echo "the counts differ"
  grep -E '^hits by order|^on a station' "$tmp/figures-new"
done
