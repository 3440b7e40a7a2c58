#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Picture export benchmark. Writes a 1,000,000-point walk (gpx_generate) and a
# map of about 100 MB (osm-bench-generate) into build/bench-render/, then, in
# the same run, times
#   tarnvik-info TRACK and tarnvik-info --map MAP   (reading both, the peer)
#   tarnvik-info --render OUT.png --size 2000x1500 TRACK MAP
# (reading both again, drawing the map in row bands on the threads the window's
# map picture uses, drawing the track, writing the PNG). Prints a Markdown
# table of the best wall time of REPEATS runs (default 3), the peak resident
# memory (/usr/bin/time -v) and the ratio of the export to the reading.
#
#   bench/map/render.sh [SIZE]      (SIZE as --size takes it, default 2000x1500)
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/build.sh >/dev/null
cmake --build build -j6 --target tarnvik-info gpx_generate osm-bench-generate >/dev/null
repeats=${REPEATS:-3}
size=${1:-2000x1500}
dir=build/bench-render
mkdir -p "$dir"
track=$dir/million.gpx
map=$dir/million-map.osm
[[ -f "$track" ]] || build/bin/gpx_generate 1000000 "$track" >/dev/null
[[ -f "$map" ]] || build/bin/osm-bench-generate 100 "$map" >/dev/null
info=build/bin/tarnvik-info
report=$(mktemp)
trap 'rm -f "$report"' EXIT

# Runs the command REPEATS times; prints "<best seconds> <peak MB>".
measure() {
  local best="" peak=0 seconds kb
  for ((i = 0; i < repeats; ++i)); do
    /usr/bin/time -v -o "$report" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {
      n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; print s }' "$report")
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$report")
    if [[ -z "$best" ]] || awk "BEGIN {exit !($seconds < $best)}"; then best=$seconds; fi
    ((kb > peak)) && peak=$kb
  done
  echo "$best $((peak / 1024))"
}

read -r track_s track_mb < <(measure "$info" "$track")
read -r map_s map_mb < <(measure "$info" --map "$map")
read -r render_s render_mb < <(measure env -u DISPLAY -u WAYLAND_DISPLAY "$info" --render "$dir/picture.png" --size "$size" "$track" "$map")
read_s=$(awk -v a="$track_s" -v b="$map_s" 'BEGIN { printf "%.2f", a + b }')
ratio=$(awk -v r="$render_s" -v s="$read_s" 'BEGIN { printf "%.2f", r / s }')
echo "| track, map | read track | read map | read both | --render $size | peak memory (render) | ratio |"
echo "|---|---:|---:|---:|---:|---:|---:|"
echo "| $(du -m "$track" | cut -f1) MB, $(du -m "$map" | cut -f1) MB | $track_s s | $map_s s | $read_s s | $render_s s | $render_mb MB | $ratio |"
