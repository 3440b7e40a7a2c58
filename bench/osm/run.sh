#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times `tarnvik-info --map` against `osmium cat FILE -f opl -o /dev/null` and
# `cat FILE > /dev/null` on generated maps of about 10, 100 and 500 MB, in one
# run, and reports wall times (best of RUNS), MB/s, ratios, peak memory and the
# size of the kept ways as a Markdown table.
#
# A further row reads the ONE_LINE map (default the 100 MB one; empty for none)
# with all its line breaks removed, the layout of writers that put a whole
# map on one line.
#
# Environment: BUILD_DIR (default build), SIZES (default "10 100 500"),
# ONE_LINE (default 100), RUNS (default 5), PAUSE (seconds between the groups
# of runs, default 5). The maps are written once into $BUILD_DIR/bench/osm/.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
SIZES=${SIZES:-"10 100 500"}
ONE_LINE=${ONE_LINE-100}
RUNS=${RUNS:-5}
PAUSE=${PAUSE:-5}
bin="$BUILD_DIR/bin"
cmake --build "$BUILD_DIR" -j8 --target tarnvik-info osm-bench-generate osm-bench-ways >/dev/null
command -v osmium >/dev/null || { echo "osmium (Debian package osmium-tool) is needed" >&2; exit 1; }
data="$BUILD_DIR/bench/osm"
mkdir -p "$data"
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT

# shellcheck source=bench/osm/lib.sh
source bench/osm/lib.sh  # the folder is the project root from here

# The resident size of tarnvik-info itself (libraries, buffers), on an empty map.
printf '<osm version="0.6">\n</osm>\n' > "$data/empty.osm"
run_once "$bin/tarnvik-info" --map "$data/empty.osm"
base_kib=$kib
echo "tarnvik-info on an empty map: peak $(awk -v k="$base_kib" 'BEGIN { printf "%.1f", k / 1024 }') MB"
echo
echo "| map | size MB | cat s | cat MB/s | osmium s | osmium MB/s | tarnvik-info s | tarnvik-info MB/s | tarnvik-info / osmium | tarnvik-info / cat | osmium peak MB | tarnvik-info peak MB | kept ways | kept ways MB | peak / kept | (peak - empty) / kept |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
# measure NAME FILE: one row of the table.
measure() {
  local name=$1 file=$2
  mb=$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.1f", b / 1e6 }')
  cat "$file" >/dev/null  # into the page cache
  [[ $("$bin/tarnvik-info" --map "$file") == ways* ]] || { echo "tarnvik-info failed on $file" >&2; exit 1; }
  # Each tool runs RUNS times in a row, after a pause. On the development
  # machine the clock drops for several seconds after osmium's multi-threaded
  # runs, which would slow whatever ran next; grouping keeps the peers fair.
  best_cat=999999 best_osm=999999 best_tv=999999 peak_osm=0 peak_tv=0
  sleep "$PAUSE"
  for ((i = 0; i < RUNS; i++)); do
    run_once sh -c 'cat "$1" > /dev/null' sh "$file"
    best_cat=$(awk -v a="$best_cat" -v b="$secs" 'BEGIN { print (b < a ? b : a) }')
  done
  sleep "$PAUSE"
  for ((i = 0; i < RUNS; i++)); do
    run_once "$bin/tarnvik-info" --map "$file"
    best_tv=$(awk -v a="$best_tv" -v b="$secs" 'BEGIN { print (b < a ? b : a) }')
    (( kib > peak_tv )) && peak_tv=$kib
  done
  sleep "$PAUSE"
  for ((i = 0; i < RUNS; i++)); do
    run_once osmium cat "$file" -f opl -o /dev/null --overwrite
    best_osm=$(awk -v a="$best_osm" -v b="$secs" 'BEGIN { print (b < a ? b : a) }')
    (( kib > peak_osm )) && peak_osm=$kib
  done
  read -r ways kept < <("$bin/osm-bench-ways" "$file" | awk -F'\t' '$1=="ways"{w=$2} $1=="bytes"{b=$2} END{print w, b}')
  awk -v name="$name" -v mb="$mb" -v c="$best_cat" -v o="$best_osm" -v t="$best_tv" \
      -v po="$peak_osm" -v pt="$peak_tv" -v ways="$ways" -v kept="$kept" -v base="$base_kib" 'BEGIN {
    printf "| %s | %s | %.3f | %.0f | %.3f | %.0f | %.3f | %.0f | %.2f | %.2f | %.1f | %.1f | %d | %.1f | %.2f | %.2f |\n",
      name, mb, c, mb / c, o, mb / o, t, mb / t, t / o, t / c, po / 1024, pt / 1024, ways,
      kept / 1048576, pt * 1024 / kept, (pt - base) * 1024 / kept }'
}

for size in $SIZES; do
  file="$data/map-$size.osm"
  [[ -f "$file" ]] || "$bin/osm-bench-generate" "$size" "$file"
  measure "map-$size.osm" "$file"
done
if [[ -n "$ONE_LINE" ]]; then
  file="$data/map-$ONE_LINE.osm"
  [[ -f "$file" ]] || "$bin/osm-bench-generate" "$ONE_LINE" "$file"
  one="$data/map-$ONE_LINE-one-line.osm"
  [[ -f "$one" ]] || tr -d '\n' <"$file" >"$one"
  measure "map-$ONE_LINE.osm on one line" "$one"
fi
