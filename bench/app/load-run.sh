#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Input that never backs up: the viewer shows a 1,000,000-point track with a
# 100 MB map beside it, in a private X server, and gets SECONDS (the first
# argument, default 120) of random input, at most EVENTS (default 20000) events: keys, left clicks,
# right-button drags and the wheel over the canvas. Then one "+" must be
# answered (its "Zoom:" status line). Then SWITCHES (default 4) times a file
# with that heavy map beside it and one without a map are dropped on the
# window in turn, the pointer moving over the canvas meanwhile (every motion
# asks for a frame): each time the heavy map is read, four "-" ask for a new
# map picture and the file without a map is dropped while that picture is built
# (its map download fails at once: no server listens). The longest gap
# between two presented frames (TARNVIK_LOG_FRAMES=1) is taken from each
# drop of the file without a map until the first frame a second after that
# file was read, and over the whole phase. At last the window must
# close when asked, as a window manager's close button asks. Prints the
# figures as Markdown tables; exits 1 when the answer takes more than a
# second or the close more than two.
#
#   bench/app/load-run.sh        bench/app/load-run.sh 20      SWITCHES=2 bench/app/load-run.sh 20
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/build.sh >/dev/null
seconds=${1:-120}
max_events=${EVENTS:-20000}
switches=${SWITCHES:-4}
dir=build/bench-app
mkdir -p "$dir"
[[ -f "$dir/million.gpx" ]] || build/bin/gpx_generate 1000000 "$dir/million.gpx" >/dev/null
[[ -f "$dir/million.osm" ]] || build/bin/osm-bench-generate 100 "$dir/million.osm" >/dev/null
source tests/support/xsession.sh
source bench/app/window.sh
xs_start_display >/dev/null

# The files of the switches: the track with its map beside it under other
# names, and a short track in a folder without a map, whose download (into an
# empty cache folder) goes to a port where nothing listens.
switch_dir=$dir/switch
mkdir -p "$switch_dir/bare" "$switch_dir/cache"
ln -sf ../million.gpx "$switch_dir/heavy.gpx"
ln -sf ../million.osm "$switch_dir/heavy.osm"
[[ -f "$switch_dir/bare/bare.gpx" ]] || build/bin/gpx_generate 2000 "$switch_dir/bare/bare.gpx" >/dev/null
rm -rf "${switch_dir:?}/cache/"*

log=$dir/load-run.log
rm -f "$log"
TARNVIK_LOG_FRAMES=1 XDG_CACHE_HOME=$PWD/$switch_dir/cache \
  TARNVIK_OVERPASS_URL="http://127.0.0.1:9/api/interpreter" \
  build/bin/tarnvik --no-settings --log "$log" "$dir/million.gpx" >/dev/null 2>&1 &
pid=$!
wiggle_pid=""
stop_wiggle() {
  if [[ -n "$wiggle_pid" ]]; then
    kill "$wiggle_pid" 2>/dev/null || true
    wait "$wiggle_pid" 2>/dev/null || true
  fi
  wiggle_pid=""
  return 0
}
trap 'stop_wiggle; kill $pid 2>/dev/null || true' EXIT
wid=$(window_id Tarnvik)
# Both files read, so the input meets the whole track over its map.
for ((i = 0; i < 1200; ++i)); do
  grep -q 'Read million.osm in' "$log" 2>/dev/null && break
  sleep 0.1
done
read -r ox oy < <(xdotool getwindowgeometry --shell "$wid" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}')
xdotool windowfocus --sync "$wid" 2>/dev/null || true

# The canvas of the design layout, inside the window.
cx=$((ox + 345)); cy=$((oy + 45)); cw=510; ch=510
keys=(plus minus Left Right Up Down Prior Next Home End a b w h d f c)
RANDOM=17
events=0
start=$(date +%s%N)
end=$((start + seconds * 1000000000))
while (( $(date +%s%N) < end && events < max_events )); do
  x=$((cx + RANDOM % cw)); y=$((cy + RANDOM % ch))
  case $((RANDOM % 4)) in
    0) xdotool key "${keys[RANDOM % ${#keys[@]}]}" ;;
    1) xdotool mousemove "$x" "$y" click 1 ;;
    2) xdotool mousemove "$x" "$y" mousedown 3 mousemove $((x + RANDOM % 80 - 40)) $((y + RANDOM % 80 - 40)) mouseup 3 ;;
    3) xdotool mousemove "$x" "$y" click $((4 + RANDOM % 2)) ;;
  esac
  events=$((events + 1))
done
input_s=$(( ($(date +%s%N) - start) / 1000000000 ))

# One "+" after the storm: the time until its status line is written.
before=$(grep -c 'Zoom: ' "$log" || true)
asked=$(date +%s%N)
xdotool key plus
answer_ms=-1
for ((i = 0; i < 600; ++i)); do
  if (( $(grep -c 'Zoom: ' "$log" || true) > before )); then
    answer_ms=$(( ($(date +%s%N) - asked) / 1000000 ))
    break
  fi
  sleep 0.01
done

# The switches. count PATTERN: how many lines of the log match.
count() { grep -c "$1" "$log" 2>/dev/null || true; }
frames() { count 'Frame presented'; }
# wait_more PATTERN BEFORE [TRIES]: waits (TRIES x 50 ms, default 1200) until
# more than BEFORE lines match.
wait_more() {
  local tries=${3:-1200} i
  for ((i = 0; i < tries; ++i)); do
    (( $(count "$1") > $2 )) && return 0
    sleep 0.05
  done
  echo "waited in vain for '$1'" >&2
  return 1
}
marks=$dir/load-run.marks
: >"$marks"
(
  while true; do
    xdotool mousemove $((cx + 200)) $((cy + 200)) sleep 0.008 mousemove $((cx + 203)) $((cy + 202)) \
      sleep 0.008 mousemove $((cx + 206)) $((cy + 200)) sleep 0.008 \
      mousemove $((cx + 203)) $((cy + 198)) sleep 0.008 >/dev/null 2>&1 || true
  done
) &
wiggle_pid=$!
phase_from=$(frames)
for ((s = 0; s < switches; ++s)); do
  before=$(count 'Read heavy.osm in')
  build/bin/xdnd_drop "$wid" "$PWD/$switch_dir/heavy.gpx" >/dev/null 2>&1 || true
  wait_more 'Read heavy.osm in' "$before" 2400 || break
  # A new picture of the heavy map is asked for and is being built when the
  # file without a map comes: zoomed out so far that the kept picture cannot
  # stand in, it is built at once (and shows more of the map). The second
  # before it lets the heavy track's first frames end, so the phase measures
  # the switch alone (a rest that is part of the measurement, not a wait).
  sleep 1
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key minus minus minus minus
  sleep 0.05
  before=$(count 'Read bare.gpx in')
  from=$(frames)
  build/bin/xdnd_drop "$wid" "$PWD/$switch_dir/bare/bare.gpx" >/dev/null 2>&1 || true
  wait_more 'Read bare.gpx in' "$before" || break
  # The old map goes right after the file is taken and its download fails
  # at once; the frame after a second and the next one close the span (a
  # main thread held up shows as the gap before that next frame).
  sleep 1
  wait_more 'Frame presented' "$(frames)" 2400 || break
  echo "$from $(frames)" >>"$marks"
  # The download's failure is told in a message box once: it is closed.
  box=$(xwininfo -root -tree 2>/dev/null | awk '/"OSM map unavailable"/ {print $1; exit}')
  if [[ -n "$box" ]]; then
    xdotool windowfocus --sync "$box" 2>/dev/null || true
    xdotool key --window "$box" Return 2>/dev/null || true
    # Until the box has gone (at most 10 s).
    for ((k = 0; k < 200; ++k)); do
      [[ $(xwininfo -root -tree 2>/dev/null) == *'"OSM map unavailable"'* ]] || break
      sleep 0.05
    done
  fi
done
phase_to=$(frames)
stop_wiggle
read -r switch_gap phase_gap done_switches < <(awk -v marks="$marks" -v from="$phase_from" -v to="$phase_to" '
  BEGIN { while ((getline line < marks) > 0) { split(line, f, " "); a[++m] = f[1]; b[m] = f[2] } }
  /Frame presented/ { match($0, /presented [0-9.]+ ms/); t[++n] = substr($0, RSTART + 10, RLENGTH - 13) + 0 }
  function gap(lo, hi,   i, g) {
    g = -1
    for (i = lo + 1; i <= hi && i <= n; ++i) if (t[i] - t[i - 1] > g) g = t[i] - t[i - 1]
    return g
  }
  END {
    w = -1
    for (k = 1; k <= m; ++k) { g = gap(a[k], b[k]); if (g > w) w = g }
    p = gap(from, to)
    printf "%s %s %d\n", (w < 0 ? "-" : sprintf("%.1f", w)), (p < 0 ? "-" : sprintf("%.1f", p)), m
  }' "$log")

# The close button: the time until the process has ended.
asked=$(date +%s%N)
python3 tests/app/xclose.py "$wid" >/dev/null 2>&1 || true
close_ms=-1
for ((i = 0; i < 3000; ++i)); do
  if ! kill -0 "$pid" 2>/dev/null; then
    close_ms=$(( ($(date +%s%N) - asked) / 1000000 ))
    break
  fi
  sleep 0.01
done
trap - EXIT
kill "$pid" 2>/dev/null || true

echo "| input | events | answer to one \"+\" after it | close after it |"
echo "|---|---:|---:|---:|"
echo "| ${input_s} s of random keys, clicks, drags and wheel | $events | ${answer_ms} ms | ${close_ms} ms |"
echo
echo "| switches between the heavy map and none | switches | longest frame gap, to no map | longest frame gap, whole phase |"
echo "|---|---:|---:|---:|"
echo "| drops of heavy.gpx (map beside) and bare.gpx (none), pointer moving | $done_switches | ${switch_gap} ms | ${phase_gap} ms |"
(( answer_ms >= 0 && answer_ms <= 1000 && close_ms >= 0 && close_ms <= 2000 ))
