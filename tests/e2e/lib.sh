# Shared by the end-to-end tests: the real binary in a tmux window of
# exactly 80x25 with the status line off, typed into with send-keys and read
# back with capture-pane, as a person at a terminal would.
#
#   source "$(dirname "$0")/lib.sh"; start "$1"     # $1: path to straymix
#   keys 1; keys 98.9 Enter                          # one key stroke at a time
#   wait_for 'ENTER Frequency F1:'                   # poll the screen
#   row 18                                           # text of row 18 (1-based)
set -u

SX_SOCK="sx-e2e-$$-$RANDOM"
SX_WIN="sx"
export TERM=${TERM:-xterm}
[ "$TERM" = dumb ] && export TERM=xterm

sx_tmux() { tmux -L "$SX_SOCK" -f /dev/null "$@"; }

# Everything the pane shows is also logged here (see bells).
SX_OUT=$(mktemp "${TMPDIR:-/tmp}/sx-e2e-out.XXXXXX")

# tmux leaves its socket behind when the server is killed.
stop_server() {
  sx_tmux kill-server >/dev/null 2>&1 || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$SX_SOCK"
}
cleanup() {
  stop_server
  rm -f "$SX_OUT" "$SX_OUT.stty" "$SX_OUT.stty2"
}
trap cleanup EXIT

# next_server: ends this tmux server and names a new one; a new session on
# the socket of a server still going down can fail.
sx_servers=0
next_server() {
  stop_server
  SX_SOCK="sx-e2e-$$-$RANDOM-$((++sx_servers))"
}

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  sx_tmux capture-pane -p -t "$SX_WIN" >&2 2>/dev/null || true
  exit 1
}

# start BINARY [ARGS...]: a shell in a fresh 80x25 window runs it, and the
# test waits for the first prompt.  SX_ENV holds extra "NAME=value" words
# for its environment; the shell stays, so a test can check that the
# terminal works again after the program ends.
start() {
  local cmd
  cmd=$(printf '%q ' "$@")
  sx_tmux new-session -d -s "$SX_WIN" -x 80 -y 25 "env PS1='sh$ ' bash --norc --noprofile" ||
    fail "tmux did not start"
  sx_tmux set -g status off >/dev/null
  wait_for 'sh$'
  sx_tmux pipe-pane -t "$SX_WIN" -o "cat >> '$SX_OUT'"
  sx_tmux send-keys -t "$SX_WIN" "clear; env ${SX_ENV:-} $cmd" Enter
  [ -n "${SX_NOWAIT:-}" ] || wait_for 'SELECT: F<1>'
}

# shell_alive: the shell in the window answers again.
# The answer differs from the typed line, so an echo of the keys alone
# does not pass for it.
shell_alive() {
  sx_tmux send-keys -t "$SX_WIN" 'echo shell-is-$((6 * 7))' Enter
  wait_for 'shell-is-42' 5
}

screen() { sx_tmux capture-pane -p -t "$SX_WIN"; }
screen_e() { sx_tmux capture-pane -p -e -t "$SX_WIN"; }
row() { screen | sed -n "${1}p"; }

# keys KEY...: send-keys, then a pause so each command sees its keys as
# typed by a person (keys typed ahead are thrown away at the prompt).
keys() { sx_tmux send-keys -t "$SX_WIN" "$@"; sleep "${SX_PAUSE:-0.15}"; }

# wait_for TEXT [SECONDS]: until TEXT (fixed string) is on the screen.
wait_for() {
  local limit=${2:-5} i
  for ((i = 0; i < limit * 20; i++)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "timed out waiting for: $1"
}

# pane_pid: the pid of the program in the pane (the shell's child).
pane_pid() {
  local shpid
  shpid=$(sx_tmux display -p -t "$SX_WIN" '#{pane_pid}')
  pgrep -P "$shpid" -x "${1:-straymix}" | head -n1
}

expect_row() { # expect_row N TEXT: row N equals TEXT (trailing blanks ignored)
  local got
  got=$(row "$1" | sed 's/ *$//')
  [ "$got" = "$(printf '%s' "$2" | sed 's/ *$//')" ] || fail "row $1 is '$got', expected '$2'"
}

# pane_var NAME: a tmux format variable of the pane (alternate_on,
# cursor_flag, cursor_x, ...).
pane_var() { sx_tmux display -p -t "$SX_WIN" "#{$1}"; }

# bells: how many BEL bytes the pane has been sent so far.
bells() { tr -cd '\a' <"$SX_OUT" | wc -c; }

# wait_bells N: until exactly N bells have been sent; fails on more.
wait_bells() {
  local i n
  for ((i = 0; i < 40; i++)); do
    n=$(bells)
    [ "$n" -gt "$1" ] && fail "$n bells, expected $1"
    [ "$n" -eq "$1" ] && return 0
    sleep 0.05
  done
  fail "$(bells) bells, expected $1"
}

# gone PID: the process has ended (waits up to 5 s).
gone() {
  local i
  for ((i = 0; i < 100; i++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.05
  done
  fail "process $1 is still running"
}

# start_whole BINARY [ARGS...]: as start, but first notes the terminal's
# modes and leaves a line on the screen, for terminal_whole.
start_whole() {
  start bash -c 'stty -g >"$0"; echo screen-before-straymix; exec "$@"' "$SX_OUT.stty" "$@"
}

# terminal_whole: after start_whole, the program has gone and the terminal
# is as it was: main screen with its old contents, cursor shown, the same
# modes, and a shell that answers.
terminal_whole() {
  local i
  for ((i = 0; i < 100; i++)); do
    [ -z "$(pane_pid)" ] && break
    sleep 0.05
  done
  [ -z "$(pane_pid)" ] || fail "straymix is still running"
  [ "$(pane_var alternate_on)" = 0 ] || fail "the alternate screen is still on"
  [ "$(pane_var cursor_flag)" = 1 ] || fail "the cursor is hidden"
  screen | grep -qx 'screen-before-straymix' || fail "the screen before the start is lost"
  screen | grep -q 'SELECT:\|PRODUCTS' && fail "the form is left on the main screen"
  sx_tmux send-keys -t "$SX_WIN" "stty -g >'$SX_OUT.stty2'; echo modes-\$((6 * 7))" Enter
  wait_for 'modes-42'
  cmp -s "$SX_OUT.stty" "$SX_OUT.stty2" ||
    fail "terminal modes changed: $(cat "$SX_OUT.stty") -> $(cat "$SX_OUT.stty2")"
  rm -f "$SX_OUT.stty" "$SX_OUT.stty2"
  shell_alive
}
