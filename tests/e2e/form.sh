#!/usr/bin/env bash
# The real program in a terminal: refuses to run without one, shows the form
# with the prompt in reverse video, answers a stray key with one bell, waits
# for a large enough window, and quits back to an intact terminal.
source "$(dirname "$0")/lib.sh"
bin=$1

# Without a terminal: one line on standard error and status 1, at once.
err=$("$bin" </dev/null 2>&1 >/dev/null)
rc=$?
[ "$rc" = 1 ] || fail "without a terminal the status is $rc"
[ "$(printf '%s\n' "$err" | wc -l)" = 1 ] || fail "without a terminal it says: $err"
case $err in *terminal*) ;; *) fail "the message does not name the terminal: $err" ;; esac

# Plain xterm has 8 colours and 64 colour pairs, the fewest that give the
# PC's colours.
SX_ENV="TERM=xterm" start_whole "$bin"
expect_row 1 'STRAYMIX  +++ CALCULATE INTERMODULATION & STRAYMIX PRODUCTS +++'
expect_row 5 'PRODUCTS ---------->'
expect_row 8 '| 1F1 - 1F2 =             | 1F1 - 2F2 =             | 1F1 - 4F2 =             |'
expect_row 16 '                                                    | 3F1 - 2F2 =             |'
expect_row 18 '| Frequency <F1>:             |  * F1 controls  *   | 3F1 + 2F2 =             |'
expect_row 23 '+---------------+-------------+                     +-------------------------+'
expect_row 24 ''
expect_row 25 'SELECT: F<1>, F<2>, F<3>, <C>lr Data, <L>abel, <S>ave Scrn, <I>nfo, <Q>uit < >'
[ "$(pane_var cursor_x),$(pane_var cursor_y)" = "76,24" ] || fail "the prompt's cursor is not in column 77"

# Attribute 112 is black on light grey, 7 light grey on black.
sgr=$(screen_e | sed -n 25p)
case $sgr in *$'\e[30m\e[47mSELECT'* | *$'\e[30;47mSELECT'*) ;;
  *) fail "the prompt is not black on light grey: $(printf '%q' "$sgr")" ;; esac
case $(screen_e | sed -n 1p) in $'\e[37m\e[40mSTRAYMIX'* | $'\e[37;40mSTRAYMIX'*) ;;
  *) fail "the title is not light grey on black" ;; esac
wait_bells 1

# An arrow key selects nothing: one bell, and the screen stays as it was.
before=$(screen)
keys Up
wait_bells 2
[ "$(screen)" = "$before" ] || fail "an arrow key changed the screen"
[ "$(pane_var cursor_x),$(pane_var cursor_y)" = "76,24" ] || fail "the cursor moved after an arrow key"

# Too small a window gets a message; at 80x25 again the form is back whole,
# without a key being pressed.
sx_tmux resize-window -t "$SX_WIN" -x 79 -y 25
wait_for '80 columns and 25 rows'
sx_tmux resize-window -t "$SX_WIN" -x 80 -y 24
wait_for '80 columns and 25 rows'
sx_tmux resize-window -t "$SX_WIN" -x 80 -y 25
wait_for 'SELECT: F<1>'
[ "$(screen)" = "$before" ] || fail "the form is not the same after the resize"

# A lone Esc is the Esc key, which asks to quit; "n" goes back quietly.
keys Escape
wait_for 'DO YOU REALLY WANT TO QUIT <Y>es or <N>o? < >'
[ "$(pane_var cursor_x)" = 43 ] || fail "the quit question's cursor is not in column 44"
wait_bells 3
keys n
wait_for 'SELECT: F<1>'
[ "$(screen)" = "$before" ] || fail "the form is not the same after the quit question"
keys q
wait_for 'DO YOU REALLY WANT TO QUIT'
wait_bells 4
keys y
terminal_whole

# Standard output to a pipe, standard input the terminal: refused too.
sx_tmux send-keys -t "$SX_WIN" "clear; $(printf '%q' "$bin") 2>&1 | cat; echo status-\${PIPESTATUS[0]}-end" Enter
wait_for 'status-1-end'
screen | grep -q 'needs a terminal' || fail "no message with standard output to a pipe"
echo "form: ok"
