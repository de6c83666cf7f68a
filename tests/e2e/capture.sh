#!/usr/bin/env bash
# The screen capture in the real terminal: the form is captured from the
# prompt and from inside the tracking mode, and each file holds, line for
# line, what the terminal shows on rows 1 to 24; a capture onto a full
# device reports the failure and the program goes on.
source "$(dirname "$0")/lib.sh"
bin=$(realpath "$1")

# The capture writes names relative to the program's working directory,
# which is the directory the window's shell starts in.
work=$(mktemp -d)
trap 'cleanup; rm -rf "$work"' EXIT
cd "$work" || exit 1
start "$bin"

# compare FILE: 24 lines of 80 characters and CR LF, and the same text as
# the terminal's rows 1 to 24 (capture-pane drops trailing blanks).
compare() {
  local file=$1 size
  size=$(wc -c <"$file")
  [ "$size" = 1968 ] || fail "$file has $size bytes, not 1968"
  LC_ALL=C awk 'length($0) != 81 || substr($0, 81) != "\r" { bad = 1 } END { exit bad }' "$file" ||
    fail "$file has a line that is not 80 characters and CR LF"
  local got want
  got=$(tr -d '\r' <"$file" | sed 's/ *$//')
  want=$(screen | head -n 24)
  [ "$got" = "$want" ] || fail "$file differs from the screen:
$(diff <(echo "$want") <(echo "$got"))"
}

# save NAME: the capture dialogue from the prompt or the tracking mode.
save() {
  keys s
  wait_for 'SAVE TO <DR:FILENAME.EXT>:'
  keys "$1" Enter
}

keys 1
wait_for 'ENTER Frequency F1:'
keys 98.9 Enter
wait_for 'SELECT: F<1>'
keys 2
wait_for 'ENTER Frequency F2:'
keys 1.1 Enter
wait_for '97.8'
keys l
keys 'SITE 7, EAST MAST' Enter
wait_for 'SITE 7, EAST MAST'
wait_for 'SELECT: F<1>'

save form.txt
wait_for 'SELECT: F<1>'
[ -f form.txt ] || fail "no form.txt in the working directory"
compare form.txt
sed -n 3p form.txt | grep -q '^SITE 7, EAST MAST ' || fail "the label is not in line 3"

keys 3
wait_for 'ENTER Frequency F3:'
keys 101.3 Enter
wait_for 'PRESS CURSOR KEYS'
keys Right
keys Down
keys Down
keys Down
wait_for '96.5'
save 'in mode.txt'
wait_for 'PRESS CURSOR KEYS'
[ -f 'in mode.txt' ] || fail "no 'in mode.txt' in the working directory"
compare 'in mode.txt'
sed -n 14p 'in mode.txt' | grep -q '| 2F1 + 1F2 =       101.3 |' || fail "F3 is not in its cell"
sed -n 20p 'in mode.txt' | grep -q '| Frequency <F2>:        96.5 |' || fail "F2 is not in its field"
keys Escape
wait_for 'SELECT: F<1>'

if [ -w /dev/full ]; then
  save /dev/full
  wait_for '!! FILE/DEVICE ERROR !!'
  wait_for 'SELECT: F<1>'
fi

keys q
wait_for 'DO YOU REALLY WANT TO QUIT'
keys y
shell_alive
echo "capture: ok"
