#!/usr/bin/env bash
# Input that never backs up: the viewer shows a 1,000,000-point track with a
# 100 MB map beside it, in a private X server, and gets SECONDS (the first
# argument, default 120) of random input, at most EVENTS (default 20000) events: keys, left clicks,
# right-button drags and the wheel over the canvas. Then one "+" must be
# answered (its "Zoom:" status line) and the window must close when asked, as
# a window manager's close button asks. Prints the figures as a Markdown
# table; exits 1 when the answer takes more than a second or the close more
# than two.
#
#   bench/app/load-run.sh        bench/app/load-run.sh 20
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/build.sh >/dev/null
seconds=${1:-120}
max_events=${EVENTS:-20000}
dir=build/bench-app
mkdir -p "$dir"
[[ -f "$dir/million.gpx" ]] || build/bin/gpx_generate 1000000 "$dir/million.gpx" >/dev/null
[[ -f "$dir/million.osm" ]] || build/bin/osm-bench-generate 100 "$dir/million.osm" >/dev/null
source tests/support/xsession.sh
source bench/app/window.sh
xs_start_display >/dev/null

log=$dir/load-run.log
build/bin/tarnvik --no-settings --log "$log" "$dir/million.gpx" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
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
(( answer_ms >= 0 && answer_ms <= 1000 && close_ms >= 0 && close_ms <= 2000 ))
