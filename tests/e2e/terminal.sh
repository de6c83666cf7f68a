#!/usr/bin/env bash
# The program on terminals that are not what it expects: no TERM or an
# unknown one gives a one-line error; a C locale shows the help footer with
# the terminal's line-drawing stand-ins and sends no byte above 127; a
# window shrunk and grown again in a field, in the tracking mode and in
# the help viewer comes back exactly as it was, and the work goes on; and a
# closed terminal (SIGHUP) ends it with nothing left running.
source "$(dirname "$0")/lib.sh"
bin=$1
err=$(mktemp "${TMPDIR:-/tmp}/sx-e2e-err.XXXXXX")
trap 'rm -f "$err"; cleanup' EXIT

# --- TERM unset, unknown, or unable to place the cursor ----------------------
SX_NOWAIT=1 start true
wait_for 'sh$'
n=0
for term in UNSET no-such-terminal-xyz dumb; do
  n=$((n + 1))
  if [ "$term" = UNSET ]; then run="env -u TERM"; else run="env TERM=$term"; fi
  sx_tmux send-keys -t "$SX_WIN" "clear; $run $(printf %q "$bin") 2>$(printf %q "$err"); echo rc-$n-\$?-end" Enter
  wait_for "rc-$n-1-end"  # exit status 1: an error, not a crash
  [ "$(wc -l <"$err")" -eq 1 ] || fail "TERM=$term: the error is not one line: $(cat "$err")"
  case $term in
    UNSET) grep -q 'TERM is not set' "$err" || fail "TERM unset: '$(cat "$err")'" ;;
    *) grep -qF "'$term'" "$err" || fail "TERM=$term: the error does not name it: '$(cat "$err")'" ;;
  esac
  [ "$(pane_var alternate_on)" = 0 ] || fail "TERM=$term: left on the alternate screen"
done
shell_alive
next_server

# --- a C locale: stand-ins for the footer's shaded blocks and arrows ---------
SX_ENV="LANG=C LC_ALL=C" start "$bin"
keys i
wait_for '[SCRN# 1 of 10]'
# In the line-drawing set (shifted out with SO, back with SI) "a" is the
# shaded block and "." and "-" the arrows down and up.
b=$'\016a\017'
want="[SCRN# 1 of 10]${b}PRESS:${b}<ENTER>${b}<"$'\016.\017'">${b}<Pg Dn>${b}<"$'\016-\017'">${b}<Pg Up>"$'\016aaa\017'"+++ <Esc> to EXIT +++${b}"
got=$(screen_e | sed -n 25p | sed 's/\x1b\[[0-9;]*m//g')
[ "$got" = "$want" ] || fail "the footer in the C locale is '$(printf %q "$got")'"
expect_row 1 '            RADIO FREQUENCY INTERMODULATION & STRAY MIXING PRODUCTS'
high=$(LC_ALL=C tr -d '\000-\177' <"$SX_OUT" | wc -c)
[ "$high" -eq 0 ] || fail "$high bytes above 127 were sent to a terminal in the C locale"
keys Escape
wait_for 'SELECT: F<1>'
expect_row 18 '| Frequency <F1>:             |  * F1 controls  *   | 3F1 + 2F2 =             |'
next_server

# --- a resize in the middle of things loses nothing --------------------------
state() { screen_e; pane_var cursor_x; pane_var cursor_y; pane_var cursor_flag; }
# shrink_and_grow WHAT: below 80x25 and back; the screen, the cursor and
# its visibility are exactly as before.
shrink_and_grow() {
  local before i
  before=$(state)
  sx_tmux resize-window -t "$SX_WIN" -x 60 -y 20
  wait_for 'needs a terminal'
  sx_tmux resize-window -t "$SX_WIN" -x 80 -y 25
  for ((i = 0; i < 100; i++)); do
    [ "$(state)" = "$before" ] && return 0
    sleep 0.05
  done
  diff <(echo "$before") <(state) >&2
  fail "$1: the screen is not the same after the resize"
}

start "$bin"
keys 1
wait_for 'ENTER Frequency F1:'
keys 98.
shrink_and_grow "a field"
keys 9 Enter
wait_for '       98.9 |'
keys 2
wait_for 'ENTER Frequency F2:'
keys 96.5 Enter
wait_for '4F1 + 1F2 =       492.1'
keys 3
wait_for 'ENTER Frequency F3:'
keys 101.3 Enter
wait_for 'PRESS CURSOR KEYS'
keys Right Down Down Down
wait_for '| 2F1 + 1F2 =       101.3 |'
expect_row 20 '| Frequency <F2>:        96.5 |  * for F2 & F3  *   | 4F1 - 1F2 =             |'
shrink_and_grow "the tracking mode"
keys Up
wait_for '| 2F1 - 1F2 =       101.3 |'
expect_row 20 '| Frequency <F2>:       299.1 |  * for F2 & F3  *   | 4F1 - 1F2 =             |'
keys Escape
wait_for 'SELECT: F<1>'
keys i
wait_for '[SCRN# 1 of 10]'
keys PageDown
wait_for '[SCRN# 2 of 10]'
shrink_and_grow "the help viewer"
keys PageDown
wait_for '[SCRN# 3 of 10]'
keys Escape
wait_for 'SELECT: F<1>'
expect_row 18 '| Frequency <F1>:        98.9 |  * F1 controls  *   | 3F1 + 2F2 =             |'
next_server

# --- the terminal closed -----------------------------------------------------
# As the window's own program, at the prompt: tmux hangs up its terminal.
sx_tmux new-session -d -s hup -x 80 -y 25 "exec $(printf %q "$bin")" || fail "tmux did not start"
SX_WIN=hup wait_for 'SELECT: F<1>'
pid=$(sx_tmux display -p -t hup '#{pane_pid}')
[ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = straymix ] || fail "no straymix in the window"
sx_tmux kill-session -t hup
gone "$pid"
next_server

# Under a shell, in the middle of the tracking mode: the shell hangs up
# its job as it goes.
start "$bin"
keys 1
keys 1340 Enter
wait_for '  1340 |'
keys 3
keys 100 Enter
wait_for 'PRESS CURSOR KEYS'
pid=$(pane_pid)
shpid=$(pane_var pane_pid)
[ -n "$pid" ] || fail "no straymix process"
sx_tmux kill-pane -t "$SX_WIN"
gone "$pid"
gone "$shpid"
echo "terminal: ok"
