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
receiver     product             order    freq  offset
am monitor   2·AM1 − AM2             3  1440.0     0.0
studio link  2·F1 − F2               3   101.3     0.0

hits by order: 2: 0, 3: 2, 5: 0 (2 in all)
transmitters by the hits they take part in:
  F1   1
  F2   1
  AM1  1
  AM2  1
TXT
"$bin" "$tmp/site.csv" >"$tmp/got.txt" || fail "exit status $?"
diff -u "$tmp/want.txt" "$tmp/got.txt" || fail "the table differs"
"$bin" <"$tmp/site.csv" | cmp -s - "$tmp/want.txt" || fail "standard input reads differently"

[ "$("$bin" --victim 101.3 "$tmp/site.csv" | sed -n 2p)" = "victim    2·F1 − F2               3  101.3     0.0" ] ||
  fail "--victim"
[ "$("$bin" --csv --orders 3 "$tmp/site.csv" | sed -n 3p)" = "studio link,2·F1 − F2,3,101.3,0.0" ] || fail "--csv"
[ "$("$bin" --json "$tmp/site.csv" | wc -l)" -eq 2 ] || fail "--json lines"
"$bin" --json "$tmp/site.csv" | grep -qF '{"rx":"studio link","rx_freq":101.3,"order":3,"freq":101.3,"offset":0.0,"terms":[{"tx":"F1","k":2},{"tx":"F2","k":-1}]}' ||
  fail "--json object"

# --top 2: each receiver's first two lines of the whole table, the most
# serious; --max-offset 2: the lines of the table within 2 of the receiver;
# the summary says that the table is cut.
printf 'name,freq,role,bandwidth\nA,100,tx,0\nB,110,tx,0\nC,125,tx,0\nnear,90,rx,30\nfar,120,rx,40\n' >"$tmp/three.csv"
"$bin" --csv "$tmp/three.csv" >"$tmp/all.csv"
[ "$(wc -l <"$tmp/all.csv")" -gt 10 ] || fail "three tones: $(cat "$tmp/all.csv")"
[ "$("$bin" --csv --top 2 "$tmp/three.csv")" = "$(awk -F, 'NR == 1 || seen[$1]++ < 2' "$tmp/all.csv")" ] ||
  fail "--top 2: $("$bin" --csv --top 2 "$tmp/three.csv")"
[ "$("$bin" --csv --max-offset 2 "$tmp/three.csv")" = "$(awk -F, 'NR == 1 || ($5 <= 2 && $5 >= -2)' "$tmp/all.csv")" ] ||
  fail "--max-offset 2: $("$bin" --csv --max-offset 2 "$tmp/three.csv")"
"$bin" --top 2 "$tmp/three.csv" | grep -q '^at most the 2 most serious hits of each receiver' || fail "--top: summary"
[ "$("$bin" --summary "$tmp/three.csv" | sed -n 2p)" = "hits by order: 2: 0, 3: 8, 5: 8 (16 in all)" ] ||
  fail "--summary: $("$bin" --summary "$tmp/three.csv")"

# No hits: nothing, and success.
printf 'name,freq,role\nA,100,tx\nB,200,tx\nR,5000,rx\n' >"$tmp/none.csv"
[ -z "$("$bin" "$tmp/none.csv")" ] || fail "output without hits"
[ "$("$bin" --csv "$tmp/none.csv")" = "receiver,product,order,freq,offset" ] || fail "CSV without hits"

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

# A bad argument: one line of usage, status 2.
set +e
"$bin" --orders 11 "$tmp/site.csv" >"$tmp/out" 2>"$tmp/err"
status=$?
set -e
[ $status -eq 2 ] || fail "bad argument: status $status"
[ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -q '^usage: straymix-scan' "$tmp/err" || fail "bad argument: $(cat "$tmp/err")"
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
echo "straymix-scan installed: ok"
