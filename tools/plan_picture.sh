#!/usr/bin/env bash
# The README's picture of a plan, made by straymix-plan itself: an event's
# microphones, in-ear monitors and talkback around European TV channels in
# use, with a TV link and a venue receiver already there.
#   tools/plan_picture.sh [BUILD-DIR] [OUT.svg]    (defaults: build, docs/plan.svg)
# --iterations and --seed make the run, and so the picture, repeat exactly.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
out=${2:-$here/../docs/plan.svg}
"$build/plan/straymix-plan" --groups "$here/examples/event_groups.csv" --tv eu:22,27,33 \
  --fixed "$here/examples/event_site.csv" --iterations 300 --seed 7 --threads 2 --svg "$out" >/dev/null
