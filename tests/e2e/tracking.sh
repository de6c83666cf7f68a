#!/usr/bin/env bash
# The tracking mode in the real terminal: F3 walked through the cells with
# the arrow keys, in reverse video, the cursor hidden, F2 solved for each
# cell, and Esc back to the prompt with only F1 left.
source "$(dirname "$0")/lib.sh"
start "$1"

cursor_shown() { sx_tmux display -p -t "$SX_WIN" '#{cursor_flag}'; }
# The characters of columns 15 to 25 (the first product column) of a row.
cell1() { row "$1" | cut -c15-25; }

keys 1
wait_for 'ENTER Frequency F1:'
keys 98.9 Enter
wait_for 'SELECT: F<1>'
keys 3
wait_for 'ENTER Frequency F3:'
keys 101.3 Enter
wait_for 'PRESS CURSOR KEYS to MOVE F3 through IM PRODUCTS, Esc to EXIT'
expect_row 20 '| Frequency <F2>:       200.2 |  * for F2 & F3  *   | 4F1 - 1F2 =             |'
[ "$(cell1 8)" = '      101.3' ] || fail "F3 is not in cell 1F1 - 1F2"
[ "$(cursor_shown)" = 0 ] || fail "the cursor is shown in the tracking mode"
# F3 black on light grey in its cell, and back to light grey on black.
screen_e | sed -n 8p | grep -qF $'= \e[30m\e[47m      101.3\e[37m\e[40m |' ||
  fail "F3 is not in reverse video: $(screen_e | sed -n 8p | cat -v)"

keys Down
wait_for '2.4 |'
[ "$(cell1 8)" = '           ' ] || fail "the left cell is not blanked"
[ "$(cell1 10)" = '      101.3' ] || fail "F3 did not move down"
keys Home
keys x
keys Right
keys Down
keys Down
wait_for '96.5 |'
expect_row 14 '                          | 2F1 + 1F2 =       101.3 | 2F1 + 3F2 =             |'
expect_row 20 '| Frequency <F2>:        96.5 |  * for F2 & F3  *   | 4F1 - 1F2 =             |'

keys Escape
wait_for 'SELECT: F<1>'
expect_row 14 '                          | 2F1 + 1F2 =             | 2F1 + 3F2 =             |'
expect_row 18 '| Frequency <F1>:        98.9 |  * F1 controls  *   | 3F1 + 2F2 =             |'
expect_row 20 '| Frequency <F2>:             |  * for F2 & F3  *   | 4F1 - 1F2 =             |'
expect_row 22 '| Product   <F3>:             |                     | 4F1 + 1F2 =             |'
[ "$(cursor_shown)" = 1 ] || fail "the cursor is hidden after the tracking mode"

keys q
wait_for 'DO YOU REALLY WANT TO QUIT'
keys y
shell_alive
echo "tracking: ok"
