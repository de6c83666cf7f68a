#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one briefly:
#   fuzz/run.sh [SECONDS]        (default 20 a target; FUZZ_BUILD sets the directory)
# A crash leaves its input in the build directory and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-20}}
out=${FUZZ_BUILD:-build-fuzz}
CLANGXX=${CLANGXX:-clang++}

# clang and its fuzzer runtime come from Debian's clang and libclang-rt-14-dev.
have_fuzzer() {
  command -v "$CLANGXX" >/dev/null 2>&1 || return 1
  local probe
  probe=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
  "$CLANGXX" -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1
  local ok=$?
  rm -rf "$probe"
  return $ok
}
if ! have_fuzzer; then
  pkgs="clang libclang-rt-14-dev"
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing the fuzzing tools: $pkgs" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >&2
    # shellcheck disable=SC2086
    apt-get install -y -qq $pkgs >&2
    have_fuzzer || { echo "fuzz: clang still cannot build a fuzz target" >&2; exit 1; }
  else
    echo "fuzz: clang with libFuzzer is missing; install it with:" >&2
    echo "  sudo apt-get install -y $pkgs" >&2
    exit 1
  fi
fi

mkdir -p "$out"
flags=(-std=c++20 -g -O1 -Wall -Wextra -Wpedantic -fsanitize=fuzzer,address,undefined,float-cast-overflow
       -fno-sanitize-recover=undefined,float-cast-overflow -I.)
console=(toolkit/console/console.cpp)
"$CLANGXX" "${flags[@]}" fuzz/decode_key.cpp toolkit/console/keys.cpp toolkit/console/cp437.cpp -o "$out/decode_key"
"$CLANGXX" "${flags[@]}" fuzz/get_kybrd.cpp toolkit/getkybrd.cpp "${console[@]}" -o "$out/get_kybrd"

# Seeds: the sequences of today's terminals, and a few fields of typing.
seed() { local dir=$out/corpus-$1; mkdir -p "$dir"; printf "$3" >"$dir/$2"; }
seed decode_key arrows '\001\033[A\033[B\033[C\033[D\033OA\033OH\033[F'
seed decode_key keypad '\003\033[1~\033[2~\033[3~\033[5~\033[6~\033[7~\033[8~'
seed decode_key fkeys '\005\033OP\033[[A\033[15~\033[24~\033[1;5C\033[?25h'
seed decode_key alt '\002\033a\033Z\033\033x\177\015\033['
seed decode_key utf8 '\001\303\251\303\274\342\202\254\342\214\202\303A\355\240\200\360\237\230\200\033\303\251'
seed get_kybrd number '\011\024\00098.9\015'
seed get_kybrd edit '\011\024\001123\010\0104\000K\011x\033'
seed get_kybrd full '\115\000\000abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG\010Z\015'

status=0
for t in decode_key get_kybrd; do
  echo "fuzz: $t for ${seconds}s"
  if ! (cd "$out" && ./"$t" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
          -print_final_stats=1 -artifact_prefix="./$t-" "corpus-$t" 2>"$t.log"); then
    echo "fuzz: $t FAILED; see $out/$t.log and the $t-crash-* input there" >&2
    tail -n 30 "$out/$t.log" >&2
    status=1
  else
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$out/$t.log" | sed "s/^/  $t /"
  fi
done
exit $status
