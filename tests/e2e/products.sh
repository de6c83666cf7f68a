#!/usr/bin/env bash
# F1 and F2 typed into the real binary; the fourteen products are read off
# the screen.  Where a locale with a decimal comma is installed the program
# runs under it, and every value must still show a decimal point.
source "$(dirname "$0")/lib.sh"
if locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  SX_ENV="LC_ALL=de_DE.UTF-8"
fi
start "$1"

keys 1
wait_for 'ENTER Frequency F1:'
keys 946.625 Enter
wait_for '| Frequency <F1>:     946.625 |'
keys 2
wait_for 'ENTER Frequency F2:'
keys 946.375 Enter
wait_for '| Frequency <F2>:     946.375 |'

expect_row 8  '| 1F1 - 1F2 =       0.250 | 1F1 - 2F2 =     946.125 | 1F1 - 4F2 =    2838.875 |'
expect_row 10 '| 1F1 + 1F2 =    1893.000 | 1F1 + 2F2 =    2839.375 | 1F1 + 4F2 =    4732.125 |'
expect_row 12 '                          | 2F1 - 1F2 =     946.875 | 2F1 - 3F2 =     945.875 |'
expect_row 14 '                          | 2F1 + 1F2 =    2839.625 | 2F1 + 3F2 =    4732.375 |'
expect_row 16 '                                                    | 3F1 - 2F2 =     947.125 |'
expect_row 18 '| Frequency <F1>:     946.625 |  * F1 controls  *   | 3F1 + 2F2 =    4732.625 |'
expect_row 20 '| Frequency <F2>:     946.375 |  * for F2 & F3  *   | 4F1 - 1F2 =    2840.125 |'
expect_row 22 '| Product   <F3>:             |                     | 4F1 + 1F2 =    4732.875 |'
wait_for 'SELECT: F<1>'

keys q
wait_for 'DO YOU REALLY WANT TO QUIT'
keys y
shell_alive
echo "products: ok${SX_ENV:+ under $SX_ENV}"
