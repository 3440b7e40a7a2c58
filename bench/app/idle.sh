#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Idle cost of the viewer, in a private X server: the CPU time the process
# (all threads) and its main thread use over SECONDS (default 10) while the
# window shows the sample walk and nobody touches it, with SDL's default
# renderer (on a machine without GPU: Mesa's llvmpipe through OpenGL), with
# SDL_RENDER_DRIVER=software, and with that and SDL_FRAMEBUFFER_ACCELERATION=0
# (SDL then shows the software renderer's window surface through X directly,
# not through an OpenGL texture). Peers in the same run: the same viewer with the
# map option off (key M), and the toolkit gallery idling (the toolkit's own
# widgets, no canvas; its loop draws and presents 60 frames a second, so it
# shows what a window costs that never sleeps). A further row pans the canvas
# all the time (a right-button drag moved every 20 ms), so that the canvas is
# drawn and uploaded anew in most frames; its main thread's time divided by
# the frames of the 10 s (at most 60 a second) bounds a frame's cost from
# below. Prints a Markdown table.
#
#   bench/app/idle.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/build.sh >/dev/null
seconds=${SECONDS_IDLE:-10}
source tests/support/xsession.sh
xs_start_display >/dev/null
tick=$(getconf CLK_TCK)

# cpu_ticks PID [TID]: utime + stime of the process, or of one of its threads.
cpu_ticks() {
  local stat
  if [[ -n "${2:-}" ]]; then stat=/proc/$1/task/$2/stat; else stat=/proc/$1/stat; fi
  # Fields 14 and 15, counted after the command name (which may hold spaces).
  sed 's/^.*) //' "$stat" | awk '{print $12 + $13}'
}

source bench/app/window.sh

# measure NAME KEYS COMMAND...: starts COMMAND, waits for its window, presses
# KEYS (or "-"; "drag" pans the canvas with the right button during the
# measurement), lets it settle for 2 s, then prints "process% main% mainms"
# over the measured time: CPU of the process and of its main thread in
# percent of one core, and the main thread's milliseconds per 1/60 s.
measure() {
  local name=$1 keys=$2
  shift 2
  "$@" >/dev/null 2>&1 &
  local pid=$!
  local wid
  wid=$(window_id "$name")
  if [[ $keys != - && $keys != drag ]]; then
    timeout 2 xdotool windowfocus --sync "$wid" 2>/dev/null || true
    xdotool key --clearmodifiers $keys
  fi
  sleep 2
  local p0 m0 p1 m1 mover=""
  if [[ $keys == drag ]]; then
    # A right-button drag over the canvas, moving back and forth every 20 ms.
    xdotool mousemove --window "$wid" 600 300 mousedown 3
    ( while :; do
        for dx in 1 2 3 4 5 6 7 8 7 6 5 4 3 2 1 0; do
          xdotool mousemove --window "$wid" $((600 + 10 * dx)) 300
          sleep 0.02
        done
      done ) &
    mover=$!
  fi
  p0=$(cpu_ticks "$pid")
  m0=$(cpu_ticks "$pid" "$pid")
  sleep "$seconds"
  p1=$(cpu_ticks "$pid")
  m1=$(cpu_ticks "$pid" "$pid")
  if [[ -n "$mover" ]]; then
    kill "$mover"
    wait "$mover" 2>/dev/null || true
    xdotool mouseup 3
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v p=$((p1 - p0)) -v m=$((m1 - m0)) -v t="$tick" -v s="$seconds" 'BEGIN {
    printf "%.1f %.1f %.2f\n", 100 * p / t / s, 100 * m / t / s, 1000 * m / t / (60 * s)
  }'
}

# row LABEL KEYS NAME COMMAND...: one line of the table for each renderer.
row() {
  local label=$1 keys=$2 name=$3
  shift 3
  local p m f
  read -r p m f <<<"$(measure "$name" "$keys" "$@")"
  echo "| $label | default (OpenGL: llvmpipe) | $p % | $m % | $f ms |"
  read -r p m f <<<"$(SDL_RENDER_DRIVER=software measure "$name" "$keys" "$@")"
  echo "| $label | software | $p % | $m % | $f ms |"
  read -r p m f <<<"$(SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
    measure "$name" "$keys" "$@")"
  echo "| $label | software, window surface without OpenGL | $p % | $m % | $f ms |"
}

echo "| for ${seconds} s | renderer | process CPU | main thread CPU | main thread per 1/60 s |"
echo "|---|---|---:|---:|---:|"
row "viewer: sample on data.osm" - "Tarnvik " build/bin/tarnvik --no-settings
row "viewer: right-drag panning all the time" drag "Tarnvik " build/bin/tarnvik --no-settings
row "peer: viewer, map off (M)" m "Tarnvik " build/bin/tarnvik --no-settings
row "peer: toolkit gallery" - "Toolkit gallery" build/bin/gui-gallery
