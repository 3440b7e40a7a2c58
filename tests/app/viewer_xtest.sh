#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real viewer in a private X server, used as a person uses it: started
# with and without files, driven with the mouse and keys (xdotool), looked at
# in screenshots, closed through its window. Every status line goes to the log
# file (--log), which the checks read.
#
#   viewer_xtest.sh SCENARIO BIN_DIR SOURCE_DIR SHOT_DIR
#
# Screenshots are kept in SHOT_DIR/<scenario>-*.png for a person to look at.
set -euo pipefail
scenario=$1
BIN=$2
SRC=$3
SHOTS=$4
source "$XS_SUPPORT/xsession.sh"
mkdir -p "$SHOTS"

TITLE="Tarnvik 0.1.0"
VIEWER=$BIN/tarnvik
XCLOSE=$SRC/tests/app/xclose.py

# wait_window NAME [TIMEOUT]: waits for a window titled NAME, or "FILE — NAME"
# (the main window names the file it shows), and sets XS_WID.
# The viewer sets the locale, so Xlib stores its legacy WM_NAME in the locale's
# encoding, which xdotool's name search does not read; xwininfo shows every
# title as UTF-8.
wait_window() { xs_wait_titled "$@"; }
focus() { xs_focus; }

# A scratch folder for this run (inside the session folder, removed at exit).
work() {
  WORK=$XS_DIR/work
  mkdir -p "$WORK"
}

# expect_log REGEX [TIMEOUT]: waits until the log file has a matching line.
expect_log() {
  xs_wait_until "${2:-$XS_TIMEOUT}" "no log line matching '$1'" xs_has_lines "$1" 1
}

# last_status: the latest status line of the log.
last_status() { grep -E '^\[[0-9]+\] Status: ' "$LOG" | tail -n 1 | sed 's/^\[[0-9]*\] Status: //'; }

# status_is REGEX: true when the latest status line matches (taken whole before it is
# searched: see wait_window).
status_is() {
  local status
  status=$(last_status)
  grep -Eq -- "$1" <<<"$status"
}

# expect_status REGEX: waits until the latest status line matches.
expect_status() {
  xs_wait_until "$XS_TIMEOUT" "no status matching '$1' (the log's end below)" status_is "$1"
}

# The waits for the window: with TARNVIK_LOG_FRAMES (xsession.sh sets it) the viewer logs
# "Frame presented ..." for every frame of its main window and "Dialog frame presented: TITLE"
# for every frame of a dialog; it presents a frame only when something changed.
STATUS_LINE='^\[[0-9]+\] Status: '

# drawn: waits for the frame that shows the latest status line (one presented after it).
drawn() { xs_wait_frame_after "$STATUS_LINE"; }

# settled: after an action that writes no status line, waits until the window shows it: a
# frame presented after the action, then one from a pass that began after that frame. Each is
# asked for with a pointer move of one pixel (the viewer presents a frame for every event).
settled() {
  xs_mark_frames
  xdotool mousemove_relative -- 1 0
  xs_wait_frames 1
  xdotool mousemove_relative -- -1 0
  xs_wait_frames 1
}

# picture_follows_status: true when the map picture was drawn after the latest status line.
picture_follows_status() {
  awk -v status="$STATUS_LINE" '
    $0 ~ status { drawn = 0 }
    /Drew the map picture/ { drawn = 1 }
    END { exit !drawn }' "$LOG"
}

# map_drawn: waits until the map picture of the view the latest status line reports has been
# drawn (on a worker, once the view rests) and a frame has shown it.
map_drawn() {
  xs_wait_until "$XS_TIMEOUT" "no map picture drawn after the latest status line" \
    picture_follows_status
  xs_wait_frame_after 'Drew the map picture'
}

# dialog_frames TITLE: how many frames the dialog TITLE has presented.
dialog_frames() { xs_lines "Dialog frame presented: $1\$"; }

# dialog_drawn TITLE COUNT: waits for the window TITLE (sets XS_WID) and for more than COUNT
# frames of it.
dialog_drawn() {
  wait_window "$1"
  xs_wait_until "$XS_TIMEOUT" "the dialog '$1' presented no frame" \
    xs_has_lines "Dialog frame presented: $1\$" $(($2 + 1))
}

# open_dialog TITLE X Y: clicks the button at X Y that opens the dialog TITLE and waits for
# the dialog's window (XS_WID) and its first frame.
open_dialog() {
  local before
  before=$(dialog_frames "$1")
  xs_click "$2" "$3"
  dialog_drawn "$1" "$before"
}


# shot_until NAME COMMAND...: the screenshot NAME, taken again after each new frame until
# COMMAND (which looks at it) succeeds.
shot_until() { xs_shot_until "$SHOTS/$scenario-$1.png" "${@:2}"; }

# start_viewer ARGS...: starts the viewer with a log file and waits for its window.
start_viewer() {
  LOG=$XS_DIR/viewer.log
  XS_WATCH=$LOG
  : >"$LOG"
  xs_start "$VIEWER" --log "$LOG" "$@"
  # SDL may replace the X window while it sets up the renderer; the first
  # status line comes after that, so the window found then is the final one.
  expect_log 'Status: '
  wait_window "$TITLE"
  drawn
}

# close_viewer: closes the window as a window manager's close button does; status 0.
close_viewer() {
  python3 "$XCLOSE" "$XS_WID" || xs_fail "could not ask the window to close"
  xs_wait_exit || xs_fail "the viewer ended with status $?"
}

# shot NAME: screenshot of the screen, kept for a person to look at.
shot() { xs_screenshot "$SHOTS/$scenario-$1.png"; }

# open_gpx PATH: opens a GPX file as a person does: "Open GPX", the path
# typed into the dialog's name field, Return; back on the main window.
open_gpx() {
  local main=$XS_WID
  open_dialog "Open GPX" $OPEN_GPX
  focus
  xs_type "$1"
  xs_key Return
  XS_WID=$main
}

# canvas_changed A B: true when two screenshots differ inside the track canvas.
canvas_changed() {
  local origin x y diff
  origin=$(xs_window_origin)
  x=$(( ${origin% *} + 340 ))
  y=$(( ${origin#* } + 42 ))
  diff=$(compare -metric AE -crop "520x522+$x+$y" "$1" "$2" null: 2>&1 || true)
  [[ "${diff%% *}" != "0" ]]
}

# window_origin: sets OX and OY to the main window's top-left corner on the screen.
window_origin() {
  local origin
  origin=$(xs_window_origin)
  OX=${origin% *}
  OY=${origin#* }
}

# tree_end / tree_start: scrolls the information tree to its last / first rows
# (the wheel over it) and waits for the frames that show it.
tree_end() { xs_move 200 300; xs_mark_frames; xdotool click --repeat 40 --delay 5 5; xs_wait_frames 1; }
tree_start() { xs_move 200 300; xs_mark_frames; xdotool click --repeat 40 --delay 5 4; xs_wait_frames 1; }

# palette_drawn FILE COLOUR [MORE]: the canvas of the screenshot FILE has more
# than MORE (4) pixels of about COLOUR (a short track drawn in it).
palette_drawn() { (( $(colour_count "$1" 340 42 520 522 "$2") > ${3:-4} )); }

# colour_count FILE X Y W H COLOUR: how many pixels of a window rectangle of the
# screenshot FILE have about the colour COLOUR ("rgb(r,g,b)", 3% tolerance).
colour_count() {
  convert "$1" -crop "$4x$5+$((OX + $2))+$((OY + $3))" +repage -fuzz 3% -transparent "$6" \
    -alpha extract -negate -format '%[fx:round(mean*w*h)]' info:
}

# dark_count FILE X Y W H: how many pixels of a window rectangle are dark (text).
dark_count() {
  convert "$1" -crop "$4x$5+$((OX + $2))+$((OY + $3))" +repage -colorspace gray \
    -threshold 40% -negate -format '%[fx:round(mean*w*h)]' info:
}

# plot_edges FILE: the left and right edge of the graph's plot, in graph pixels, in the
# screenshot FILE, read off the grid line on the graph's row 20, which runs across the plot
# only (from its left edge, past the value labels' margin, to its right edge). A cursor
# line on the left edge covers the edge and the pixel left of it.
plot_edges() {
  local x y w h
  read -r x y w h <<<"$GRAPH_RECT"
  convert "$1" -crop "${w}x1+$((OX + x))+$((OY + y + 20))" +repage txt:- | awk '
    NR > 1 {
      split($1, at, ","); n = at[1] + 0
      gsub(/[()]/, "", $2); split($2, c, ",")
      grid = c[1] >= 214 && c[1] <= 236 && c[2] >= 219 && c[2] <= 240 && c[3] >= 225 && c[3] <= 245
      orange = c[1] > 200 && c[2] > 110 && c[2] < 170 && c[3] < 60
      if ((grid || orange) && first == "") { first = n; firstOrange = orange }
      if (grid) last = n
    }
    END { if (first == "") exit 1; print first + (firstOrange ? 1 : 0), last + 1 }'
}

# start_overpass_server ANSWER: starts the loopback Overpass server (requests
# logged in $WORK/server/, which must exist), sets `server` to its process and
# points the viewer at its answer ANSWER. The caller's EXIT trap stops it.
start_overpass_server() {
  python3 "$SRC/tests/map/overpass_server.py" --log-dir "$WORK/server" >"$WORK/server.out" &
  server=$!
  xs_wait_until 10 "the test server did not start" grep -q '^PORT ' "$WORK/server.out"
  export TARNVIK_OVERPASS_URL="http://127.0.0.1:$(sed -n 's/^PORT //p' "$WORK/server.out")/$1/api/interpreter"
}

# label_ink FILE X Y W H: how many pixels of a window rectangle have about the
# colour of the map's label ink (near-black, drawn on a white halo).
label_ink() {
  convert "$1" -crop "$4x$5+$((OX + $2))+$((OY + $3))" +repage -fuzz 8% -transparent \
    "rgb(56,59,62)" -alpha extract -negate -format '%[fx:round(mean*w*h)]' info:
}

# three_zooms: the map looked at as it is drawn at zoom 1, about 3 (keys "+"
# as typed, Shift and "=" here, and on the keypad) and about 10 (the wheel
# over the canvas's centre), shot as zoom-1, zoom-3 and zoom-10: at every step
# many colours, the legend box in the lower left, the scale bar in the lower
# right, and a new picture.
three_zooms() {
  local previous="" picture colours zoom
  window_origin
  drawn
  shot zoom-1
  focus
  xs_key plus plus plus KP_Add KP_Add
  expect_status '^Zoom: 305%$'
  map_drawn
  shot zoom-3
  xs_move $CANVAS_CENTRE
  for _ in 1 2 3; do xdotool click 4; done
  expect_status '^Zoom: 1030%$'
  map_drawn
  shot zoom-10
  for zoom in 1 3 10; do
    picture="$SHOTS/$scenario-zoom-$zoom.png"
    colours=$(convert "$picture" -crop "520x522+$((OX + 340))+$((OY + 42))" -unique-colors \
      txt:- | wc -l)
    (( colours > 100 )) || xs_fail "zoom $zoom: the canvas holds only $colours colours"
    expect_count "zoom $zoom: legend box" "$(colour_count "$picture" 352 508 280 40 \
      "rgb(255,255,255)")" -gt 2000
    expect_count "zoom $zoom: scale bar" "$(dark_count "$picture" 720 524 136 30)" -gt 40
    [[ -z "$previous" ]] || canvas_changed "$previous" "$picture" ||
      xs_fail "zoom $zoom shows the same picture as the step before"
    previous=$picture
  done
}

# expect_count WHAT COUNT OP LIMIT: fails unless COUNT OP LIMIT (-gt, -lt, -eq...).
expect_count() {
  [ "$2" "$3" "$4" ] || xs_fail "$1: $2 pixels, expected $3 $4"
}

# expect_colour WHAT SHOT X Y W H COLOUR OP LIMIT: fails unless the pixels of
# about COLOUR in the rectangle of the screenshot SHOT (its name in this
# scenario) number OP LIMIT.
expect_colour() {
  expect_count "$1" "$(colour_count "$SHOTS/$scenario-$2.png" "$3" "$4" "$5" "$6" "$7")" "$8" "$9"
}

# set_angle X Y TEXT: clicks an angle field, replaces its text and presses Enter.
set_angle() {
  xs_click "$1" "$2"
  focus
  xs_key ctrl+a
  xs_type "$3"
  xs_key Return
}

# Window positions of the controls at the design size.
OPEN_GPX="53 21"
PREVIOUS_TRACK="178 21"
NEXT_TRACK="430 21"
CANVAS_CENTRE="600 303"
CURSOR_PREVIOUS="886 97"
CURSOR_NEXT="922 97"
CURSOR_HOME="958 97"
CURSOR_END="994 97"
ROTATE_X_RIGHT="922 190"
ROTATE_Z_LEFT="1030 190"
ANGLE_X="912 164"
ANGLE_Y="986 164"
ANGLE_Z="1060 164"
MARK_A="904 218"
MARK_B="978 218"
STAT_CHOICE="925 467"
STAT_HEIGHT_SPEED="925 532"   # third item of the open drop-down
GRAPH_AXIS="1045 467"         # the graph's x-axis selector
TRACK_COLOUR="1032 394"       # the track colouring selector
OPEN_MAP="1021 506"
# Rectangles (x y w h): the track canvas, the graph, the value column of the
# tree's A-B rows below "Point B" that the tree shows without scrolling
# (Duration ... Points; the track's ascent, descent and moving rows come
# before them).
CANVAS_RECT="340 42 520 522"
GRAPH_RECT="340 564 520 130"
AB_VALUES_RECT="166 360 154 84"  # the values of the tree's last rows, scrolled to its end (tree_end)
TREE_CREATOR="250 196"         # the value of the tree's "Creator" row
TOOLTIP="rgb(255,255,225)"     # the tooltip's background
AB_RED="rgb(209,31,26)"        # the A-B section
CURSOR_RING="rgb(255,184,13)"  # the waypoint cursor
SPEED_SERIES="rgb(209,77,31)"  # the graph's speed line in "Height + km/h"
LOGO_RECT="15 48 190 47"       # the logo panel
LOGO_TILE="rgb(233,240,225)"   # the logo emblem's tile
START_FLAG="rgb(47,158,68)"    # the start flag's cloth
FLAG_INK="rgb(38,45,54)"       # the flags' poles and outlines
LOCAL_ROAD="rgb(174,173,166)"  # local roads of the default map

# small_track FILE NAME ELEVATION LAT,LON...: a GPX 1.0 file with one track of
# these points, ten seconds and one metre of height apart.
small_track() {
  local file=$1 name=$2 ele=$3 i=0 point
  shift 3
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<gpx version="1.0" creator="test">'
    echo "<trk><name>$name</name><trkseg>"
    for point in "$@"; do
      printf '<trkpt lat="%s" lon="%s"><ele>%d</ele><time>2024-05-01T07:00:%02dZ</time></trkpt>\n' \
        "${point%,*}" "${point#*,}" $((ele + i)) $((i * 10))
      i=$((i + 1))
    done
    echo '</trkseg></trk>'
    echo '</gpx>'
  } >"$file"
}

# speak_scenario_language: for a scenario whose name ends in "-de", the
# viewer speaks German (LANGUAGE=de, no other locale variables); sets `point`
# to the status line's word for a track point.
speak_scenario_language() {
  point=point
  if [[ $scenario == *-de ]]; then
    export LANGUAGE=de
    unset LANG LC_ALL LC_MESSAGES
    point=Punkt
  fi
}

# install_into DIR: installs the build (BIN/..) with the prefix /usr below DIR,
# as a package build stages it.
install_into() {
  DESTDIR="$1" cmake --install "$BIN/.." --prefix /usr >"$XS_DIR/install.log" 2>&1 ||
    xs_fail "installation failed: $(tail -n 5 "$XS_DIR/install.log")"
}

case $scenario in
  start)
    # Without arguments: the sample walk on the default map.
    xs_start_display
    start_viewer
    expect_log '^\[[0-9]+\] Tarnvik 0\.1\.0$'
    expect_log 'Status: sample\.gpx  \|  Morning walk  \|  730 points'
    expect_status '^data\.osm  \|  [0-9]+ map ways loaded$'
    # The canvas shows more than its background: map and track are drawn (on a
    # busy machine the first frames may take a while to reach the screen).
    canvas_colourful() {
      colours=$(convert "$SHOTS/start-window.png" -crop "520x522+$((250 + 340))+$((140 + 42))" \
        -unique-colors txt:- | wc -l)
      (( colours > 50 ))
    }
    shot_until window canvas_colourful
    close_viewer
    ;;

  files)
    # A GPX file with its map beside it, then keys, buttons, wheel, drag and the dialog.
    xs_start_display
    work
    cp "$SRC/data/test-track.gpx" "$WORK/walk.gpx"
    cp "$SRC/data/test-map.osm" "$WORK/walk.osm"
    cp "$SRC/src/app/res/sample.gpx" "$WORK/second.gpx"
    cp "$SRC/data/data.osm" "$WORK/second.osm"
    start_viewer "$WORK/walk.gpx"
    expect_log 'Found track: "Morgenrunde \(Haydnstraße\)"'
    expect_status '^walk\.osm  \|  [0-9]+ map ways loaded$'
    shot loaded
    focus
    xs_key End
    expect_status '^walk\.gpx  \|  point 92/92  \|  '
    xs_key Home
    expect_status 'point 1/92'
    xs_key ctrl+Prior
    expect_status 'point 11/92'
    xs_key Next
    expect_status 'point 10/92'
    xs_key a
    xs_key ctrl+Prior
    xs_key b
    expect_status 'A: 10  B: 20  \|  A-B: [0-9]+ m, [0-9]+ s$'
    drawn
    for key in w h d; do
      xs_key $key
      settled
    done
    shot keys
    # Buttons: next and previous track.
    xs_click $NEXT_TRACK
    expect_status '^walk\.gpx  \|  Nachmittagsrunde \(Goethestraße\)  \|  60 points$'
    xs_click $NEXT_TRACK
    expect_status 'Abendspaziergang'
    xs_click $PREVIOUS_TRACK
    expect_status 'Nachmittagsrunde'
    # Wheel over the canvas zooms about the pointer.
    xs_move $CANVAS_CENTRE
    xdotool click 4
    expect_status '^Zoom: 150%$'
    xdotool click 5
    expect_status '^Zoom: 100%$'
    # Right-drag pans the picture.
    drawn
    shot before-drag
    xs_press 600 303 3
    xs_move 650 330
    xs_move 700 360
    xs_release 3
    settled
    shot after-drag
    canvas_changed "$SHOTS/files-before-drag.png" "$SHOTS/files-after-drag.png" ||
      xs_fail "the right-drag did not move the picture"
    # Open GPX: the dialog, a file typed into its name field, Return.
    main=$XS_WID
    open_dialog "Open GPX" $OPEN_GPX
    shot dialog
    focus
    xs_type "$WORK/second.gpx"
    settled
    shot dialog-typed
    xs_key Return
    XS_WID=$main
    expect_log 'Status: second\.gpx  \|  Morning walk  \|  730 points'
    expect_status '^second\.osm  \|  [0-9]+ map ways loaded$'
    drawn
    shot second
    close_viewer
    ;;

  map)
    # A map file alone: the sample under it. The map is of another town, and
    # the status line says so.
    xs_start_display
    start_viewer "$SRC/data/test-map.osm"
    expect_log 'Status: sample\.gpx  \|  Morning walk'
    expect_status '^test-map\.osm  \|  [0-9]+ map ways loaded – the map does not cover the track$'
    drawn
    shot window
    close_viewer
    ;;

  export-look)
    # The picture tarnvik-info writes at the canvas's size is what the canvas
    # shows on opening the same track and map: anti-aliasing and the cursor's
    # ring on the first point (some 150 pixels) aside; a legend, a label or a
    # credit missing on either side would differ by thousands.
    xs_start_display
    work
    cp "$SRC/data/test-track.gpx" "$WORK/walk.gpx"
    cp "$SRC/data/test-map.osm" "$WORK/walk.osm"
    read -r canvas_x canvas_y canvas_w canvas_h <<<"$CANVAS_RECT"
    env -u DISPLAY -u WAYLAND_DISPLAY "$BIN/tarnvik-info" --render "$SHOTS/$scenario-file.png" \
      --size "${canvas_w}x${canvas_h}" "$WORK/walk.gpx" || xs_fail "tarnvik-info --render failed"
    start_viewer "$WORK/walk.gpx"
    expect_status '^walk\.osm  \|  [0-9]+ map ways loaded'
    read -r origin_x origin_y < <(xs_window_origin)
    # Pixels differing by more than a fifth of a channel's range.
    canvas_like_file() {
      convert "$SHOTS/$scenario-window.png" \
        -crop "${canvas_w}x${canvas_h}+$((origin_x + canvas_x))+$((origin_y + canvas_y))" +repage \
        "$SHOTS/$scenario-canvas.png"
      differing=$(compare -metric AE -fuzz 20% "$SHOTS/$scenario-canvas.png" \
        "$SHOTS/$scenario-file.png" null: 2>&1 | cut -d' ' -f1)
      (( ${differing%.*} < canvas_w * canvas_h / 200 ))
    }
    shot_until window canvas_like_file
    close_viewer
    ;;

  window-export)
    # Ctrl+E and Return write the view the canvas shows to the suggested name
    # beside the track: the PNG at the canvas size is a screenshot of the
    # canvas, anti-aliasing aside. The same name again is asked about before it
    # is replaced. The open dialog takes two files with a Ctrl click, and opens
    # the first.
    xs_start_display
    work
    cp "$SRC/data/test-track.gpx" "$WORK/walk.gpx"
    cp "$SRC/data/test-map.osm" "$WORK/walk.osm"
    cp "$SRC/data/test-track.gpx" "$WORK/zigzag.gpx"
    cp "$SRC/data/test-map.osm" "$WORK/zigzag.osm"
    start_viewer "$WORK/walk.gpx"
    expect_status '^walk\.osm  \|  [0-9]+ map ways loaded'
    main=$XS_WID
    read -r canvas_x canvas_y canvas_w canvas_h <<<"$CANVAS_RECT"
    before=$(dialog_frames "Export")
    focus
    xs_key ctrl+e
    dialog_drawn "Export" "$before"
    dialog=$XS_WID
    shot dialog
    focus
    xs_key Return
    expect_status "^Exported $WORK/walk\.png\$"
    [[ -f "$WORK/walk.png" && ! -e "$WORK/walk.png.part" ]] || xs_fail "no walk.png written whole"
    XS_WID=$main
    drawn
    read -r origin_x origin_y < <(xs_window_origin)
    canvas_like_export() {
      convert "$SHOTS/$scenario-window.png" \
        -crop "${canvas_w}x${canvas_h}+$((origin_x + canvas_x))+$((origin_y + canvas_y))" +repage \
        "$SHOTS/$scenario-canvas.png"
      differing=$(compare -metric AE -fuzz 20% "$SHOTS/$scenario-canvas.png" \
        "$WORK/walk.png" null: 2>&1 | cut -d' ' -f1)
      xs_note "pixels differing from the export: $differing"
      (( ${differing%.*} < canvas_w * canvas_h / 200 ))
    }
    shot_until window canvas_like_export
    cp "$WORK/walk.png" "$SHOTS/$scenario-file.png"
    # Once more: the dialog asks before it replaces the file, and replaces it on the answer.
    sum=$(md5sum <"$WORK/walk.png")
    before=$(dialog_frames "Export")
    focus
    xs_key ctrl+e
    dialog_drawn "Export" "$before"
    focus
    xs_key Return
    asked=$(dialog_frames "Export")
    dialog_drawn "Export" "$asked"
    shot replace
    [[ $(md5sum <"$WORK/walk.png") == "$sum" ]] || xs_fail "the file was replaced without asking"
    # The question in red on the warning line (10,425 324x25 of the dialog).
    read -r dx dy < <(xs_window_origin)
    red=$(convert "$SHOTS/$scenario-replace.png" -crop "324x25+$((dx + 10))+$((dy + 425))" +repage \
      -depth 8 txt:- | sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
      awk '$1 > 150 && $2 < 80 && $3 < 80 { n++ } END { print n + 0 }')
    (( red > 50 )) || xs_fail "no question on the warning line ($red red pixels)"
    exports=$(grep -c "Status: Exported $WORK/walk.png" "$LOG")
    xs_key Return
    xs_wait_until "$XS_TIMEOUT" "the export was not written again" \
      xs_has_lines "Status: Exported $WORK/walk\.png\$" $((exports + 1))
    XS_WID=$main
    # Open: a click and a Ctrl click choose two files; the first is shown.
    open_dialog "Open GPX" $OPEN_GPX
    read -r dx dy < <(xs_window_origin)
    # The row height, from the selection's blue band once the first row is clicked.
    before=$(dialog_frames "Open GPX")
    xs_click 100 66  # the first row: the list starts at 62, below its column headers
    dialog_drawn "Open GPX" "$before"
    shot first-row
    row_height=$(convert "$SHOTS/$scenario-first-row.png" -crop "1x120+$((dx + 100))+$((dy + 62))" \
      +repage -depth 8 txt:- | sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
      awk '$1 < 20 && $2 > 100 && $2 < 140 && $3 > 200 { n++ } END { print n + 0 }')
    (( row_height > 10 )) || xs_fail "no selected row to measure ($row_height pixels)"
    # Rows: [..], walk.gpx, zigzag.gpx (natural order, folders first).
    xs_click 100 $((62 + row_height + row_height / 2))
    xdotool keydown ctrl
    xs_click 100 $((62 + 2 * row_height + row_height / 2))
    xdotool keyup ctrl
    before=$(dialog_frames "Open GPX")
    dialog_drawn "Open GPX" "$before"
    shot two-files
    # Made larger, the dialog's list grows: the chosen rows' blue reaches past the old width
    # (left of the size and date column at the right).
    before=$(dialog_frames "Open GPX")
    xdotool windowsize "$XS_WID" 860 660
    dialog_drawn "Open GPX" "$before"
    wider_list() {
      read -r dx dy < <(xs_window_origin)
      blue=$(convert "$SHOTS/$scenario-resized.png" \
        -crop "80x1+$((dx + 565))+$((dy + 62 + row_height + row_height / 2))" +repage -depth 8 \
        txt:- | sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
        awk '$1 < 20 && $2 > 100 && $2 < 140 && $3 > 200 { n++ } END { print n + 0 }')
      (( blue > 60 ))
    }
    shot_until resized wider_list
    opened=$(xs_lines "Status: walk\.gpx  \|")
    focus
    xs_key Return
    XS_WID=$main
    xs_wait_until "$XS_TIMEOUT" "walk.gpx, the first of the two, was not opened" \
      xs_has_lines "Status: walk\.gpx  \|" $((opened + 1))
    grep -q 'Status: zigzag\.gpx' "$LOG" && xs_fail "the second file was opened"
    close_viewer
    ;;

  portal | portal-silent)
    # The desktop's file chooser: a stand-in portal on a private session bus
    # answers Ctrl+O with another file, which opens, after a request with the
    # track filters, several files and the folder of the file shown. A portal
    # that does not answer is given up after a few seconds: our dialog opens,
    # with one log record and no word in the status line.
    xs_start_display
    work
    cp "$SRC/data/test-track.gpx" "$WORK/walk.gpx"
    cp "$SRC/data/test-map.osm" "$WORK/walk.osm"
    cp "$SRC/data/test-track.gpx" "$WORK/other.gpx"
    cp "$SRC/data/test-map.osm" "$WORK/other.osm"
    dbus-daemon --config-file="$SRC/tests/gui/portal/session.conf" --fork --print-address=3 \
      --print-pid=4 3>"$WORK/bus.address" 4>"$WORK/bus.pid" || xs_fail "no private session bus"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$WORK/bus.address")
    export DBUS_SESSION_BUS_ADDRESS
    mode=answer
    [[ $scenario == portal-silent ]] && mode=silent
    /usr/bin/python3 "$SRC/tests/gui/portal/portal_standin.py" "$mode" "file://$WORK/other.gpx" \
      >"$WORK/portal.out" 2>&1 &
    standin=$!
    trap 'kill $standin $(cat "$WORK/bus.pid") 2>/dev/null; xs_cleanup' EXIT
    xs_wait_until 10 "the stand-in portal did not start" grep -q '^ready$' "$WORK/portal.out"
    unset TARNVIK_FILE_DIALOG
    start_viewer "$WORK/walk.gpx"
    expect_status '^walk\.osm  \|  [0-9]+ map ways loaded'
    focus
    xs_key ctrl+o
    xs_wait_until 10 "the portal was not asked" grep -q '^OpenFile ' "$WORK/portal.out"
    grep -qx "OpenFile title=Open GPX multiple=True folder=$WORK name= filters=GPX files:\*.gpx,\*.GPX;All track files:.*;All files:\*" \
      "$WORK/portal.out" || xs_fail "the request: $(grep '^OpenFile' "$WORK/portal.out")"
    if [[ $scenario == portal ]]; then
      expect_status '^other\.osm  \|  [0-9]+ map ways loaded'
      grep -q 'Status: other\.gpx  |' "$LOG" || xs_fail "other.gpx was not opened"
      grep -q 'Own file dialog' "$LOG" && xs_fail "our dialog was opened as well"
    else
      dialog_drawn "Open GPX" 0
      shot own-dialog
      [[ $(grep -c 'Own file dialog: the desktop file chooser failed (no answer' "$LOG") -eq 1 ]] ||
        xs_fail "no single log record of the silent portal"
      grep -q 'Status: .*portal' "$LOG" && xs_fail "the status line spoke of the portal"
      focus
      xs_key Escape
      XS_WID=$(xs_window_titled "$TITLE")
      XS_WID=$((XS_WID))
    fi
    close_viewer
    ;;

  two-gpx)
    # Two GPX files: both are shown, the first selected with its own map
    # (a.osm beside it); the title names the other one as "+1".
    xs_start_display
    work
    cp "$SRC/data/test-track.gpx" "$WORK/a.gpx"
    cp "$SRC/data/test-map.osm" "$WORK/a.osm"
    cp "$SRC/src/app/res/sample.gpx" "$WORK/b.gpx"
    start_viewer "$WORK/a.gpx" "$WORK/b.gpx"
    expect_status '^a\.osm  \|  [0-9]+ '
    xs_wait_titled "a.gpx +1 — $TITLE" || xs_fail "the title does not name both files"
    ! grep -q 'Invalid OSM map' "$LOG" || xs_fail "the second track file was read as a map"
    close_viewer
    ;;

  many)
    # Two track files in two areas from the command line, drawn together and
    # listed; a folder dropped on the window joins them; the density colouring.
    xs_start_display
    work
    cp "$SRC/tests/app/data/many/lake.gpx" "$WORK/lake.gpx"
    cp "$SRC/tests/app/data/many/ridge.gpx" "$WORK/ridge.gpx"
    printf '<osm version="0.6"></osm>\n' >"$WORK/empty.osm"
    # The folder: the lake's walks again (they run over the same ground), a
    # file without tracks and one that is no track file.
    mkdir -p "$WORK/folder"
    cp "$SRC/tests/app/data/many/lake.gpx" "$WORK/folder/loop-1.gpx"
    cp "$SRC/tests/app/data/many/lake.gpx" "$WORK/folder/loop-2.gpx"
    printf '<gpx version="1.1" creator="t"></gpx>\n' >"$WORK/folder/empty.gpx"
    echo "no track" >"$WORK/folder/notes.txt"
    start_viewer "$WORK/lake.gpx" "$WORK/ridge.gpx" "$WORK/empty.osm"
    xs_wait_titled "lake.gpx +1 — $TITLE" || xs_fail "the title does not name both files"
    drawn
    window_origin
    # Both tracks drawn: the other file's track in its palette colour (brown),
    # and the track list's rows.
    shot_until two palette_drawn "$SHOTS/$scenario-two.png" "rgb(140,69,18)"
    "$BIN/xdnd_drop" "$XS_WID" "$WORK/folder" || xs_fail "the drop of a folder failed"
    xs_wait_titled "lake.gpx +3 — $TITLE" || xs_fail "the folder's two track files did not join"
    expect_status '^1 of 3 files could not be read: empty\.gpx \(.+\)$'
    drawn
    shot folder
    # "T" steps the colouring: one colour, speed, height, gradient, heart rate, density.
    focus
    for _ in 1 2 3 4 5; do xdotool key --window "$XS_WID" t; done
    # The density colouring: where the lake's three copies of the loop run, the
    # hottest colour (a pale yellow).
    shot_until density palette_drawn "$SHOTS/$scenario-density.png" "rgb(255,242,127)"
    close_viewer
    ;;

  square-60n | square-equator | antimeridian)
    # A square of 1 km on the ground (at 60° N, on the equator, or astride
    # the antimeridian at 16.8° S) is a square on the screen: the blue track
    # line's extent is measured on the screenshot. An empty map is named on
    # the command line, so nothing is downloaded.
    xs_start_display
    work
    case $scenario in
      square-60n) lat=60.0 lon=25.0 ;;
      square-equator) lat=0.0 lon=25.0 ;;
      antimeridian) lat=-16.8 lon=180.0 ;;
    esac
    python3 - "$lat" "$lon" >"$WORK/square.gpx" <<'PY'
import math, sys
lat, lon = float(sys.argv[1]), float(sys.argv[2])
half = 500 / 6371000 * 180 / math.pi          # 500 m of latitude, in degrees
east = half / math.cos(math.radians(lat))     # 500 m of longitude here
wrap = lambda x: (x + 180) % 360 - 180
corners = [(-1, -1), (-1, 1), (1, 1), (1, -1), (-1, -1)]
print('<?xml version="1.0" encoding="UTF-8"?>')
print('<gpx version="1.1" creator="test"><trk><name>Square</name><trkseg>')
for (a, b), (c, d) in zip(corners, corners[1:]):
    for i in range(10):
        f = i / 10
        print('<trkpt lat="%.7f" lon="%.7f"><ele>100</ele></trkpt>'
              % (lat + half * (a + (c - a) * f), wrap(lon + east * (b + (d - b) * f))))
print('<trkpt lat="%.7f" lon="%.7f"><ele>100</ele></trkpt>' % (lat - half, wrap(lon - east)))
print('</trkseg></trk></gpx>')
PY
    printf '<osm version="0.6"/>\n' >"$WORK/empty.osm"
    start_viewer "$WORK/square.gpx" "$WORK/empty.osm"
    expect_status '^empty\.osm  \|  0 map ways loaded$'
    window_origin
    drawn
    shot window
    # The track blue (0.08, 0.38, 0.70) in white, everything else black: the
    # bounding box of the white pixels is the square's extent on the canvas.
    extent=$(convert "$SHOTS/$scenario-window.png" -crop "520x522+$((OX + 340))+$((OY + 42))" \
      +repage -fuzz 12% -fill magenta -opaque "rgb(20,97,179)" -fill black +opaque magenta \
      -fill white -opaque magenta -format '%@' info:)
    xs_note "extent of the square on the screen: $extent"
    w=${extent%%x*}
    rest=${extent#*x}
    h=${rest%%+*}
    (( w > 380 && h > 380 )) || xs_fail "the square is drawn $w x $h pixels"
    (( w - h <= 3 && h - w <= 3 )) || xs_fail "the square is drawn $w x $h pixels, not square"
    # The tree's distance (tarnvik-info prints its rows) is the 4 km the
    # square was built with, also across the antimeridian.
    distance=$("$BIN/tarnvik-info" --stats "$WORK/square.gpx" | awk -F'\t' '$3 == 27 {print $4}')
    [[ $distance == "4.00 km" ]] || xs_fail "distance $distance instead of 4.00 km"
    close_viewer
    ;;

  named-map)
    # A map named on the command line: no download (the Overpass server
    # cannot be reached, so a download would show a message box) and no file
    # beside the track; then a one-line map and a file that is no map, chosen
    # in the Open OSM dialog: the first is read whole, the second is reported
    # and the map stays.
    xs_start_display
    work
    cp "$SRC/data/test-track.gpx" "$WORK/walk.gpx"
    cp "$SRC/data/test-map.osm" "$WORK/chosen.osm"
    tr -d '\n' <"$SRC/data/test-map.osm" >"$WORK/oneline.osm"
    cp "$SRC/data/test-track.gpx" "$WORK/notamap.osm"
    export TARNVIK_OVERPASS_URL="http://127.0.0.1:9/api/interpreter"
    start_viewer "$WORK/walk.gpx" "$WORK/chosen.osm"
    expect_status '^chosen\.osm  \|  [0-9]+ map ways loaded$'
    ways=$(last_status | sed -E 's/.*\|  ([0-9]+) map ways loaded$/\1/')
    (( ways > 0 )) || xs_fail "no map ways"
    # A download would start when the map is looked for, before the frame of its status line.
    drawn
    ! grep -q 'Downloading OSM map' "$LOG" || xs_fail "a download ran"
    [[ ! -e "$WORK/walk.osm" && ! -e "$WORK/walk.osm.part" ]] || xs_fail "a map file was written"
    [[ $(xwininfo -root -tree) != *'"OSM map unavailable"'* ]] || xs_fail "a message box came up"
    window_origin
    shot named
    main=$XS_WID
    for file in oneline notamap; do
      XS_WID=$main
      open_dialog "Open OSM map" $OPEN_MAP
      focus
      xs_type "$WORK/$file.osm"
      xs_key Return
      XS_WID=$main
      if [[ $file == oneline ]]; then
        expect_status "^oneline\.osm  \|  $ways map ways loaded\$"
      else
        expect_status '^Invalid OSM map: the file has no <osm> root element$'
      fi
      drawn
      shot "$file"
    done
    # The map still shown is the one-line map's: the canvas looks as before.
    canvas_changed "$SHOTS/named-map-named.png" "$SHOTS/named-map-notamap.png" &&
      xs_fail "the map changed after a file that is no map"
    close_viewer
    ;;

  german)
    xs_start_display
    export LANGUAGE=de
    unset LANG LC_ALL LC_MESSAGES
    start_viewer
    expect_status '^data\.osm  \|  [0-9]+ Kartenwege geladen$'
    drawn
    shot window
    close_viewer
    ;;

  too-large-ride)
    # A 100,000-point ride over 300 km without a map: the area is too large
    # for the automatic download, and while its message box is open the
    # canvas behind it shows the whole ride, its first and its last part, as
    # it does once the box is closed.
    xs_start_display
    work
    python3 - "$WORK/long.gpx" <<'PY'
import math, sys
n = 100000
points = []
for i in range(n):
    t = i / (n - 1)
    lat = 47.5 + 1.5 * t + 0.05 * math.sin(t * 40)
    lon = 10.0 + 3.0 * t + 0.1 * math.sin(t * 17)
    points.append('<trkpt lat="%.6f" lon="%.6f"><ele>%.1f</ele></trkpt>'
                  % (lat, lon, 500 + 100 * math.sin(t * 9)))
with open(sys.argv[1], "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="test">\n')
    f.write('<trk><name>Long ride</name><trkseg>\n' + "\n".join(points) + '\n</trkseg></trk>\n</gpx>\n')
PY
    export TARNVIK_OVERPASS_URL="http://127.0.0.1:9/api/interpreter"
    start_viewer "$WORK/long.gpx"
    main=$XS_WID
    window_origin
    dialog_drawn "OSM map unavailable" 0
    shot message
    # The ride runs from the lower left to the upper right: its last half
    # above the box, its start below and left of it.
    expect_count "the ride's end above the box" "$(colour_count "$SHOTS/$scenario-message.png" \
      600 50 250 230 "rgb(20,97,179)")" -gt 150
    expect_count "the ride's start below the box" "$(colour_count "$SHOTS/$scenario-message.png" \
      345 440 150 120 "rgb(20,97,179)")" -gt 40
    expect_count "the start flag" "$(colour_count "$SHOTS/$scenario-message.png" \
      345 440 150 120 "$START_FLAG")" -gt 20
    focus
    xs_key Return
    XS_WID=$main
    drawn
    shot after
    expect_count "the ride's end after the box" "$(colour_count "$SHOTS/$scenario-after.png" \
      600 50 250 230 "rgb(20,97,179)")" -gt 150
    close_viewer
    ;;

  download-failure)
    # A track without a map beside it and an Overpass server that cannot be
    # reached: the message box says so, no map file is left behind.
    xs_start_display
    work
    cp "$SRC/data/test-track.gpx" "$WORK/lonely.gpx"
    export TARNVIK_OVERPASS_URL="http://127.0.0.1:9/api/interpreter"
    start_viewer "$WORK/lonely.gpx"
    main=$XS_WID
    dialog_drawn "OSM map unavailable" 0
    shot message
    focus
    xs_key Return
    XS_WID=$main
    expect_status '^Could not create the OSM map\. The map server could not be reached\. Download failed: '
    expect_log 'OSM download failed: '
    [[ ! -e "$WORK/lonely.osm" && ! -e "$WORK/lonely.osm.part" ]] || xs_fail "a map file was left"
    drawn
    shot after
    # The same file again: the failure is in the status line, without a
    # second message box in this run.
    boxes=$(dialog_frames "OSM map unavailable")
    open_gpx "$WORK/lonely.gpx"
    xs_wait_until "$XS_TIMEOUT" "the second download was not tried" \
      xs_has_lines 'OSM download failed: ' 2
    expect_status '^Could not create the OSM map\. The map server could not be reached\. Download failed: '
    # A message box would be opened with the failure, before the frame of its status line.
    drawn
    [[ $(xwininfo -root -tree 2>/dev/null) != *'"OSM map unavailable"'* &&
       $(dialog_frames "OSM map unavailable") == "$boxes" ]] ||
      xs_fail "a second message box for the same map"
    shot again
    close_viewer
    ;;

  big-map-zoom)
    # A 100 MB map beside a track: each zoom step asks for a new map picture,
    # which is built on a worker thread while the window goes on presenting
    # frames. The frame of the step itself shows the old picture scaled (it
    # is presented before the new picture is drawn), the pointer moving over
    # the canvas meanwhile gets frames of its own, and the new picture comes.
    # The track and map generators are built with the benchmarks.
    [[ -x "$BIN/gpx_generate" && -x "$BIN/osm-bench-generate" ]] ||
      { echo "SKIP: gpx_generate and osm-bench-generate are not built (TARNVIK_BUILD_BENCH=OFF)" >&2; exit 77; }
    xs_require xdotool
    xs_start_display
    work
    "$BIN/gpx_generate" 10000 "$WORK/ride.gpx" >/dev/null
    "$BIN/osm-bench-generate" 100 "$WORK/ride.osm" >/dev/null
    export TARNVIK_LOG_FRAMES=1
    start_viewer "$WORK/ride.gpx"
    expect_log 'Read ride\.osm in [0-9]+ ms' 60
    expect_log 'Drew the map picture in [0-9]+ ms' 60
    xs_wait_frame_after 'Drew the map picture'
    window_origin
    shot zoom-0
    focus
    xs_move $CANVAS_CENTRE
    for step in 1 2 3; do
      drawn=$(grep -c 'Drew the map picture' "$LOG")
      statuses=$(grep -c 'Status: Zoom: ' "$LOG" || true)
      xs_key plus
      # The pointer wiggles over the canvas until the new picture is drawn.
      waited=0
      until (( $(grep -c 'Drew the map picture' "$LOG") > drawn )); do
        (( waited++ > XS_TIMEOUT * 10 )) && xs_fail "zoom step $step: no new map picture"
        xdotool mousemove_relative -- 3 0 sleep 0.02 mousemove_relative -- -3 0 sleep 0.02
      done
      (( $(grep -c 'Status: Zoom: ' "$LOG") > statuses )) || xs_fail "zoom step $step: no zoom"
      # Frames presented from the step's status line to its new picture.
      frames=$(awk -v after="$statuses" '
        /Status: Zoom: / { if (++zooms > after) counting = 1 }
        counting && /Drew the map picture/ { print n + 0; exit }
        counting && /Frame presented/ { ++n }' "$LOG")
      xs_note "zoom step $step: $frames frames while the picture was built;" \
        "$(grep 'Drew the map picture' "$LOG" | tail -n 1 | sed 's/^\[[0-9]*\] //')"
      (( frames >= 1 )) || xs_fail "zoom step $step: no frame presented while the picture was built"
      xs_wait_frame_after 'Drew the map picture'
      shot zoom-$step
      colours=$(convert "$SHOTS/$scenario-zoom-$step.png" -crop "520x522+$((OX + 340))+$((OY + 42))" \
        -unique-colors txt:- | wc -l)
      (( colours > 100 )) || xs_fail "zoom step $step: the canvas holds only $colours colours"
    done
    canvas_changed "$SHOTS/$scenario-zoom-0.png" "$SHOTS/$scenario-zoom-3.png" ||
      xs_fail "the zoomed map looks as before"
    close_viewer
    ;;

  cut-off)
    # A file cut off inside its last point: what it holds is shown, and the
    # status line of a track says that the file ends early, with the points
    # read before the cut.
    xs_start_display
    work
    sed 's|<trk>|<wpt lat="47.0" lon="11.0"><name>Start</name></wpt>\n  <trk>|' \
      "$SRC/tests/gpx/data/cut-off.gpx" >"$WORK/cut.gpx"
    cp "$SRC/data/test-map.osm" "$WORK/cut.osm"
    start_viewer "$WORK/cut.gpx"
    expect_log 'Status: cut\.gpx  \|  Cut off  \|  19 points  \|  the file ends early \(cut off after 20 points\)$'
    expect_status '^cut\.osm  \|  [0-9]+ '
    xs_click $NEXT_TRACK
    expect_status '^cut\.gpx  \|  WP: Start  \|  1 point  \|  the file ends early \(cut off after 20 points\)$'
    drawn
    shot status
    close_viewer
    ;;

  reading)
    # A big file is read while the window draws: the status line shows the
    # progress, Escape stops the reading and the sample stays; read to its
    # end, the track is shown.
    xs_start_display
    work
    python3 - "$WORK/big.gpx" <<'PY'
import sys
with open(sys.argv[1], "w") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="x">\n'
              '<trk><name>Big walk</name><trkseg>\n')
    for i in range(400000):
        out.write('<trkpt lat="%.7f" lon="%.7f"><ele>%d</ele>'
                  '<time>2023-05-01T%02d:%02d:%02dZ</time></trkpt>\n'
                  % (48 + i * 1e-7, 11 + i * 1e-7, 500 + i % 50, i // 3600 % 24, i // 60 % 60, i % 60))
    out.write('</trkseg></trk></gpx>\n')
PY
    cp "$SRC/data/test-map.osm" "$WORK/big.osm"
    start_viewer
    expect_status '^data\.osm  \|  [0-9]+ map ways loaded$'
    open_gpx "$WORK/big.gpx"
    expect_status '^Reading big\.gpx … [0-9]+ %  \(Esc cancels\)$'
    shot progress
    focus
    xs_key Escape
    expect_status '^Reading cancelled$'
    drawn
    shot cancelled
    ! grep -q 'Status: big\.gpx' "$LOG" || xs_fail "the cancelled file was shown"
    # Again, read to its end.
    open_gpx "$WORK/big.gpx"
    expect_log 'Status: big\.gpx  \|  Big walk  \|  400000 points' 30
    expect_log 'Read big\.gpx in [0-9]+ ms; longest frame gap'
    expect_status '^big\.osm  \|  [0-9]+ map ways loaded'
    drawn
    shot read
    close_viewer
    ;;

  testmode)
    # The self-test tour at ten times the pace: seven steps, then status 0.
    xs_start_display
    start_viewer --testmode --demo-speed 10
    xs_wait_exit 60 || xs_fail "the tour ended with status $?"
    for step in 1 2 3 4 5 6 7; do expect_log "Test tour step $step passed"; done
    expect_log 'Test mode: passed'
    [[ $(head -n 1 "$LOG") =~ ^\[[0-9]+\]\ Tarnvik\ [0-9]+\.[0-9]+\.[0-9]+$ ]] ||
      xs_fail "the log begins with '$(head -n 1 "$LOG")', not the name and version"
    [[ $(grep -c 'Test mode: passed' "$LOG") -eq 1 ]] || xs_fail "the tour said it passed twice"
    ;;

  testmode-one-track)
    # A test track with a single track fails the first step. The program is
    # copied beside a data folder of its own, which the asset rule then takes.
    xs_start_display
    work
    mkdir -p "$WORK/tree/data"
    cp "$VIEWER" "$WORK/tree/tarnvik"
    ln -s "$SRC/data/images" "$WORK/tree/data/images"
    cp "$SRC/data/test-map.osm" "$WORK/tree/data/test-map.osm"
    small_track "$WORK/tree/data/test-track.gpx" "Only one" 530 48.136,10.069 48.137,10.070 48.138,10.071
    VIEWER=$WORK/tree/tarnvik
    LOG=$XS_DIR/viewer.log
    XS_WATCH=$LOG
    status=0
    "$VIEWER" --testmode --demo-speed 10 --log "$LOG" || status=$?
    [[ $status -eq 1 ]] || xs_fail "status $status instead of 1"
    expect_log '^Tarnvik initialization failed: Test GPX tracks missing$'
    expect_log 'Test mode: failed - Test GPX tracks missing'
    ;;

  testmode-closed)
    # Closing the window during the tour ends it with status 1.
    xs_start_display
    start_viewer --testmode --demo-speed 0.1
    python3 "$XCLOSE" "$XS_WID" || xs_fail "could not ask the window to close"
    status=0
    xs_wait_exit || status=$?
    [[ $status -eq 1 ]] || xs_fail "status $status instead of 1"
    expect_log 'Test mode: failed or interrupted'
    ;;

  analysis | analysis-de)
    # The track view and its analysis as a person uses them: cursor buttons
    # and keys, markers A and B, rotation by buttons and by typed angles, the
    # graph switched to "Height + km/h" and clicked. The German run checks the
    # same in the translated window.
    xs_start_display
    work
    point=point applied="Angles applied: X " invalid="Invalid angle; "
    if [[ $scenario == analysis-de ]]; then
      export LANGUAGE=de
      unset LANG LC_ALL LC_MESSAGES
      point=Punkt applied="Winkel übernommen: X " invalid="Ungültiger Winkel; "
    fi
    cp "$SRC/data/test-track.gpx" "$WORK/walk.gpx"
    cp "$SRC/data/test-map.osm" "$WORK/walk.osm"
    start_viewer "$WORK/walk.gpx"
    expect_status '^walk\.osm  \|  [0-9]+ '
    window_origin
    drawn
    shot loaded
    expect_count "A-B red before the markers" "$(colour_count "$SHOTS/$scenario-loaded.png" \
      $CANVAS_RECT "$AB_RED")" -eq 0
    # The cursor buttons.
    for _ in 1 2 3; do xs_click $CURSOR_NEXT; done
    expect_status "^walk\.gpx  \|  $point 4/92  \|  [0-9.]+ m$"
    xs_click $CURSOR_PREVIOUS
    expect_status "$point 3/92  \|"
    xs_click $CURSOR_END
    expect_status "$point 92/92  \|"
    xs_click $CURSOR_HOME
    expect_status "$point 1/92  \|"
    # Ctrl+Page Up: ten points on; marker A there, B twenty points further.
    focus
    xs_key ctrl+Prior
    expect_status "$point 11/92  \|"
    xs_click $MARK_A
    expect_status "$point 11/92  \|  [0-9.]+ m  \|  A: 11  B: -$"
    drawn
    tree_end
    shot mark-a
    # With one marker the tree ends with "Point A 11" and "Point B -": little
    # ink in the last rows' values, against the section's figures below.
    one_marker_ink=$(dark_count "$SHOTS/$scenario-mark-a.png" $AB_VALUES_RECT)
    xs_key ctrl+Prior ctrl+Prior
    expect_status "$point 31/92  \|"
    xs_click $MARK_B
    expect_status "$point 31/92  \|  [0-9.]+ m  \|  A: 11  B: 31  \|  A-B: [0-9]+ m, [0-9]+ s$"
    # The status line and the tree agree on the section: tarnvik-info prints
    # the tree's figures (32 duration, 33 distance in km) for the same markers.
    ab=$(last_status | sed -E 's/.*A-B: ([0-9]+) m, ([0-9]+) s$/\1 \2/')
    tree=$("$BIN/tarnvik-info" --stats --ab 10 30 "$WORK/walk.gpx" |
      awk -F'\t' '$2 == 0 && $3 == 32 {d = $4} $2 == 0 && $3 == 33 {k = $4} END {print d, k}')
    [[ "$(awk -v m="${ab% *}" -v t="${ab#* }" \
      'BEGIN {printf "%d:%02d:%02d %.2f km", t / 3600, t / 60 % 60, t % 60, m / 1000}')" == \
      "$tree" ]] ||
      xs_fail "status A-B '${ab}' and tree '${tree}' differ"
    drawn
    tree_end
    shot marks
    expect_count "A-B red on the canvas" "$(colour_count "$SHOTS/$scenario-marks.png" \
      $CANVAS_RECT "$AB_RED")" -gt 100
    expect_count "cursor ring on the canvas" "$(colour_count "$SHOTS/$scenario-marks.png" \
      $CANVAS_RECT "$CURSOR_RING")" -gt 20
    section_ink=$(dark_count "$SHOTS/$scenario-marks.png" $AB_VALUES_RECT)
    expect_count "tree rows of the A-B section" "$section_ink" -gt 100
    expect_count "tree rows below Point B with one marker (twice that: $((one_marker_ink * 2)))" \
      "$section_ink" -gt $((one_marker_ink * 2))
    tree_start
    # The creator is too long for its cell: it ends in "…", and resting the
    # pointer on it shows it in full in a tooltip.
    xs_move $TREE_CREATOR
    creator_tooltip() {
      (( $(colour_count "$SHOTS/$scenario-creator-tooltip.png" 150 190 600 60 "$TOOLTIP") > 1000 ))
    }
    shot_until creator-tooltip creator_tooltip
    expect_count "tooltip of the cut creator" "$(colour_count \
      "$SHOTS/$scenario-creator-tooltip.png" 150 190 600 60 "$TOOLTIP")" -gt 1000
    # Rotation: three clicks tilt the view by 15 degrees, one turns it by -5.
    for _ in 1 2 3; do xs_click $ROTATE_X_RIGHT; done
    xs_click $ROTATE_Z_LEFT
    # A busy machine may present the turned picture a little later.
    shot_until rotated canvas_changed "$SHOTS/$scenario-marks.png" "$SHOTS/$scenario-rotated.png"
    expect_count "A-B red after rotating" "$(colour_count "$SHOTS/$scenario-rotated.png" \
      $CANVAS_RECT "$AB_RED")" -gt 100
    # Typed angles, applied with Enter; a negative angle is normalised, the
    # field takes no decimal point, a lone minus is refused and the fields
    # show the angles in force.
    set_angle $ANGLE_X 40
    expect_status "^${applied}40°, Y 0°, Z 355°$"
    set_angle $ANGLE_Z -30
    expect_status "^${applied}40°, Y 0°, Z 330°$"
    set_angle $ANGLE_Y 4.5
    expect_status "^${applied}40°, Y 45°, Z 330°$"
    set_angle $ANGLE_Y -
    expect_status "^$invalid"
    drawn
    shot angles
    # A click on the canvas puts the cursor on the nearest point and gives the
    # keys back to the view: Home then moves the cursor, not the angle field's caret.
    xs_click $CANVAS_CENTRE
    expect_status "^walk\.gpx  \|  $point [0-9]+/92  \|"
    focus
    xs_key Home
    expect_status "^walk\.gpx  \|  $point 1/92  \|"
    xs_key Escape
    expect_status "^walk\.gpx  \|  $point 1/92  \|  [0-9.]+ m  \|  A: 11  B: 31  \|"
    drawn
    # The graph: "Height + km/h" adds the speed line.
    shot before-graph
    expect_count "speed line before the switch" "$(colour_count \
      "$SHOTS/$scenario-before-graph.png" $GRAPH_RECT "$SPEED_SERIES")" -lt 5
    xs_click $STAT_CHOICE
    settled
    shot stat-list
    xs_click $STAT_HEIGHT_SPEED
    # On the point-number axis (X three times from "Distance") a click in the
    # middle of the plot puts the cursor on the middle point (the plot stands
    # between the margins of the height labels at the left and the speed
    # labels at the right, as its grid line shows).
    focus
    xs_key x x x
    settled
    shot points-axis
    read -r plot_left plot_right < <(plot_edges "$SHOTS/$scenario-points-axis.png") ||
      xs_fail "no grid line in the graph"
    xs_note "plot from $plot_left to $plot_right"
    (( plot_left > 12 + 20 && plot_right < 520 - 12 - 20 )) ||
      xs_fail "the plot runs from $plot_left to $plot_right, not between the label margins"
    # 92 points: the middle lies between points 46 and 47; a click on the
    # pixel at or right of it picks the later.
    xs_click $((340 + (plot_left + plot_right + 1) / 2)) 620
    expect_status "^walk\.gpx  \|  $point 47/92  \|"
    drawn
    shot graph
    expect_count "speed line in Height + km/h" "$(colour_count "$SHOTS/$scenario-graph.png" \
      $GRAPH_RECT "$SPEED_SERIES")" -gt 100
    close_viewer
    ;;

  graph-axes | graph-axes-de)
    # The graph on each x-axis, a click in it on each, and the track coloured
    # by a value, in English and German. The point a click picks is worked out
    # here from the file itself (haversine distance, radius 6371 km, no
    # distance across a segment gap; the nearest point, the later of two).
    xs_start_display
    work
    speak_scenario_language
    cp "$SRC/data/test-track.gpx" "$WORK/walk.gpx"
    cp "$SRC/data/test-map.osm" "$WORK/walk.osm"
    start_viewer "$WORK/walk.gpx"
    expect_status '^walk\.osm  \|  [0-9]+ '
    window_origin
    expected_point() {  # AXIS FRACTION: 1-based number of the point a click picks
      python3 - "$WORK/walk.gpx" "$1" "$2" <<'PY'
import math, sys, re
from datetime import datetime
text = open(sys.argv[1], encoding="utf-8").read()
track = text.split("<trk>")[1].split("</trk>")[0]
points = []
for seg_index, seg in enumerate(track.split("<trkseg>")[1:]):
    for m in re.finditer(r'<trkpt lat="([^"]+)" lon="([^"]+)">(.*?)</trkpt>', seg, re.S):
        t = re.search(r"<time>([^<]+)</time>", m.group(3))
        when = datetime.strptime(t.group(1), "%Y-%m-%dT%H:%M:%SZ").timestamp() if t else None
        points.append((float(m.group(1)), float(m.group(2)), when, len(points) > 0 and m.start() == seg.find("<trkpt")))
def hav(a, b):
    p1, p2 = math.radians(a[0]), math.radians(b[0])
    h = math.sin((p2 - p1) / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(math.radians(b[1] - a[1]) / 2) ** 2
    return 12742000 * math.asin(math.sqrt(h))
axis, fraction = sys.argv[2], float(sys.argv[3])
if axis == "distance":
    pos, d = [], 0.0
    for i, p in enumerate(points):
        if i > 0 and not p[3]:
            d += hav(points[i - 1], p)
        pos.append(d)
elif axis == "time":
    first = next(p[2] for p in points if p[2] is not None)
    pos = [None if p[2] is None else p[2] - first for p in points]
else:
    pos = list(range(len(points)))
finite = [v for v in pos if v is not None]
want = min(finite) + fraction * (max(finite) - min(finite))
best = None
for i, v in enumerate(pos):
    if v is not None and (best is None or abs(v - want) <= abs(pos[best] - want)):
        best = i
print(best + 1)
PY
    }
    click_graph_at() {  # AXIS FRACTION...: a click at each fraction of the plot's width
      local axis=$1 fraction x
      shift
      for fraction in "$@"; do
        x=$(awk -v f="$fraction" -v l="$plot_left" -v r="$plot_right" \
          'BEGIN {printf "%d", 340 + l + f * (r - l) + 0.5}')
        xs_click "$x" 640
        expect_status "^walk\.gpx  \|  $point $(expected_point "$axis" "$fraction")/92  \|"
      done
    }
    # Distance first: the x labels are distances in metres, the y labels heights.
    drawn
    shot distance
    expect_count "x-axis labels under the graph" "$(dark_count "$SHOTS/$scenario-distance.png" \
      380 684 480 10)" -gt 10
    # The plot stands right of the height labels' margin: the clicks aim at it.
    read -r plot_left plot_right < <(plot_edges "$SHOTS/$scenario-distance.png") ||
      xs_fail "no grid line in the graph"
    xs_note "plot from $plot_left to $plot_right"
    (( plot_left > 12 + 20 && plot_right == 520 - 12 )) ||
      xs_fail "the plot runs from $plot_left to $plot_right, not inside the label margin"
    click_graph_at distance 0.25 0.5 0.8
    # Elapsed time ("X"), clock time ("X"), point numbers ("X").
    focus
    xs_key x
    settled
    shot time
    click_graph_at time 0.25 0.5 0.8
    focus
    xs_key x
    settled
    shot clock
    click_graph_at time 0.5
    # The axis selector's list, the points axis chosen with the mouse.
    xs_click $GRAPH_AXIS
    settled
    shot axis-list
    xs_click 1045 553  # the fourth item
    settled
    click_graph_at points 0.5
    drawn
    shot points
    # The data selector's list shows the new modes; "Gradient" is its fourth item.
    xs_click $STAT_CHOICE
    settled
    shot stat-list
    xs_click 925 553
    settled
    shot gradient
    # The track coloured by speed (T), then by height from its list.
    shot plain
    # (the scale's light pink high end, at the right of its bar in the top
    # left corner, which the small track leaves free)
    expect_count "colour scale before T" "$(colour_count "$SHOTS/$scenario-plain.png" \
      340 42 150 60 "rgb(253,158,211)")" -lt 3
    focus
    xs_key t
    settled
    shot coloured-speed
    canvas_changed "$SHOTS/$scenario-plain.png" "$SHOTS/$scenario-coloured-speed.png" ||
      xs_fail "T did not colour the track"
    expect_count "the colour scale's high end" "$(colour_count \
      "$SHOTS/$scenario-coloured-speed.png" 466 70 12 9 "rgb(253,158,211)")" -gt 5
    xs_click $TRACK_COLOUR
    settled
    shot colour-list
    xs_click 1032 455  # the third item, "By height"
    settled
    shot coloured-height
    canvas_changed "$SHOTS/$scenario-coloured-speed.png" "$SHOTS/$scenario-coloured-height.png" ||
      xs_fail "colouring by height looks as by speed"
    close_viewer
    ;;

  map-zoom-oakland | map-zoom-kirchberg)
    # A track with a real map beside it, looked at as the map is drawn at
    # zoom 1, about 3 and about 10: roads and the legend at every step, street
    # names in the closer views (local road names appear from 125%), and each
    # step a new picture.
    xs_start_display
    work
    if [[ $scenario == map-zoom-oakland ]]; then
      cp "$SRC/src/app/res/sample.gpx" "$WORK/walk.gpx"
      cp "$SRC/tests/fixtures/osm/west-oakland.osm" "$WORK/walk.osm"
    else
      cp "$SRC/data/test-track.gpx" "$WORK/walk.gpx"
      cp "$SRC/tests/fixtures/osm/kirchberg-iller.osm" "$WORK/walk.osm"
    fi
    start_viewer "$WORK/walk.gpx"
    expect_status '^walk\.osm  \|  [0-9]+ map ways loaded$'
    three_zooms
    # Street names are drawn near-black on a white halo, below the credit line
    # and above the legend, along the part of each street that is in view, so
    # the closer views both carry names.
    for zoom in 3 10; do
      expect_count "zoom $zoom: street names" \
        "$(label_ink "$SHOTS/$scenario-zoom-$zoom.png" 340 66 520 396)" -gt 10
    done
    # Another map for the same track and view, chosen through "Open OSM": the
    # canvas shows it at once, and the status line says it is of another town.
    xs_key Escape
    expect_status '^walk\.gpx  \|  point 1/'
    map_drawn
    shot own-map
    cp "$SRC/tests/fixtures/osm/west-oakland.osm" "$WORK/other.osm"
    [[ $scenario == map-zoom-oakland ]] &&
      cp "$SRC/tests/fixtures/osm/kirchberg-iller.osm" "$WORK/other.osm"
    main=$XS_WID
    open_dialog "Open OSM map" $OPEN_MAP
    focus
    xs_type "$WORK/other.osm"
    xs_key Return
    XS_WID=$main
    expect_status '^other\.osm  \|  [0-9]+ map ways loaded – the map does not cover the track$'
    # The other map's picture is built on a worker: on a loaded machine it
    # may take more than a moment.
    shot_until other-map canvas_changed "$SHOTS/$scenario-own-map.png" \
      "$SHOTS/$scenario-other-map.png"
    close_viewer
    ;;

  installed)
    # Installed into a staging folder (DESTDIR) and started from another
    # folder: the program finds its pictures, default map and catalogs beside
    # its bin folder (../share/tarnvik, ../share/locale), shows the logo, the
    # flags and the default map, speaks German with LANGUAGE=de and passes its
    # self-test.
    xs_start_display
    work
    install_into "$WORK/stage"
    root=$WORK/stage/usr
    # A data folder beside the prefix (for /usr/bin/tarnvik: /data) is not
    # where the installed program looks.
    mkdir "$WORK/stage/data"
    for file in bin/tarnvik bin/tarnvik-info share/tarnvik/data.osm share/tarnvik/test-track.gpx \
                share/tarnvik/test-map.osm share/tarnvik/images/logo.png \
                share/tarnvik/images/flag_start.png share/locale/de/LC_MESSAGES/tarnvik.mo \
                share/applications/tarnvik.desktop share/metainfo/org.tarnvik.Tarnvik.metainfo.xml \
                share/icons/hicolor/scalable/apps/tarnvik.svg \
                share/icons/hicolor/16x16/apps/tarnvik.png \
                share/icons/hicolor/256x256/apps/tarnvik.png \
                share/man/man1/tarnvik.1 share/man/man1/tarnvik-info.1; do
      [[ -f "$root/$file" ]] || xs_fail "not installed: $file"
    done
    # The build machine's folders are not in the programs (log records name
    # source files relative to the source tree). The compiler's
    # undefined-behaviour checks keep the full paths of headers in their
    # reports, so a sanitizer build is not checked.
    for program in tarnvik tarnvik-info; do
      if grep -q -F __ubsan_handle "$root/bin/$program"; then
        xs_note "sanitizer build: $program not checked for build paths"
      elif grep -q -F -e "$SRC/" -e "$BIN/" "$root/bin/$program"; then
        xs_fail "$program holds a path of the build machine"
      fi
    done
    mkdir -p "$WORK/elsewhere"
    cd "$WORK/elsewhere"
    VIEWER=$root/bin/tarnvik
    start_viewer
    expect_status '^data\.osm  \|  [0-9]+ map ways loaded$'
    ! grep -q 'Missing file' "$LOG" || xs_fail "$(grep 'Missing file' "$LOG")"
    # The application icon is the window's icon too.
    icon=$(xprop -id "$XS_WID" _NET_WM_ICON) || icon=""
    [[ $icon == *'Icon (64 x 64)'* ]] || xs_fail "the window has no icon"
    expect_log 'GpxAnalyzer: |src/gpx/GpxAnalyzer\.cpp:'
    ! grep -q -F "$SRC/" "$LOG" || xs_fail "the log names the build machine's source folder"
    window_origin
    roads_drawn() {
      roads=$(colour_count "$SHOTS/$scenario-window.png" $CANVAS_RECT "$LOCAL_ROAD")
      (( roads > 500 ))
    }
    shot_until window roads_drawn
    expect_count "logo tile" "$(colour_count "$SHOTS/$scenario-window.png" $LOGO_RECT "$LOGO_TILE")" -gt 300
    expect_count "start flag" "$(colour_count "$SHOTS/$scenario-window.png" $CANVAS_RECT "$START_FLAG")" -gt 40
    expect_count "finish flag" "$(colour_count "$SHOTS/$scenario-window.png" $CANVAS_RECT "$FLAG_INK")" -gt 40
    close_viewer
    LANGUAGE=de start_viewer
    expect_status '^data\.osm  \|  [0-9]+ Kartenwege geladen$'
    close_viewer
    start_viewer --testmode --demo-speed 10
    xs_wait_exit 60 || xs_fail "the installed program's tour ended with status $?"
    expect_log 'Test mode: passed'
    ;;

  installed-missing)
    # An installation that lacks pictures and the default map: the program
    # still comes up, and says which files are missing in the log and the
    # status line.
    xs_start_display
    work
    install_into "$WORK/stage"
    data=$WORK/stage/usr/share/tarnvik
    rm "$data/images/logo.png" "$data/images/flag_start.png" "$data/data.osm"
    cd "$WORK"
    VIEWER=$WORK/stage/usr/bin/tarnvik
    start_viewer
    expect_log "Missing file: $data/images/logo\.png\$"
    expect_log "Missing file: $data/images/flag_start\.png\$"
    expect_log "Missing file: $data/data\.osm\$"
    expect_status "^Missing file: $data/images/logo\.png \(and 2 more\)\$"
    window_origin
    drawn
    shot window
    expect_count "logo tile" "$(colour_count "$SHOTS/$scenario-window.png" $LOGO_RECT "$LOGO_TILE")" -lt 10
    close_viewer
    ;;

  map-cache)
    # A track in a folder that cannot be written (a read-only mount as root,
    # a folder without write permission otherwise): its map is downloaded
    # from the loopback server into the cache folder, nothing is written
    # beside the track, and the next opening finds the map there without
    # asking the server again.
    xs_require python3
    xs_start_display
    work
    device=$WORK/device
    mkdir -p "$device" "$WORK/server"
    # Inside the area of the server's map.
    small_track "$device/ride.gpx" Ride 500 48.0002,11.0002 48.0005,11.0004 48.0008,11.0008
    before=$(find "$device" -printf '%p %s %T@\n' | sort; sha256sum "$device/ride.gpx")
    if [[ $(id -u) -eq 0 ]]; then
      # Root writes any folder whatever its permissions: a read-only bind mount
      # in a mount namespace of the viewer's own.
      unshare -m sh -c 'mount --bind -o ro "$0" "$0" && ! touch "$0/probe" 2>/dev/null' "$device" \
        2>/dev/null || { echo "SKIP: no read-only mount possible here" >&2; exit 77; }
      cat >"$WORK/read-only-viewer" <<SH
#!/bin/sh
exec unshare -m sh -c 'mount --bind -o ro "\$0" "\$0" && exec "\$@"' "$device" "$VIEWER" "\$@"
SH
      chmod +x "$WORK/read-only-viewer"
      VIEWER=$WORK/read-only-viewer
    else
      chmod a-w "$device"
    fi
    start_overpass_server good
    trap 'kill $server 2>/dev/null; chmod u+w "$device" 2>/dev/null; xs_cleanup' EXIT
    export XDG_CACHE_HOME=$WORK/cache
    start_viewer "$device/ride.gpx"
    expect_status '^ride-[0-9a-f]{16}\.osm  \|  1 map way loaded$'
    expect_log 'OSM map downloaded to '
    cached=$(ls "$WORK/cache/tarnvik/maps/")
    [[ $cached =~ ^ride-[0-9a-f]{16}\.osm$ ]] || xs_fail "cache folder holds: $cached"
    [[ $(stat -c %a "$WORK/cache/tarnvik/maps") == 700 ]] || xs_fail "the cache folder is not private"
    [[ -f "$WORK/server/good.request" ]] || xs_fail "the server was not asked"
    drawn
    shot downloaded
    close_viewer
    [[ "$(find "$device" -printf '%p %s %T@\n' | sort; sha256sum "$device/ride.gpx")" == "$before" ]] ||
      xs_fail "the track's folder was changed"
    # Next opening: the map comes from the cache, the server is not asked.
    rm "$WORK/server/good.request"
    start_viewer "$device/ride.gpx"
    expect_status "^${cached//./\\.}  \|  1 map way loaded\$"
    ! grep -q 'Downloading OSM map' "$LOG" || xs_fail "the map was downloaded again"
    [[ ! -e "$WORK/server/good.request" ]] || xs_fail "the server was asked again"
    drawn
    shot from-cache
    close_viewer
    ;;

  map-corridor)
    # A 100 km ride without a map: the download asks for a corridor along it,
    # the loopback server answers with a countryside along that corridor, and
    # the map is looked at at zoom 1, about 3 and about 10: the map along the
    # whole ride, names along the streets in the closer views, the scale bar,
    # the north arrow, the legend and the two waypoints of the file as named
    # purple markers.
    xs_start_display
    work
    python3 - "$WORK/ride.gpx" <<'PY'
import math, sys
points = []
for i in range(10001):
    t = i / 10000
    lat = 48.2 + 0.03 * math.sin(t * 9) + 0.004 * math.sin(t * 70)
    lon = 11.0 + 1.34 * t
    points.append('<trkpt lat="%.6f" lon="%.6f"><ele>%.1f</ele><time>2024-06-01T%02d:%02d:%02dZ</time></trkpt>'
                  % (lat, lon, 500 + 80 * math.sin(t * 13), 6 + i * 2 // 3600, i * 2 // 60 % 60, i * 2 % 60))
with open(sys.argv[1], "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="test">\n')
    f.write('<wpt lat="48.2140" lon="11.6700"><name>Rast am Bach</name></wpt>\n')
    f.write('<wpt lat="48.2300" lon="11.5800"><name>Aussicht</name></wpt>\n')
    f.write('<trk><name>Lange Runde</name><trkseg>\n' + "\n".join(points) + '\n</trkseg></trk>\n</gpx>\n')
PY
    mkdir -p "$WORK/server"
    start_overpass_server corridor
    trap 'kill $server 2>/dev/null; xs_cleanup' EXIT
    export XDG_CACHE_HOME=$WORK/cache
    start_viewer "$WORK/ride.gpx"
    expect_status '^ride\.osm  \|  [0-9]+ map ways loaded$'
    grep -q 'around%3A' "$WORK/server/corridor.request" || xs_fail "the request was no corridor"
    three_zooms
    # The map runs along the whole ride: village names (near-black map label
    # ink) in the canvas's left, middle and right thirds at zoom 1, and in the
    # closer views.
    for third in 0 1 2; do
      expect_count "zoom 1: map names in third $third" \
        "$(label_ink "$SHOTS/$scenario-zoom-1.png" $((340 + third * 173)) 66 173 420)" -gt 10
    done
    for zoom in 3 10; do
      expect_count "zoom $zoom: map names" \
        "$(label_ink "$SHOTS/$scenario-zoom-$zoom.png" 340 66 520 420)" -gt 10
    done
    # The waypoints' purple markers.
    expect_count "zoom 1: waypoint markers" "$(colour_count "$SHOTS/$scenario-zoom-1.png" \
      $CANVAS_RECT "rgb(133,41,143)")" -gt 20
    # L hides the legend, and its check box says so; P the markers.
    focus
    for key in l p; do
      xs_key $key
      settled
    done
    shot no-legend
    # (the legend's first swatch, "Major road", is the only such orange here;
    # the legend stands in whichever corner the ride leaves free)
    expect_count "legend swatch before" "$(colour_count "$SHOTS/$scenario-zoom-10.png" \
      $CANVAS_RECT "rgb(224,122,51)")" -gt 60
    expect_count "no legend swatch" "$(colour_count "$SHOTS/$scenario-no-legend.png" \
      $CANVAS_RECT "rgb(224,122,51)")" -lt 5
    expect_count "no waypoint markers" "$(colour_count "$SHOTS/$scenario-no-legend.png" \
      $CANVAS_RECT "rgb(133,41,143)")" -lt 5
    close_viewer
    # In the smallest window the legend would cover a fifth of the canvas: it
    # starts hidden, and its check box unticked.
    start_viewer --window-size 850x650 "$WORK/ride.gpx"
    expect_status '^ride\.osm  \|  [0-9]+ map ways loaded$'
    window_origin
    drawn
    shot small-window
    expect_count "small window: no legend swatch" "$(colour_count \
      "$SHOTS/$scenario-small-window.png" $CANVAS_RECT "rgb(224,122,51)")" -lt 5
    close_viewer
    ;;

  segments)
    # A track in two segments with a gap between them: neither the canvas nor
    # the graph draws a line across the gap, and the figures leave it out.
    xs_start_display
    work
    cp "$SRC/tests/gpx/data/two-segments.gpx" "$WORK/gap.gpx"
    cp "$SRC/data/test-map.osm" "$WORK/gap.osm"
    start_viewer "$WORK/gap.gpx"
    expect_status '^gap\.osm  \|  [0-9]+ '
    window_origin
    drawn
    shot loaded
    TRACK_BLUE="rgb(20,97,179)"
    GRAPH_BLUE="rgb(31,107,173)"
    # Both segments are drawn ...
    expect_colour "track line on the canvas" loaded $CANVAS_RECT "$TRACK_BLUE" -gt 300
    # ... but not the jump between them, whose middle lies near the centre of
    # the canvas, 39 pixels above it.
    expect_colour "track line across the gap" loaded $((340 + 245)) $((42 + 207)) 30 30 "$TRACK_BLUE" -eq 0
    # The height graph: 100 .. 104 m, then 130 .. 131 m; the climb between
    # the samples of points 3 and 4 (graph x 260 to 384) is not drawn.
    expect_colour "height line in the graph" loaded $GRAPH_RECT "$GRAPH_BLUE" -gt 200
    expect_colour "height line across the gap" loaded $((340 + 300)) $((564 + 40)) 44 40 "$GRAPH_BLUE" -eq 0
    # Markers on the first and the last point: 66.7 m within the segments
    # (153.6 m with the jump), 310 s from the first to the last time.
    focus
    xs_key Home
    xs_click $MARK_A
    xs_key End
    xs_click $MARK_B
    expect_status '^gap\.gpx  \|  point 5/5  \|  131 m  \|  A: 1  B: 5  \|  A-B: 67 m, 310 s$'
    drawn
    shot marks
    expect_colour "A-B section along the segments" marks $CANVAS_RECT "$AB_RED" -gt 100
    expect_colour "A-B section across the gap" marks $((340 + 245)) $((42 + 207)) 30 30 "$AB_RED" -eq 0
    close_viewer
    ;;

  latin1)
    # A file declared ISO-8859-1: its umlauts show in the track box, the
    # tree and the status line.
    xs_start_display
    work
    cp "$SRC/tests/gpx/data/latin1.gpx" "$WORK/latin1.gpx"
    cp "$SRC/data/test-map.osm" "$WORK/latin1.osm"
    start_viewer "$WORK/latin1.gpx"
    expect_log 'Status: latin1\.gpx  \|  München - Grünwald  \|  2 points'
    expect_status '^latin1\.osm  \|  [0-9]+ '
    drawn
    shot loaded
    # The waypoint, the second entry of the track box.
    xs_click $NEXT_TRACK
    expect_status '^latin1\.gpx  \|  WP: Marienplatz München  \|  1 point$'
    drawn
    shot waypoint
    close_viewer
    ;;

  no-times | no-times-de)
    # A track without a usable time stamp: durations and speeds are unknown,
    # not 0; the graph in "Height + km/h" shows the height and, instead of a
    # speed line, a note (in German in the German run).
    xs_start_display
    work
    speak_scenario_language
    cp "$SRC/tests/gpx/data/partial-times.gpx" "$WORK/clock.gpx"
    cp "$SRC/data/test-map.osm" "$WORK/clock.osm"
    start_viewer "$WORK/clock.gpx"
    expect_status '^clock\.osm  \|  [0-9]+ '
    window_origin
    xs_click $NEXT_TRACK
    expect_status '^clock\.gpx  \|  No time at all  \|  3 '
    focus
    xs_key Home
    xs_click $MARK_A
    xs_key End
    xs_click $MARK_B
    # 222.4 m by a haversine of our own; without a time the time reads "- s".
    expect_status "^clock\.gpx  \|  $point 3/3  \|  520 m  \|  A: 1  B: 3  \|  A-B: 222 m, - s$"
    xs_click $STAT_CHOICE
    settled
    xs_click $STAT_HEIGHT_SPEED
    settled
    shot graph
    expect_colour "speed line without time stamps" graph $GRAPH_RECT "$SPEED_SERIES" -lt 5
    expect_colour "height line without time stamps" graph $GRAPH_RECT "rgb(31,107,173)" -gt 100
    # The note: dark text across the middle of the graph.
    expect_count "note in the graph" "$(dark_count "$SHOTS/$scenario-graph.png" 440 614 320 30)" -gt 100
    close_viewer
    ;;

  formats | formats-de)
    # FIT, TCX and IGC files open through gpsbabel; the tree shows ascent,
    # moving time and the heart rate and cadence of the ride; Ctrl+N and
    # Ctrl+P step through the folder; without gpsbabel the status line names
    # the missing program.
    xs_require gpsbabel
    xs_start_display
    work
    missing="the program gpsbabel is needed to read this format and is not installed"
    none="No next track file in this folder"
    if [[ $scenario == formats-de ]]; then
      export LANGUAGE=de
      unset LANG LC_ALL LC_MESSAGES
      missing="das Programm gpsbabel wird für dieses Format gebraucht und ist nicht installiert"
      none="Im Ordner folgt keine weitere Track-Datei"
    fi
    for f in ride.fit ride.igc ride.tcx; do cp "$SRC/tests/gpx/data/formats/$f" "$WORK/$f"; done
    # The map beside the files (ride.osm for each): nothing is downloaded.
    cp "$SRC/data/test-map.osm" "$WORK/ride.osm"
    start_viewer "$WORK/ride.fit"
    window_origin
    expect_log 'Status: ride\.fit  \|  .*  \|  20 '
    focus
    xs_key ctrl+n
    expect_log 'Status: ride\.igc  \|  .*  \|  20 '
    xs_key ctrl+n
    expect_log 'Status: ride\.tcx  \|  .*  \|  20 '
    drawn
    shot tcx
    # The sensor rows below the moving average: heart rate, cadence.
    expect_count "sensor rows in the tree" \
      "$(dark_count "$SHOTS/$scenario-tcx.png" 134 606 186 84)" -gt 100
    xs_key ctrl+n
    expect_status "^$none\$"
    xs_key ctrl+p
    expect_log 'Status: ride\.igc  \|  .*  \|  20 '
    close_viewer
    # Without gpsbabel on the search path (the viewer alone runs with an
    # empty one).
    mkdir -p "$WORK/no-programs"
    printf '#!/bin/sh\nPATH="%s" exec "%s" "$@"\n' "$WORK/no-programs" "$VIEWER" >"$WORK/viewer"
    chmod +x "$WORK/viewer"
    VIEWER=$WORK/viewer start_viewer "$WORK/ride.tcx"
    expect_log "Status: .*ride\.tcx: $missing"
    drawn
    shot no-gpsbabel
    close_viewer
    ;;

  drop | drop-de)
    # Files dragged from a file manager onto the window (XDND, xdnd_drop): a
    # GPX file opens, an .osm file becomes the map, a TCX file opens through
    # gpsbabel, a file that is no track is reported.
    xs_start_display
    work
    notracks="No tracks found in "
    if [[ $scenario == drop-de ]]; then
      export LANGUAGE=de
      unset LANG LC_ALL LC_MESSAGES
      notracks="Keine Strecken gefunden in "
    fi
    cp "$SRC/data/test-track.gpx" "$WORK/dropped walk.gpx"
    cp "$SRC/data/test-map.osm" "$WORK/dropped walk.osm"
    cp "$SRC/data/test-map.osm" "$WORK/other.osm"
    echo "no track" >"$WORK/notes.txt"
    start_viewer
    window_origin
    "$BIN/xdnd_drop" "$XS_WID" "$WORK/dropped walk.gpx" || xs_fail "the drop of a GPX file failed"
    expect_log 'Status: dropped walk\.gpx  \|  .*  \|  92 '
    expect_status '^dropped walk\.osm  \|  [0-9]+ '
    drawn
    shot gpx
    "$BIN/xdnd_drop" "$XS_WID" "$WORK/other.osm" || xs_fail "the drop of a map failed"
    expect_status '^other\.osm  \|  [0-9]+ '
    if command -v gpsbabel >/dev/null; then
      cp "$SRC/tests/gpx/data/formats/ride.tcx" "$WORK/ride.tcx"
      cp "$SRC/data/test-map.osm" "$WORK/ride.osm"
      "$BIN/xdnd_drop" "$XS_WID" "$WORK/ride.tcx" || xs_fail "the drop of a TCX file failed"
      expect_log 'Status: ride\.tcx  \|  .*  \|  20 '
      drawn
      shot tcx
    fi
    "$BIN/xdnd_drop" "$XS_WID" "$WORK/notes.txt" || xs_fail "the drop of a text file failed"
    expect_status "^$notracks.*notes\.txt\$"
    close_viewer
    ;;

  polish | polish-de)
    # What a person notices in the first minutes: the angle fields give the
    # keys back, the numbers follow the locale (a decimal comma in German), a
    # long map name stays in its box, point dots leave the line visible, the
    # graph starts at its first point and carries units, an unnamed track has
    # one name and one point is "1 point".
    xs_start_display
    work
    point=point applied="Angles applied: X " ways="map ways" sep='\.' track="Track"
    onePoint="1 point" unavailable="OSM map unavailable"
    if [[ $scenario == polish-de ]]; then
      # A German locale of our own (the machine may have none installed).
      xs_require localedef
      mkdir -p "$WORK/locale"
      localedef -i de_DE -f UTF-8 "$WORK/locale/de_DE.UTF-8" >/dev/null 2>&1 ||
        [[ -d "$WORK/locale/de_DE.UTF-8" ]] || xs_fail "could not make a German locale"
      export LOCPATH=$WORK/locale LANG=de_DE.UTF-8 LANGUAGE=de
      unset LC_ALL LC_MESSAGES LC_NUMERIC
      point=Punkt applied="Winkel übernommen: X " ways=Kartenwege sep=',' track="Strecke"
      onePoint="1 Punkt" unavailable="OSM-Karte nicht verfügbar"
    fi
    cp "$SRC/data/test-track.gpx" "$WORK/walk.gpx"
    map="Wanderung-rund-um-den-Grossen-Arber-und-den-Kleinen-Arbersee-Sommer-2024.osm"
    cp "$SRC/data/test-map.osm" "$WORK/$map"
    start_viewer "$WORK/walk.gpx" "$WORK/$map"
    expect_status "^Wanderung-rund-um-den-Grossen-Arber-und-den-Kleinen-Arbersee-Sommer-2024\.osm  \|  [0-9]+ $ways"
    window_origin
    focus
    xs_key Home
    # The elevation of the first point with the locale's separator.
    expect_status "^walk\.gpx  \|  $point 1/92  \|  532${sep}2 m$"
    drawn
    shot window
    # The map box keeps its text inside: nothing dark left of it over the
    # graph's right end, and the pointer on it shows the whole name.
    expect_count "map box text over the graph" \
      "$(dark_count "$SHOTS/$scenario-window.png" 820 566 40 24)" -lt 5
    xs_move 980 573
    map_tooltip() {
      (( $(colour_count "$SHOTS/$scenario-map-tooltip.png" 500 540 600 100 "$TOOLTIP") > 1000 ))
    }
    shot_until map-tooltip map_tooltip
    expect_count "tooltip of the map box" "$(colour_count \
      "$SHOTS/$scenario-map-tooltip.png" 500 540 600 100 "$TOOLTIP")" -gt 1000

    # The angle fields: only digits and a leading minus, Tab to the next
    # field, Enter applies and gives the keys back to the view.
    xs_click $ANGLE_X
    focus
    xs_key ctrl+a
    xs_type "1a5"
    xs_key Tab
    xs_type "2"
    xs_key Tab
    xs_type "x-3"
    xs_key shift+Tab
    xs_key shift+Tab
    settled
    shot fields
    xs_key Return
    expect_status "^${applied}15°, Y 2°, Z 357°$"
    xs_key End
    expect_status "^walk\.gpx  \|  $point 92/92  \|"
    # A shortcut with Ctrl acts while a field has the focus.
    xs_click $ANGLE_Y
    focus
    xs_key ctrl+Next
    expect_status "^walk\.gpx  \|  $point 82/92  \|"
    xs_key Escape  # leaves the field
    xs_key Escape  # resets the view
    expect_status "^walk\.gpx  \|  $point 1/92  \|"

    # Point dots on: the line still shows between them.
    xs_key w
    settled
    shot dots
    expect_count "track line between the dots" "$(colour_count "$SHOTS/$scenario-dots.png" \
      $CANVAS_RECT "rgb(20,97,179)")" -gt 150
    # (The graph's first point and its axis labels are checked on the pixels
    # by the painter's tests; this screenshot shows them in the window.)
    close_viewer

    # A file with an unnamed track of one point: the same name in the track
    # box, the tree and the status line, and "1 point".
    cat >"$WORK/unnamed.gpx" <<'GPX'
<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
<trk><trkseg><trkpt lat="48.136" lon="10.069"><ele>530.5</ele></trkpt></trkseg></trk>
<trk><name>Zweite</name><trkseg>
<trkpt lat="48.137" lon="10.070"><ele>531</ele></trkpt>
<trkpt lat="48.138" lon="10.071"><ele>532</ele></trkpt>
</trkseg></trk>
</gpx>
GPX
    # No map beside it, and a map server that cannot be reached: the message
    # in the window's own dialog, in the window's language.
    export TARNVIK_OVERPASS_URL="http://127.0.0.1:9/api/interpreter"
    start_viewer "$WORK/unnamed.gpx"
    expect_log "Status: unnamed\.gpx  \|  $track 1  \|  $onePoint$"
    main=$XS_WID
    dialog_drawn "$unavailable" 0
    shot message
    focus
    xs_key Return
    XS_WID=$main
    drawn
    shot unnamed
    close_viewer
    ;;

  quiet-terminal)
    # Started from a terminal without --log: nothing on standard output, and
    # on standard error no debug or information records (the reader's trace,
    # the charmap lines, the status lines, a button press's trace). With --log all of them are kept
    # in the file.
    xs_start_display
    work
    cp "$SRC/data/test-track.gpx" "$WORK/walk.gpx"
    cp "$SRC/data/test-map.osm" "$WORK/walk.osm"
    # As a person starts it: without the frame lines the other scenarios wait for.
    env -u TARNVIK_LOG_FRAMES "$VIEWER" "$WORK/walk.gpx" >"$WORK/out" 2>"$WORK/err" &
    XS_PID=$!
    XS_LOG=$WORK/err  # shown if the window does not come
    wait_window "$TITLE" 60
    # Nothing on the terminal says when the window is ready: the screen does, once the
    # canvas shows the track on its map. Found again then: SDL may have replaced the first
    # window while it set up the renderer.
    canvas_shown() {
      wait_window "$TITLE"
      window_origin
      shot quiet-window
      colours=$(convert "$SHOTS/$scenario-quiet-window.png" \
        -crop "520x522+$((OX + 340))+$((OY + 42))" -unique-colors txt:- | wc -l)
      (( colours > 50 ))
    }
    xs_wait_until 60 "the window did not show its canvas" canvas_shown
    # A press of a check box (the toolkit's "BUTTON DOWN" trace), handled before the
    # close request that follows it in the X server's queue.
    xs_click 880 334
    python3 "$XCLOSE" "$XS_WID" || xs_fail "could not ask the window to close"
    xs_wait_exit || xs_fail "the viewer ended with status $?"
    [[ ! -s "$WORK/out" ]] || xs_fail "standard output: $(head -n 3 "$WORK/out")"
    if grep -E 'info:|Charmap|Status:|INFO|DEBUG|BUTTON' "$WORK/err" >/dev/null; then
      xs_fail "records on standard error: $(head -n 3 "$WORK/err")"
    fi
    start_viewer "$WORK/walk.gpx"
    xs_click 880 334
    expect_log '^\[[0-9]+\] BUTTON DOWN$'
    close_viewer
    expect_log 'info: Found track: "Morgenrunde'
    expect_log 'Charmap 0: '
    expect_log 'Status: walk\.osm  \|  '
    ;;

  fit-frame)
    # Fit window to screen under a window manager: the framed window fills
    # the screen and the status line stays on it.
    xs_require openbox xwininfo
    xs_start_display 1280x900x24
    openbox >"$XS_DIR/wm.log" 2>&1 &
    wm=$!
    # The window manager is up once it names its check window on the root window.
    wm_running() {
      local root
      root=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
      [[ $root == *'window id'* ]]
    }
    xs_wait_until "$XS_TIMEOUT" "the window manager did not start" \
      wm_running
    start_viewer
    focus
    xs_click 980 610
    expect_status '^data\.osm|^sample\.gpx|^Zoom|.'  # any status: the click was handled
    # The window manager moves and resizes the window in its own time: the checks below
    # are waited for, and the last geometry read is reported when they do not come.
    geometry_read() {
      local geometry
      geometry=$(xwininfo -id "$XS_WID") || return 1
      y=$(sed -n 's/.*Absolute upper-left Y: *\([-0-9]*\).*/\1/p' <<<"$geometry")
      h=$(sed -n 's/.*Height: *\([0-9]*\).*/\1/p' <<<"$geometry")
    }
    fitted() { geometry_read && (( y > 0 && y + h <= 900 && h > 700 )); }
    waited=0
    until fitted; do
      (( waited++ > XS_TIMEOUT * 20 )) && break
      sleep 0.05
    done
    drawn
    shot fitted
    kill "$wm" 2>/dev/null || true
    (( y > 0 )) || xs_fail "the title bar is above the screen (client y $y)"
    (( y + h <= 900 )) || xs_fail "the window reaches below the screen: y $y, height $h"
    (( h > 700 )) || xs_fail "the window was not fitted: height $h"
    ;;

  oversized-window | oversized-window-frame)
    # A window asked for larger than the screen (1920x1080 on 1600x1000) opens fitted to
    # the screen as "Fit window to screen" fits it: its title bar, side panels and status
    # line in reach. Once without and once under a window manager, which frames it.
    xs_start_display
    if [[ $scenario == oversized-window-frame ]]; then
      xs_require openbox xwininfo
      openbox >"$XS_DIR/wm.log" 2>&1 &
      wm=$!
      wm_running() {
        local root
        root=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
        [[ $root == *'window id'* ]]
      }
      xs_wait_until "$XS_TIMEOUT" "the window manager did not start" wm_running
    fi
    start_viewer --window-size 1920x1080
    expect_log 'Window of 1920x1080 fitted to the screen'
    geometry_read() {
      local geometry
      geometry=$(xwininfo -id "$XS_WID") || return 1
      x=$(sed -n 's/.*Absolute upper-left X: *\([-0-9]*\).*/\1/p' <<<"$geometry")
      y=$(sed -n 's/.*Absolute upper-left Y: *\([-0-9]*\).*/\1/p' <<<"$geometry")
      w=$(sed -n 's/.*Width: *\([0-9]*\).*/\1/p' <<<"$geometry")
      h=$(sed -n 's/.*Height: *\([0-9]*\).*/\1/p' <<<"$geometry")
    }
    # The window manager places and frames the window in its own time: waited for.
    on_screen() {
      geometry_read && (( x >= 0 && y >= 0 && x + w <= 1600 && y + h <= 1000 && w > 1200 ))
    }
    xs_wait_until "$XS_TIMEOUT" "the window is not on the screen" on_screen ||
      xs_fail "window at $x,$y, $w x $h on a 1600x1000 screen"
    if [[ $scenario == oversized-window-frame ]]; then
      (( y > 0 )) || xs_fail "no room for the title bar: client y $y"
    fi
    settled
    shot fitted
    [[ -n ${wm:-} ]] && kill "$wm" 2>/dev/null
    close_viewer
    ;;

  *)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac
echo "$scenario: passed"
