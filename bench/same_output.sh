#!/usr/bin/env bash
# Whether two builds write the same bytes: every output of straymix-scan and
# straymix-plan on the benchmark sites and the fixtures, from the build
# before a change (BASELINE) and the one after, compared by digest.  A
# change that only moves code (a file split along its seams, one helper
# where three copies stood) must leave every line here "same".
#
#   bench/same_output.sh BASELINE-BUILD-DIR [BUILD-DIR]
#
# The sites: scan_gen's synthetic ones (plain, wide bandwidths, dense land
# mobile), each also levelled (powers, gains and positions added as in
# bench/scan_levels.sh) and with IF chains on a quarter of the receivers;
# docs/hilltop.csv.  The plans: the README's event and the benchmark's
# festival with --iterations and one thread, and a proved microphone set.
# Exit status 1 when any output differs.
set -euo pipefail
base=${1:?usage: same_output.sh BASELINE-BUILD-DIR [BUILD-DIR]}
build=${2:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
gen=$build/bench/scan_gen
for tool in "$base/scan/straymix-scan" "$build/scan/straymix-scan" "$base/plan/straymix-plan" \
            "$build/plan/straymix-plan" "$gen"; do
  [ -x "$tool" ] || { echo "missing $tool (make -C $(dirname "$(dirname "$tool")") scan-bench)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/same-output.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The levels' columns (as bench/scan_levels.sh adds them), and an IF on
# every fourth receiver.
levelled() {
  awk -F, -v masts="$2" -v km="$3" 'BEGIN {
      srand(7); OFS = ","
      for (m = 0; m < masts; ++m) { lat[m] = 48.1 + (2 * rand() - 1) * km / 111; lon[m] = 11.5 + (2 * rand() - 1) * km / 74 }
    }
    NR == 1 { print $0, "power", "gain", "lat", "lon", "height"; next }
    { m = int(rand() * masts); p = $3 == "tx" ? sprintf("%.1f", 30 + 27 * rand()) : ""
      print $0, p, sprintf("%.1f", 10 * rand()), sprintf("%.6f", lat[m]), sprintf("%.6f", lon[m]), sprintf("%.0f", 10 + 140 * rand()) }' "$1"
}
with_ifs() {
  awk -F, 'BEGIN { OFS = "," } NR == 1 { print $0, "if"; next }
    { r += $3 == "rx"; print $0, ($3 == "rx" && r % 4 == 0 && $2 > 50) ? "10.7" : "" }' "$1"
}

"$gen" 100 100 1 >"$work/s100.csv"
"$gen" 300 300 2 >"$work/s300.csv"
"$gen" 300 300 3 wide >"$work/w300.csv"
"$gen" 150 150 4 dense >"$work/d150.csv"
levelled "$work/s300.csv" 20 3 >"$work/s300-lv.csv"
levelled "$work/d150.csv" 10 2 >"$work/d150-lv.csv"
with_ifs "$work/s300.csv" >"$work/s300-if.csv"
with_ifs "$work/s300-lv.csv" >"$work/s300-lv-if.csv"
cp "$here/docs/hilltop.csv" "$work/hilltop.csv"

scan_options=("" "--csv" "--json" "--jsonl" "--summary" "--summary --json" "--top 3" "--top 1 --csv"
              "--max-offset 0.0005" "--orders 3,5,7 --orders3 3" "--victims all --min-spacing 0.3" "--self"
              "--decimals 4 --json")
levelled_options=("--min-margin 0" "--min-margin 20 --csv" "--top 5 --json" "--min-margin 10 --jsonl"
                  "--unit kHz --min-margin 0")
differ=0
# compare NAME COMMAND...: the command run by both builds (its first word
# the program's name), its standard output and any --svg picture digested.
compare() {
  local name=$1 prog=$2
  shift 2
  local digests=()
  for b in "$base" "$build"; do
    local dir=plan
    if [ "$prog" = straymix-scan ]; then dir=scan; fi
    rm -f "$work/pic.svg"
    set +e
    "$b/$dir/$prog" "$@" >"$work/out" 2>"$work/err"
    local status=$?
    set -e
    local picture=-
    if [ -f "$work/pic.svg" ]; then picture=$(sha256sum <"$work/pic.svg" | cut -c1-16); fi
    # A plan gives the seconds it took ("proved, 0.6 s", "found in 0.5 s,",
    # JSON's "seconds").
    local seconds='s/"seconds":[0-9.e+-]+/"seconds":_/; s/[0-9]+(\.[0-9]+)? s([),])/_ s\2/g'
    [ "$dir" = plan ] || seconds=
    digests+=("$status $(cat "$work/out" "$work/err" | sed -E "$seconds" | sha256sum | cut -c1-16) $picture")
  done
  if [ "${digests[0]}" = "${digests[1]}" ]; then
    printf 'same     %s\n' "$name"
  else
    printf 'DIFFERS  %s  (%s | %s)\n' "$name" "${digests[0]}" "${digests[1]}"
    differ=1
  fi
}

for site in s100 s300 w300 d150 s300-if hilltop; do
  for o in "${scan_options[@]}"; do
    # shellcheck disable=SC2086
    compare "scan $site $o" straymix-scan $o "$work/$site.csv"
  done
  compare "scan $site --svg" straymix-scan --svg "$work/pic.svg" "$work/$site.csv"
done
for site in s300-lv d150-lv s300-lv-if; do
  for o in "${scan_options[@]}" "${levelled_options[@]}"; do
    # shellcheck disable=SC2086
    compare "scan $site $o" straymix-scan $o "$work/$site.csv"
  done
  compare "scan $site --svg --min-margin 0" straymix-scan --svg "$work/pic.svg" --min-margin 0 "$work/$site.csv"
done

ex=$here/tools/examples
compare "plan event" straymix-plan --groups "$ex/event_groups.csv" --tv eu:22,27,33 --fixed "$ex/event_site.csv" \
  --iterations 200 --seed 7 --threads 1 --svg "$work/pic.svg"
compare "plan event --json" straymix-plan --groups "$ex/event_groups.csv" --tv eu:22,27,33 \
  --fixed "$ex/event_site.csv" --iterations 200 --seed 7 --threads 1 --json
compare "plan festival --csv" straymix-plan --groups "$here/bench/plan_event.csv" --iterations 50 --seed 3 \
  --threads 1 --csv
compare "plan mics --prove" straymix-plan --range 470-476 --tx-tx 0.4 --im3 0.2 --im3x3 0.15 --prove --threads 1
compare "plan ruler --prove" straymix-plan --range 470-471 --step 0.025 --im3 0.001 --im3x3 0.001 --prove --threads 1
exit $differ
