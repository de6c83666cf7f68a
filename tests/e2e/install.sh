#!/usr/bin/env bash
# Installing and the command line: cmake --install and make install put
# straymix and its manual page under a prefix; --help and --version print
# and exit 0; any other argument gets a one-line usage and exit 2.
set -u
bin=$1
build=$(cd "$(dirname "$bin")" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/sx-e2e-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# run NAME CMD...: stdout, stderr and status of CMD in $tmp/NAME.{out,err,rc}.
run() {
  local name=$1
  shift
  "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" </dev/null
  echo $? >"$tmp/$name.rc"
}
rc() { cat "$tmp/$1.rc"; }
lines() { wc -l <"$tmp/$1"; }

# --- the command line ---------------------------------------------------------
run help "$bin" --help
[ "$(rc help)" = 0 ] || fail "--help exits $(rc help)"
grep -q '^Usage: straymix' "$tmp/help.out" || fail "--help prints: $(cat "$tmp/help.out")"
[ -s "$tmp/help.err" ] && fail "--help writes to standard error"
run version "$bin" --version
[ "$(rc version)" = 0 ] || fail "--version exits $(rc version)"
grep -Eqx 'straymix [0-9]+\.[0-9]+\.[0-9]+' "$tmp/version.out" || fail "--version prints: $(cat "$tmp/version.out")"
for args in "--bogus" "-h" "x" "--help --version" "--version extra" ""; do
  [ -z "$args" ] && continue
  # shellcheck disable=SC2086
  run bad "$bin" $args
  [ "$(rc bad)" = 2 ] || fail "'$args' exits $(rc bad)"
  [ "$(lines bad.err)" = 1 ] || fail "'$args': the usage is not one line: $(cat "$tmp/bad.err")"
  grep -q '^usage: straymix' "$tmp/bad.err" || fail "'$args': $(cat "$tmp/bad.err")"
  [ -s "$tmp/bad.out" ] && fail "'$args' writes to standard output"
done
# Without arguments it wants a terminal, which is not there: one line, no crash.
run none "$bin"
[ "$(rc none)" = 1 ] || fail "without a terminal it exits $(rc none)"
[ "$(lines none.err)" = 1 ] || fail "without a terminal: $(cat "$tmp/none.err")"

# --- installing -----------------------------------------------------------------
# check_prefix DIR HOW: the binary and the manual page are there and work.
check_prefix() {
  local p=$1 how=$2 page=$1/share/man/man1/straymix.1
  [ -x "$p/bin/straymix" ] || fail "$how: no $p/bin/straymix"
  [ -f "$page" ] || fail "$how: no manual page in $p/share/man/man1"
  run installed "$p/bin/straymix" --version
  cmp -s "$tmp/installed.out" "$tmp/version.out" || fail "$how: the installed binary is another version"
  if command -v man >/dev/null 2>&1; then
    MANWIDTH=80 man -l "$page" >"$tmp/man.txt" 2>"$tmp/man.err" || fail "$how: man -l fails: $(cat "$tmp/man.err")"
    for section in NAME SYNOPSIS 'THE SCREEN' KEYS 'THE CAPTURE FILE' 'EXIT STATUS'; do
      grep -q "^$section" "$tmp/man.txt" || fail "$how: the manual page has no $section"
    done
    grep -qF 'SELECT: F<1>, F<2>, F<3>, <C>lr Data, <L>abel, <S>ave Scrn, <I>nfo, <Q>uit < >' "$tmp/man.txt" ||
      fail "$how: the manual page does not show the prompt"
    MANWIDTH=80 man -M "$p/share/man" straymix 2>/dev/null | grep -q '^NAME' ||
      fail "$how: man does not find straymix under the prefix"
  fi
}

# The manual page is installed when it is there at configure time; a tree
# configured before it came is configured again.
cmake -S "$src" -B "$build" >"$tmp/configure.log" 2>&1 || fail "cmake: $(tail -n 20 "$tmp/configure.log")"
cmake --install "$build" --prefix "$tmp/cmake" >"$tmp/cmake.log" 2>&1 || fail "cmake --install: $(cat "$tmp/cmake.log")"
check_prefix "$tmp/cmake" "cmake --install"

make -C "$src" --no-print-directory install BUILD="$build" PREFIX="$tmp/make" >"$tmp/make.log" 2>&1 ||
  fail "make install: $(tail -n 20 "$tmp/make.log")"
check_prefix "$tmp/make" "make install"
echo "install: ok"
