#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times reading a PBF extract of about 100 MB: `tarnvik-info --map FILE.osm.pbf`
# (the viewer's PBF reader, every way kept, and a summary of them) against
# `osmium cat FILE.osm.pbf -f opl -o /dev/null` (Debian's osmium-tool, which
# decodes the same file with the same library and writes every object) and
# `cat FILE > /dev/null`, in one run. Reports wall times (best of RUNS), peak
# memory and the ratios as a Markdown table.
#
# The extract is made once: osm-bench-generate writes an OSM XML map of
# XML_MB (default 1000) and osmium cat converts it to PBF, both into
# $BUILD_DIR/bench/osm/.
#
# Environment: BUILD_DIR (default build), XML_MB (default 1000), RUNS
# (default 5), PAUSE (seconds between the groups of runs, default 5).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
XML_MB=${XML_MB:-1000}
RUNS=${RUNS:-5}
PAUSE=${PAUSE:-5}
bin="$BUILD_DIR/bin"
cmake --build "$BUILD_DIR" -j8 --target tarnvik-info osm-bench-generate >/dev/null
command -v osmium >/dev/null || { echo "osmium (Debian package osmium-tool) is needed" >&2; exit 1; }
data="$BUILD_DIR/bench/osm"
mkdir -p "$data"
pbf="$data/generated-$XML_MB.osm.pbf"
if [[ ! -f "$pbf" ]]; then
  "$bin/osm-bench-generate" "$XML_MB" "$data/generated-$XML_MB.osm"
  osmium cat "$data/generated-$XML_MB.osm" -o "$pbf" --overwrite
  rm "$data/generated-$XML_MB.osm"
fi
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT

# shellcheck source=bench/osm/lib.sh
source bench/osm/lib.sh  # the folder is the project root from here
# best NAME COMMAND...: the best time and the largest peak of RUNS runs.
best() {
  local name=$1
  shift
  local t=999999 m=0
  sleep "$PAUSE"
  for ((i = 0; i < RUNS; i++)); do
    run_once "$@"
    t=$(awk -v a="$t" -v b="$secs" 'BEGIN { print (b < a ? b : a) }')
    m=$(( kib > m ? kib : m ))
  done
  eval "${name}_s=$t ${name}_mb=$(awk -v k="$m" 'BEGIN { printf "%.0f", k / 1024 }')"
}

cat "$pbf" >/dev/null  # into the page cache
[[ $("$bin/tarnvik-info" --map "$pbf") == ways* ]] || { echo "tarnvik-info failed on $pbf" >&2; exit 1; }
ways=$("$bin/tarnvik-info" --map "$pbf" | sed -n 's/^ways\t//p')
best cat sh -c 'cat "$1" > /dev/null' sh "$pbf"
best osm osmium cat "$pbf" -f opl -o /dev/null --overwrite
best tv "$bin/tarnvik-info" --map "$pbf"
mb=$(awk -v b="$(stat -c %s "$pbf")" 'BEGIN { printf "%.1f", b / 1e6 }')
echo "| extract | size MB | kept ways | cat s | osmium cat s | tarnvik-info s | tarnvik-info / osmium | osmium peak MB | tarnvik-info peak MB |"
echo "|---|---|---|---|---|---|---|---|---|"
echo "| $(basename "$pbf") | $mb | $ways | $cat_s | $osm_s | $tv_s | $(awk -v a="$tv_s" -v b="$osm_s" 'BEGIN { printf "%.2f", a / b }') | $osm_mb | $tv_mb |"
