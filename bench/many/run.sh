#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Reading many activities. Generates a folder of COUNT activities of POINTS
# points each (make-activities.py; default 1,000 of 3,000, in
# build/bench-many/), then reads all of them, in the same run:
#   - one `tarnvik-info --stats FILE` per file, in sequence (the reference);
#   - one `tarnvik-info --stats --total FOLDER` (the parallel reader), and
#     `tarnvik-info --stats FOLDER` (each file's rows as well);
#   - gpsbabel reading all files in one process (`gpsbabel -t -i gpx -f A -f B
#     ...`, no output), the peer;
# each on cores 0-3 (taskset), the parallel reader also on one core and on
# every core. Prints a Markdown table of the best wall time of REPEATS runs
# (default 3), the peak resident memory (/usr/bin/time -v) and the ratio to
# the sequential run on the same cores. Checks first that the totals count
# every file and point. Build first (cmake --build build -j3);
# TARNVIK_INFO names another tarnvik-info.
#
#   bench/many/run.sh [COUNT [POINTS]]
set -euo pipefail
cd "$(dirname "$0")/../.."
count=${1:-1000}
points=${2:-3000}
repeats=${REPEATS:-3}
info=${TARNVIK_INFO:-build/bin/tarnvik-info}
dir=build/bench-many/$count-$points
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if [[ ! -d "$dir" ]] || [[ $(ls "$dir" | wc -l) -ne $count ]]; then
  rm -rf "$dir"
  /usr/bin/python3 bench/many/make-activities.py "$dir" "$count" "$points" >/dev/null
fi
all=$(nproc)

# The totals must count every file and point, or the timing means nothing.
json=$("$info" --stats --total --json "$dir")
read -r files tracks got < <(/usr/bin/python3 -c 'import json,sys; t=json.load(sys.stdin)["total"]
print(t["files"], t["tracks"], t["points"])' <<<"$json")
if [[ $files -ne $count || $tracks -ne $count || $got -ne $((count * points)) ]]; then
  echo "tarnvik-info read $files files, $tracks tracks, $got points of $count x $points" >&2
  exit 1
fi

# Runs the command REPEATS times; prints "<best seconds> <peak MB>".
measure() {
  local best="" peak=0 seconds kb
  for ((i = 0; i < repeats; ++i)); do
    /usr/bin/time -v -o "$report" "$@" >/dev/null 2>&1
    seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {
      n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; print s }' "$report")
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$report")
    if [[ -z "$best" ]] || awk "BEGIN {exit !($seconds < $best)}"; then best=$seconds; fi
    ((kb > peak)) && peak=$kb
  done
  echo "$best $((peak / 1024))"
}

# One tarnvik-info per file, in sequence.
sequential() {
  local file
  for file in "$dir"/*.gpx; do "$info" --stats "$file" >/dev/null || return 1; done
}
export -f sequential
export dir info
peer=(gpsbabel -t -i gpx)
for file in "$dir"/*.gpx; do peer+=(-f "$file"); done

echo "$count activities of $points points ($(du -sh "$dir" | cut -f1)), $all cores," \
     "load average $(cut -d' ' -f1 /proc/loadavg) at the start"
echo
echo "| run | cores | wall time | peak memory | ratio to sequential on 4 cores |"
echo "|---|---:|---:|---:|---:|"
read -r base basemem < <(measure taskset -c 0-3 bash -c sequential)
echo "| one tarnvik-info --stats per file, in sequence | 4 | $base s | $basemem MB | 1.00 |"
row() {
  local label=$1 cores=$2
  shift 2
  read -r seconds mem < <(measure "$@")
  echo "| $label | $cores | $seconds s | $mem MB | $(awk "BEGIN {printf \"%.2f\", $seconds / $base}") |"
}
row "tarnvik-info --stats --total FOLDER" 4 taskset -c 0-3 "$info" --stats --total "$dir"
row "tarnvik-info --stats FOLDER" 4 taskset -c 0-3 "$info" --stats "$dir"
row "gpsbabel -t -i gpx, all files in one run" 4 taskset -c 0-3 "${peer[@]}"
row "tarnvik-info --stats --total FOLDER" 1 taskset -c 0 "$info" --stats --total "$dir"
row "tarnvik-info --stats --total FOLDER" "$all" "$info" --stats --total "$dir"
echo "(load average $(cut -d' ' -f1 /proc/loadavg) at the end)"
