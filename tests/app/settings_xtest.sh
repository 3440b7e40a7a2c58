#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the viewer remembers between runs, used as a person does: the legend
# switched off with L, the window resized and moved, the viewer closed and
# started again, and the legend found still off, the window where it was.
# The settings and the recently-used list live in a scratch XDG_CONFIG_HOME
# and XDG_DATA_HOME; the self-test, a damaged settings file and
# --no-settings are run against them too.
#
#   settings_xtest.sh BIN_DIR SOURCE_DIR SHOT_DIR
set -euo pipefail
BIN=$1
SRC=$2
SHOTS=$3
source "$XS_SUPPORT/xsession.sh"
mkdir -p "$SHOTS"
xs_require xwininfo compare convert python3

VIEWER=$BIN/tarnvik
XCLOSE=$SRC/tests/app/xclose.py
VERSION="Tarnvik 0.1.0"

xs_start_display
WORK=$XS_DIR/work
mkdir -p "$WORK"
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/share
SETTINGS=$XDG_CONFIG_HOME/tarnvik/settings.ini
XBEL=$XDG_DATA_HOME/recently-used.xbel
cp "$SRC/data/test-track.gpx" "$WORK/walk.gpx"
cp "$SRC/data/test-map.osm" "$WORK/walk.osm"
cp "$SRC/src/app/res/sample.gpx" "$WORK/second.gpx"
cp "$SRC/data/data.osm" "$WORK/second.osm"
LOG=$XS_DIR/viewer.log

# window_titled TITLE: waits for a window of exactly that title; sets XS_WID.
# (xwininfo prints titles as UTF-8, which xdotool's search does not read.)
window_titled() { xs_wait_titled "$1" "$XS_TIMEOUT" exact; }

# wait_log REGEX [TIMEOUT]: waits until a line of the viewer's log matches.
wait_log() { XS_WATCH=$LOG xs_wait_output "$1" "${2:-$XS_TIMEOUT}"; }

# frames: how many frames the viewer has presented (TARNVIK_LOG_FRAMES).
frames() { grep -c 'Frame presented' "$LOG" || true; }

# next_frame COUNT: waits for a frame after the first COUNT.
next_frame() {
  local waited=0
  until (( $(frames) > $1 )); do
    (( waited++ > XS_TIMEOUT * 20 )) && xs_fail "no frame after frame $1"
    sleep 0.05
  done
}

# start ARGS...: starts the viewer on $TRACK.gpx (walk unless set) and waits
# until it shows it with its map (the window is named after the file then).
start() {
  local track=${TRACK:-walk}
  : >"$LOG"
  TARNVIK_LOG_FRAMES=1 xs_start "$VIEWER" --log "$LOG" "$@" "$WORK/$track.gpx"
  wait_log "Status: $track\\.osm  \\|  [0-9]+ map ways loaded" 30
  # The window that presents frames: SDL may replace the one it maps first.
  wait_log "Frame presented"
  window_titled "$track.gpx — $VERSION"
}

# geometry: the window's "WIDTH HEIGHT X Y" on the screen.
geometry() {
  xdotool getwindowgeometry --shell "$XS_WID" |
    awk -F= '/^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} /^X=/{x=$2} /^Y=/{y=$2} END{print w, h, x, y}'
}

# wait_geometry "W H X Y": waits until the window has it.
wait_geometry() {
  local waited=0
  until [[ "$(geometry)" == "$1" ]]; do
    (( waited++ > XS_TIMEOUT * 20 )) && xs_fail "window geometry $(geometry), not $1"
    sleep 0.05
  done
}

# legend_box FILE OUT: the "Legend" check box of a screenshot (window of width W at X Y).
legend_box() {
  local w x y
  read -r w _ x y <<<"$(geometry)"
  convert "$1" -crop "108x24+$((x + 982 + w - 1100))+$((y + 354))" +repage "$2"
}

same_picture() { [[ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" == "0" ]]; }

# legend_marks FILE: the dark pixels inside the "Legend" check box of a
# screenshot: the box's cross when it is checked, a few of its frame when
# not; a part of the screen the window has not painted yet is dark all over.
legend_marks() {
  local w x y
  read -r w _ x y <<<"$(geometry)"
  convert "$1" -crop "12x12+$((x + 984 + w - 1100))+$((y + 360))" +repage -colorspace Gray \
    -threshold 50% -negate -format '%[fx:round(mean*w*h)]' info:
}
legend_checked() { local n; n=$(legend_marks "$1"); (( n >= 40 && n <= 100 )); }

# shot_until FILE CHECK: takes the screenshot FILE until CHECK FILE accepts
# it. The viewer draws only on a change, so after each miss the pointer moves
# by a pixel over the canvas, which makes a new frame, and the next one is
# taken after that frame; fails after XS_TIMEOUT seconds.
shot_until() {
  local file=$1 check=$2 deadline=$((SECONDS + XS_TIMEOUT)) count step=1
  while :; do
    xs_screenshot "$file"
    "$check" "$file" && return 0
    (( SECONDS < deadline )) || xs_fail "$(basename "$file" .png): the screen does not show it ($check)"
    count=$(frames)
    xdotool mousemove --window "$XS_WID" $((500 + step)) 300
    step=$((1 - step))
    until (( $(frames) > count )) || (( SECONDS >= deadline )); do sleep 0.05; done
  done
}
legend_unchecked() { (( $(legend_marks "$1") < 40 )); }

close() {
  python3 "$XCLOSE" "$XS_WID" || xs_fail "could not ask the window to close"
  xs_wait_exit || xs_fail "the viewer ended with status $?"
}

# --- First run: no settings file yet. The window is centred at the design size.
start
wait_geometry "1100 720 250 140"
# Moved and resized as a person does with the window manager; a frame
# after that has the layout of the new size.
count=$(frames)
xdotool windowsize "$XS_WID" 1300 800
xdotool windowmove "$XS_WID" 120 60
wait_geometry "1300 800 120 60"
next_frame "$count"
# The window at its new place may not be painted yet, and the legend follows
# the canvas's size until it is switched: the screen is taken again after each
# frame until the box shows the legend on, and after L until it shows it off.
shot_until "$SHOTS/settings-before.png" legend_checked
legend_box "$SHOTS/settings-before.png" "$WORK/legend-on.png"
xdotool windowfocus --sync "$XS_WID"
xs_key l
shot_until "$SHOTS/settings-legend-off.png" legend_unchecked
legend_box "$SHOTS/settings-legend-off.png" "$WORK/legend-off.png"
same_picture "$WORK/legend-on.png" "$WORK/legend-off.png" && xs_fail "L did not switch the legend"
close
[[ -f $SETTINGS ]] || xs_fail "no settings file was written"
grep -qx 'legend = off' "$SETTINGS" || xs_fail "legend not off in: $(cat "$SETTINGS")"
grep -qx 'width = 1300' "$SETTINGS" || xs_fail "width not kept in: $(cat "$SETTINGS")"
grep -qx "file1 = $WORK/walk.gpx" "$SETTINGS" || xs_fail "no recent file in: $(cat "$SETTINGS")"
ls "$XDG_CONFIG_HOME/tarnvik" | grep -v '^settings\.ini$' && xs_fail "temporary files left behind"
# The desktop's recently-used list names the file, for this program.
grep -q "href=\"file://$WORK/walk.gpx\"" "$XBEL" || xs_fail "walk.gpx not in $XBEL"
grep -q 'bookmark:application name="Tarnvik" exec="&apos;tarnvik %u&apos;"' "$XBEL" ||
  xs_fail "no application entry in: $(cat "$XBEL")"
python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$XBEL" ||
  xs_fail "$XBEL is not well-formed"

# --- Second run: the legend is still off, the window where it was left.
start
wait_geometry "1300 800 120 60"
next_frame 0
legend_as_left() {
  legend_unchecked "$1" || return 1
  legend_box "$1" "$WORK/legend-again.png"
  same_picture "$WORK/legend-off.png" "$WORK/legend-again.png"
}
shot_until "$SHOTS/settings-restarted.png" legend_as_left
close
grep -q 'count="2"' "$XBEL" || xs_fail "the second opening was not counted: $(cat "$XBEL")"

# --- Fitted to the screen when closed: fitted again, and restored to the size before.
start
xdotool windowfocus --sync "$XS_WID"
xs_key ctrl+F11
wait_geometry "1600 1000 0 0"
close
grep -qx 'maximised = true' "$SETTINGS" || xs_fail "not maximised in: $(cat "$SETTINGS")"
start
wait_geometry "1600 1000 0 0"
xdotool windowfocus --sync "$XS_WID"
xs_key ctrl+F11
wait_geometry "1300 800 120 60"
close
grep -qx 'maximised = false' "$SETTINGS" || xs_fail "still maximised in: $(cat "$SETTINGS")"

# --- A damaged file: its good lines count, the rest is default, one warning.
cat >"$SETTINGS" <<'EOF'
[window]
width = huge
height = 760
x = 40
y = 30
this is no setting
[options]
legend = off
future-key = kept
EOF
start
wait_log 'Settings file .*settings\.ini: line 2: bad value for width: huge \(and 2 more\)'
(( $(grep -c 'Settings file' "$LOG") == 1 )) || xs_fail "more than one warning"
wait_geometry "1100 760 40 30"
count=$(frames)
xdotool windowsize "$XS_WID" 1200 760
wait_geometry "1200 760 40 30"
next_frame "$count"
close
grep -qx 'width = 1200' "$SETTINGS" || xs_fail "width not written back: $(cat "$SETTINGS")"
grep -qx 'future-key = kept' "$SETTINGS" || xs_fail "the unknown key was lost: $(cat "$SETTINGS")"
grep -qx 'legend = off' "$SETTINGS" || xs_fail "the legend was lost: $(cat "$SETTINGS")"

# --- A place off every screen is brought back onto the screen.
sed -i 's/^x = .*/x = 5000/; s/^y = .*/y = -3000/' "$SETTINGS"
start
wait_geometry "1200 760 400 0"
close

# --- The recent files: newest first in their selector, opened from it.
TRACK=second start
xdotool windowfocus --sync "$XS_WID"
count=$(frames)
xs_click 700 20  # "Recent files" in the toolbar
next_frame "$count"
xs_screenshot "$SHOTS/settings-recent-files.png"
xs_key Down Down Return  # past second.gpx to walk.gpx
wait_log 'Status: walk\.gpx  \|  Morgenrunde'
window_titled "walk.gpx — $VERSION"
close
grep -qx "file1 = $WORK/walk.gpx" "$SETTINGS" || xs_fail "walk.gpx not first: $(cat "$SETTINGS")"
grep -qx "file2 = $WORK/second.gpx" "$SETTINGS" || xs_fail "second.gpx not next: $(cat "$SETTINGS")"

# --- --no-settings and the self-test: the defaults, and nothing written.
cp "$SETTINGS" "$WORK/settings-before"
cp "$XBEL" "$WORK/xbel-before"
start --no-settings
wait_geometry "1100 720 250 140"
count=$(frames)
xdotool windowsize "$XS_WID" 1250 790
wait_geometry "1250 790 250 140"
next_frame "$count"
close
cmp -s "$SETTINGS" "$WORK/settings-before" || xs_fail "--no-settings wrote the settings"
cmp -s "$XBEL" "$WORK/xbel-before" || xs_fail "--no-settings wrote the recently-used list"
: >"$LOG"
xs_start "$VIEWER" --log "$LOG" --testmode --demo-speed 20
xs_wait_exit 120 || xs_fail "the self-test failed"
cmp -s "$SETTINGS" "$WORK/settings-before" || xs_fail "the self-test wrote the settings"
cmp -s "$XBEL" "$WORK/xbel-before" || xs_fail "the self-test wrote the recently-used list"
xs_note "settings kept across runs"
