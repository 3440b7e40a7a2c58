#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The viewer with many activities shown, against the desktop peers opening the
# same files, in the same run, each in its own Xvfb server on cores 0-3:
#   - open-to-all-drawn: Tarnvik from its start to the first frame after the
#     status line says every file was read ("1,000 files read"); a peer from
#     its start until its process has used no CPU for one second (it has read
#     and drawn everything it was given), that second left out;
#   - the peak resident memory then (/proc/PID/status VmHWM);
#   - Tarnvik's frame rate while its view pans (a held arrow key, 200 steps),
#     from its frame log, in one colour and in the density colouring.
# The folder is made by make-activities.py (default 1,000 of 3,000 points, in
# build/bench-many/). Peers: viking and gpsprune, where installed
# (`apt-get install -y viking gpsprune`). Prints a Markdown table.
#
#   bench/many/window.sh [COUNT [POINTS]]
set -euo pipefail
cd "$(dirname "$0")/../.."
count=${1:-1000}
points=${2:-3000}
viewer=${TARNVIK:-build/bin/tarnvik}
dir=build/bench-many/$count-$points
if [[ ! -d "$dir" ]] || [[ $(ls "$dir" | wc -l) -ne $count ]]; then
  rm -rf "$dir"
  /usr/bin/python3 bench/many/make-activities.py "$dir" "$count" "$points" >/dev/null
fi
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
now() { date +%s.%N; }
hwm_mb() { awk '/VmHWM/ {print int($2 / 1024)}' "/proc/$1/status" 2>/dev/null || echo 0; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

# One X server per program: DISPLAY for what follows.
start_x() {
  local n=$1
  Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  for _ in $(seq 100); do xdpyinfo -display ":$n" >/dev/null 2>&1 && break; sleep 0.05; done
  export DISPLAY=:$n
}

# Tarnvik: open-to-all-drawn, memory, frame rate panning.
start_x 91
log=$work/tarnvik.log
t0=$(now)
TARNVIK_LOG_FRAMES=1 TARNVIK_OVERPASS_URL=http://127.0.0.1:9/ taskset -c 0-3 \
  "$viewer" --no-settings --log "$log" "$dir" >/dev/null 2>&1 &
pid=$!
until grep -q 'Status: .*files read\|could not be read' "$log" 2>/dev/null; do sleep 0.01; done
read_line=$(grep -n 'Status: .*files read\|could not be read' "$log" | head -1 | cut -d: -f1)
until tail -n +"$read_line" "$log" | grep -q 'Frame presented'; do sleep 0.01; done
t1=$(now)
tarnvik_open=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.2f", b - a}')
tarnvik_mb=$(hwm_mb $pid)
wid=$(xdotool search --sync --pid $pid 2>/dev/null | head -1 || true)
fps="-"
if [[ -n "$wid" ]]; then
  # Escape closes a message box about the map; the canvas takes the arrows.
  xdotool key --window "$wid" Escape
  before=$(grep -c 'Frame presented' "$log")
  p0=$(now)
  xdotool mousemove --window "$wid" 600 300 key --window "$wid" --repeat 200 --delay 5 Left
  p1=$(now)
  after=$(grep -c 'Frame presented' "$log")
  fps=$(awk -v f=$((after - before)) -v a="$p0" -v b="$p1" 'BEGIN {printf "%.0f", f / (b - a)}')
  # The same in the density colouring ("T" five times from one colour).
  xdotool key --window "$wid" --repeat 5 --delay 50 t
  sleep 1
  before=$(grep -c 'Frame presented' "$log")
  p0=$(now)
  xdotool key --window "$wid" --repeat 200 --delay 5 Right
  p1=$(now)
  after=$(grep -c 'Frame presented' "$log")
  fps="$fps; density $(awk -v f=$((after - before)) -v a="$p0" -v b="$p1" 'BEGIN {printf "%.0f", f / (b - a)}')"
fi
kill $pid 2>/dev/null || true
wait $pid 2>/dev/null || true

# A peer: start to one second without CPU, and its memory then.
peer() {
  local name=$1 display=$2
  shift 2
  command -v "$1" >/dev/null || { echo "| $name | not installed | | |"; return; }
  start_x "$display"
  local s0 s1 last ticks idle=0 ppid
  s0=$(now)
  taskset -c 0-3 "$@" >/dev/null 2>&1 &
  ppid=$!
  last=$(cpu_ticks $ppid)
  while kill -0 $ppid 2>/dev/null; do
    sleep 0.1
    ticks=$(cpu_ticks $ppid)
    # Idle only once it has started working (a second of CPU): before that it
    # waits for its display and services.
    if [[ $ticks == "$last" ]] && ((ticks > 100)); then idle=$((idle + 1)); else idle=0; fi
    last=$ticks
    ((idle >= 10)) && break
    awk -v a="$s0" -v b="$(now)" 'BEGIN {exit !(b - a > 600)}' && { echo "| $name | over 600 | | |"; kill $ppid; return; }
  done
  s1=$(now)
  echo "| $name | $(awk -v a="$s0" -v b="$s1" 'BEGIN {printf "%.2f", b - a - 1}') | $(hwm_mb $ppid) | - |"
  kill $ppid 2>/dev/null || true
  wait $ppid 2>/dev/null || true
}

echo "$count activities of $points points, cores 0-3"
echo
echo "| program | open to all drawn (s) | peak memory (MB) | frames/s panning |"
echo "|---|---|---|---|"
echo "| tarnvik | $tarnvik_open | $tarnvik_mb | $fps |"
peer viking 92 viking "$dir"/*.gpx
peer gpsprune 93 gpsprune "$dir"/*.gpx
