#!/usr/bin/env bash
# Interrupted runs through the real binaries.  The planner's first SIGINT or
# SIGTERM stops the search, whichever is running, and writes the best set so
# far everywhere it was asked for, saying that it is not proved; a second
# one ends it at once.  The scanner, interrupted while it lists (held by a
# pipe read slowly, so that the signal comes mid-listing whatever the
# machine), ends its output so that it cannot pass for complete, in every
# format, levels on and off, and never puts its picture in place.
#   interrupts.sh STRAYMIX-SCAN STRAYMIX-PLAN
set -euo pipefail
scan=$(realpath "$1")
plan=$(realpath "$2")
tmp=$(mktemp -d)
started=()
cleanup() {
  local p
  for p in "${started[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$tmp"
export LC_ALL=C.UTF-8

# wait_for FILE TEXT: until FILE holds TEXT (a fixed string), 60 s at most.
wait_for() {
  local i
  for ((i = 0; i < 1200; i++)); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "no '$2' in $1: $(cat "$1" 2>/dev/null)"
}
# reap PID: its exit status in $status.
reap() {
  status=0
  wait "$1" || status=$?
}
hidden() {
  local f
  for f in .[!.]*; do [ -e "$f" ] && echo "$f"; done
  true
}
# A job of a script starts with SIGINT ignored, as the shell leaves it to
# keep the terminal's Ctrl-C from it: `signalled COMMAND... &` runs it as if
# from a terminal, with the job's own pid.
signalled() { exec env --default-signal=INT,TERM "$@"; }
# second_sigint WHO: the job $pid, sent SIGINT once and held by a pipe on
# descriptor 3 that no one reads, runs on; a second SIGINT ends it, 130.
second_sigint() {
  sleep 0.2
  kill -0 "$pid" 2>/dev/null || fail "the first SIGINT ended the $1 while it wrote"
  kill -INT "$pid"
  reap "$pid"
  exec 3<&-
  [ "$status" = 130 ] || fail "a second SIGINT to the $1: status $status"
}
# ThreadSanitizer runs a signal's handler only once the thread leaves the
# call it is blocked in: the ends held by a pipe are not tried under it.
held_ends=yes
[[ $(ldd "$scan" 2>/dev/null || true) == *libtsan* ]] && held_ends=
whole_svg() { tail -1 "$1" | grep -qx '</svg>' && xmllint --noout "$1"; }

# The planner: the local search on a band too large to prove, the branch
# and bound, the ruler search; each format; SIGINT and SIGTERM.
while read -r sig want format args; do
  [ "$format" = - ] && format=
  rm -f plan.out plan.err  # waited for below: none left from the last run
  printf 'old site\n' >plan.csv
  # shellcheck disable=SC2086
  signalled "$plan" $args --time 20 $format --site plan.csv --svg plan.svg >plan.out 2>plan.err &
  pid=$!
  started+=("$pid")
  wait_for plan.err "channels so far"
  kill -"$sig" "$pid"
  reap "$pid"
  what="$sig to $args $format"
  [ "$status" = "$want" ] || fail "$what: status $status, $(cat plan.err)"
  grep -qx 'straymix-plan: interrupted: the set written is the best found so far, not proved the most there are' plan.err ||
    fail "$what: $(cat plan.err)"
  ! grep -qF '(proved' plan.out || fail "$what: claims a proof: $(head -1 plan.out)"
  case $format in
    "") n=$(sed -n 's/^\([0-9]*\) channels: the best found before the run was interrupted at [0-9.]* s, not proved the most there are; .*/\1/p' plan.out) ;;
    --csv) n=$(($(wc -l <plan.out) - 1)) ;;
    --json) n=$(python3 -c 'import json, sys
d = json.load(open("plan.out"))
assert d["optimal"] is False and d["interrupted"] is True and d["seconds"] < 20, d
print(len(d["channels"]))') || fail "$what: $(cat plan.out)" ;;
  esac
  [ -n "$n" ] && [ "$n" -gt 1 ] || fail "$what: no set: $(head -3 plan.out)"
  [ "$(grep -c ',txrx,' plan.csv)" = "$n" ] || fail "$what: the site file does not hold the $n channels"
  "$scan" --orders 3 --csv plan.csv >/dev/null || fail "$what: the site file does not read back"
  whole_svg plan.svg || fail "$what: the picture is not whole"
  [ -z "$(hidden)" ] || fail "$what: left $(hidden)"
done <<'CASES'
INT 130 - --range 470-608 --tx-tx 0.4 --im3 0.2 --im3x3 0.15
TERM 143 --json --range 470-500 --tx-tx 0.3 --im3 0.1 --im3x3 0.1 --im5 0.05
INT 130 --csv --range 470-485.975 --im3 0.025 --im3x3 0.025
CASES

# A second SIGINT ends the planner at once, here while it is held writing a
# long report into a pipe that no one reads: the old site file and picture
# stay as they were, and no temporary file is left.
if [ -n "$held_ends" ]; then
  printf 'old site\n' >old.csv
  printf 'old picture\n' >old.svg
  rm plan.err
  mkfifo plan.pipe
  exec 3<>plan.pipe
  # Two groups that want more than fit between them: spacing alone, but
  # searched for the whole time.
  printf 'name,count,ranges,tx_tx\na,2000,470-608,0.05\nb,2000,470-608,0.05\n' >held.csv
  signalled "$plan" --groups held.csv --time 20 --site old.csv --svg old.svg >plan.pipe 2>plan.err &
  pid=$!
  started+=("$pid")
  wait_for plan.err "channels so far"
  kill -INT "$pid"
  # Past the search: the picture is written whole beside the old one.
  for ((i = 0; i < 1200; i++)); do
    for f in .old.svg.*; do [ -f "$f" ] && tail -1 "$f" | grep -qx '</svg>' && break 2; done
    sleep 0.05
  done
  second_sigint planner
  [ "$(cat old.csv)" = "old site" ] && [ "$(cat old.svg)" = "old picture" ] || fail "a second SIGINT: the old files changed"
  [ -z "$(hidden)" ] || fail "a second SIGINT: left $(hidden)"
fi

# A run started with SIGINT ignored (a job of a script, nohup) keeps it so.
rm plan.err
"$plan" --range 470-608 --tx-tx 0.4 --im3 0.2 --im3x3 0.15 --time 2 >plan.out 2>plan.err &
pid=$!
started+=("$pid")
wait_for plan.err "channels so far"
kill -INT "$pid"
reap "$pid"
[ "$status" = 0 ] && grep -q '^[0-9]* channels: the best found in ' plan.out || fail "SIGINT ignored: status $status, $(head -1 plan.out)"

# The scanner.  Sites of 1,500 transmitters and receivers on the hertz from
# 400 MHz to 4 GHz, with levels and without: some hundreds of kB of output.
site() {
  awk -v n=1500 -v lv="$1" 'BEGIN {
    srand(11)
    print "name,freq,role,bandwidth" (lv ? ",power,x,y,z" : "")
    for (i = 0; i < n; i++)
      printf "T%d,%.9f,tx,0%s\n", i, 400 + rand() * 3600, lv ? sprintf(",40,%d,%d,30", i % 100 * 10, int(i / 100) * 10) : ""
    for (i = 0; i < n; i++)
      printf "R%d,%.9f,rx,0%s\n", i, 400 + rand() * 3600, lv ? sprintf(",,%d,%d,20", i % 100 * 10 + 5, int(i / 100) * 10 + 5) : ""
  }'
}
site 0 >plain.csv
site 1 >levels.csv
mkfifo scan.pipe
# interrupted SIG SITE FORMAT SVG: the scan of SITE in FORMAT with --svg
# SVG, its first 64 kB read, then SIG, then the rest read; its output in
# scan.out, its status in $status.
interrupted() {
  local sig=$1 site=$2 format=$3 svg=$4
  # shellcheck disable=SC2086
  signalled "$scan" --orders 3 $format --svg "$svg" "$site" >scan.pipe 2>scan.err &
  pid=$!
  started+=("$pid")
  exec 3<scan.pipe
  dd bs=65536 count=1 iflag=fullblock <&3 >scan.out 2>/dev/null
  kill -"$sig" "$pid"
  cat <&3 >>scan.out
  exec 3<&-
  reap "$pid"
}
while read -r sig want site format svg; do
  [ "$format" = - ] && format=
  what="$sig to the scan of $site $format"
  # shellcheck disable=SC2086
  "$scan" --orders 3 $format "$site" >whole.out || fail "$what: the whole scan failed"
  rm -f old.svg
  [ "$svg" = old.svg ] && printf 'old picture\n' >old.svg
  interrupted "$sig" "$site" "$format" "$svg"
  [ "$status" = "$want" ] || fail "$what: status $status, $(cat scan.err)"
  [ "$(cat scan.err)" = "straymix-scan: interrupted: the output is incomplete" ] || fail "$what: said $(cat scan.err)"
  # What was listed is the whole scan's beginning; JSON is one document
  # that says it is not complete.
  listed=scan.out
  if [ "$format" = --json ]; then
    python3 -c 'import json, sys; d = json.load(open("scan.out")); assert d["complete"] is False and "summary" not in d, d.keys()' ||
      fail "$what: not a JSON document saying it is incomplete: $(tail -c 300 scan.out)"
    [ "$(tail -2 scan.out)" = $'],\n"complete": false}' ] || fail "$what: the end: $(tail -c 100 scan.out)"
    head -n -2 scan.out >listed.out
    listed=listed.out
  fi
  [ "$(wc -c <"$listed")" -gt 65536 ] && cmp -s "$listed" <(head -c "$(wc -c <"$listed")" whole.out) ||
    fail "$what: not the beginning of the whole scan"
  case $format in "" | --json) ! cmp -s "$listed" whole.out || fail "$what: the summary written" ;; esac
  if [ "$svg" = old.svg ]; then
    [ "$(cat old.svg)" = "old picture" ] || fail "$what: the old picture changed"
  else
    [ ! -e "$svg" ] || fail "$what: a picture put in place"
  fi
  [ -z "$(hidden)" ] || fail "$what: left $(hidden)"
done <<'CASES'
INT 130 plain.csv - old.svg
TERM 143 plain.csv --json new.svg
INT 130 plain.csv --csv old.svg
TERM 143 levels.csv - new.svg
INT 130 levels.csv --json old.svg
TERM 143 levels.csv --jsonl new.svg
CASES

# The summary alone is counted without a listing: an interrupt as soon as
# the scanner's handlers are in place (the job is the scanner, not yet the
# shell or env that start it, and catches SIGINT) stops the count, and the
# JSON document says it is not complete.
signalled "$scan" --orders 3 --summary --json plain.csv >scan.out 2>scan.err &
pid=$!
started+=("$pid")
for ((i = 0; i < 6000; i++)); do
  # The name first: once it is the scanner's, what it catches is too.
  if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = straymix-scan ]; then
    caught=$(sed -n 's/^SigCgt:\t//p' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$caught" ] && (((0x$caught & 2) != 0)) && break
  fi
  sleep 0.01
done
kill -INT "$pid"
reap "$pid"
[ "$status" = 130 ] && [ "$(cat scan.out)" = '{"complete": false}' ] ||
  fail "the summary interrupted: status $status, $(cat scan.out) $(cat scan.err)"

# A second SIGINT ends the scanner at once, here while a pipe that no one
# reads holds it: no picture, old or new, is touched, and nothing is left.
if [ -n "$held_ends" ]; then
  printf 'old picture\n' >old.svg
  signalled "$scan" --orders 3 --svg old.svg plain.csv >scan.pipe 2>scan.err &
  pid=$!
  started+=("$pid")
  exec 3<scan.pipe
  dd bs=65536 count=1 iflag=fullblock <&3 >/dev/null 2>&1
  kill -INT "$pid"
  second_sigint scanner
  [ "$(cat old.svg)" = "old picture" ] && [ -z "$(hidden)" ] || fail "a second SIGINT to the scanner: the picture touched or left"
fi
echo "interrupts: the planner writes its best set, the scanner ends its output as incomplete, a second signal ends either at once"
