#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The viewer's memory against Viking's, in a private X server: a generated
# track of POINTS (default 100,000 and 1,000,000; bench/gpx/gpx_generate)
# with a 100 MB map under it (bench/osm/osm-bench-generate 100, beside the
# track), shown by the viewer with each renderer: OpenGL (SDL_RENDER_DRIVER=
# opengl; here Mesa's llvmpipe), the software renderer shown through OpenGL
# (SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=1), and the
# viewer's default on a machine without a graphics device (the software
# renderer with the window surface straight to X). Viking,
# the peer, opens the same GPX file (it has no use for the OSM file). Each
# program is left 4 s after it has read everything (the viewer: its log
# names the map as read; Viking: its resident set has stopped growing), then its resident set
# (VmRSS) and peak (VmHWM) are read from /proc. Prints a Markdown table; the
# ratio is the viewer's resident set to Viking's.
#
#   bench/app/memory.sh [POINTS...]      (NO_BUILD=1 as in bench/gpx/run.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ -n ${NO_BUILD:-} ]] || ./scripts/build.sh >/dev/null
command -v viking >/dev/null || { echo "viking is not installed (scripts/install-deps.sh)" >&2; exit 1; }
dir=build/bench-app
mkdir -p "$dir"
source tests/support/xsession.sh
xs_start_display >/dev/null
source bench/app/window.sh
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(100000 1000000)

# memory PID: "rss peak" in MB.
memory() {
  awk '/^VmRSS/ {r = $2} /^VmHWM/ {h = $2} END {printf "%.0f %.0f\n", r / 1024, h / 1024}' \
    "/proc/$1/status"
}

# viewer FILE [ENV...]: the viewer's "rss peak" on FILE (its map beside it).
viewer() {
  local file=$1 log=$dir/memory.log
  shift
  env "$@" bash -c 'source bench/app/window.sh; start_logged_viewer "$0" "$1"; echo "$VIEWER_PID"' \
    "$log" "$file" >"$dir/memory.pid"
  local pid waited=0
  pid=$(cat "$dir/memory.pid")
  until grep -q "Read $(basename "${file%.gpx}").osm in" "$log" 2>/dev/null; do
    (( waited++ > 2400 )) && { echo "map not read" >&2; kill "$pid"; exit 1; }
    sleep 0.05
  done
  sleep 4
  memory "$pid"
  kill "$pid"
  while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
}

# peer FILE: Viking's "rss peak" on FILE, once its resident set has stayed
# within 1 MB for 2 s (it logs nothing when it has read the file).
peer() {
  viking "$1" >/dev/null 2>&1 &
  local pid=$! last=0 same=0 waited=0 rss
  while (( same < 4 && waited++ < 120 )); do
    sleep 0.5
    rss=$(awk '/^VmRSS/ {print int($2 / 1024)}' "/proc/$pid/status")
    if (( rss - last <= 1 && last - rss <= 1 && waited > 6 )); then same=$((same + 1)); else same=0; fi
    last=$rss
  done
  sleep 4
  memory "$pid"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

echo "| track, with a 100 MB map | renderer | viewer MB | viewer peak MB | Viking MB | Viking peak MB | ratio |"
echo "|---|---|---:|---:|---:|---:|---:|"
for n in "${sizes[@]}"; do
  file=$dir/memory-$n.gpx
  [[ -f $file ]] || build/bin/gpx_generate "$n" "$file" >/dev/null
  [[ -f ${file%.gpx}.osm ]] || build/bin/osm-bench-generate 100 "${file%.gpx}.osm" >/dev/null
  read -r prss ppeak <<<"$(peer "$file")"
  for renderer in "OpenGL (llvmpipe)" "software, shown through OpenGL" \
                  "default: software, window surface to X"; do
    case $renderer in
      OpenGL*) settings=(SDL_RENDER_DRIVER=opengl) ;;
      software*) settings=(SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=1) ;;
      *) settings=() ;;
    esac
    read -r rss peak <<<"$(viewer "$file" "${settings[@]}")"
    echo "| $n points | $renderer | $rss | $peak | $prss | $ppeak |" \
      "$(awk "BEGIN {printf \"%.2f\", $rss / $prss}") |"
  done
done
