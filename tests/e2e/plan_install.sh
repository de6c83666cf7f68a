#!/usr/bin/env bash
# End-to-end test of straymix-plan as installed: `cmake --install` of the
# build into a scratch prefix, then the installed command, its site file read
# back by the installed straymix-scan.
#   plan_install.sh BUILD-DIR [CMAKE]
set -euo pipefail
build=$1
cmake=${2:-cmake}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$tmp/prefix" >/dev/null
bin=$tmp/prefix/bin/straymix-plan
scan=$tmp/prefix/bin/straymix-scan
[ -x "$bin" ] || fail "no $bin"
[ -f "$tmp/prefix/share/man/man1/straymix-plan.1" ] || fail "no manual page"
[ "$("$bin" --version)" = "straymix-plan 1.0.0" ] || fail "--version: $("$bin" --version)"
"$bin" --help | grep -q '^Usage: straymix-plan' || fail "--help"

# Microphones in one US TV channel: the most there are, proved.
"$bin" --range 470-476 --tx-tx 0.4 --im3 0.2 --im3x3 0.15 --prove --csv >"$tmp/mics.csv" 2>/dev/null ||
  fail "mics: status $?"
[ "$(head -1 "$tmp/mics.csv")" = "group,name,freq,closest,product,spare" ] || fail "CSV header: $(head -1 "$tmp/mics.csv")"
[ "$(tail -n +2 "$tmp/mics.csv" | wc -l)" -eq 7 ] || fail "mics: $(cat "$tmp/mics.csv")"
"$bin" --range 470-476 --tx-tx 0.4 --im3 0.2 --im3x3 0.15 --prove 2>/dev/null | head -1 |
  grep -q '^7 channels: the most there are (proved' || fail "text: not proved"

# With a fixed site: the set and the site, read back by the scan, give no
# third-order hit (guards above the windows, exact landings included).
cat >"$tmp/fixed.csv" <<'CSV'
name,freq,role,bandwidth
TV 21,515,tx,0
link,478.5,rx,0
CSV
"$bin" --range 476-482 --step 0.025 --tx-tx 0.4 --im3 0.01 --im3x3 0.01 --fixed "$tmp/fixed.csv" \
  --iterations 30 --seed 3 --threads 2 --site "$tmp/site.csv" >"$tmp/plan.txt" || fail "site: status $?"
[ "$(grep -c ',txrx,0,ch$' "$tmp/site.csv")" -ge 8 ] || fail "site: $(cat "$tmp/site.csv")"
grep -q '^TV 21,515,tx,0,$' "$tmp/site.csv" || fail "site: the fixed transmitter"
[ "$("$scan" --orders 3 --jsonl "$tmp/site.csv")" = "" ] || fail "scan finds hits: $("$scan" --orders 3 "$tmp/site.csv")"
# The planner's check reads its own site file back: its channels, its fixed stations.
"$bin" --step 0.025 --tx-tx 0.4 --im3 0.01 --im3x3 0.01 --check "$tmp/site.csv" >"$tmp/check.txt" ||
  fail "check of the site: status $?: $(cat "$tmp/check.txt")"
grep -q '^checked with 1 fixed transmitter, 1 fixed receiver and 0 existing channels$' "$tmp/check.txt" ||
  fail "check of the site: $(cat "$tmp/check.txt")"
# The same rules with a receiver the scan is shown to catch: a product put on it.
printf 'x,%s,rx,0\n' "$(awk -F, 'NR==2{a=$2} NR==3{b=$2} END{printf "%.3f", 2*a-b}' "$tmp/site.csv")" >>"$tmp/site.csv"
status=0
"$bin" --step 0.025 --tx-tx 0.4 --im3 0.01 --im3x3 0.01 --check "$tmp/site.csv" >"$tmp/check.txt" || status=$?
[ $status = 1 ] && grep -q '^  2·ch 1 − ch 2 falls into the window of receiver x$' "$tmp/check.txt" ||
  fail "check misses the planted hit: $(cat "$tmp/check.txt")"
[ -n "$("$scan" --orders 3 --jsonl "$tmp/site.csv")" ] || fail "scan misses a planted hit"
# The scan's window is not the planner's guard: with 0.2 MHz channels a
# third-order product hits within (0.2 + 3 x 0.2) / 2 = 0.4 of a channel, so
# a set whose guards are 0.2 keeps every rule of the plan and still shows
# hits in the scan, and one whose guards are wider than 0.4 shows none.
for guard in 0.2 0.425; do
  "$bin" --range 470-482 --bandwidth 0.2 --tx-tx 0.4 --im3 $guard --im3x3 $guard --iterations 20 --seed 2 \
    --threads 2 --site "$tmp/wide.csv" >/dev/null || fail "bandwidth $guard: status $?"
  "$bin" --bandwidth 0.2 --tx-tx 0.4 --im3 $guard --im3x3 $guard --check "$tmp/wide.csv" >/dev/null ||
    fail "bandwidth $guard: the check of its own site fails"
  hits=$("$scan" --orders 3 --jsonl "$tmp/wide.csv" | wc -l)
  case $guard in
    0.2) [ "$hits" -gt 0 ] || fail "guards 0.2: the scan finds no hit inside its window" ;;
    *) [ "$hits" = 0 ] || fail "guards $guard: the scan finds $hits hits" ;;
  esac
done
# Rounds instead of time repeat exactly (the report but for its time).
"$bin" --range 476-482 --step 0.025 --tx-tx 0.4 --im3 0.01 --im3x3 0.01 --fixed "$tmp/fixed.csv" \
  --iterations 30 --seed 3 --threads 2 | sed 1d | cmp -s - <(sed 1d "$tmp/plan.txt") || fail "--iterations does not repeat"

# Groups with an exclusion by TV channel, as JSON.
cat >"$tmp/groups.csv" <<'CSV'
name,count,ranges,step,tx_tx,im3,im3x3
mics,4,470-482,0.025,0.4,0.2,0.15
iem,3,470-482,0.025,0.6,0.3,0.2
CSV
"$bin" --groups "$tmp/groups.csv" --tv us:15 --time 1 --json >"$tmp/groups.json" 2>/dev/null || fail "groups: status $?"
python3 - "$tmp/groups.json" <<'PY' || fail "groups JSON: $(cat "$tmp/groups.json")"
import json, sys
d = json.load(open(sys.argv[1]))
groups = {g["name"]: g["chosen"] for g in d["groups"]}
assert groups["mics"] == 4 and 1 <= groups["iem"] <= 3, groups
for c in d["channels"]:
    assert not (476 <= c["freq"] <= 482), c
    assert c["closest"] is None or c["closest"] >= 0.15
PY

# A picture beside the plan: the plan unchanged, the file a whole SVG.
mics="--range 470-482 --tx-tx 0.4 --im3 0.2 --im3x3 0.15 --tv us:14 --iterations 40 --seed 5 --threads 2"
# shellcheck disable=SC2086
"$bin" $mics --svg "$tmp/mics.svg" >"$tmp/mics1.txt" 2>/dev/null || fail "--svg: status $?"
# shellcheck disable=SC2086
"$bin" $mics | sed 1d | cmp -s - <(sed 1d "$tmp/mics1.txt") || fail "--svg changes the plan"
grep -q '>TV 14</text>' "$tmp/mics.svg" || fail "--svg: no TV 14"
xmllint --noout "$tmp/mics.svg" || fail "--svg: not XML"
tail -1 "$tmp/mics.svg" | grep -q '^</svg>$' || fail "--svg: not whole"
# One that cannot be written: the file and the reason, nothing on standard
# output and nothing left behind; a name that cannot be created is refused
# before the search (status 2), a write that fails after it (status 1).
for case in "$tmp/none/p.svg:2" /dev/full:1; do
  target=${case%:*}
  set +e
  "$bin" --range 470-476 --tx-tx 0.4 --im3 0.2 --iterations 5 --svg "$target" >"$tmp/out" 2>"$tmp/err"
  status=$?
  set -e
  [ $status -eq "${case##*:}" ] || fail "--svg $target: status $status"
  [ ! -s "$tmp/out" ] || fail "--svg $target: the plan written though its picture failed"
  grep -q "^straymix-plan: $target: " "$tmp/err" || fail "--svg $target: $(cat "$tmp/err")"
done
[ ! -e "$tmp/none" ] || fail "--svg: a directory made"

# Bad input: what is wrong and the usage line on standard error, status 2.
for args in "--range 470-476 --step 0" "--range 476-470" "--range 470-476 --tv us:99" \
            "--range 470-476 --count 99 --tx-tx 0.4" "--range 470-476 --svg -" "--range 470-476 --svg a --svg b" \
            "--range 470-476 --site x.csv --svg x.csv"; do
  set +e
  # shellcheck disable=SC2086
  "$bin" $args >"$tmp/out" 2>"$tmp/err"
  status=$?
  set -e
  [ $status -eq 2 ] || fail "$args: status $status"
  [ ! -s "$tmp/out" ] || fail "$args: output"
  [ "$(wc -l <"$tmp/err")" -eq 2 ] && grep -q '^straymix-plan: --' "$tmp/err" && tail -1 "$tmp/err" | grep -q '^usage: ' ||
    fail "$args: $(cat "$tmp/err")"
done
printf 'name,count,ranges\nmics,x,470-476\n' >"$tmp/bad.csv"
set +e
"$bin" --groups "$tmp/bad.csv" >"$tmp/out" 2>"$tmp/err"
status=$?
set -e
[ $status -eq 2 ] || fail "bad groups file: status $status"
[ "$(cat "$tmp/err")" = "straymix-plan: $tmp/bad.csv:2: count 'x' is not a whole number from 1 to 1000000" ] ||
  fail "bad groups file: $(cat "$tmp/err")"
echo "straymix-plan installed: ok"
