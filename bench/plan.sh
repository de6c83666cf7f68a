#!/usr/bin/env bash
# straymix-plan's benchmark, in one run: rulers against the known optima,
# microphones in one TV channel, a large event and a festival against the
# greedy baseline given the same time, and plans of spacing alone.
#   bench/plan.sh BUILD-DIR [rulers|mics|event|festival|spacing|all] [RULER-SECONDS]
set -euo pipefail
build=${1:?usage: plan.sh BUILD-DIR [rulers|mics|event|festival|spacing|all] [RULER-SECONDS]}
what=${2:-all}
ruler_seconds=${3:-60}
plan=$build/plan/straymix-plan
greedy=$build/bench/plan_greedy
[ -x "$plan" ] && [ -x "$greedy" ] || { echo "build straymix-plan and plan_greedy first" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# "N channels: ..." and the wall time of one run.
run() {
  local start end
  start=$(date +%s.%N)
  "$plan" "$@" 2>/dev/null | head -1 >"$tmp/first"
  end=$(date +%s.%N)
  printf '%s\t%.2f\n' "$(cat "$tmp/first")" "$(echo "$end - $start" | bc)"
}

# The channels of each group, as the greedy baseline writes them.
by_group() {
  "$plan" "$@" --csv 2>/dev/null | tail -n +2 | cut -d, -f1 | sort | uniq -c |
    awk '{n += $1; s = s (s ? ", " : "") $2 " " $1} END {print n " channels (" s ")"}'
}

if [ "$what" = all ] || [ "$what" = rulers ]; then
  echo "== rulers: marks that fit in 0..L, L the shortest ruler's span, exact third-order landings forbidden"
  echo "   (--time $ruler_seconds, $(nproc) hardware threads)"
  printf '%-6s %-5s %-6s %-6s %-8s %s\n' marks span found gap proved seconds
  lengths=(0 0 1 3 6 11 17 25 34 44 55 72 85 106 127 151 177 199 216 246 283)
  for m in $(seq 2 20); do
    L=${lengths[$m]}
    line=$(run --range "0-$L" --step 1 --im3 0.5 --im3x3 0.5 --time "$ruler_seconds")
    found=${line%% channel*}
    proved=no
    [[ $line == *"(proved"* ]] && proved=yes
    printf '%-6s %-5s %-6s %-6s %-8s %s\n' "$m" "$L" "$found" "$((m - found))" "$proved" "${line##*$'\t'}"
  done
fi

if [ "$what" = all ] || [ "$what" = mics ]; then
  echo "== microphones: tx-tx 0.4, im3 0.2, im3x3 0.15 MHz, 25 kHz raster"
  for ch in "470-476 (US channel 14)" "470-478 (European channel 21)"; do
    r=${ch%% *}
    echo "  $ch, 1 s:     $(run --range "$r" --tx-tx 0.4 --im3 0.2 --im3x3 0.15 --time 1)"
    echo "  $ch, --prove: $(run --range "$r" --tx-tx 0.4 --im3 0.2 --im3x3 0.15 --prove)"
  done
fi

if [ "$what" = all ] || [ "$what" = event ]; then
  echo "== large event: 470-608 MHz, US channels 14 15 17 19 20 22 24 25 27 29 31 33 in use, three groups of 60"
  event=(--groups "$here/plan_event.csv" --tv us:14,15,17,19,20,22,24,25,27,29,31,33)
  g=$("$greedy" 1000 1 -- "${event[@]}")
  echo "  baseline: $g"
  secs=$(echo "$g" | sed -E 's/.* in ([0-9.]+) s.*/\1/')
  echo "  plan, --time $secs (the greedy's time): $(by_group "${event[@]}" --time "$secs")"
  g8=$("$greedy" 8000 2 -- "${event[@]}")
  echo "  baseline, 8x the orderings: $g8"
  echo "  plan, --time 10: $(by_group "${event[@]}" --time 10)"
fi

if [ "$what" = all ] || [ "$what" = festival ]; then
  echo "== festival: 16 in-ear monitors (at least 12, priority 1) and 40 microphones (at least 10) over 470-608 MHz,"
  echo "   US channels 15 17 19 22 25 28 31 34 on air, a measured trace at -85 dBm, four fixed stations (bench/festival)"
  fest=(--groups "$here/festival/groups.csv" --tv us:15,17,19,22,25,28,31,34 --trace "$here/festival/trace.csv"
        --threshold -85 --trace-guard 0.1 --fixed "$here/festival/fixed.csv")
  g=$("$greedy" 1000 1 -- "${fest[@]}")
  echo "  baseline: $g"
  secs=$(echo "$g" | sed -E 's/.* in ([0-9.]+) s.*/\1/')
  for seed in 1 2 3 4 5; do
    echo "  plan, --time $secs --seed $seed: $("$plan" "${fest[@]}" --time "$secs" --seed "$seed" --json 2>/dev/null | python3 -c '
import json, sys
d = json.load(sys.stdin)
n = sum(g["chosen"] for g in d["groups"])
met = all(g["min_met"] for g in d["groups"])
print(n, "channels (" + ", ".join(g["name"] + " " + str(g["chosen"]) for g in d["groups"]) + "),",
      "every minimum met" if met else "a minimum NOT met")')"
  done
fi

if [ "$what" = all ] || [ "$what" = spacing ]; then
  echo "== spacing alone: tx-tx 0.3 MHz on the 25 kHz raster, no product guards"
  for r in "470-608 461" "470-698 761"; do
    set -- $r
    echo "  --range $1 --count $2: $(run --range "$1" --tx-tx 0.3 --count "$2")"
  done
fi
