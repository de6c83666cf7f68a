# Sourced by the scan benchmarks that time the whole command: the tools of
# BUILD-DIR (and of BASELINE, when given) checked, a work directory removed
# at the end, and wall seconds of a run and the median of three.
#   . bench/scan_timing.sh NAME BUILD-DIR   (sets scan, gen, base, work)
scan=$2/scan/straymix-scan
gen=$2/bench/scan_gen
base=${BASELINE:+$BASELINE/scan/straymix-scan}
for tool in "$scan" "$gen" ${base:+"$base"}; do
  [ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
trap 'rm -rf "$work"' EXIT

seconds() {
  local t0=$EPOCHREALTIME
  "$@" >/dev/null
  local t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
median3() {
  local a b c
  a=$(seconds "$@"); b=$(seconds "$@"); c=$(seconds "$@")
  printf '%s\n%s\n%s\n' "$a" "$b" "$c" | sort -g | sed -n 2p
}
