#!/usr/bin/env bash
# Viewer start-up benchmark, in a private X server:
#  1. start-up to the first presented frame with the built-in sample on the
#     default map (no arguments), against reading that map alone with
#     tarnvik-info --map (the floor of the map step);
#  2. start-up with a GPX file that has a 10 MB map beside it, to its first
#     frame, against tarnvik-info --map on the same map.
# The viewer runs with TARNVIK_EXIT_AFTER_FIRST_FRAME=1, which logs the time
# of its first presented frame since the program was loaded and then ends
# the loop. Prints a Markdown table of the best of REPEATS runs (default 5).
#
#   bench/app/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/build.sh >/dev/null
repeats=${REPEATS:-5}
dir=build/bench-app
mkdir -p "$dir"
source tests/support/xsession.sh
xs_start_display >/dev/null

# The 10 MB map beside a copy of the test track.
[[ -f "$dir/big.osm" ]] || build/bin/osm-bench-generate 10 "$dir/big.osm" >/dev/null
cp data/test-track.gpx "$dir/big.gpx"

# Best wall time in ms of REPEATS runs of the command.
wall() {
  local best="" start end ms
  for ((i = 0; i < repeats; ++i)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [[ -z "$best" || $ms -lt $best ]]; then best=$ms; fi
  done
  echo "$best"
}

# Best in-process time to the first frame (ms) and best wall time of the process.
first_frame() {
  local best="" ms log=$dir/first-frame.log
  for ((i = 0; i < repeats; ++i)); do
    TARNVIK_EXIT_AFTER_FIRST_FRAME=1 build/bin/tarnvik --log "$log" "$@"
    ms=$(sed -n 's/.*First frame presented \([0-9.]*\) ms after start.*/\1/p' "$log")
    [[ -n "$ms" ]] || { echo "no first frame in $log" >&2; exit 1; }
    if [[ -z "$best" ]] || awk "BEGIN {exit !($ms < $best)}"; then best=$ms; fi
  done
  echo "$best"
}

sample_frame=$(first_frame)
sample_wall=$(TARNVIK_EXIT_AFTER_FIRST_FRAME=1 wall build/bin/tarnvik)
sample_peer=$(wall build/bin/tarnvik-info --map data/data.osm)
big_frame=$(first_frame "$dir/big.gpx")
big_wall=$(TARNVIK_EXIT_AFTER_FIRST_FRAME=1 wall build/bin/tarnvik "$dir/big.gpx")
big_peer=$(wall build/bin/tarnvik-info --map "$dir/big.osm")
mb=$(( $(stat -c %s "$dir/big.osm") / 1048576 ))

echo "| start | first frame (in process) | whole run (wall) | peer: tarnvik-info --map | ratio (wall / peer) |"
echo "|---|---:|---:|---:|---:|"
echo "| no arguments: sample on data.osm | $sample_frame ms | $sample_wall ms | $sample_peer ms | $(awk "BEGIN {printf \"%.1f\", $sample_wall / ($sample_peer > 0 ? $sample_peer : 1)}") |"
echo "| GPX file with a $mb MB map beside it | $big_frame ms | $big_wall ms | $big_peer ms | $(awk "BEGIN {printf \"%.1f\", $big_wall / ($big_peer > 0 ? $big_peer : 1)}") |"
