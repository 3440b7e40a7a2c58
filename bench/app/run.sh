#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Viewer start-up benchmark, in a private X server:
#  1. start-up to the first presented frame with the built-in sample on the
#     default map (no arguments), against reading that map alone with
#     tarnvik-info --map (the floor of the map step);
#  2. start-up with a GPX file that has a 10 MB map beside it, to its first
#     frame, against tarnvik-info --map on the same map;
#  3. start-up with a 1,000,000-point GPX file that has a 100 MB map beside
#     it, to its first frame (both are read in the background), against
#     gpsbabel reading the GPX file; then one whole run until both are read,
#     with the time each took and the longest gap between two frames while
#     it was read (the viewer logs "Read NAME in T ms; longest frame gap G ms").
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
    TARNVIK_EXIT_AFTER_FIRST_FRAME=1 build/bin/tarnvik --no-settings --log "$log" "$@"
    ms=$(sed -n 's/.*First frame presented \([0-9.]*\) ms after start.*/\1/p' "$log")
    [[ -n "$ms" ]] || { echo "no first frame in $log" >&2; exit 1; }
    if [[ -z "$best" ]] || awk "BEGIN {exit !($ms < $best)}"; then best=$ms; fi
  done
  echo "$best"
}

sample_frame=$(first_frame)
sample_wall=$(TARNVIK_EXIT_AFTER_FIRST_FRAME=1 wall build/bin/tarnvik --no-settings)
sample_peer=$(wall build/bin/tarnvik-info --map data/data.osm)
big_frame=$(first_frame "$dir/big.gpx")
big_wall=$(TARNVIK_EXIT_AFTER_FIRST_FRAME=1 wall build/bin/tarnvik --no-settings "$dir/big.gpx")
big_peer=$(wall build/bin/tarnvik-info --map "$dir/big.osm")
mb=$(( $(stat -c %s "$dir/big.osm") / 1048576 ))

# The 1M-point track (bench/gpx's generator) with a 100 MB map beside it.
[[ -f "$dir/million.gpx" ]] || build/bin/gpx_generate 1000000 "$dir/million.gpx" >/dev/null
[[ -f "$dir/million.osm" ]] || build/bin/osm-bench-generate 100 "$dir/million.osm" >/dev/null
million_frame=$(first_frame "$dir/million.gpx")
million_peer=$(wall gpsbabel -t -i gpx -f "$dir/million.gpx")
million_mb=$(( $(stat -c %s "$dir/million.osm") / 1048576 ))
# One run until the map is read, then closed as SIGTERM closes it.
log=$dir/million.log
: >"$log"
build/bin/tarnvik --no-settings --log "$log" "$dir/million.gpx" >/dev/null 2>&1 &
viewer=$!
for ((i = 0; i < 1200; ++i)); do
  grep -q 'Read million.osm in' "$log" 2>/dev/null && break
  sleep 0.05
done
kill -TERM "$viewer" 2>/dev/null || true
wait "$viewer" 2>/dev/null || true

echo "| start | first frame (in process) | whole run (wall) | peer: tarnvik-info --map | ratio (wall / peer) |"
echo "|---|---:|---:|---:|---:|"
echo "| no arguments: sample on data.osm | $sample_frame ms | $sample_wall ms | $sample_peer ms | $(awk "BEGIN {printf \"%.1f\", $sample_wall / ($sample_peer > 0 ? $sample_peer : 1)}") |"
echo "| GPX file with a $mb MB map beside it | $big_frame ms | $big_wall ms | $big_peer ms | $(awk "BEGIN {printf \"%.1f\", $big_wall / ($big_peer > 0 ? $big_peer : 1)}") |"
echo "| 1M-point GPX file with a $million_mb MB map beside it | $million_frame ms | - | gpsbabel -t -i gpx: $million_peer ms | $(awk "BEGIN {printf \"%.2f\", $million_frame / ($million_peer > 0 ? $million_peer : 1)}") (first frame / peer) |"
echo
echo "Reading in the background (1M points, $million_mb MB map):"
sed -n 's/.*\(Read million\.[a-z]* in [0-9]* ms; longest frame gap [0-9.]* ms\).*/\1/p' "$log"
