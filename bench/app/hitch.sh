#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Main-thread hitches around a long track, in a private X server: the viewer
# is started on a track while the pointer moves over the canvas every 8 ms
# (each motion asks for a frame), and the longest gap between two presented
# frames (TARNVIK_LOG_FRAMES=1) is taken in each phase:
#   read    from the first frame until the file is read (the window drawing
#           while the worker reads);
#   shown   from the adoption of the file for 3 s (the first frames that show
#           the track: its graph, its canvas, its tree);
#   mark A  the 1.5 s after the key "a" (marker A at the cursor, the first point);
#   mark B  the 1.5 s after "End" and "b" (marker B at the last point).
# The peer is the same run on the built-in 2,000-point sample. The track is
# the generated walk of gpx_generate --watch POINTS (default 1,000,000), in a
# folder of its own, so no map lies beside it (and it is too long to be
# downloaded). Prints a Markdown table; REPEATS runs each (default 3), the
# worst gap of each phase over them.
#
#   bench/app/hitch.sh          POINTS=100000 bench/app/hitch.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/app/window.sh
start_bench_display
points=${POINTS:-1000000}
repeats=${REPEATS:-3}
walk_dir=$dir/walk
mkdir -p "$walk_dir"
walk=$walk_dir/walk-$points.gpx
[[ -f "$walk" ]] || build/bin/gpx_generate --watch "$points" "$walk" >/dev/null

wiggle_pid=""
stop_wiggle() {
  [[ -n "$wiggle_pid" ]] && kill "$wiggle_pid" 2>/dev/null && wait "$wiggle_pid" 2>/dev/null
  wiggle_pid=""
  return 0
}

# One run on ARGS: prints "read shown markA markB took" (ms; "-" where a phase
# has fewer than two frames; took: how long the file took to read, as logged).
run_once() {
  local log=$dir/hitch.log marks=$dir/hitch.marks
  : >"$marks"
  start_logged_viewer "$log" "$@"
  read -r ox oy < <(xdotool getwindowgeometry --shell "$VIEWER_WID" |
                    awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}')
  local cx=$((ox + 600)) cy=$((oy + 300))
  # The pointer goes back and forth over the canvas, one motion each 8 ms.
  (
    while true; do
      xdotool mousemove $cx $cy sleep 0.008 mousemove $((cx + 3)) $((cy + 2)) sleep 0.008 \
        mousemove $((cx + 6)) $cy sleep 0.008 mousemove $((cx + 3)) $((cy - 2)) sleep 0.008 \
        >/dev/null 2>&1 || true
    done
  ) &
  wiggle_pid=$!
  for ((i = 0; i < 1200; ++i)); do
    grep -q 'Read [^ ]* in [0-9]* ms' "$log" 2>/dev/null && break
    # The sample is read before the first frame: no reading line.
    [[ $# -eq 0 ]] && grep -q 'Frame presented' "$log" 2>/dev/null && break
    sleep 0.05
  done
  sleep 3
  xdotool windowfocus --sync "$VIEWER_WID" 2>/dev/null || true
  echo "markA $(frame_count "$log")" >>"$marks"
  xdotool key a
  sleep 1.5
  echo "markB $(frame_count "$log")" >>"$marks"
  xdotool key End
  xdotool key b
  sleep 1.5
  echo "end $(frame_count "$log")" >>"$marks"
  stop_wiggle
  kill "$VIEWER_PID" 2>/dev/null || true
  wait "$VIEWER_PID" 2>/dev/null || true
  awk -v marks="$marks" '
    BEGIN {
      while ((getline line < marks) > 0) { split(line, f, " "); at[f[1]] = f[2] }
    }
    /Read [^ ]* in [0-9]* ms/ {
      if (readAt == 0) { readAt = n; match($0, /in [0-9]+ ms/); took = substr($0, RSTART + 3, RLENGTH - 6) }
    }
    /Frame presented/ {
      match($0, /presented [0-9.]+ ms/); t[++n] = substr($0, RSTART + 10, RLENGTH - 13) + 0
    }
    function gap(from, to,   i, g) {
      g = -1
      for (i = from + 1; i <= to && i <= n; ++i) if (t[i] - t[i - 1] > g) g = t[i] - t[i - 1]
      return g < 0 ? "-" : sprintf("%.1f", g)
    }
    END {
      # The first frame makes every text and picture of the window: start-up.
      r = readAt > 0 ? readAt : 2
      # The frames of the 3 s after the read: up to the frame logged before "a".
      printf "%s %s %s %s %s\n", (readAt > 0 ? gap(2, readAt) : "-"), gap(r, at["markA"]),
             gap(at["markA"], at["markB"]), gap(at["markB"], at["end"]), (took == "" ? "-" : took)
    }' "$log"
}

frame_count() { grep -c 'Frame presented' "$1" 2>/dev/null || echo 0; }

# The worst of REPEATS runs, phase by phase, and the range of the reading's times.
worst() {
  local runs=() i
  for ((i = 0; i < repeats; ++i)); do runs+=("$(run_once "$@")"); done
  printf '%s\n' "${runs[@]}" | awk '
    { for (i = 1; i <= 4; ++i) if ($i != "-" && (w[i] == "" || $i + 0 > w[i] + 0)) w[i] = $i
      if ($5 != "-") { if (lo == "" || $5 + 0 < lo) lo = $5 + 0; if (hi == "" || $5 + 0 > hi) hi = $5 + 0 } }
    END { for (i = 1; i <= 4; ++i) printf "%s ", (w[i] == "" ? "-" : w[i])
          print (lo == "" ? "-" : lo "-" hi) }'
}

read -r peer_read peer_shown peer_a peer_b peer_took < <(worst)
read -r walk_read walk_shown walk_a walk_b walk_took < <(worst "$walk")
echo "| longest frame gap, pointer moving (worst of $repeats) | reading | first 3 s shown | marker A | marker B |"
echo "|---|---:|---:|---:|---:|"
ms() { [[ $1 == - ]] && echo - || echo "$1 ms"; }
echo "| peer: the sample (2,000 points) | $(ms $peer_read) | $(ms $peer_shown) | $(ms $peer_a) | $(ms $peer_b) |"
echo "| walk of $points points | $(ms $walk_read) | $(ms $walk_shown) | $(ms $walk_a) | $(ms $walk_b) |"
echo
echo "The walk read in $walk_took ms (as the viewer logs it, over the $repeats runs)."
