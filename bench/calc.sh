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
[ -x "$cb" ] || { echo "no $cb: cmake --build $build --target calc_bench calc_bare" >&2; exit 1; }

# A binary just linked is dirty in the page cache, and would count as
# memory its process wrote.
sync "$bin" "$build/bench/"* 2>/dev/null || sync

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

# launch ENV CMD TEXT: runs CMD from the shell under bench/calc_launch, which
# times it from its exec until TEXT is in the output; prints the bytes sent
# from the Enter until the output settles (the shell's echo of Enter taken
# off).  The time is in $work/launch.ns once the program has ended.
launch() {
  local s0
  tm send-keys -t b "clear" Enter
  settle
  rm -f "$work/launch.ns"
  tm send-keys -t b -l "${1:+$1 }$(printf '%q %q %q %q' "$launcher" "$work/launch.ns" "$out" "$3") $2"
  settle
  s0=$(size)
  tm send-keys -t b Enter
  wait_shown "$3"
  settle
  echo "$(($(size) - s0 - 2))"
}
launch_ns() {
  local i
  for ((i = 0; i < 200; i++)); do [ -s "$work/launch.ns" ] && break; sleep 0.01; done
  cat "$work/launch.ns"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# --- start-up --------------------------------------------------------------------
# The baselines: bench/calc_bare, a bare ncursesw program drawing the same
# first screen, in the PC's colours against the calculator's own and in the
# terminal's colours against the calculator under NO_COLOR.  The four are
# started in turns, so that each median sees the same machine.
runs=${CALC_RUNS:-15}
bare=$build/bench/calc_bare
launcher=$build/bench/calc_launch
# quit_prog NAME: ends the program at its prompt.
quit_prog() {
  if [ "$1" = bare ]; then
    tm send-keys -t b q
  else
    tm send-keys -t b q
    wait_shown 'DO YOU REALLY WANT'
    tm send-keys -t b y
  fi
  wait_shown 'sh$'
}
# private_kb PID: memory the process has written (Private_Dirty), in kB.
private_kb() { awk '/^Private_Dirty/ { print $2 }' "/proc/$1/smaps_rollup"; }
# writes_of ENV CMD: write() calls to the terminal until the prompt is shown.
writes_of() {
  local log=$work/strace.log
  tm send-keys -t b "clear; strace -o $(printf %q "$log") -e trace=write ${1:+-E $1} $2" Enter
  wait_shown 'SELECT: F<1>'
  settle
  grep -c '^write(1,' "$log"
}
startup() {
  command -v strace >/dev/null || { echo "bench: strace is missing (apt-get install strace)" >&2; exit 1; }
  [ -x "$bare" ] && [ -x "$launcher" ] ||
    { echo "no $bare or $launcher: cmake --build $build --target calc_bare calc_launch" >&2; exit 1; }
  open_pane
  local form=$work/form.txt i r name
  "$cb" text "" >"$form"
  local -A cmd env t b w mem
  cmd[sx]=$(printf %q "$bin")
  cmd[sx_nc]=$(printf %q "$bin")
  env[sx_nc]=NO_COLOR=1
  cmd[bare_pc]="$(printf '%q %q' "$bare" "$form") pc"
  cmd[bare]=$(printf '%q %q' "$bare" "$form")
  local names=(sx bare_pc sx_nc bare)
  for ((i = 0; i < runs; i++)); do
    for name in "${names[@]}"; do
      b[$name]+="$(launch "${env[$name]:-}" "${cmd[$name]}" 'SELECT: F<1>') "
      if ((i == 0)); then
        local launcher_pid
        launcher_pid=$(sx_pid calc_launch)
        mem[$name]=$(private_kb "$(pgrep -P "$launcher_pid" | head -n1)")
      fi
      quit_prog "${name%%_*}"
      t[$name]+="$(launch_ns) "
    done
  done
  for name in "${names[@]}"; do
    w[$name]=$(writes_of "${env[$name]:-}" "${cmd[$name]}")
    quit_prog "${name%%_*}"
  done
  med() { printf '%s\n' $1 | median; }
  ms() { awk -v n="$(med "$1")" 'BEGIN { printf "%.1f ms", n / 1e6 }'; }
  local drawn
  drawn=$("$cb" drawn "")
  row "start-up to the first prompt on the screen, PC colours (median of $runs)" "$(ms "${t[sx]}")" \
      "bare ncursesw, PC colours: $(ms "${t[bare_pc]}")" "$(ratio "$(med "${t[sx]}")" "$(med "${t[bare_pc]}")")"
  row "the same, NO_COLOR=1" "$(ms "${t[sx_nc]}")" \
      "bare ncursesw, terminal's colours: $(ms "${t[bare]}")" "$(ratio "$(med "${t[sx_nc]}")" "$(med "${t[bare]}")")"
  row "bytes to the terminal for the start-up, PC colours" "$(med "${b[sx]}")" \
      "bare ncursesw, PC colours: $(med "${b[bare_pc]}")" "$(ratio "$(med "${b[sx]}")" "$(med "${b[bare_pc]}")")"
  row "the same, NO_COLOR=1" "$(med "${b[sx_nc]}")" \
      "bare ncursesw, terminal's colours: $(med "${b[bare]}")" "$(ratio "$(med "${b[sx_nc]}")" "$(med "${b[bare]}")")"
  row "the same, against the cells really drawn" "$(med "${b[sx_nc]}")" "$drawn non-blank cells" \
      "$(ratio "$(med "${b[sx_nc]}")" "$drawn")"
  row "write() calls to the terminal for the start-up, PC colours" "${w[sx]}" \
      "bare ncursesw, PC colours: ${w[bare_pc]}" "$(ratio "${w[sx]}" "${w[bare_pc]}")"
  row "the same, NO_COLOR=1" "${w[sx_nc]}" "bare ncursesw, terminal's colours: ${w[bare]}" \
      "$(ratio "${w[sx_nc]}" "${w[bare]}")"
  row "private memory written (Private_Dirty) at the first prompt, PC colours" "${mem[sx]} kB" \
      "bare ncursesw, PC colours: ${mem[bare_pc]} kB" "$(ratio "${mem[sx]}" "${mem[bare_pc]}")"
  row "the same, NO_COLOR=1" "${mem[sx_nc]} kB" "bare ncursesw, terminal's colours: ${mem[bare]} kB" \
      "$(ratio "${mem[sx_nc]}" "${mem[bare]}")"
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
  row "private memory written (Private_Dirty) after the session" "$(private_kb "$pid") kB" "limit: 1024 kB" \
      "$(ratio "$(private_kb "$pid")" 1024)"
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
