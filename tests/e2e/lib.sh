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

cleanup() { sx_tmux kill-server >/dev/null 2>&1 || true; }
trap cleanup EXIT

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
  sx_tmux send-keys -t "$SX_WIN" "clear; env ${SX_ENV:-} $cmd" Enter
  [ -n "${SX_NOWAIT:-}" ] || wait_for 'SELECT: F<1>'
}

# shell_alive: the shell in the window answers again.
shell_alive() {
  sx_tmux send-keys -t "$SX_WIN" "echo shell-is-back" Enter
  wait_for 'shell-is-back' 5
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
