#!/usr/bin/env bash
# End-to-end test of straymix-scan as installed: `cmake --install` of the
# build into a scratch prefix, then the installed command on CSV files.
#   scan_install.sh BUILD-DIR [CMAKE]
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
studio link  2·F1 − F2                3   101.3     0.0
am monitor   2·AM1 − AM2              3    1440       0

hits by order: 2: 0, 3: 2, 5: 0 (2 in all)
receivers by hits:
  studio link   101.3  1
  am monitor   1440.0  1
fix list (each transmitter taken away with those above it):
  F1     98.9  1 fewer  1 left
  AM1  1340.0  1 fewer  0 left
TXT
# The table's "·" and "−" in a UTF-8 locale, "*" and "-" in any other.
export LC_ALL=C.UTF-8
"$bin" "$tmp/site.csv" >"$tmp/got.txt" || fail "exit status $?"
diff -u "$tmp/want.txt" "$tmp/got.txt" || fail "the table differs"
"$bin" <"$tmp/site.csv" | cmp -s - "$tmp/want.txt" || fail "standard input reads differently"
[ "$(LC_ALL=C "$bin" "$tmp/site.csv" | sed -n 2p)" = "studio link  2*F1 - F2                3   101.3     0.0" ] ||
  fail "the table outside UTF-8: $(LC_ALL=C "$bin" "$tmp/site.csv" | sed -n 2p)"

[ "$("$bin" --victim 101.3 "$tmp/site.csv" | sed -n 2p)" = "victim    2·F1 − F2                3  101.3     0.0" ] ||
  fail "--victim"
[ "$("$bin" --decimals 3 --victim 101.3 "$tmp/site.csv" | sed -n 2p)" = "victim    2·F1 − F2                3  101.300   0.000" ] ||
  fail "--decimals: $("$bin" --decimals 3 --victim 101.3 "$tmp/site.csv" | sed -n 2p)"

# --summary: the counts alone, no hit lines; as one JSON document with --json.
cat >"$tmp/want-summary.txt" <<'TXT'
hits by order: 2: 0, 3: 2, 5: 0 (2 in all)
receivers by hits:
  studio link   101.3  1
  am monitor   1440.0  1
fix list (each transmitter taken away with those above it):
  F1     98.9  1 fewer  1 left
  AM1  1340.0  1 fewer  0 left
TXT
"$bin" --summary "$tmp/site.csv" | diff -u "$tmp/want-summary.txt" - || fail "--summary"
"$bin" --summary --json "$tmp/site.csv" | grep -qF '{"summary": {"hits":2,"by_order":{"2":0,"3":2,"5":0},"receivers":[{"rx":"studio link",' ||
  fail "--summary --json"

# CSV and JSON in ASCII whatever the locale, each term's transmitter named.
"$bin" --csv --orders 3 "$tmp/site.csv" >"$tmp/got.csv"
cat >"$tmp/want.csv" <<'CSV'
receiver,rx_freq,product,order,freq,offset,tx1,k1,tx2,k2,tx3,k3,kind,self,stage
studio link,101.3,2*F1 - F2,3,101.3,0.0,F1,2,F2,-1,,,im,false,
am monitor,1440,2*AM1 - AM2,3,1440,0,AM1,2,AM2,-1,,,im,false,
CSV
diff -u "$tmp/want.csv" "$tmp/got.csv" || fail "--csv"
"$bin" --jsonl "$tmp/site.csv" >"$tmp/got.jsonl"
cat >"$tmp/want.jsonl" <<'JSON'
{"rx":"studio link","rx_freq":101.3,"product":"2*F1 - F2","order":3,"freq":101.3,"offset":0.0,"terms":[{"tx":"F1","freq":98.9,"k":2},{"tx":"F2","freq":96.5,"k":-1}],"kind":"im","self":false}
{"rx":"am monitor","rx_freq":1440,"product":"2*AM1 - AM2","order":3,"freq":1440,"offset":0,"terms":[{"tx":"AM1","freq":1340,"k":2},{"tx":"AM2","freq":1240,"k":-1}],"kind":"im","self":false}
JSON
diff -u "$tmp/want.jsonl" "$tmp/got.jsonl" || fail "--jsonl"
"$bin" --json "$tmp/site.csv" >"$tmp/got.json"
{
  printf '{"hits": [\n'
  sed '$!s/$/,/' "$tmp/want.jsonl"
  printf '],\n"summary": {"hits":2,"by_order":{"2":0,"3":2,"5":0},"receivers":[{"rx":"studio link","rx_freq":101.3,"hits":1,"by_order":{"2":0,"3":1,"5":0}},{"rx":"am monitor","rx_freq":1440.0,"hits":1,"by_order":{"2":0,"3":1,"5":0}}],"fix":[{"tx":"F1","tx_freq":98.9,"removed":1,"remaining":1,"exact":true},{"tx":"AM1","tx_freq":1340.0,"removed":1,"remaining":0,"exact":true}],"by_kind":{"im":2,"harmonic":0,"image":0,"half-if":0,"lo":0,"if-spacing":0,"spacing":0},"harmonics_by_order":{"2":0,"3":0,"4":0,"5":0},"self_left_out":{"hits":0,"findings":0}}}\n'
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
[ "$("$bin" --csv "$tmp/none.csv")" = "receiver,rx_freq,product,order,freq,offset,tx1,k1,tx2,k2,tx3,k3,kind,self,stage" ] ||
  fail "CSV without hits"
[ "$("$bin" --json --orders 3 "$tmp/none.csv" | tr -d '\n')" = '{"hits": [],"summary": {"hits":0,"by_order":{"3":0},"receivers":[],"fix":[],"by_kind":{"im":0,"harmonic":0,"image":0,"half-if":0,"lo":0,"if-spacing":0,"spacing":0},"harmonics_by_order":{"2":0,"3":0},"self_left_out":{"hits":0,"findings":0}}}' ] ||
  fail "JSON without hits"
[ -z "$("$bin" --jsonl "$tmp/none.csv")" ] || fail "JSON lines without hits"

# The other mechanisms, in a section of their own after the hits.  A
# receiver on 200.7 with a 10.7 low-side IF: its oscillator at 190.0 falls
# into the receiver there, a transmitter on its image 179.3 and one on its
# half-IF response 195.35.
cat >"$tmp/if.csv" <<'CSV'
name,freq,role,bandwidth,if,injection
RX200,200.7,rx,0.015,10.7,low
IMG,179.3,tx,0.015,,
HALF,195.35,tx,0.015,,
RX190,190.0,rx,0.015,,
CSV
cat >"$tmp/want-if.txt" <<'TXT'

receiver  kind     source     order    freq  offset  stage
RX190     lo       LO1 RX200         190.00    0.00      1
RX200     image    IMG               179.30    0.00      1
RX200     half-if  HALF              195.35    0.00      1

hits by order: 2: 0, 3: 0, 5: 0 (0 in all)
by kind: im 0, harmonic 0, image 1, half-if 1, lo 1, if-spacing 0, spacing 0
TXT
"$bin" "$tmp/if.csv" | diff -u "$tmp/want-if.txt" - || fail "receiver responses"
# CSV: the same columns as the hits', the kind and the conversion named.
[ "$("$bin" --csv "$tmp/if.csv" | sed -n 3p)" = "RX200,200.70,IMG,,179.30,0.00,IMG,1,,,,,image,false,1" ] ||
  fail "image in CSV: $("$bin" --csv "$tmp/if.csv")"

# A product in the image window, written with its kind and the real
# receiver: 2*B - A = 179.3.
printf 'name,freq,role,bandwidth,if\nRX200,200.7,rx,0.015,10.7\nA,170.0,tx,0.015,\nB,174.65,tx,0.015,\n' >"$tmp/image.csv"
[ "$("$bin" --csv --orders 3 "$tmp/image.csv")" = "receiver,rx_freq,product,order,freq,offset,tx1,k1,tx2,k2,tx3,k3,kind,self,stage
RX200,200.70,2*B - A,3,179.30,0.00,B,2,A,-1,,,image,false,1" ] || fail "a product in the image: $("$bin" --csv --orders 3 "$tmp/image.csv")"
[ "$("$bin" --summary --orders 3 "$tmp/image.csv" | sed -n 2p)" = "by kind: im 0, harmonic 0, image 1, half-if 0, lo 0, if-spacing 0, spacing 0" ] ||
  fail "a product in the image, --summary: $("$bin" --summary --orders 3 "$tmp/image.csv")"

# FM stations 10.6 and 10.8 MHz apart, both within the IF passband of a
# 10.7 MHz receiver: no intermodulation, two IF spacings.
printf 'name,freq,role,bandwidth,if\nFM rx,100.0,rx,0.2,10.7\nA,88.1,tx,0.2,\nB,98.7,tx,0.2,\nC,98.9,tx,0.2,\n' >"$tmp/fm.csv"
"$bin" --orders 3 "$tmp/fm.csv" >"$tmp/got-fm.txt"
grep -qx 'FM rx     if-spacing  B − A          10.60   -0.10      1' "$tmp/got-fm.txt" &&
  grep -qx 'FM rx     if-spacing  C − A          10.80    0.10      1' "$tmp/got-fm.txt" || fail "IF spacing: $(cat "$tmp/got-fm.txt")"
grep -qx 'by kind: im 0, harmonic 0, image 0, half-if 0, lo 0, if-spacing 2, spacing 0' "$tmp/got-fm.txt" ||
  fail "IF spacing counts: $(cat "$tmp/got-fm.txt")"

# The third harmonic of a VHF transmitter in a UHF receiver, counted by
# order; in JSON with its kind.
printf 'name,freq,role,bandwidth\nVHF,150.0125,tx,0.0125\nUHF,450.0375,rx,0.0125\n' >"$tmp/harmonic.csv"
[ "$("$bin" "$tmp/harmonic.csv" | sed -n 3p)" = 'UHF       harmonic  3·VHF       3  450.0375  0.0000' ] || fail "harmonic: $("$bin" "$tmp/harmonic.csv")"
[ "$("$bin" --summary "$tmp/harmonic.csv" | sed -n 2p)" = 'by kind: im 0, harmonic 1 (2: 0, 3: 1, 4: 0, 5: 0), image 0, half-if 0, lo 0, if-spacing 0, spacing 0' ] ||
  fail "harmonic --summary: $("$bin" --summary "$tmp/harmonic.csv")"
[ "$("$bin" --jsonl "$tmp/harmonic.csv")" = '{"rx":"UHF","rx_freq":450.0375,"product":"3*VHF","order":3,"freq":450.0375,"offset":0.0000,"terms":[{"tx":"VHF","freq":150.0125,"k":3}],"kind":"harmonic","self":false}' ] ||
  fail "harmonic in JSON lines: $("$bin" --jsonl "$tmp/harmonic.csv")"

# Four wireless microphones and no receiver: nothing to look for, unless
# every carrier is a victim; then M4 takes the three-tone M2 + M3 - M1.
printf 'name,freq,role,bandwidth\nM1,606.000,tx,0.025\nM2,606.400,tx,0.025\nM3,607.100,tx,0.025\nM4,607.500,tx,0.025\n' >"$tmp/mics.csv"
set +e
"$bin" --orders 3 "$tmp/mics.csv" >/dev/null 2>&1
status=$?
set -e
[ $status -eq 2 ] || fail "microphones without --victims all: status $status"
"$bin" --victims all --orders 3 "$tmp/mics.csv" >"$tmp/got-mics.txt"
grep -qx 'M4        −M1 + M2 + M3      3  607.500   0.000' "$tmp/got-mics.txt" ||
  fail "--victims all: $("$bin" --victims all --orders 3 "$tmp/mics.csv")"

# A txrx channel with a second transmitter on its frequency: their products
# land on a station they come from, flagged self and left out of the counts
# unless --self; the pair closer than --min-spacing.
printf 'name,freq,role,bandwidth\nT1,610.0,txrx,0.025\nT2,610.0,tx,0.025\n' >"$tmp/self.csv"
"$bin" --orders 3 --min-spacing 0.1 "$tmp/self.csv" >"$tmp/got-self.txt"
grep -qx 'T1        2·T2 − T1       3  610.0     0.0  self' "$tmp/got-self.txt" &&
  grep -qx 'T1        spacing  T2             610.0     0.0' "$tmp/got-self.txt" &&
  grep -qx 'hits by order: 3: 0 (0 in all)' "$tmp/got-self.txt" &&
  grep -q '^on a station they come from, listed but not counted (--self counts them): 2 hits, 0 findings$' "$tmp/got-self.txt" ||
  fail "self: $(cat "$tmp/got-self.txt")"
[ "$("$bin" --self --summary --orders 3 "$tmp/self.csv" | sed -n 1p)" = "hits by order: 3: 2 (2 in all)" ] || fail "--self"
[ "$("$bin" --csv --orders 3 "$tmp/self.csv" | sed -n 2p)" = "T1,610.0,2*T2 - T1,3,610.0,0.0,T2,2,T1,-1,,,im,true," ] ||
  fail "self in CSV: $("$bin" --csv --orders 3 "$tmp/self.csv")"

# A third transmitter beside them puts 2·T3 − T1 and 2·T3 − T2 on a
# receiver: the fix list leaves out the self hits as the counts do (T3 goes,
# none left), and counts them with --self (T1 goes first, in three of four).
printf 'name,freq,role,bandwidth\nT1,610.0,txrx,0.025\nT2,610.0,tx,0.025\nT3,610.2,tx,0.025\nR,610.4,rx,0.025\n' >"$tmp/self-fix.csv"
[ "$("$bin" --summary --orders 3 "$tmp/self-fix.csv" | sed -n '1p;4,$p')" = "hits by order: 3: 2 (2 in all)
fix list (each transmitter taken away with those above it):
  T3  610.2  2 fewer  0 left
by kind: im 2, harmonic 0, image 0, half-if 0, lo 0, if-spacing 0, spacing 0
on a station they come from, listed but not counted (--self counts them): 2 hits, 0 findings" ] ||
  fail "fix list without the self hits: $("$bin" --summary --orders 3 "$tmp/self-fix.csv")"
"$bin" --json --orders 3 "$tmp/self-fix.csv" | grep -q '"fix":\[{"tx":"T3","tx_freq":610.2,"removed":2,"remaining":0,"exact":true}\]' ||
  fail "fix list without the self hits in JSON: $("$bin" --json --orders 3 "$tmp/self-fix.csv")"
[ "$("$bin" --self --summary --orders 3 "$tmp/self-fix.csv" | sed -n '1p;5,$p')" = "hits by order: 3: 4 (4 in all)
fix list (each transmitter taken away with those above it):
  T1  610.0  3 fewer  1 left
  T2  610.0  1 fewer  0 left" ] || fail "fix list with --self: $("$bin" --self --summary --orders 3 "$tmp/self-fix.csv")"

# With levels, whose summary is made of the rows listed, the same: the self
# rows listed, left out of the counts unless --self.
printf 'name,freq,role,bandwidth,power\nT1,610.0,txrx,0.025,40\nT2,610.0,tx,0.025,40\nT3,610.2,tx,0.025,40\nR,610.4,rx,0.025,\n' \
  >"$tmp/self-levels.csv"
"$bin" --orders 3 "$tmp/self-levels.csv" >"$tmp/got-self-levels.txt"
[ "$(grep -c ' self ' "$tmp/got-self-levels.txt")" -eq 2 ] &&
  grep -qx 'hits by order: 3: 2 (2 in all)' "$tmp/got-self-levels.txt" &&
  grep -qx 'on a station they come from, listed but not counted (--self counts them): 2 hits' "$tmp/got-self-levels.txt" ||
  fail "self with levels: $(cat "$tmp/got-self-levels.txt")"
"$bin" --self --orders 3 "$tmp/self-levels.csv" | grep -qx 'hits by order: 3: 4 (4 in all)' ||
  fail "self with levels, --self: $("$bin" --self --orders 3 "$tmp/self-levels.csv")"
"$bin" --json --orders 3 "$tmp/self-levels.csv" | grep -q '"self_left_out":{"hits":2,"findings":0}' ||
  fail "self with levels in JSON: $("$bin" --json --orders 3 "$tmp/self-levels.csv")"

# --orders3: three-transmitter products at their own orders.
[ "$("$bin" --summary --orders 3,5 --orders3 3 "$tmp/three.csv" | sed -n 1p)" = "hits by order: 3: 8, 5: 3 (11 in all)" ] ||
  fail "--orders3: $("$bin" --summary --orders 3,5 --orders3 3 "$tmp/three.csv")"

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
            "--top 0|--top: 0 is less than 1" "--jsonl --json|--json: one output format only, and --jsonl is given" \
            "--orders3 2|--orders3: 2 is not an order from 3 to 9" "--victims some|--victims: some is neither rx nor all" \
            "--self --self|--self: given more than once" "--min-spacing 0|--min-spacing: 0 is not above 0"; do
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
# An endless input under a memory limit: read as it comes, it ends at its
# first NUL byte, the line named, status 2.  (Not for a build with
# AddressSanitizer or ThreadSanitizer, which need more address space than
# any such limit leaves.)
libs=$(ldd "$bin" 2>/dev/null || true)
if [[ $libs != *libasan* && $libs != *libtsan* ]]; then
  set +e
  (ulimit -v 524288 && exec "$bin" /dev/zero) >"$tmp/out" 2>"$tmp/err"
  status=$?
  set -e
  [ $status -eq 2 ] || fail "endless input: status $status"
  [ "$(cat "$tmp/err")" = "/dev/zero:1: a NUL byte (binary data, or text in UTF-16: save it as UTF-8)" ] ||
    fail "endless input: $(cat "$tmp/err")"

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
  # Unlimited, the table is searched in batches while the last is written:
  # as many lines as the summary after them counts, in receiver order.
  "$bin" --orders 3 "$tmp/dense.csv" | awk -v want="$hits" '
    /^hits by order/ { gsub(/[()]/, ""); total = $(NF - 2); exit }
    NR > 1 && NF > 0 { lines++; if ($1 != last) { if ($1 in seen) out_of_order = $1; seen[$1] = 1; last = $1 } }
    END { if (lines != want || total != want || out_of_order != "") {
            print "dense site listed: " lines " lines, summary " total ", want " want " " out_of_order; exit 1 } }' ||
    fail "dense site listed whole"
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
receiver,rx_freq,product,order,freq,offset,tx1,k1,tx2,k2,tx3,k3,kind,self,stage,level,margin,origin,partial,valid,path
R,99.5,2*A - B,3,99.5,0.0,A,2,B,-1,,,im,false,,-70.0,40.0,rx,false,true,isolation
R2,101,2*B - A,3,101.0,0.0,B,2,A,-1,,,im,false,,-100.0,7.0,tx,false,true,isolation
CSV
"$bin" --csv --orders 3 --isolation "$tmp/iso.csv" "$tmp/lv.csv" | diff -u "$tmp/want-lv.csv" - || fail "levelled CSV"
"$bin" --jsonl --orders 3 --isolation "$tmp/iso.csv" "$tmp/lv.csv" | sed -n 2p |
  grep -q '"terms":\[.*\],"kind":"im","self":false,"level":-100.0,"margin":7.0,"origin":"tx","partial":false,"valid":true,"path":"isolation"}$' || fail "levelled JSON lines"
"$bin" --json --orders 3 --isolation "$tmp/iso.csv" "$tmp/lv.csv" |
  grep -q '"worst_margin":40.0}' || fail "levelled JSON summary"
# A site of many bandwidths, counted as its table is listed: the same
# summary as --summary's, which lists the hits again.
printf 'name,freq,role,bandwidth\nA,100,tx,0.01\nB,100.7,tx,0.02\nC,101.9,tx,0.03\nD,103.3,tx,0.04\nE,104.6,tx,0.05\nR1,101.4,rx,0.1\nR2,99.3,rx,0.1\nR3,102.6,rx,0.2\n' >"$tmp/bws.csv"
[ "$("$bin" "$tmp/bws.csv" | sed -n '/^hits by order/,$p')" = "$("$bin" --summary "$tmp/bws.csv")" ] ||
  fail "many bandwidths: the table's summary is not --summary's"
"$bin" --summary "$tmp/bws.csv" | grep -q '^fix list' || fail "many bandwidths: no hits to count"
# The picture of a levelled scan: the marks' heights in dBm, those above
# threshold standing out, and the output the same bytes as without it.
"$bin" --orders 3 --isolation "$tmp/iso.csv" --svg "$tmp/lv.svg" "$tmp/lv.csv" |
  cmp -s - <("$bin" --orders 3 --isolation "$tmp/iso.csv" "$tmp/lv.csv") || fail "levelled --svg changes the output"
grep -q '>dBm<' "$tmp/lv.svg" && grep -q 'above its receiver' "$tmp/lv.svg" ||
  fail "levelled --svg: no levels in the picture"
# --min-margin and --top keep what the whole list's margins say.
"$bin" --csv --orders 3 --min-margin 10 --isolation "$tmp/iso.csv" "$tmp/lv.csv" |
  cmp -s - <(awk -F, 'NR == 1 || $17 >= 10' "$tmp/want-lv.csv") || fail "--min-margin against the whole list"
"$bin" --orders 3 --min-margin 10 --isolation "$tmp/iso.csv" "$tmp/lv.csv" |
  grep -q '^only the hits of a margin of at least 10.0 dB' || fail "--min-margin not said in the summary"
"$bin" --orders 3 --isolation "$tmp/iso.csv" "$tmp/lv.csv" | grep -q '^Levels are estimates' ||
  fail "levelled summary without its warning"
[ "$("$bin" --summary --orders 3 --isolation "$tmp/iso.csv" "$tmp/lv.csv" | sed -n 1,2p | tr '\n' '|')" = \
  "hits by order: 3: 2 (2 in all)|levels: 2 above threshold, 2 worked out (0 in one place only), 0 unknown|" ] ||
  fail "levelled --summary: $("$bin" --summary --orders 3 --isolation "$tmp/iso.csv" "$tmp/lv.csv")"
# A spread site of a few dozen stations, every power given: what a
# margin leaves out of the search (receivers, transmitters, and each
# receiver's leads that cannot reach it) leaves the rows of the whole
# list that reach the margin, in their order.
awk 'BEGIN { srand(5); print "name,freq,role,bandwidth,power,gain,x,y,z"
  for (i = 0; i < 40; ++i) printf "T%d,%.4f,tx,0.0125,%.1f,%.1f,%.0f,%.0f,30\n", i, 150 + 2 * rand(), 30 + 20 * rand(), 6 * rand(), 20000 * rand(), 20000 * rand()
  for (i = 0; i < 20; ++i) printf "R%d,%.4f,rx,0.025,,%.1f,%.0f,%.0f,20\n", i, 150 + 2 * rand(), 6 * rand(), 20000 * rand(), 20000 * rand() }' >"$tmp/spread.csv"
"$bin" --csv "$tmp/spread.csv" >"$tmp/spread-all.csv"
[ "$(wc -l <"$tmp/spread-all.csv")" -gt 1000 ] || fail "spread site: too few hits to prune"
# (The margins are written to a tenth of a dB: rows within rounding of
# the margin are left out of the comparison.)  The same with the
# three-tone products at orders of their own (--orders3): each kind stays
# at its own orders, also where no two-tone order is left to search (the
# second, at 35 dB).
for orders in "" "--orders 2,3,5 --orders3 3" "--orders 2 --orders3 3"; do
  # shellcheck disable=SC2086
  "$bin" --csv $orders "$tmp/spread.csv" >"$tmp/spread-all.csv"
  for margin in 0 10 30 35; do
    # shellcheck disable=SC2086
    "$bin" --csv $orders --min-margin "$margin" "$tmp/spread.csv" >"$tmp/spread-cut.csv"
    # (A row of an overloaded receiver shows no margin to compare.)
    awk -F, -v m="$margin" 'NR > 1 && $17 != "" && $17 + 0.05 < m' "$tmp/spread-cut.csv" | grep -q . &&
      fail "spread site $orders: --min-margin $margin lists a lower margin"
    cmp -s <(awk -F, -v m="$margin" 'NR == 1 || $17 + 0 >= m + 0.1' "$tmp/spread-cut.csv") \
      <(awk -F, -v m="$margin" 'NR == 1 || $17 + 0 >= m + 0.1' "$tmp/spread-all.csv") ||
      fail "spread site $orders: --min-margin $margin against the whole list"
  done
done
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
# A --min-margin that leaves a receiver out of the search (R2, first in
# the file, 15 km off: every row of it under its threshold): the other
# mechanisms' findings, ranked and cut with the rows, still name the
# receivers of the whole site; at -40 dB R2 is searched and its spacing
# finding listed.
cat >"$tmp/pruned.csv" <<'CSV'
name,freq,role,bandwidth,power,x,y,z
T1,470.1,tx,0.0125,40,0,0,30
T2,470.35,tx,0.0125,40,10,0,30
R2,469.85,rx,0.0125,,15000,0,30
R1,470.6,rx,0.0125,,0,10,30
CSV
for format in "" --csv --json --jsonl; do
  for margin in 0 -40; do
    "$bin" $format --min-margin $margin --min-spacing 0.3 "$tmp/pruned.csv" >"$tmp/pruned.out" ||
      fail "pruned site $format: exit status $?"
    pairs="R1 T2:T1 T2"
    [ "$margin" = -40 ] && pairs="$pairs:R2 T1"
    IFS=: read -r -a each <<<"$pairs"
    for pair in "${each[@]}"; do
      read -r rx source <<<"$pair"
      grep "^[{\"rx:]*$rx[ ,\"]" "$tmp/pruned.out" | grep spacing | grep -q "$source" ||
        fail "pruned site $format --min-margin $margin: no spacing finding of $rx from $source"
    done
    [ "$margin" = 0 ] && grep "^[{\"rx:]*R2[ ,\"]" "$tmp/pruned.out" | grep -q . &&
      fail "pruned site $format: R2's rows under the margin listed"
  done
done
echo "straymix-scan installed: ok"
