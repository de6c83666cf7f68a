#!/usr/bin/env bash
# The calculator's benchmarks, each figure with the baseline it is read
# against, measured in the same run:
#
#   bench/calc.sh BUILD-DIR [startup|bytes|idle|rss|instructions|all]
#
# The real binary runs in a tmux window of 80x25, whose output is counted
# with pipe-pane; the memory back-end (calc_bench) gives the cells that
# really change and, under callgrind, the instructions per command.  What
# each figure means is in bench/README.md.
set -euo pipefail
build=$(cd "${1:?usage: bench/calc.sh BUILD-DIR [startup|bytes|idle|rss|instructions|all]}" && pwd)
what=${2:-all}
bin=$build/straymix
cb=$build/bench/calc_bench
[ -x "$bin" ] || { echo "no $bin: build first" >&2; exit 1; }
[ -x "$cb" ] || { echo "no $cb: cmake --build $build --target calc_bench" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/sx-bench.XXXXXX")
sock="sx-bench-$$"
tm() { tmux -L "$sock" -f /dev/null "$@"; }
trap 'tm kill-server >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
out=$work/pane.out
export TERM=${TERM:-xterm}
[ "$TERM" = dumb ] && export TERM=xterm

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "-"; else printf "%.2f\n", a / b }'; }
row() { printf '| %s | %s | %s | %s |\n' "$@"; }

# --- tmux plumbing -------------------------------------------------------------
size() { stat -c %s "$out"; }
# settle: until the pane has sent nothing for 300 ms.
settle() {
  local a b
  a=$(size)
  while :; do
    sleep 0.3
    b=$(size)
    [ "$a" = "$b" ] && return
    a=$b
  done
}
shown() { tm capture-pane -p -t b | grep -qF -- "$1"; }
wait_shown() {
  local i
  for ((i = 0; i < 400; i++)); do shown "$1" && return; sleep 0.01; done
  echo "bench: timed out waiting for '$1'" >&2
  exit 1
}
panes=0
open_pane() {
  # A server of its own for each figure: a server being killed may still
  # hold the last one's socket.
  sock="sx-bench-$$-$((++panes))"
  tm new-session -d -s b -x 80 -y 25 "env PS1='sh$ ' bash --norc --noprofile"
  tm set -g status off >/dev/null
  wait_shown 'sh$'
  : >"$out"
  tm pipe-pane -t b -o "cat >> '$out'"
}
sx_pid() { pgrep -P "$(tm display -p -t b '#{pane_pid}')" -x "${1:-straymix}" | head -n1; }
# bytes_for KEY... TEXT: bytes the pane is sent for the keys, until TEXT is
# shown and the output has settled.
bytes_for() {
  local n=$# text=${!#} s0
  settle
  s0=$(size)
  tm send-keys -t b "${@:1:n-1}"
  wait_shown "$text"
  settle
  echo $(($(size) - s0))
}
now_ns() { date +%s%N; }

# launch CMD TEXT: runs CMD from the shell; prints "ns bytes": the time from
# Enter until TEXT is in the output, and the bytes sent meanwhile and until
# the output settles (the shell's echo of Enter taken off).
launch() {
  local cmd=$1 text=$2 s0 t0 t1
  tm send-keys -t b "clear" Enter
  settle
  tm send-keys -t b -l "$cmd"
  settle
  s0=$(size)
  t0=$(now_ns)
  tm send-keys -t b Enter
  until tail -c +$((s0 + 1)) "$out" | grep -qF -- "$text"; do :; done
  t1=$(now_ns)
  settle
  echo "$((t1 - t0)) $(($(size) - s0 - 2))"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# --- start-up --------------------------------------------------------------------
startup() {
  open_pane
  # The baseline: cat drawing the same 25 rows as plain text.
  local form=$work/form.txt t=() b=() ct=() cbytes r i
  "$cb" text "" >"$form"
  for ((i = 0; i < 5; i++)); do
    r=$(launch "$(printf %q "$bin")" 'SELECT: F<1>')
    t+=("${r% *}")
    b+=("${r#* }")
    tm send-keys -t b q
    wait_shown 'DO YOU REALLY WANT'
    tm send-keys -t b y
    wait_shown 'sh$'
    r=$(launch "cat $(printf %q "$form")" 'SELECT: F<1>')
    ct+=("${r% *}")
    cbytes=${r#* }
  done
  local ns cns bytes drawn
  ns=$(printf '%s\n' "${t[@]}" | median)
  cns=$(printf '%s\n' "${ct[@]}" | median)
  bytes=$(printf '%s\n' "${b[@]}" | median)
  drawn=$("$cb" drawn "")
  row "start-up to the first prompt on the screen (median of 5)" "$(awk -v n="$ns" 'BEGIN { printf "%.1f ms", n / 1e6 }')" \
      "cat of the same screen: $(awk -v n="$cns" 'BEGIN { printf "%.1f ms", n / 1e6 }')" "$(ratio "$ns" "$cns")"
  row "bytes to the terminal for the start-up" "$bytes" "one full 80x25 screen: 2000 cells" "$(ratio "$bytes" 2000)"
  row "the same, against cat of the same screen" "$bytes" "cat: $cbytes bytes" "$(ratio "$bytes" "$cbytes")"
  row "the same, against the cells really drawn" "$bytes" "$drawn non-blank cells" "$(ratio "$bytes" "$drawn")"
  tm kill-server
}

# --- bytes for small changes -------------------------------------------------------
bytes() {
  open_pane
  tm send-keys -t b "clear; $(printf %q "$bin")" Enter
  wait_shown 'SELECT: F<1>'
  local pass digit page c_pass c_digit c_page
  pass=$(bytes_for 0 'SELECT: F<1>')
  tm send-keys -t b 1
  wait_shown 'ENTER Frequency F1:'
  digit=$(bytes_for 5 'F1: 5')
  tm send-keys -t b Escape
  wait_shown 'SELECT: F<1>'
  tm send-keys -t b i
  wait_shown '[SCRN# 1 of 10]'
  page=$(bytes_for NPage '[SCRN# 2 of 10]')
  tm send-keys -t b Escape
  c_digit=$("$cb" cells 1 5)
  c_pass=$("$cb" cells "" 0)
  c_page=$("$cb" cells i "<PgDn>")
  row "bytes for one digit typed in a field" "$digit" "$c_digit cell changed" "$(ratio "$digit" "$c_digit")"
  row "bytes for one pass of the command loop, nothing changed (key 0: bell)" "$pass" "$c_pass cells changed" "$(ratio "$pass" "$c_pass")"
  row "bytes for one page of the help viewer (page 1 to 2)" "$page" "$c_page cells changed" "$(ratio "$page" "$c_page")"
  tm kill-server
}

# --- CPU while idle ----------------------------------------------------------------
# utime + stime in clock ticks, and the context switches, of a process.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
switches() { awk '/ctxt_switches/ { n += $2 } END { print n }' "/proc/$1/status"; }
idle() {
  open_pane
  tm send-keys -t b "clear; $(printf %q "$bin")" Enter
  wait_shown 'SELECT: F<1>'
  local pid cat_pid hz
  pid=$(sx_pid)
  # The baseline: cat waiting for its terminal in a second window.
  tm new-window -d -t b: -n cat "exec cat"
  sleep 0.5
  cat_pid=$(tm display -p -t b:cat '#{pane_pid}')
  settle
  local t0 s0 ct0 cs0 t1 s1 ct1 cs1
  t0=$(ticks "$pid"); s0=$(switches "$pid"); ct0=$(ticks "$cat_pid"); cs0=$(switches "$cat_pid")
  sleep 10
  t1=$(ticks "$pid"); s1=$(switches "$pid"); ct1=$(ticks "$cat_pid"); cs1=$(switches "$cat_pid")
  hz=$(getconf CLK_TCK)
  row "CPU time idle 10 s at the prompt" "$(((t1 - t0) * 1000 / hz)) ms" "cat waiting: $(((ct1 - ct0) * 1000 / hz)) ms" \
      "$(ratio $((t1 - t0)) $((ct1 - ct0)))"
  row "wake-ups (context switches) in those 10 s" "$((s1 - s0))" "cat waiting: $((cs1 - cs0))" "$(ratio $((s1 - s0)) $((cs1 - cs0)))"
  tm kill-server
}

# --- peak memory ---------------------------------------------------------------------
rss() {
  open_pane
  tm send-keys -t b "clear; cd $(printf %q "$work"); $(printf %q "$bin")" Enter
  wait_shown 'SELECT: F<1>'
  local pid hwm base what
  pid=$(sx_pid)
  # A session that reaches every facility: entry and the table, tracking
  # with a capture, all ten help pages, a label.
  step() { local t=${!#}; tm send-keys -t b "${@:1:$#-1}"; wait_shown "$t"; }
  step 1 'ENTER Frequency F1:'; step 1340 Enter 'SELECT: F<1>'
  step 2 'ENTER Frequency F2:'; step 1240 Enter '6600'
  step 3 'ENTER Frequency F3:'; step 100 Enter 'PRESS CURSOR KEYS'
  step Right Down '1F1 + 2F2 =         100'
  step S 'SAVE TO'; step cap.txt Enter 'PRESS CURSOR KEYS'
  step Escape 'SELECT: F<1>'
  step i '[SCRN# 1 of 10]'
  for k in 2 3 4 5 6 7 8 9; do step NPage "[SCRN# $k of 10]"; done
  step NPage '[SCRN# 10 of 10]'
  step Escape 'SELECT: F<1>'
  step L ''; step 'site label' Enter 'site label'
  [ -s "$work/cap.txt" ] || { echo "bench: the capture was not written" >&2; exit 1; }
  settle
  hwm=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status")
  if [ -x /usr/bin/time ]; then
    base=$( { /usr/bin/time -f %M "$bin" --version >/dev/null; } 2>&1 | tail -n1)
    what="straymix --version: $base kB"
  else  # without GNU time: cat waiting for its terminal
    tm new-window -d -t b: -n cat "exec cat"
    sleep 0.5
    base=$(awk '/VmHWM/ { print $2 }' "/proc/$(tm display -p -t b:cat '#{pane_pid}')/status")
    what="cat waiting: $base kB"
  fi
  row "peak resident memory (VmHWM) after a session" "$hwm kB" "$what" "$(ratio "$hwm" "$base")"
  tm kill-server
}

# --- instructions per command (callgrind) --------------------------------------------
ir() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$cb" "$@" 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'; }
rep() { local i s=""; for ((i = 0; i < $2; i++)); do s+=$1; done; printf '%s' "$s"; }
# per PREFIX STEP N: instructions of one STEP after PREFIX, averaged over N.
per() { echo $((($(ir run "$1$(rep "$2" "$3")") - $(ir run "$1")) / $3)); }
instructions() {
  command -v valgrind >/dev/null || { echo "bench: valgrind is missing (apt-get install valgrind)" >&2; exit 1; }
  local n=50 none start pass f1 f2 move cap
  (
    cd "$work"
    none=$(ir none)
    start=$(($(ir run "") - none))
    pass=$(per "" "0" $n)
    f1=$(per "21240<Enter>" "11340<Enter>" $n)
    f2=$(per "11340<Enter>" "21240<Enter>" $n)
    move=$(per "198.9<Enter>3101.3<Enter>" "<Down><Up>" $n)
    move=$((move / 2))
    cap=$(per "" "Sbench.txt<Enter>" $n)
    row "instructions, start-up to the first prompt (memory)" "$start" "one idle pass: $pass" "$(ratio "$start" "$pass")"
    row "instructions per F1 entry, table recomputed" "$f1" "one idle pass: $pass" "$(ratio "$f1" "$pass")"
    row "instructions per F2 entry, table recomputed" "$f2" "one idle pass: $pass" "$(ratio "$f2" "$pass")"
    row "instructions per tracking-mode move" "$move" "one idle pass: $pass" "$(ratio "$move" "$pass")"
    row "instructions per capture (1968 bytes written)" "$cap" "one idle pass: $pass" "$(ratio "$cap" "$pass")"
  )
}

echo "| figure | measured | baseline (same run) | ratio |"
echo "|---|---|---|---|"
case $what in
  startup) startup ;;
  bytes) bytes ;;
  idle) idle ;;
  rss) rss ;;
  instructions) instructions ;;
  all) startup; bytes; idle; rss; instructions ;;
  *) echo "bench: unknown figure '$what'" >&2; exit 2 ;;
esac
