#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them briefly, all at once:
#   fuzz/run.sh [SECONDS]        (default 20 a target; FUZZ_BUILD sets the directory)
# Two targets for the calculator (the key decoding, the line editor) and one
# for each input reader of straymix-scan and straymix-plan, each starting
# from its seeds in fuzz/corpus/<target>.  The targets run side by side, so
# the whole run takes about SECONDS plus the build.
# A crash leaves its input in the build directory and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-20}}
out=${FUZZ_BUILD:-build-fuzz}
CLANGXX=${CLANGXX:-clang++}
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}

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

mkdir -p "$out/obj"
flags=(-std=c++20 -g -O1 -Wall -Wextra -Wpedantic -fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
       -fno-sanitize-recover=undefined,float-cast-overflow -I.)

# The sources the targets link, each compiled once, several at a time.
sources=(toolkit/console/keys.cpp toolkit/console/cp437.cpp toolkit/console/console.cpp toolkit/number.cpp
         toolkit/getkybrd.cpp rf/csv.cpp rf/format.cpp rf/site.cpp rf/isolation.cpp rf/filters.cpp rf/antenna_pattern.cpp rf/cli.cpp plan/exclusions.cpp
         plan/groups.cpp plan/profiles.cpp plan/channels.cpp plan/checked.cpp plan/units.cpp plan/trace.cpp
         plan/build.cpp plan/rules.cpp plan/check.cpp)
targets=(decode_key get_kybrd site isolation filters pattern groups profiles channels trace exclusions fixed)
for t in "${targets[@]}"; do sources+=("fuzz/$t.cpp"); done
obj() { local o=${1//\//_}; echo "$out/obj/${o%.cpp}.o"; }
compiling=()
for src in "${sources[@]}"; do
  "$CLANGXX" "${flags[@]}" -c "$src" -o "$(obj "$src")" &
  compiling+=($!)
  if [ "${#compiling[@]}" -ge "$jobs" ]; then
    wait "${compiling[0]}"
    compiling=("${compiling[@]:1}")
  fi
done
for p in "${compiling[@]}"; do wait "$p"; done

# Each target with what it reads through (the site reader places stations
# on the ellipsoid through GeographicLib).
readers=("$(obj rf/csv.cpp)" "$(obj rf/format.cpp)" "$(obj rf/site.cpp)" "$(obj toolkit/number.cpp)")
planner=("$(obj plan/exclusions.cpp)" "${readers[@]}")
linked() {
  local t=$1
  shift
  "$CLANGXX" -fsanitize=fuzzer,address,undefined,float-cast-overflow "$(obj "fuzz/$t.cpp")" "$@" -lGeographicLib -o "$out/$t"
}
linked decode_key "$(obj toolkit/console/keys.cpp)" "$(obj toolkit/console/cp437.cpp)"
linked get_kybrd "$(obj toolkit/getkybrd.cpp)" "$(obj toolkit/console/console.cpp)"
linked site "${readers[@]}"
linked isolation "$(obj rf/isolation.cpp)" "${readers[@]}"
linked filters "$(obj rf/filters.cpp)" "${readers[@]}"
linked pattern "$(obj rf/antenna_pattern.cpp)" "${readers[@]}"
linked groups "$(obj plan/groups.cpp)" "${planner[@]}"
linked profiles "$(obj plan/profiles.cpp)" "$(obj plan/groups.cpp)" "${planner[@]}"
linked channels "$(obj plan/channels.cpp)" "$(obj plan/groups.cpp)" "${planner[@]}"
linked trace "$(obj plan/trace.cpp)" "${readers[@]}"
linked exclusions "${planner[@]}"
linked fixed "$(obj plan/build.cpp)" "$(obj plan/groups.cpp)" "$(obj plan/profiles.cpp)" "$(obj plan/channels.cpp)" \
  "$(obj plan/checked.cpp)" "$(obj plan/units.cpp)" "$(obj plan/trace.cpp)" "$(obj plan/rules.cpp)" \
  "$(obj plan/check.cpp)" "$(obj rf/cli.cpp)" "${planner[@]}"

# Seeds for the calculator: the sequences of today's terminals, and a few
# fields of typing.  The readers' seeds are kept in fuzz/corpus.
seed() { local dir=$out/corpus-$1; mkdir -p "$dir"; printf "$3" >"$dir/$2"; }
seed decode_key arrows '\001\033[A\033[B\033[C\033[D\033OA\033OH\033[F'
seed decode_key keypad '\003\033[1~\033[2~\033[3~\033[5~\033[6~\033[7~\033[8~'
seed decode_key fkeys '\005\033OP\033[[A\033[15~\033[24~\033[1;5C\033[?25h'
seed decode_key alt '\002\033a\033Z\033\033x\177\015\033['
seed decode_key utf8 '\001\303\251\303\274\342\202\254\342\214\202\303A\355\240\200\360\237\230\200\033\303\251'
seed get_kybrd number '\011\024\00098.9\015'
seed get_kybrd edit '\011\024\001123\010\0104\000K\011x\033'
seed get_kybrd full '\115\000\000abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG\010Z\015'

# Side by side; new inputs go to the build directory's corpus, never to
# the seeds kept in the tree.
declare -A running
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus-$t"
  kept=()
  [ -d "fuzz/corpus/$t" ] && kept=("$PWD/fuzz/corpus/$t")
  echo "fuzz: $t for ${seconds}s"
  (cd "$out" && exec ./"$t" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -max_len=4096 \
     -print_final_stats=1 -artifact_prefix="./$t-" "corpus-$t" "${kept[@]}" 2>"$t.log") &
  running[$t]=$!
done
status=0
for t in "${targets[@]}"; do
  if ! wait "${running[$t]}"; then
    echo "fuzz: $t FAILED; see $out/$t.log and the $t-crash-* input there" >&2
    tail -n 30 "$out/$t.log" >&2
    status=1
  else
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$out/$t.log" | sed "s/^/  $t /"
  fi
done
exit $status
