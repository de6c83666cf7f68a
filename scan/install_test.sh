#!/usr/bin/env bash
# End-to-end test of straymix-scan as installed: `cmake --install` of the
# build into a scratch prefix, then the installed command on CSV files.
#   install_test.sh BUILD-DIR [CMAKE]
set -euo pipefail
build=$1
cmake=${2:-cmake}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$tmp/prefix" >/dev/null
bin=$tmp/prefix/bin/straymix-scan
[ -x "$bin" ] || fail "no $bin"
[ -f "$tmp/prefix/share/man/man1/straymix-scan.1" ] || fail "no manual page"
[ "$("$bin" --version)" = "straymix-scan 1.0.0" ] || fail "--version: $("$bin" --version)"
"$bin" --help | grep -q '^Usage: straymix-scan' || fail "--help"

# The calculator's FM case and the AM pair at one site.
cat >"$tmp/site.csv" <<'CSV'
name,freq,role,bandwidth
F1,98.9,tx,0
F2,96.5,tx,0
studio link,101.3,rx,0
AM1,1340,tx
AM2,1240,tx
am monitor,1440,rx
CSV
cat >"$tmp/want.txt" <<'TXT'
receiver     product              order    freq  offset
am monitor   2·AM1 − AM2              3    1440       0
studio link  2·F1 − F2                3   101.3     0.0

hits by order: 2: 0, 3: 2, 5: 0 (2 in all)
receivers by hits:
  am monitor   1440.0  1
  studio link   101.3  1
fix list (each transmitter taken away with those above it):
  F1     98.9  1 fewer  1 left
  AM1  1340.0  1 fewer  0 left
TXT
# The table's "·" and "−" in a UTF-8 locale, "*" and "-" in any other.
export LC_ALL=C.UTF-8
"$bin" "$tmp/site.csv" >"$tmp/got.txt" || fail "exit status $?"
diff -u "$tmp/want.txt" "$tmp/got.txt" || fail "the table differs"
"$bin" <"$tmp/site.csv" | cmp -s - "$tmp/want.txt" || fail "standard input reads differently"
[ "$(LC_ALL=C "$bin" "$tmp/site.csv" | sed -n 3p)" = "studio link  2*F1 - F2                3   101.3     0.0" ] ||
  fail "the table outside UTF-8: $(LC_ALL=C "$bin" "$tmp/site.csv" | sed -n 3p)"

[ "$("$bin" --victim 101.3 "$tmp/site.csv" | sed -n 2p)" = "victim    2·F1 − F2                3  101.3     0.0" ] ||
  fail "--victim"
[ "$("$bin" --decimals 3 --victim 101.3 "$tmp/site.csv" | sed -n 2p)" = "victim    2·F1 − F2                3  101.300   0.000" ] ||
  fail "--decimals: $("$bin" --decimals 3 --victim 101.3 "$tmp/site.csv" | sed -n 2p)"

# --summary: the counts alone, no hit lines; as one JSON document with --json.
cat >"$tmp/want-summary.txt" <<'TXT'
hits by order: 2: 0, 3: 2, 5: 0 (2 in all)
receivers by hits:
  am monitor   1440.0  1
  studio link   101.3  1
fix list (each transmitter taken away with those above it):
  F1     98.9  1 fewer  1 left
  AM1  1340.0  1 fewer  0 left
TXT
"$bin" --summary "$tmp/site.csv" | diff -u "$tmp/want-summary.txt" - || fail "--summary"
"$bin" --summary --json "$tmp/site.csv" | grep -qF '{"summary": {"hits":2,"by_order":{"2":0,"3":2,"5":0},"receivers":[{"rx":"am monitor",' ||
  fail "--summary --json"

# CSV and JSON in ASCII whatever the locale, each term's transmitter named.
"$bin" --csv --orders 3 "$tmp/site.csv" >"$tmp/got.csv"
cat >"$tmp/want.csv" <<'CSV'
receiver,rx_freq,product,order,freq,offset,tx1,k1,tx2,k2,tx3,k3
am monitor,1440,2*AM1 - AM2,3,1440,0,AM1,2,AM2,-1,,
studio link,101.3,2*F1 - F2,3,101.3,0.0,F1,2,F2,-1,,
CSV
diff -u "$tmp/want.csv" "$tmp/got.csv" || fail "--csv"
"$bin" --jsonl "$tmp/site.csv" >"$tmp/got.jsonl"
cat >"$tmp/want.jsonl" <<'JSON'
{"rx":"am monitor","rx_freq":1440,"product":"2*AM1 - AM2","order":3,"freq":1440,"offset":0,"terms":[{"tx":"AM1","freq":1340,"k":2},{"tx":"AM2","freq":1240,"k":-1}]}
{"rx":"studio link","rx_freq":101.3,"product":"2*F1 - F2","order":3,"freq":101.3,"offset":0.0,"terms":[{"tx":"F1","freq":98.9,"k":2},{"tx":"F2","freq":96.5,"k":-1}]}
JSON
diff -u "$tmp/want.jsonl" "$tmp/got.jsonl" || fail "--jsonl"
"$bin" --json "$tmp/site.csv" >"$tmp/got.json"
{
  printf '{"hits": [\n'
  sed '$!s/$/,/' "$tmp/want.jsonl"
  printf '],\n"summary": {"hits":2,"by_order":{"2":0,"3":2,"5":0},"receivers":[{"rx":"am monitor","rx_freq":1440.0,"hits":1,"by_order":{"2":0,"3":1,"5":0}},{"rx":"studio link","rx_freq":101.3,"hits":1,"by_order":{"2":0,"3":1,"5":0}}],"fix":[{"tx":"F1","tx_freq":98.9,"removed":1,"remaining":1,"exact":true},{"tx":"AM1","tx_freq":1340.0,"removed":1,"remaining":0,"exact":true}]}}\n'
} >"$tmp/want.json"
diff -u "$tmp/want.json" "$tmp/got.json" || fail "--json"
if command -v python3 >/dev/null 2>&1; then
  python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert len(d["hits"]) == d["summary"]["hits"] == 2' \
    "$tmp/got.json" || fail "--json is not one JSON document"
fi

# A spreadsheet's file in a decimal-comma locale: semicolons, decimal commas.
printf 'name;freq;role;bandwidth\nF1;98,9;tx;0\nF2;96,5;tx;0\nstudio link;101,3;rx;0\n' >"$tmp/semi.csv"
[ "$("$bin" "$tmp/semi.csv" | sed -n 2p)" = "studio link  2·F1 − F2         3  101.3     0.0" ] || fail "semicolons"

# --top 2: each receiver's first two lines of the whole table, the most
# serious; --max-offset 2: the lines of the table within 2 of the receiver;
# the summary says that the table is cut.
printf 'name,freq,role,bandwidth\nA,100,tx,0\nB,110,tx,0\nC,125,tx,0\nnear,90,rx,30\nfar,120,rx,40\n' >"$tmp/three.csv"
"$bin" --csv "$tmp/three.csv" >"$tmp/all.csv"
[ "$(wc -l <"$tmp/all.csv")" -gt 10 ] || fail "three tones: $(cat "$tmp/all.csv")"
[ "$("$bin" --csv --top 2 "$tmp/three.csv")" = "$(awk -F, 'NR == 1 || seen[$1]++ < 2' "$tmp/all.csv")" ] ||
  fail "--top 2: $("$bin" --csv --top 2 "$tmp/three.csv")"
[ "$("$bin" --csv --max-offset 2 "$tmp/three.csv")" = "$(awk -F, 'NR == 1 || ($6 <= 2 && $6 >= -2)' "$tmp/all.csv")" ] ||
  fail "--max-offset 2: $("$bin" --csv --max-offset 2 "$tmp/three.csv")"
"$bin" --top 2 "$tmp/three.csv" | grep -q '^at most the 2 most serious hits of each receiver' || fail "--top: summary"
[ "$("$bin" --summary "$tmp/three.csv" | sed -n 1p)" = "hits by order: 2: 0, 3: 8, 5: 8 (16 in all)" ] ||
  fail "--summary: $("$bin" --summary "$tmp/three.csv")"

# No hits: said so in the table, with the orders searched; CSV its header,
# JSON its empty list; success.
printf 'name,freq,role\nA,100,tx\nB,200,tx\nR,5000,rx\n' >"$tmp/none.csv"
[ "$("$bin" --orders 3,5 "$tmp/none.csv")" = "no hits (orders searched: 3, 5)" ] || fail "table without hits"
[ "$("$bin" --csv "$tmp/none.csv")" = "receiver,rx_freq,product,order,freq,offset,tx1,k1,tx2,k2,tx3,k3" ] ||
  fail "CSV without hits"
[ "$("$bin" --json --orders 3 "$tmp/none.csv" | tr -d '\n')" = '{"hits": [],"summary": {"hits":0,"by_order":{"3":0},"receivers":[],"fix":[]}}' ] ||
  fail "JSON without hits"
[ -z "$("$bin" --jsonl "$tmp/none.csv")" ] || fail "JSON lines without hits"

# A bad line: its place on standard error, nothing on standard output, status 2.
printf 'name,freq,role\nA,100,tx\nB,-3,tx\n' >"$tmp/bad.csv"
set +e
"$bin" "$tmp/bad.csv" >"$tmp/out" 2>"$tmp/err"
status=$?
set -e
[ $status -eq 2 ] || fail "bad line: status $status"
[ ! -s "$tmp/out" ] || fail "bad line: output"
[ "$(cat "$tmp/err")" = "$tmp/bad.csv:3: negative frequency '-3'" ] || fail "bad line: $(cat "$tmp/err")"

# A directory named as the input: what is wrong, status 2.
set +e
"$bin" "$tmp" >"$tmp/out" 2>"$tmp/err"
status=$?
set -e
[ $status -eq 2 ] || fail "directory: status $status"
[ "$(cat "$tmp/err")" = "straymix-scan: $tmp: Is a directory" ] || fail "directory: $(cat "$tmp/err")"

# A bad argument: what is wrong with which option, the usage line, status 2.
for args in "--orders 11|--orders: 11 is not an order from 2 to 9" "--csv --csv|--csv: given more than once" \
            "--top 0|--top: 0 is less than 1" "--jsonl --json|--json: one output format only, and --jsonl is given"; do
  set +e
  # shellcheck disable=SC2086
  "$bin" ${args%%|*} "$tmp/site.csv" >"$tmp/out" 2>"$tmp/err"
  status=$?
  set -e
  [ $status -eq 2 ] || fail "${args%%|*}: status $status"
  [ ! -s "$tmp/out" ] || fail "${args%%|*}: output"
  [ "$(sed -n 1p "$tmp/err")" = "straymix-scan: ${args#*|}" ] && [ "$(wc -l <"$tmp/err")" -eq 2 ] &&
    sed -n 2p "$tmp/err" | grep -q '^usage: straymix-scan' || fail "${args%%|*}: $(cat "$tmp/err")"
done
"$bin" -h | grep -q '^Usage: straymix-scan' || fail "-h"

# Nothing to look for: one line, status 2.
printf 'name,freq,role\nA,100,tx\nB,200,tx\n' >"$tmp/notx.csv"
set +e
"$bin" "$tmp/notx.csv" >"$tmp/out" 2>"$tmp/err"
status=$?
set -e
[ $status -eq 2 ] || fail "no receivers: status $status"
[ "$(cat "$tmp/err")" = "straymix-scan: $tmp/notx.csv: no receivers (role rx) and no --victim: nothing to look for" ] ||
  fail "no receivers: $(cat "$tmp/err")"

# A name twice in one role: its place, status 2.
printf 'name,freq,role\nA,100,tx\nB,200,tx\nA,300,tx\nA,250,rx\n' >"$tmp/twice.csv"
set +e
"$bin" "$tmp/twice.csv" >"$tmp/out" 2>"$tmp/err"
status=$?
set -e
[ $status -eq 2 ] || fail "a name twice: status $status"
[ "$(cat "$tmp/err")" = "$tmp/twice.csv:4: transmitter 'A' is named on line 2 already" ] ||
  fail "a name twice: $(cat "$tmp/err")"
# An endless input under a memory limit: a message and status 1, not a
# crash.  (Not for a build with AddressSanitizer, which needs more address
# space than any such limit leaves.)
libs=$(ldd "$bin" 2>/dev/null || true)
if [[ $libs != *libasan* ]]; then
  set +e
  (ulimit -v 524288 && exec "$bin" /dev/zero) >"$tmp/out" 2>"$tmp/err"
  status=$?
  set -e
  [ $status -eq 1 ] || fail "endless input: status $status"
  [ "$(cat "$tmp/err")" = "straymix-scan: out of memory" ] || fail "endless input: $(cat "$tmp/err")"

  # Memory bounded whatever the hits: 400 transmitters and 400 receivers on
  # the 12.5 kHz channels of 400 to 500 MHz give some five million hits of
  # the third order (holding them all took 300 MB, and failed under the
  # limit below).  Under 384 MB of address space the whole table streams
  # out, the same hits as the summary counts unlimited; under 64 MB the run
  # ends in one line and status 1, not a kill.
  awk 'BEGIN { srand(7); print "name,freq,role,bandwidth"
               for (i = 0; i < 800; i++)
                 printf "%s%d,%.4f,%s,0.0125\n", i < 400 ? "T" : "R", i, (32000 + int(rand() * 8001)) * 0.0125,
                        i < 400 ? "tx" : "rx" }' >"$tmp/dense.csv"
  hits=$("$bin" --summary --orders 3 "$tmp/dense.csv" | awk '/^hits by order/ { gsub(/[()]/, ""); print $(NF - 2) }')
  [ "$hits" -gt 3000000 ] || fail "dense site: $hits hits"
  set +e
  lines=$( (ulimit -v 393216 && exec "$bin" --csv --orders 3 "$tmp/dense.csv") 2>"$tmp/err" | wc -l)
  status=${PIPESTATUS[0]}
  set -e
  [ $status -eq 0 ] && [ ! -s "$tmp/err" ] || fail "dense site under 384 MB: status $status, $(cat "$tmp/err")"
  [ "$lines" -eq $((hits + 1)) ] || fail "dense site under 384 MB: $lines lines for $hits hits"
  set +e
  (ulimit -v 65536 && exec "$bin" --orders 3 "$tmp/dense.csv") >/dev/null 2>"$tmp/err"
  status=$?
  set -e
  [ $status -eq 1 ] || fail "dense site under 64 MB: status $status"
  [ "$(cat "$tmp/err")" = "straymix-scan: out of memory" ] || fail "dense site under 64 MB: $(cat "$tmp/err")"
fi
# Levels, worked out by hand.  R: P_A = 40 - 60, P_B = 40 - 70, 2A - B in
# its front end 2*(-20) + (-30) - 2*0 = -70 dBm, 40 dB over -110; made in A,
# B arrives there at 40 - 50 and leaves 10 dB lower, -20 - 60 = -80: weaker.
# R2 (defaults -107 dBm, IIP3 -2): 2B - A in its front end 3*(-40) + 4 =
# -116; made in B, -20 - 80 = -100 dBm, 7 dB over: from the transmitter.
cat >"$tmp/lv.csv" <<'CSV'
name,freq,role,power,threshold,iip3
A,100,tx,40,,
B,100.5,tx,40,,
R,99.5,rx,,-110,0
R2,101,rx,,,
CSV
cat >"$tmp/iso.csv" <<'CSV'
a,b,isolation
A,R,60
B,R,70
A,B,50
A,R2,80
B,R2,80
CSV
cat >"$tmp/want-lv.csv" <<'CSV'
receiver,rx_freq,product,order,freq,offset,tx1,k1,tx2,k2,tx3,k3,level,margin,origin,partial
R,99.5,2*A - B,3,99.5,0.0,A,2,B,-1,,,-70.0,40.0,rx,0
R2,101,2*B - A,3,101.0,0.0,B,2,A,-1,,,-100.0,7.0,tx,0
CSV
"$bin" --csv --orders 3 --isolation "$tmp/iso.csv" "$tmp/lv.csv" | diff -u "$tmp/want-lv.csv" - || fail "levelled CSV"
"$bin" --jsonl --orders 3 --isolation "$tmp/iso.csv" "$tmp/lv.csv" | sed -n 2p |
  grep -q '"terms":\[.*\],"level":-100.0,"margin":7.0,"origin":"tx","partial":false}$' || fail "levelled JSON lines"
"$bin" --json --orders 3 --isolation "$tmp/iso.csv" "$tmp/lv.csv" |
  grep -q '"worst_margin":40.0}' || fail "levelled JSON summary"
# --min-margin and --top keep what the whole list's margins say.
"$bin" --csv --orders 3 --min-margin 10 --isolation "$tmp/iso.csv" "$tmp/lv.csv" |
  cmp -s - <(awk -F, 'NR == 1 || $14 >= 10' "$tmp/want-lv.csv") || fail "--min-margin against the whole list"
"$bin" --orders 3 --min-margin 10 --isolation "$tmp/iso.csv" "$tmp/lv.csv" |
  grep -q '^only the hits of a margin of at least 10.0 dB' || fail "--min-margin not said in the summary"
"$bin" --orders 3 --isolation "$tmp/iso.csv" "$tmp/lv.csv" | grep -q '^Levels are estimates' ||
  fail "levelled summary without its warning"
[ "$("$bin" --summary --orders 3 --isolation "$tmp/iso.csv" "$tmp/lv.csv" | sed -n 1,2p | tr '\n' '|')" = \
  "hits by order: 3: 2 (2 in all)|levels: 2 above threshold, 2 worked out (0 in one place only), 0 unknown|" ] ||
  fail "levelled --summary: $("$bin" --summary --orders 3 --isolation "$tmp/iso.csv" "$tmp/lv.csv")"
# Each option's bad value, and an isolation file's bad line.
expect_error() {
  local want=$1
  shift
  set +e
  "$bin" "$@" >/dev/null 2>"$tmp/err"
  local status=$?
  set -e
  [ $status -eq 2 ] && [ "$(head -1 "$tmp/err")" = "$want" ] || fail "$*: status $status, $(cat "$tmp/err")"
}
printf 'a,b,isolation\nA,R,60\nA,Q,3\n' >"$tmp/bad-iso.csv"
expect_error "straymix-scan: --min-margin: x is not a number" --min-margin x "$tmp/lv.csv"
expect_error "straymix-scan: --unit: furlong is not Hz, kHz, MHz or GHz" --unit furlong "$tmp/lv.csv"
expect_error "straymix-scan: --min-margin: no levels: no transmitter of the site gives its power" \
  --min-margin 3 "$tmp/site.csv"
expect_error "straymix-scan: --isolation: no levels: no transmitter of the site gives its power" \
  --isolation "$tmp/iso.csv" "$tmp/site.csv"
expect_error "$tmp/bad-iso.csv:3: unknown station 'Q'" --isolation "$tmp/bad-iso.csv" "$tmp/lv.csv"
expect_error "straymix-scan: $tmp/missing-iso.csv: No such file or directory" --isolation "$tmp/missing-iso.csv" "$tmp/lv.csv"
echo "straymix-scan installed: ok"
