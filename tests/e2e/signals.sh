#!/usr/bin/env bash
# Interrupted, terminated or hung up at any moment, the program ends as the
# signal says and leaves the terminal as it found it: at the prompt, in the
# middle of a timed message, with the cursor hidden in the help viewer.
source "$(dirname "$0")/lib.sh"
bin=$1

# case_ SIGNAL STATUS SETUP...: start, run SETUP, send SIGNAL, check.
case_() {
  local sig=$1 status=$2 pid
  shift 2
  start_whole "$bin"
  pid=$(pane_pid)
  [ -n "$pid" ] || fail "no straymix process"
  "$@"
  if [ "$sig" = C-c ]; then
    sx_tmux send-keys -t "$SX_WIN" C-c
  else
    kill -s "$sig" "$pid"
  fi
  gone "$pid"
  sx_tmux send-keys -t "$SX_WIN" 'echo status-$?-end' Enter
  wait_for "status-$status-end"
  terminal_whole
  next_server
}

at_prompt() { :; }
# The identification line stands for half a second; the signal comes
# while the program sleeps through it.
in_ident() { SX_PAUSE=0.1 keys v; }
in_help() {
  keys i
  wait_for '<Esc> to EXIT'
  [ "$(pane_var cursor_flag)" = 0 ] || fail "the help viewer shows the cursor"
}
at_question() { keys q; wait_for 'DO YOU REALLY WANT TO QUIT'; }

case_ C-c 130 at_prompt
case_ TERM 143 at_prompt
case_ HUP 129 in_ident
case_ TERM 143 in_help
case_ INT 130 at_question
echo "signals: ok"
