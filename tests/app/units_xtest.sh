#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Units and pace in the window, used as a person does: the units follow the
# locale's measurement (LC_MEASUREMENT of the United States: miles and feet)
# until chosen; U steps them (to a pace, to nautical units) and the status
# line's height follows; the "Splits" tab shows the splits list in place of
# the information tree; the choice is kept in a scratch XDG_CONFIG_HOME and
# wins over the locale after a restart. In English and in German, with
# screenshots under SHOT_DIR.
#
#   units_xtest.sh BIN_DIR SOURCE_DIR SHOT_DIR
set -euo pipefail
BIN=$1
SRC=$2
SHOTS=$3
source "$XS_SUPPORT/xsession.sh"
mkdir -p "$SHOTS"
xs_require compare convert python3

VIEWER=$BIN/tarnvik
XCLOSE=$SRC/tests/app/xclose.py

xs_start_display
WORK=$XS_DIR/work
mkdir -p "$WORK"
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/share
SETTINGS=$XDG_CONFIG_HOME/tarnvik/settings.ini
cp "$SRC/data/test-track.gpx" "$WORK/walk.gpx"
cp "$SRC/data/test-map.osm" "$WORK/walk.osm"
LOG=$XS_DIR/viewer.log
# Locales that need not be installed: their names decide the unit system.
unset LC_ALL LANGUAGE
export LANG=C.UTF-8

# wait_log REGEX: waits until a line of the viewer's log matches.
wait_log() { XS_WATCH=$LOG xs_wait_output "$1" "${2:-$XS_TIMEOUT}"; }
frames() { grep -c 'Frame presented' "$LOG" || true; }

# start ARGS...: starts the viewer on walk.gpx and waits until it shows it with its map.
start() {
  : >"$LOG"
  TARNVIK_LOG_FRAMES=1 xs_start "$VIEWER" --log "$LOG" "$@" "$WORK/walk.gpx"
  wait_log 'Status: walk\.osm  \|  [0-9]+ (map ways loaded|Kartenwege geladen)'
  wait_log 'Frame presented'
  local waited=0
  XS_WID=""
  until [[ -n "$XS_WID" ]]; do
    XS_WID=$(xdotool search --name '^walk\.gpx' 2>/dev/null | tail -n 1 || true)
    (( waited++ > XS_TIMEOUT * 20 )) && xs_fail "no window named after walk.gpx"
    [[ -n "$XS_WID" ]] || sleep 0.05
  done
  xdotool windowfocus --sync "$XS_WID"
}

close() {
  python3 "$XCLOSE" "$XS_WID" || xs_fail "could not ask the window to close"
  xs_wait_exit || xs_fail "the viewer ended with status $?"
}

# cursor_status UNIT: the status line after the cursor's step (Page Up) names
# the point's height in UNIT ("ft" or "m").
cursor_status() {
  wait_log "Status: walk\\.gpx  \\|  $1 2/92  \\|  [0-9.,]+ $2\$"
}

# The information tree's band of a screenshot (the window at 250,140).
band() { convert "$1" -crop "310x300+260+250" +repage "$2"; }
same_picture() { [[ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" == "0" ]]; }

# shot_until FILE CHECK: the screenshot FILE, taken again after a frame made by
# a pointer's move over the canvas until CHECK FILE accepts it.
shot_until() {
  local file=$1 check=$2 deadline=$((SECONDS + XS_TIMEOUT)) count step=1
  while :; do
    xs_screenshot "$file"
    "$check" "$file" && return 0
    (( SECONDS < deadline )) || xs_fail "$(basename "$file" .png): the screen does not show it ($check)"
    count=$(frames)
    xdotool mousemove --window "$XS_WID" $((600 + step)) 300
    step=$((1 - step))
    until (( $(frames) > count )) || (( SECONDS >= deadline )); do sleep 0.05; done
  done
}
# The tree's band as first shot, and a band that is no longer it.
tree_shown() { band "$1" "$WORK/tree.png"; }
band_changed() {
  band "$1" "$WORK/now.png"
  ! same_picture "$WORK/tree.png" "$WORK/now.png"
}
band_back() {
  band "$1" "$WORK/now.png"
  same_picture "$WORK/tree.png" "$WORK/now.png"
}

# --- English, a locale that measures in miles: feet and miles until chosen.
export LC_MEASUREMENT=en_US.UTF-8
start
xs_key Page_Up
cursor_status point ft
shot_until "$SHOTS/units-imperial-en.png" tree_shown
# U: miles with a pace; the settings file keeps the choice.
xs_key u
wait_log 'Status: walk\.gpx  \|  point 2/92'
shot_until "$SHOTS/units-pace-en.png" band_changed
cp "$WORK/now.png" "$WORK/pace-tree.png"
# The "Splits" tab: the list in the tree's place, one split of the short walk.
xs_click 298 89
cp "$WORK/pace-tree.png" "$WORK/tree.png"
shot_until "$SHOTS/units-splits-en.png" band_changed
# And "Figures" again: the tree as it was.
xs_click 240 89
shot_until "$SHOTS/units-figures-en.png" band_back
# U twice more: nautical miles and knots, heights in metres.
xs_key u
xs_key Page_Up
cursor_status point m
close
grep -qx 'units = nautical' "$SETTINGS" || xs_fail "units not kept in: $(cat "$SETTINGS")"
grep -qx 'pace = false' "$SETTINGS" || xs_fail "pace not kept in: $(cat "$SETTINGS")"

# --- Restarted in a metric locale: the choice (nautical: metres) wins; U steps
# on to a pace per nautical mile, kept again.
export LC_MEASUREMENT=de_DE.UTF-8
sed -i 's/^units = nautical$/units = imperial/' "$SETTINGS"
start
xs_key Page_Up
cursor_status point ft
xs_key u
close
grep -qx 'units = imperial' "$SETTINGS" || xs_fail "units not kept in: $(cat "$SETTINGS")"
grep -qx 'pace = true' "$SETTINGS" || xs_fail "the pace not kept in: $(cat "$SETTINGS")"

# --- German: the kept choice (miles, pace), the splits page in German.
export LANGUAGE=de
start
xs_key Page_Up
cursor_status Punkt ft
shot_until "$SHOTS/units-pace-de.png" tree_shown
xs_click 298 89
shot_until "$SHOTS/units-splits-de.png" band_changed
close

# --- Without a choice a metric locale gives kilometres and metres.
rm -f "$SETTINGS"
unset LANGUAGE
start
xs_key Page_Up
cursor_status point m
close
xs_note "units chosen, splits shown, the choice kept"
