#!/usr/bin/env bash
# Every key reaches the program as the key it is: the control keys that the
# terminal driver would act on (flow control, quit, suspend, quoting) are
# unknown keys at the prompt and in a field, and the program goes on, also
# after a suspend from outside and a resume; Ctrl-C still ends it with the
# terminal as it was.  In a UTF-8 terminal a
# character is one key, whatever its bytes; in the C locale bytes are keys.
# NO_COLOR draws in the terminal's own colours.
source "$(dirname "$0")/lib.sh"
bin=$1

# Ctrl-\ Ctrl-Z Ctrl-S Ctrl-Q Ctrl-V Ctrl-O Ctrl-Y, as the terminal sends them.
controls=(1c 1a 13 11 16 0f 19)
# é, ü and the euro sign, which the PC's character set lacks.
chars=("c3 a9" "c3 bc" "e2 82 ac")

n=0  # bells so far
# press HEX...: one key by its bytes; settled_bells: the count is n, and
# stays so.
press() { keys -H "$@"; }
settled_bells() { sleep 0.2; wait_bells "$n"; }
alive() { [ -n "$(pane_pid)" ] || fail "straymix is gone after $1"; }

SX_ENV="LANG=C.UTF-8 LC_ALL=C.UTF-8" start_whole "$bin"
n=1  # the start-up bell
wait_bells $n
before=$(screen)

# --- at the prompt: one bell a key, the form unchanged -----------------------
for k in "${controls[@]}" "${chars[@]}"; do
  # shellcheck disable=SC2086
  press $k
  n=$((n + 1))
  wait_bells $n
  alive "$k at the prompt"
  [ "$(screen)" = "$before" ] || fail "$k at the prompt changed the screen"
done
# Ctrl-S must not have frozen the output: a command still shows at once.
keys 1
wait_for 'ENTER Frequency F1:'

# --- in a field: dropped while it has room, the bell once it is full -----------
keys 1 2
for k in "${controls[@]}" "${chars[@]}"; do
  # shellcheck disable=SC2086
  press $k
done
settled_bells
alive "the keys in a field"
expect_row 25 'ENTER Frequency F1: 12'
keys 3 4 5 6 7 . 0 0
wait_for 'ENTER Frequency F1: 1234567.00'
for k in "${controls[@]}" "${chars[@]}"; do
  # shellcheck disable=SC2086
  press $k
  n=$((n + 1))
  wait_bells $n
done
expect_row 25 'ENTER Frequency F1: 1234567.00'
keys Enter
wait_for '| Frequency <F1>:  1234567.00 |'

# Typed ahead in one burst, a Ctrl-Z, Ctrl-S or Ctrl-\ neither stops the
# program nor throws away the keys after it.
keys 2
wait_for 'ENTER Frequency F2:'
press 35 1a 36 13 37 1c 38 0d
wait_for '| Frequency <F2>:     5678.00 |'

# --- Ctrl-C still ends it, the terminal as it was -------------------------------
pid=$(pane_pid)
sx_tmux send-keys -t "$SX_WIN" C-c
gone "$pid"
sx_tmux send-keys -t "$SX_WIN" 'echo status-$?-end' Enter
wait_for "status-130-end"
terminal_whole
next_server

# --- suspended from outside and resumed, the keys are still keys -----------------
start_whole "$bin"
pid=$(pane_pid)
kill -s TSTP "$pid"
wait_for 'Stopped'
keys 'fg' Enter
wait_for 'SELECT: F<1>'
: >"$SX_OUT"
n=0
for k in 1c 1a 13 11; do
  press $k
  n=$((n + 1))
  wait_bells $n
done
alive "the control keys after a resume"
keys q
wait_for 'DO YOU REALLY WANT TO QUIT'
keys y
terminal_whole
next_server

# --- the C locale: each byte is a key of its own ----------------------------------
: >"$SX_OUT"
SX_ENV="LANG=C LC_ALL=C" start "$bin"
n=1
wait_bells $n
keys 1
wait_for 'ENTER Frequency F1:'
keys 1 2 3 4 5 6 7 8 9 0
wait_for 'ENTER Frequency F1: 1234567890'
press c3 a9
n=$((n + 2))
wait_bells $n
next_server

# --- NO_COLOR: the terminal's own colours, reverse video for the prompt ----------
# colours ENV...: got is the screen with its escapes, started with ENV.
colours() {
  SX_ENV="$*" start "$bin"
  got=$(screen_e)
  next_server
}
for env in "-u NO_COLOR" "NO_COLOR="; do
  colours "$env"
  case $(sed -n 1p <<<"$got") in $'\e[37m\e[40mSTRAYMIX'* | $'\e[37;40mSTRAYMIX'*) ;;
    *) fail "$env: the title is not light grey on black: $(sed -n 1p <<<"$got" | cut -c1-40 | od -c | head -3)" ;; esac
  case $(sed -n 25p <<<"$got") in *$'\e[30m\e[47mSELECT'* | *$'\e[30;47mSELECT'*) ;;
    *) fail "$env: the prompt is not black on light grey" ;; esac
done
colours NO_COLOR=1
[ "$(sed -n 1p <<<"$got" | cut -c1-8)" = STRAYMIX ] ||
  fail "NO_COLOR: the title is not in the terminal's colours: $(sed -n 1p <<<"$got" | cut -c1-40 | od -c | head -3)"
case $(sed -n 25p <<<"$got") in $'\e[7mSELECT: F<1>'*) ;;
  *) fail "NO_COLOR: the prompt is not in reverse video: $(sed -n 25p <<<"$got" | od -c | head -3)" ;; esac
if grep -qE $'\e\\[([0-9]*;)*(3[0-9]|4[0-9])[;m]' <<<"$got"; then
  fail "NO_COLOR: colours were set: $(grep -oE $'\e\\[[0-9;]*m' <<<"$got" | sort -u | tr '\n' ' ')"
fi
echo "keys: ok"
