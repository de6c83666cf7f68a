#!/usr/bin/env bash
# The output files of both programs through the real binaries: every output
# option pointed at every input, at another output and at standard output,
# by the same name, by ./name, through a link and a hard link, is refused
# before any work with the option and the file named; a closed standard
# output is refused; outputs are opened before the work and put in place
# only when whole, with the mode of a plain create.
#   outputs.sh STRAYMIX-SCAN STRAYMIX-PLAN
set -euo pipefail
scan=$(realpath "$1")
plan=$(realpath "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$tmp"
export LC_ALL=C.UTF-8

# The inputs: a site without levels and one with them and its isolations
# for the scan; the planner's groups, fixed stations, trace and exclusions.
printf 'name,freq,role,bandwidth\nF1,98.9,tx,0\nF2,96.5,tx,0\nstudio link,101.3,rx,0\n' >plain.csv
printf 'name,freq,role,bandwidth,power\nA,100,tx,0,40\nB,110,tx,0,40\nR,90,rx,0,\n' >lv.csv
printf 'a,b,isolation\nA,R,60\nB,R,70\nA,B,50\n' >iso.csv
printf 'name,count,ranges,step,tx_tx,im3\nmics,4,470-482,0.025,0.4,0.2\n' >groups.csv
printf 'name,freq,role,bandwidth\nTV 21,515,tx,0\nlink,478.5,rx,0\n' >fixed.csv
printf 'freq,level\n470,-90\n471,-50\n472,-90\n' >trace.csv
printf '476-478\n' >exclude.txt
inputs="plain.csv lv.csv iso.csv groups.csv fixed.csv trace.csv exclude.txt"
mkdir orig
for f in $inputs; do
  cp "$f" orig/
  ln -s "$f" "link-$f"
  ln "$f" "hard-$f"
done
scan_plain=(plain.csv)
scan_levels=(--isolation iso.csv lv.csv)
plan_all=(--groups groups.csv --fixed fixed.csv --trace trace.csv --threshold -60 --exclude-file exclude.txt
          --iterations 3 --threads 2)

# The names in the directory, hidden ones too, for what a run leaves.
names() {
  local f
  for f in * .[!.]*; do
    { [ -e "$f" ] || [ -L "$f" ]; } && [ "$f" != out ] && [ "$f" != err ] && echo "$f"
  done
  true
}

# refused WANT COMMAND...: exit status 2, WANT the first line on standard
# error, nothing on standard output, every input as it was, nothing made.
refused() {
  local want=$1 status=0 before
  shift
  before=$(names)
  "$@" >out 2>err || status=$?
  [ $status -eq 2 ] || fail "$*: exit status $status"
  [ "$(head -1 err)" = "$want" ] || fail "$*: said $(cat err)"
  [ ! -s out ] || fail "$*: wrote $(head -c 300 out)"
  for f in $inputs; do cmp -s "$f" "orig/$f" || fail "$*: $f changed"; done
  [ "$(names)" = "$before" ] || fail "$*: left $(diff <(echo "$before") <(names))"
}

# Each output at each input, by each of its names.
for name_of in '%s' './%s' 'link-%s' 'hard-%s'; do
  # shellcheck disable=SC2059
  name() { printf "$name_of" "$1"; }
  refused "straymix-scan: --svg: $(name plain.csv) is the site file itself" "$scan" --svg "$(name plain.csv)" "${scan_plain[@]}"
  refused "straymix-scan: --svg: $(name lv.csv) is the site file itself" "$scan" --svg "$(name lv.csv)" "${scan_levels[@]}"
  refused "straymix-scan: --svg: $(name iso.csv) is the file of --isolation" "$scan" --svg "$(name iso.csv)" "${scan_levels[@]}"
  for option in --site --svg; do
    for input in groups:groups.csv fixed:fixed.csv trace:trace.csv exclude-file:exclude.txt; do
      file=${input#*:}
      refused "straymix-plan: $option: $(name "$file") is the file of --${input%%:*}" \
        "$plan" "${plan_all[@]}" "$option" "$(name "$file")"
    done
  done
done
# shellcheck disable=SC2094
refused "straymix-scan: --svg: plain.csv is standard input, the site file" "$scan" --svg plain.csv - <plain.csv

# Two outputs of one file, whether it is there yet or not; standard output.
for made in no yes; do
  [ $made = yes ] && printf 'old\n' >both.csv
  for svg in ./both.csv link-both.csv; do
    ln -sf both.csv link-both.csv
    refused "straymix-plan: --svg: $svg is the file of --site" "$plan" "${plan_all[@]}" --site both.csv --svg "$svg"
    rm -f link-both.csv
  done
  [ $made = no ] || [ "$(cat both.csv)" = old ] || fail "--site and --svg of one file: it changed"
  rm -f both.csv
done
printf 'kept\n' >stdout.txt
for case in "scan --svg" "plan --site" "plan --svg"; do
  program=${case%% *} option=${case#* }
  status=0
  if [ "$program" = scan ]; then
    "$scan" "$option" ./stdout.txt plain.csv >>stdout.txt 2>err || status=$?
  else
    "$plan" "${plan_all[@]}" "$option" ./stdout.txt >>stdout.txt 2>err || status=$?
  fi
  [ $status -eq 2 ] || fail "$case at standard output: exit status $status"
  [ "$(head -1 err)" = "straymix-$program: $option: ./stdout.txt is standard output" ] || fail "$case: $(cat err)"
  [ "$(cat stdout.txt)" = kept ] || fail "$case at standard output: it changed"
done
rm stdout.txt
# The null device takes any output, and standard output too.
"$plan" "${plan_all[@]}" --site /dev/null --svg null.svg >/dev/null || fail "the null device refused"
rm null.svg
"$scan" --svg /dev/null plain.csv >/dev/null || fail "the null device refused"

# A closed standard output: one line, status 2, nothing opened or made.
for program in scan plan; do
  status=0
  before=$(names)
  if [ $program = scan ]; then
    "$scan" --svg new.svg plain.csv >&- 2>err || status=$?
  else
    "$plan" "${plan_all[@]}" --site new.csv --svg new.svg >&- 2>err || status=$?
  fi
  [ $status -eq 2 ] && [ "$(cat err)" = "straymix-$program: standard output is closed" ] ||
    fail "$program with standard output closed: status $status, $(cat err)"
  [ "$(names)" = "$before" ] || fail "$program with standard output closed: a file made"
done
# Nor does --help write into nothing.
status=0
"$scan" --help >&- 2>err || status=$?
[ $status -eq 2 ] || fail "--help with standard output closed: status $status"

# The planner opens its outputs before the search: a name that cannot be
# written stops it at once, and the other output is not left behind.
status=0
before=$(names)
"$plan" --range 470-476 --im3 0.2 --time 5 --site new.csv --svg nodir/x.svg >out 2>err || status=$?
[ $status -eq 2 ] && [ "$(cat err)" = "straymix-plan: nodir/x.svg: No such file or directory" ] ||
  fail "--svg in a missing directory: status $status, $(cat err)"
[ "$(names)" = "$before" ] || fail "--svg in a missing directory: a file made"

# A write that fails puts nothing in place: the old files stay as they
# were, the report is not written, and no temporary file is left.
printf 'old site\n' >old.csv
before=$(names)
if [ -w /dev/full ]; then
  status=0
  "$plan" "${plan_all[@]}" --site old.csv --svg /dev/full >out 2>err || status=$?
  [ $status -eq 1 ] && [ "$(cat err)" = "straymix-plan: /dev/full: No space left on device" ] ||
    fail "--svg /dev/full: status $status, $(cat err)"
  [ ! -s out ] && [ "$(cat old.csv)" = "old site" ] || fail "--svg /dev/full: the plan or the site written"
fi
[ "$(names)" = "$before" ] || fail "a failed write: left $(diff <(echo "$before") <(names))"

# Written beside and renamed: a new file has 0666 less the umask, an old
# one keeps its mode; a link stays a link to the file that was replaced.
chmod 600 old.csv
ln -s old.csv link-old.csv
(umask 027 && "$plan" "${plan_all[@]}" --site link-old.csv --svg new.svg >out) || fail "writing over old files"
(umask 027 && "$scan" --svg scan.svg plain.csv >out) || fail "a new picture"
[ "$(stat -c %a old.csv new.svg scan.svg | tr '\n' ' ')" = "600 640 640 " ] ||
  fail "modes: $(stat -c '%n %a' old.csv new.svg scan.svg)"
[ -L link-old.csv ] && grep -q '^mics 1,' old.csv || fail "the site through a link: $(cat old.csv)"
tail -1 new.svg | grep -qx '</svg>' && tail -1 scan.svg | grep -qx '</svg>' || fail "pictures not whole"
# A FIFO is written in place, as a device is.
mkfifo fifo.svg
cat fifo.svg >from-fifo.svg &
"$scan" --svg fifo.svg plain.csv >out || fail "--svg into a FIFO"
wait $!
[ -p fifo.svg ] && cmp -s from-fifo.svg scan.svg || fail "--svg into a FIFO: not the picture"
echo "outputs: every output against every input and standard output refused; written beside, in place when whole"
