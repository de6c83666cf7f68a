#!/usr/bin/env bash
# The straymix-scan benchmark, in one run: at N = R = 100 and 300 the scanner
# against the every-triple reference (measured), at 1,000 against the
# reference's time extrapolated from 300 by N³·R, and at every size, 5,000
# included, against the floor: reading the same site, then making as many
# bytes of lines in memory and writing them (bench/scan_floor.cpp).  Output
# goes to files in a scratch directory ($TMPDIR or /tmp).
#
#   bench/scan.sh [BUILD-DIR] [SIZES...]      (default: build 100 300 1000 5000 1000w 1000d 2000t)
#
# A size with a `w` (1000w) is a site whose transmitters' bandwidths spread
# over two decades, which the search meets in its rank form.  With a `d`
# (1000d) or a `t` (2000t), the dense land-mobile site (scan_gen ... dense:
# N transmitters and N receivers on the 12.5 kHz channels of 400 to 500
# MHz, 12.5 kHz wide): `d` the whole table of the third order to /dev/null
# against the floor making as many bytes and writing them there, `t` the
# default orders with --top 10; each with its peak memory.  Their hits are
# the lines listed: with --top, not the summary's total.  With BASELINE set
# to another straymix-scan (the code before a change, built apart), the
# dense rows run it too, in turns with the scanner and the floor, and show
# it on a row of its own.
set -euo pipefail
build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100 300 1000 5000 1000w 1000d 2000t)
scan=$build/scan/straymix-scan
for tool in "$scan" "$build/bench/scan_gen" "$build/bench/scan_floor" "$build/bench/scan_reference"; do
  [ -x "$tool" ] || { echo "missing $tool: build with 'make -C $build scan-bench'" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/scan-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Seconds that a command takes, its standard output going to $work/out.
seconds() {
  rm -f "$work/out"
  local t0=$EPOCHREALTIME
  "$@" >"$work/out"
  local t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }'
}
median() { sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
peak_mib() {
  rm -f "$work/out"
  /usr/bin/time -f %M -o "$work/mem" "$@" >"$work/out"
  awk '{ printf "%.0f", $1 / 1024 }' "$work/mem"
}

echo "machine: $(nproc) threads, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)," \
     "$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo); load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "output to files in ${TMPDIR:-/tmp}; times are medians of runs taken in turns, scan then floor"
printf '%6s %10s %8s %10s %10s %8s %9s %11s %9s\n' N hits MiB scan_s floor_s x_floor mem_MiB reference_s speedup
ref300=
dense=()
for size in "${sizes[@]}"; do
  if [[ $size == *d || $size == *t ]]; then
    dense+=("$size")
    continue
  fi
  n=${size%w}
  site=$work/site-$size.csv
  if [ "$n" != "$size" ]; then
    "$build/bench/scan_gen" "$n" "$n" 1 wide >"$site"
  else
    "$build/bench/scan_gen" "$n" "$n" 1 >"$site"
  fi
  runs=9
  [ "$n" -ge 1000 ] && runs=5
  # One run for the size of the output, then scan and floor in turns.
  seconds "$scan" "$site" >/dev/null
  bytes=$(stat -c %s "$work/out")
  hits=$(awk '/^hits by order/ { gsub(/[()]/, ""); print $(NF - 2) }' "$work/out")
  : >"$work/t_scan"
  : >"$work/t_floor"
  for ((i = 0; i < runs; i++)); do
    { seconds "$scan" "$site"; echo; } >>"$work/t_scan"
    { seconds "$build/bench/scan_floor" "$site" "$bytes"; echo; } >>"$work/t_floor"
  done
  t_scan=$(median <"$work/t_scan")
  t_floor=$(median <"$work/t_floor")
  mem=$(peak_mib "$scan" "$site")
  ref=-
  speedup=-
  if [ "$n" != "$size" ]; then
    :  # the reference's figures are those of the size without `w`
  elif [ "$n" -le 300 ]; then
    read -r ref_hits ref < <("$build/bench/scan_reference" "$site")
    [ "$ref_hits" = "$hits" ] || echo "N=$n: the reference finds $ref_hits hits, straymix-scan $hits" >&2
    [ "$n" -eq 300 ] && ref300=$ref
    speedup=$(awk -v r="$ref" -v s="$t_scan" 'BEGIN { printf "%.0f", r / s }')
  elif [ -n "$ref300" ] && [ "$n" -le 1000 ]; then
    ref=$(awk -v r="$ref300" -v n="$n" 'BEGIN { printf "%.0f~", r * (n / 300) ^ 4 }')
    speedup=$(awk -v r="$ref300" -v n="$n" -v s="$t_scan" 'BEGIN { printf "%.0f~", r * (n / 300) ^ 4 / s }')
  fi
  printf '%6s %10s %8.1f %10.3f %10.3f %8.2f %9s %11s %9s\n' "$size" "$hits" \
    "$(awk -v b="$bytes" 'BEGIN { print b / 1048576 }')" "$t_scan" "$t_floor" \
    "$(awk -v a="$t_scan" -v b="$t_floor" 'BEGIN { print a / b }')" "$mem" "$ref" "$speedup"
done
echo "(~ extrapolated from the reference at 300 by N³·R; x_floor = scan_s / floor_s)"

# The dense sites: output to /dev/null, medians of 3 runs taken in turns.
# user_s is the scanner's CPU time (all threads), a steadier figure than
# the wall time on a shared machine.
[ ${#dense[@]} -gt 0 ] || exit 0
printf '\n%6s %12s %12s %10s %8s %10s %8s %9s %9s\n' N options hits GiB scan_s user_s floor_s x_floor mem_MiB
# Wall seconds, CPU seconds and peak MiB of a command, its output to /dev/null.
cpu_seconds() {
  local t0=$EPOCHREALTIME
  /usr/bin/time -f '%U %S %M' -o "$work/cpu" "$@" >/dev/null
  local t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" '{ printf "%.4f %.2f %.0f\n", b - a, $1 + $2, $3 / 1024 }' "$work/cpu"
}
for size in "${dense[@]}"; do
  n=${size%[dt]}
  site=$work/site-$size.csv
  "$build/bench/scan_gen" "$n" "$n" 1 dense >"$site"
  if [[ $size == *d ]]; then opts=(--orders 3); else opts=(--top 10); fi
  if [[ $size == *d ]]; then
    hits=$("$scan" --summary "${opts[@]}" "$site" | awk '/^hits by order/ { gsub(/[()]/, ""); print $(NF - 2) }')
  else
    hits=$("$scan" "${opts[@]}" "$site" | awk 'NF == 0 { exit } NR > 1 { n++ } END { print n + 0 }')
  fi
  bytes=$("$scan" "${opts[@]}" "$site" | wc -c)
  : >"$work/t_scan"
  : >"$work/t_user"
  : >"$work/t_floor"
  : >"$work/m_scan"
  : >"$work/t_base"
  : >"$work/u_base"
  : >"$work/m_base"
  for ((i = 0; i < 3; i++)); do
    read -r wall user mem < <(cpu_seconds "$scan" "${opts[@]}" "$site")
    echo "$wall" >>"$work/t_scan"
    echo "$user" >>"$work/t_user"
    echo "$mem" >>"$work/m_scan"
    read -r wall user mem < <(cpu_seconds "$build/bench/scan_floor" "$site" "$bytes")
    echo "$wall" >>"$work/t_floor"
    if [ -n "${BASELINE:-}" ]; then
      read -r wall user mem < <(cpu_seconds "$BASELINE" "${opts[@]}" "$site")
      echo "$wall" >>"$work/t_base"
      echo "$user" >>"$work/u_base"
      echo "$mem" >>"$work/m_base"
    fi
  done
  t_scan=$(median <"$work/t_scan")
  t_floor=$(median <"$work/t_floor")
  printf '%6s %12s %12s %10.2f %8.2f %10.2f %8.3f %9.1f %9s\n' "$n" "${opts[*]}" "$hits" \
    "$(awk -v b="$bytes" 'BEGIN { print b / 1073741824 }')" "$t_scan" "$(median <"$work/t_user")" "$t_floor" \
    "$(awk -v a="$t_scan" -v b="$t_floor" 'BEGIN { print a / b }')" "$(sort -g "$work/m_scan" | tail -1)"
  if [ -n "${BASELINE:-}" ]; then
    t_base=$(median <"$work/t_base")
    printf '%6s %12s %12s %10s %8.2f %10.2f %8.3f %9.1f %9s\n' baseline "${opts[*]}" "" "" "$t_base" \
      "$(median <"$work/u_base")" "$t_floor" "$(awk -v a="$t_base" -v b="$t_floor" 'BEGIN { print a / b }')" \
      "$(sort -g "$work/m_base" | tail -1)"
  fi
done
