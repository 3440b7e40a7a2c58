#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# GPX reading benchmark. Generates one-track GPX files (build/bench-gpx/),
# then reads each, in the same run, with tarnvik-info and with gpsbabel
# (`gpsbabel -t -i gpx -f FILE`: its GPX reader, tracks on, no output).
# A file is given as POINTS (ele and time per point), watch:POINTS (also a
# heart rate and a cadence in each point's extensions, as sports watches
# write them) or latin1:POINTS (ISO-8859-1); by default 10k, 100k and 1M
# points, the watch files of 100k and 1M and the Latin-1 files of 100k and 1M.
# Prints a Markdown table of the best wall time of REPEATS runs (default 3),
# the peak resident memory (/usr/bin/time -v) and the ratio, then where the
# time of the cleaning path goes (gpx_stages) for the plain files.
# TARNVIK_INFO names another tarnvik-info to time (an older build, say).
#
#   bench/gpx/run.sh [POINTS | watch:POINTS | latin1:POINTS ...]
set -euo pipefail
cd "$(dirname "$0")/../.."
true
repeats=${REPEATS:-3}
dir=build/bench-gpx
mkdir -p "$dir"
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(10000 100000 1000000 watch:100000 watch:1000000 latin1:100000
                                   latin1:1000000)
info=${TARNVIK_INFO:-build/bin/tarnvik-info}
report=$(mktemp)
trap 'rm -f "$report"' EXIT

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

echo "| file | size | tarnvik-info | peak memory | gpsbabel | peak memory | time ratio | memory ratio |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
for size in "${sizes[@]}"; do
  kind=plain n=$size options=()
  if [[ "$size" == *:* ]]; then kind=${size%%:*} n=${size#*:} options=("--$kind"); fi
  file=$dir/track-$n.gpx
  [[ $kind == plain ]] || file=$dir/$kind-$n.gpx
  [[ -f "$file" ]] || build/bin/gpx_generate "${options[@]}" "$n" "$file"
  # The summary must name every point, and the stats every heart rate, or
  # the timing means nothing.
  got=$("$info" "$file" | awk -F'\t' '$1 == "track" {print $5}')
  if [[ "$got" != "$n" ]]; then
    echo "tarnvik-info read $got points of $n from $file" >&2
    exit 1
  fi
  if [[ $kind == watch ]] && ! "$info" --stats "$file" | grep -q $'^stat\t0\t42\t[0-9]* bpm'; then
    echo "tarnvik-info read no heart rate from $file" >&2
    exit 1
  fi
  read -r ours ours_mb < <(measure "$info" "$file")
  read -r peer peer_mb < <(measure gpsbabel -t -i gpx -f "$file")
  mb=$(( $(stat -c %s "$file") / 1048576 ))
  ratio=$(awk "BEGIN {printf \"%.2f\", $ours / $peer}")
  mratio=$(awk "BEGIN {printf \"%.2f\", $ours_mb / $peer_mb}")
  label=$n
  [[ $kind == plain ]] || label="$n, $kind"
  echo "| $label | $mb MB | $ours s | $ours_mb MB | $peer s | $peer_mb MB | $ratio | $mratio |"
done

for size in "${sizes[@]}"; do
  [[ "$size" == *:* ]] && continue
  echo
  echo "Stages for $size points (best of $repeats):"
  build/bin/gpx_stages "$dir/track-$size.gpx" "$repeats"
done
