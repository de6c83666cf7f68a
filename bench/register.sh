#!/usr/bin/env bash
# The register benchmark: synthetic registers of masts over 1,000 x 1,000 km
# (bench/register_gen: ten transmitters and ten receivers a mast, land
# mobile channels, lat/lon/height, powers), scanned with
# `--orders 3 --min-margin 0 --summary` at each size: the time, the peak
# memory and the hits; at the first size also the full table's first line
# and the eight parts of --shard K/8, each timed.  With BASELINE, another
# straymix-scan (the code before a change, built apart), the baseline scans
# the baseline size (200 masts) within the same time limit.
#
#   bench/register.sh BUILD-DIR [MASTS...]   (default: 10000 20000 40000)
#   env: BASELINE=path/to/straymix-scan  LIMIT=seconds per run (300)  BASE_MASTS=200
set -euo pipefail
build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 20000 40000)
limit=${LIMIT:-300}
scan=$build/scan/straymix-scan
gen=$build/bench/register_gen
for tool in "$scan" "$gen"; do
  [ -x "$tool" ] || { echo "missing $tool: build with 'make -C $build register-bench'" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/register-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "machine: $(nproc) threads, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo);" \
     "load average $(cut -d' ' -f1-3 /proc/loadavg); each run within ${limit} s"
# One run: "seconds peak_MiB first-line-of-output", or "over" past the limit.
run() {
  local t0=$EPOCHREALTIME status=0
  timeout "$limit" /usr/bin/time -f %M -o "$work/mem" "$@" >"$work/out" 2>"$work/err" || status=$?
  local t1=$EPOCHREALTIME
  if [ "$status" -eq 124 ]; then echo "over - -"; return; fi
  [ "$status" -eq 0 ] || { echo "failed($status) - -"; return; }
  awk -v a="$t0" -v b="$t1" -v m="$(tail -1 "$work/mem")" -v h="$(head -1 "$work/out")" \
      'BEGIN { printf "%.2f %.0f %s\n", b - a, m / 1024, h }'
}
# Seconds until the first line of the full table comes out.
first_line() {
  local t0=$EPOCHREALTIME
  { timeout "$limit" "$scan" --orders 3 --min-margin 0 "$1" || true; } | { read -r _; echo "$EPOCHREALTIME"; cat >/dev/null; } \
    | awk -v a="$t0" '{ printf "%.3f", $1 - a; exit }'
}
printf '%8s %10s %10s %9s  %s\n' masts stations seconds peak_MiB summary
last=""
for m in "${sizes[@]}"; do
  "$gen" "$m" >"$work/r$m.csv"
  read -r s mib head < <(run "$scan" --orders 3 --min-margin 0 --summary "$work/r$m.csv")
  ratio=""
  [ -n "$last" ] && [ "$s" != over ] && [ "$last" != over ] && ratio=$(awk -v a="$last" -v b="$s" 'BEGIN { printf " (%.2f x the last)", b / a }')
  printf '%8s %10s %10s %9s  %s%s\n' "$m" $((m * 20)) "$s" "$mib" "$head" "$ratio"
  last=$s
done
m=${sizes[0]}
echo "full table of $m masts: first line after $(first_line "$work/r$m.csv") s"
echo "--shard K/8 of $m masts, --summary, seconds each:"
times=()
for k in 1 2 3 4 5 6 7 8; do
  read -r s _ _ < <(run "$scan" --orders 3 --min-margin 0 --summary --shard "$k/8" "$work/r$m.csv")
  times+=("$s")
done
echo "  ${times[*]}"
printf '%s\n' "${times[@]}" | awk '$1 != "over" { if (!n++ || $1 < lo) lo = $1; if ($1 > hi) hi = $1 }
  END { if (n) printf "  slowest / fastest: %.2f\n", hi / lo }'
if [ -n "${BASELINE:-}" ]; then
  b=${BASE_MASTS:-200}
  "$gen" "$b" >"$work/b$b.csv"
  read -r s1 mib1 head1 < <(run "$scan" --orders 3 --min-margin 0 --summary "$work/b$b.csv")
  read -r s0 mib0 head0 < <(run "$BASELINE" --orders 3 --min-margin 0 --summary "$work/b$b.csv")
  echo "$b masts: this $s1 s, $mib1 MiB ($head1); baseline $s0 s, $mib0 MiB ($head0)"
fi
