#!/usr/bin/env bash
# The help viewer in the real terminal: opened from a filled-in form, paged
# to the last page and left with Esc, after which the form is back as it
# was, attributes included, with the cursor shown again.
source "$(dirname "$0")/lib.sh"
SX_ENV="LC_ALL=C.UTF-8" start "$1"

cursor_shown() { sx_tmux display -p -t "$SX_WIN" '#{cursor_flag}'; }

keys 1
wait_for 'ENTER Frequency F1:'
keys 1340 Enter
wait_for 'SELECT: F<1>'
keys 2
wait_for 'ENTER Frequency F2:'
keys 1240 Enter
wait_for '3920'
keys l
keys 'NEAR THE NORTH TOWER' Enter
wait_for 'NEAR THE NORTH TOWER'
wait_for 'SELECT: F<1>'
before=$(screen_e)

footer='PRESS:▒<ENTER>▒<↓>▒<Pg Dn>▒<↑>▒<Pg Up>▒▒▒+++ <Esc> to EXIT +++▒'

keys i
wait_for '[SCRN# 1 of 10]'
expect_row 1 '            RADIO FREQUENCY INTERMODULATION & STRAY MIXING PRODUCTS'
expect_row 25 "[SCRN# 1 of 10]▒$footer"
[ "$(cursor_shown)" = 0 ] || fail "the cursor is shown in the help viewer"

keys PgDn
wait_for '[SCRN# 2 of 10]'
expect_row 1 ' HOW TO BEGIN AN INVESTIGATION'

keys End
wait_for '[SCRN# 10 of 10]'
expect_row 23 '                           ***  END OF INFO SCREENS  ***'
expect_row 24 "[SCRN# 10 of 10]▒$footer"
expect_row 25 ''

keys Escape
wait_for 'SELECT: F<1>'
after=$(screen_e)
[ "$before" = "$after" ] || fail "the form differs after the help viewer:
$(diff <(echo "$before") <(echo "$after"))"
[ "$(cursor_shown)" = 1 ] || fail "the cursor is hidden after the help viewer"

keys q
wait_for 'DO YOU REALLY WANT TO QUIT'
keys y
shell_alive
echo "help: ok"
