# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the viewer benchmarks.
# window_id NAME [TRIES]: waits (TRIES x 50 ms, default 400) for a top-level
# window whose title starts with NAME, or has it after a file's name
# ("walk.gpx — Tarnvik 0.1.0"), and prints its X id.
window_id() {
  local id="" tree waited=0 tries=${2:-400}
  while [[ -z "$id" ]]; do
    # The listing is taken whole: awk stopping at the match would end xwininfo by SIGPIPE.
    tree=$(xwininfo -root -tree 2>/dev/null) || tree=""
    id=$(awk -v name="$1" 'index($0, "\"" name) || index($0, " — " name) {print $1; exit}' \
      <<<"$tree")
    [[ -n "$id" ]] && break
    (( waited++ > tries )) && { echo "no window '$1'" >&2; exit 1; }
    sleep 0.05
  done
  echo $((id))
}

# start_bench_display: builds the viewer (not with NO_BUILD=1), makes
# build/bench-app (in DIR) and starts a private X server
# (tests/support/xsession.sh); from the top folder.
start_bench_display() {
  [[ -n ${NO_BUILD:-} ]] || ./scripts/build.sh >/dev/null
  dir=build/bench-app
  mkdir -p "$dir"
  source tests/support/xsession.sh
  xs_start_display >/dev/null
}

# generated_track POINTS: the path of a generated one-track GPX file of that
# many points (bench/gpx/gpx_generate), made on first use.
generated_track() {
  local file=build/bench-app/drag-$1.gpx
  [[ -f "$file" ]] || build/bin/gpx_generate "$1" "$file" >/dev/null
  echo "$file"
}

# start_logged_viewer LOG [ARGS...]: starts the viewer on ARGS, logging every
# frame it presents to LOG, and waits for its window: VIEWER_PID, VIEWER_WID.
# VIEWER_BIN names the folder of another viewer (default build/bin).
start_logged_viewer() {
  local log=$1
  shift
  rm -f "$log"
  TARNVIK_LOG_FRAMES=1 "${VIEWER_BIN:-build/bin}/tarnvik" --no-settings --log "$log" "$@" \
    >/dev/null 2>&1 &
  VIEWER_PID=$!
  window_id "Tarnvik " 2400 >/dev/null
  # SDL may replace its first window while it sets up the renderer: the
  # window is looked for again once a frame has been presented.
  local waited=0
  until grep -q "Frame presented" "$log" 2>/dev/null; do
    (( waited++ > 2400 )) && { echo "no frame presented" >&2; exit 1; }
    sleep 0.05
  done
  VIEWER_WID=$(window_id "Tarnvik " 2400)
}
