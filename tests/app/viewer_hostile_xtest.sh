#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real viewer in a private X server against what does not answer or
# fails: a converter that hangs, a map download that cannot be made.
#
#   viewer_hostile_xtest.sh SCENARIO BIN_DIR SOURCE_DIR
#
# hanging-converter: the stand-in gpsbabel put first on PATH ignores SIGTERM,
#   starts a child that sleeps and waits for it without writing a byte. It and
#   its child must go when the reading is cancelled (Escape), when the window
#   is closed (and the viewer must end at once) and when tarnvik-info is
#   terminated.
# download-failure: a download that fails is not logged as downloaded, and
#   the empty temporary file a killed download left beside the track goes.
# next-after-cancel: after the reading of the first file was cancelled,
#   Ctrl+N opens the next file of its folder.
# leak-check: the viewer closed through its window ends with status 0, in a
#   sanitizer build with its leak check on.
set -euo pipefail
scenario=$1
BIN=$2
SRC=$3
source "$XS_SUPPORT/xsession.sh"
xs_require python3 xwininfo
xs_start_display
XCLOSE=$SRC/tests/app/xclose.py
TITLE="Tarnvik 0.1.0"
LOG=$XS_DIR/viewer.log

# converter_started: waits for the stand-in to start; sets LEADER and CHILD.
converter_started() {
  local waited=0
  until [[ -s "$XS_DIR/pids" ]]; do
    (( waited++ > XS_TIMEOUT * 20 )) && xs_fail "the converter did not start"
    sleep 0.05
  done
  read -r LEADER CHILD <"$XS_DIR/pids"
  rm -f "$XS_DIR/pids"
  xs_note "converter $LEADER with child $CHILD"
}

# running PID: true while the process exists and is no zombie.
running() {
  local state
  state=$(sed -n 's/^[^)]*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null) || return 1
  [[ -n "$state" && "$state" != Z ]]
}

# ends_within PID SECONDS WHAT: waits for the process to end, failing after SECONDS.
ends_within() {
  local waited=0
  while running "$1"; do
    (( waited++ > $2 * 20 )) && xs_fail "$3 still runs after $2 s"
    sleep 0.05
  done
  xs_note "$3 ended"
}

# wait_window [NAME]: a window of that name (default the viewer's; xwininfo
# reads titles in any locale); XS_WID.
wait_window() { xs_wait_titled "${1:-$TITLE}"; }
# viewer_window: the viewer's window once it has presented a frame (SDL may
# replace the window it maps first while it sets up its renderer, and a close
# or a key sent to that one is lost); XS_WID.
viewer_window() {
  expect_log 'Frame presented'
  wait_window
}
focus() { xs_focus; }

# expect_log REGEX: waits until the viewer's log has a matching line.
expect_log() {
  local waited=0
  until grep -Eq -- "$1" "$LOG" 2>/dev/null; do
    (( waited++ > XS_TIMEOUT * 20 )) && { tail -n 20 "$LOG" >&2; xs_fail "no log line '$1'"; }
    sleep 0.05
  done
}

# hanging_converter: puts the stand-in gpsbabel first on PATH and ride.fit
# into the session folder.
hanging_converter() {
  mkdir -p "$XS_DIR/bin"
  cat >"$XS_DIR/bin/gpsbabel" <<SCRIPT
#!/bin/sh
trap '' TERM
sleep 1000 &
echo "\$\$ \$!" > "$XS_DIR/pids.tmp"
mv "$XS_DIR/pids.tmp" "$XS_DIR/pids"
wait
SCRIPT
  chmod +x "$XS_DIR/bin/gpsbabel"
  export PATH="$XS_DIR/bin:$PATH"
  cp "$SRC/tests/gpx/data/formats/ride.fit" "$XS_DIR/ride.fit"
}

# cancel_reading: Escape until the reading is cancelled (Escape resets the
# view once nothing is read; the first press may come before the window
# answers).
cancel_reading() {
  local tries=0
  focus
  until grep -q 'Status: Reading cancelled' "$LOG"; do
    (( tries++ > 200 )) && xs_fail "Escape did not cancel the reading"
    xs_key Escape
    sleep 0.1
  done
}

case $scenario in
  hanging-converter)
    hanging_converter
    xs_note "Escape while the converter says nothing: both its processes end"
    xs_start "$BIN/tarnvik" --log "$LOG" "$XS_DIR/ride.fit"
    converter_started
    viewer_window
    expect_log 'Status: '
    cancel_reading
    ends_within "$LEADER" 5 "the converter"
    ends_within "$CHILD" 5 "the converter's child"
    python3 "$XCLOSE" "$XS_WID" || xs_fail "could not ask the window to close"
    xs_wait_exit 10 || xs_fail "the viewer ended with status $?"

    xs_note "the window closed while the converter says nothing: the viewer ends at once"
    xs_start "$BIN/tarnvik" --log "$LOG" "$XS_DIR/ride.fit"
    converter_started
    viewer_window
    expect_log 'Status: '
    viewer=$XS_PID
    python3 "$XCLOSE" "$XS_WID" || xs_fail "could not ask the window to close"
    ends_within "$viewer" 3 "the viewer"
    xs_wait_exit 1 || xs_fail "the viewer ended with status $?"
    ends_within "$LEADER" 2 "the converter"
    ends_within "$CHILD" 2 "the converter's child"

    xs_note "tarnvik-info terminated while the converter says nothing: the converter goes too"
    "$BIN/tarnvik-info" "$XS_DIR/ride.fit" >"$XS_DIR/info.log" 2>&1 &
    info=$!
    converter_started
    kill -TERM "$info"
    ends_within "$info" 5 "tarnvik-info"
    ends_within "$LEADER" 2 "the converter"
    ends_within "$CHILD" 2 "the converter's child"
    wait "$info" 2>/dev/null || true
    ;;

  download-failure)
    # An Overpass server that cannot be reached, and the empty temporary file
    # of a download killed before it ended.
    cp "$SRC/data/test-track.gpx" "$XS_DIR/lonely.gpx"
    : >"$XS_DIR/lonely.osm.part"
    touch -d '1 hour ago' "$XS_DIR/lonely.osm.part"
    export TARNVIK_OVERPASS_URL="http://127.0.0.1:9/api/interpreter"
    xs_start "$BIN/tarnvik" --log "$LOG" "$XS_DIR/lonely.gpx"
    expect_log 'OSM download failed: '
    expect_log 'Did not download the map for lonely\.gpx in [0-9]+ ms'
    ! grep -q 'Downloaded the map' "$LOG" || xs_fail "a failed download was logged as downloaded"
    [[ ! -e "$XS_DIR/lonely.osm.part" ]] || xs_fail "the stale temporary file is still there"
    ls "$XS_DIR" | grep -q '\.part$' && xs_fail "a temporary file was left"
    wait_window "OSM map unavailable"
    focus
    xs_key Return
    viewer_window
    python3 "$XCLOSE" "$XS_WID" || xs_fail "could not ask the window to close"
    xs_wait_exit 10 || xs_fail "the viewer ended with status $?"
    ;;

  next-after-cancel)
    # The first file's reading cancelled: Ctrl+N steps on from that file.
    hanging_converter
    cp "$SRC/data/test-track.gpx" "$XS_DIR/ride2.gpx"
    xs_start "$BIN/tarnvik" --log "$LOG" "$XS_DIR/ride.fit"
    converter_started
    viewer_window
    expect_log 'Status: '
    cancel_reading
    xs_key ctrl+n
    expect_log 'Read ride2\.gpx in [0-9]+ ms'
    ! grep -q 'No next track file' "$LOG" || xs_fail "Ctrl+N found no next file"
    python3 "$XCLOSE" "$XS_WID" || xs_fail "could not ask the window to close"
    xs_wait_exit 10 || xs_fail "the viewer ended with status $?"
    ;;

  leak-check)
    # Closed through its window, the viewer ends with status 0, also in a
    # sanitizer build with its leak check on (what the system's libraries
    # keep is suppressed; the OpenGL driver is unloaded only after the check).
    XS_LOG=$XS_DIR/program.log
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1" \
      LSAN_OPTIONS="suppressions=$SRC/tests/support/lsan.supp:print_suppressions=0" \
      "$BIN/tarnvik" --log "$LOG" >"$XS_LOG" 2>&1 &
    XS_PID=$!
    viewer_window
    expect_log 'Status: '
    python3 "$XCLOSE" "$XS_WID" || xs_fail "could not ask the window to close"
    status=0
    xs_wait_exit 60 || status=$?
    (( status == 0 )) || { grep -A12 'LeakSanitizer' "$LOG" >&2 || true; xs_fail "the viewer ended with status $status"; }
    ;;

  *) xs_fail "unknown scenario $scenario" ;;
esac
echo "PASS"
