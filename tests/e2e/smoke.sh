#!/usr/bin/env bash
# The form comes up in the real terminal and quits back to the shell.
source "$(dirname "$0")/lib.sh"
start "$1"
expect_row 1 'STRAYMIX  +++ CALCULATE INTERMODULATION & STRAYMIX PRODUCTS +++'
keys q
wait_for 'DO YOU REALLY WANT TO QUIT'
keys y
shell_alive
echo "smoke: ok"
