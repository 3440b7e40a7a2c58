# SPDX-License-Identifier: GPL-3.0-or-later
# xsession.sh: helpers for tests that run a real program in a private X server and drive it
# like a person (xdotool), then look at the screen (ImageMagick's import). Source it from a bash
# test script:
#
#   source "$XS_SUPPORT/xsession.sh"     # or the path of this file
#   xs_start_display                      # private Xvfb, DISPLAY exported, cleanup on exit
#   xs_start "$BIN/gui-gallery"           # output goes to $XS_LOG
#   xs_wait_window "Toolkit gallery"      # sets XS_WID
#   xs_wait_output '^ready$'
#   xs_click 75 35                        # window coordinates, left button
#   xs_wait_output '^command button source=1'
#   xs_screenshot "$OUT/shot.png"
#
# Each call of xs_start_display starts its own server on a display number the server picks
# itself (-displayfd), so it never clashes with another display; CTest still runs these
# scripts one at a time (RUN_SERIAL in XTest.cmake), for their time limits. No window manager
# runs: windows appear where the program puts them, without decorations, and nothing gives
# them the keyboard focus; xs_focus does that (XSetInputFocus through xdotool windowfocus),
# which is needed before xs_key or xs_type. Clicks need no focus. A test whose tools are
# missing exits with status 77 (xs_require), which CTest reports as skipped.
#
# The waits wait for what the next step needs, never for a fixed time: a window, a line of
# the program's output or log, a file, or a presented frame. The programs write a line for
# every frame they present while TARNVIK_LOG_FRAMES is set (xs_start_display sets it):
# XS_FRAME_LINE matches it. After an action, the second frame presented after it comes from
# a pass that began after it: xs_next_frames waits for that in a program that presents frames
# all the time; a program that presents one only when something changed is waited for with
# xs_wait_frame_after (the frame after the line that reports the change), or is asked for
# frames by events of no consequence (the viewer's test moves the pointer by a pixel). Every
# wait has a time limit (XS_TIMEOUT unless told) and fails with a message that names what did
# not come.

XS_DIR=""         # scratch folder of this session (removed at exit)
XS_XVFB_PID=""    # the X server
XS_PID=""         # the program under test
XS_LOG=""         # its standard output and error
XS_WID=""         # its window (xs_wait_window)
XS_TIMEOUT=${XS_TIMEOUT:-20}  # seconds the waits allow by default
XS_WATCH=""       # the file the output waits read; empty: XS_LOG
XS_FRAME_LINE='Frame presented'  # regex of the line written for each presented frame
XS_FRAMES=0       # frames presented at the last xs_mark_frames

xs_fail() {
  echo "FAIL: $*" >&2
  if [[ -n "$XS_PID" ]] && ! kill -0 "$XS_PID" 2>/dev/null; then
    local status=0
    wait "$XS_PID" 2>/dev/null || status=$?
    echo "--- the program has ended, with status $status" >&2
  fi
  if [[ -n "$XS_LOG" && -f "$XS_LOG" ]]; then
    echo "--- output of the program so far (frame lines left out):" >&2
    grep -Ev -- "$XS_FRAME_LINE" "$XS_LOG" | tail -n 40 >&2
  fi
  if [[ -n "$XS_WATCH" && -f "$XS_WATCH" && "$XS_WATCH" != "$XS_LOG" ]]; then
    echo "--- $XS_WATCH so far (frame lines left out):" >&2
    grep -Ev -- "$XS_FRAME_LINE" "$XS_WATCH" | tail -n 40 >&2
  fi
  exit 1
}

xs_note() { echo "# $*"; }

# Exits with 77 (skipped) unless every named tool exists.
xs_require() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed" >&2
      exit 77
    fi
  done
}

xs_cleanup() {
  if [[ -n "$XS_PID" ]] && kill -0 "$XS_PID" 2>/dev/null; then
    kill "$XS_PID" 2>/dev/null
    wait "$XS_PID" 2>/dev/null
  fi
  if [[ -n "$XS_XVFB_PID" ]] && kill -0 "$XS_XVFB_PID" 2>/dev/null; then
    kill "$XS_XVFB_PID" 2>/dev/null
    wait "$XS_XVFB_PID" 2>/dev/null
  fi
  [[ -n "$XS_DIR" ]] && rm -rf "$XS_DIR"
  return 0
}

# xs_start_display [WIDTHxHEIGHTxDEPTH]: starts a private Xvfb (default 1600x1000x24) and
# exports DISPLAY. Registers xs_cleanup for the end of the script.
xs_start_display() {
  local screen=${1:-1600x1000x24}
  xs_require Xvfb xdotool
  XS_DIR=$(mktemp -d "${TMPDIR:-/tmp}/xsession.XXXXXX")
  trap xs_cleanup EXIT
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$XS_DIR/display" \
    >"$XS_DIR/xvfb.log" 2>&1 &
  XS_XVFB_PID=$!
  local waited=0
  while [[ ! -s "$XS_DIR/display" ]]; do
    kill -0 "$XS_XVFB_PID" 2>/dev/null || xs_fail "Xvfb did not start: $(cat "$XS_DIR/xvfb.log")"
    (( waited++ > XS_TIMEOUT * 10 )) && xs_fail "Xvfb did not report its display"
    sleep 0.1
  done
  export DISPLAY=":$(tr -d '[:space:]' <"$XS_DIR/display")"
  export TARNVIK_LOG_FRAMES=1
  # Our own file dialog, which the tests drive: never the desktop's chooser of the session the
  # tests were started from (the portal tests set up a bus and a portal of their own).
  export TARNVIK_FILE_DIALOG=own
  # The programs keep their settings and recent files in the session's folder,
  # never in the user's own.
  export XDG_CONFIG_HOME="$XS_DIR/config" XDG_DATA_HOME="$XS_DIR/share"
  unset SDL_VIDEODRIVER
  xs_note "X server on $DISPLAY"
}

# xs_start PROGRAM [ARGS...]: runs the program in the background on this display. In sanitizer
# builds its leak check is off: under X, system libraries leave blocks behind (D-Bus, OpenGL
# drivers unloaded before the check) that are not the program's; memory errors are still
# caught, and the unit tests check for leaks under SDL's dummy driver.
xs_start() {
  XS_LOG="$XS_DIR/program.log"
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$@" >"$XS_LOG" 2>&1 &
  XS_PID=$!
}

# xs_wait_until TIMEOUT WHAT COMMAND...: runs COMMAND every 50 ms until it succeeds; fails with
# "WHAT within TIMEOUT s" when it has not after TIMEOUT seconds.
xs_wait_until() {
  local timeout=$1 what=$2 waited=0
  shift 2
  until "$@"; do
    (( waited++ > timeout * 20 )) && xs_fail "$what within ${timeout}s"
    sleep 0.05
  done
  return 0
}

# xs_watched: the file the output waits read (XS_WATCH, else the program's output).
xs_watched() { echo "${XS_WATCH:-$XS_LOG}"; }

# xs_lines REGEX: how many lines of the watched file match (0 when it does not exist yet).
xs_lines() {
  local n
  n=$(grep -Ec -- "$1" "$(xs_watched)" 2>/dev/null) || true
  echo "${n:-0}"
}

# xs_has_lines REGEX N: true when at least N lines of the watched file match.
xs_has_lines() { (( $(xs_lines "$1") >= $2 )); }

# xs_wait_lines REGEX N [TIMEOUT]: waits until at least N lines of the watched file match.
xs_wait_lines() {
  xs_wait_until "${3:-$XS_TIMEOUT}" "fewer than $2 lines matching '$1'" xs_has_lines "$1" "$2"
}

# xs_mark_frames: remembers how many frames have been presented (XS_FRAMES).
xs_mark_frames() { XS_FRAMES=$(xs_lines "$XS_FRAME_LINE"); }

# xs_wait_frames [N] [TIMEOUT]: waits until N frames (1 unless told) have been presented since
# the last xs_mark_frames, then marks again.
xs_wait_frames() {
  local n=${1:-1}
  xs_wait_until "${2:-$XS_TIMEOUT}" "no $n frame(s) presented after the action" \
    xs_has_lines "$XS_FRAME_LINE" $((XS_FRAMES + n))
  xs_mark_frames
}

# xs_next_frames [N] [TIMEOUT]: marks now, then waits for N frames (2 unless told): for a
# program that presents frames all the time, the second one comes from a pass that began after
# the action that preceded the call.
xs_next_frames() {
  xs_mark_frames
  xs_wait_frames "${1:-2}" "${2:-$XS_TIMEOUT}"
}

# xs_frame_follows REGEX: true when a frame line comes after the last line matching REGEX.
xs_frame_follows() {
  local file
  file=$(xs_watched)
  [[ -f "$file" ]] || return 1
  awk -v line="$1" -v frame="$XS_FRAME_LINE" '
    $0 ~ line { seen = 1; after = 0 }
    seen && $0 ~ frame { after = 1 }
    END { exit !(seen && after) }' "$file"
}

# xs_wait_frame_after REGEX [TIMEOUT]: waits until a frame has been presented after the last
# line matching REGEX (the frame that shows what the line reports), then marks.
xs_wait_frame_after() {
  xs_wait_until "${2:-$XS_TIMEOUT}" "no frame presented after a line matching '$1'" \
    xs_frame_follows "$1"
  xs_mark_frames
}

# xs_shot_until FILE COMMAND...: takes the screenshot FILE until COMMAND (which looks at it)
# succeeds, again after each new frame; fails when neither comes within XS_TIMEOUT.
xs_shot_until() {
  local file=$1 name deadline=$((SECONDS + XS_TIMEOUT))
  shift
  name=$(basename "$file" .png)
  while :; do
    xs_mark_frames
    xs_screenshot "$file"
    "$@" && return 0
    (( SECONDS < deadline )) || xs_fail "$name: the screen does not show it ($*)"
    xs_wait_until $((deadline - SECONDS + 1)) \
      "$name: no new frame, and the screen does not show it ($*)" \
      xs_has_lines "$XS_FRAME_LINE" $((XS_FRAMES + 1))
  done
}

# xs_wait_file PATH [TIMEOUT]: waits until the file exists and is not empty.
xs_wait_file() {
  xs_wait_until "${2:-$XS_TIMEOUT}" "no file $1" test -s "$1"
}

# xs_wait_window NAME [TIMEOUT]: waits until a visible window with that name exists; XS_WID.
# xs_window_titled NAME [exact]: the id of a window titled NAME or, without
# "exact", "FILE — NAME" (the viewer puts the name of the file it shows
# first); empty for none. xwininfo
# reads every title as UTF-8; its listing is taken whole before it is
# searched, since a reader that stops at the match would end it by SIGPIPE,
# which pipefail counts as a failure, and it fails now and then while windows
# come and go.
xs_window_titled() {
  local tree
  tree=$(xwininfo -root -tree 2>/dev/null) || tree=""
  awk -v name="$1" -v exact="${2:-}" '
    index($0, "\"" name "\":") || (exact == "" && index($0, " — " name "\":")) {
      print $1; exit }' <<<"$tree"
}

# xs_wait_titled NAME [TIMEOUT [exact]]: waits for a window xs_window_titled
# finds; XS_WID. (xdotool's name search does not read titles in every encoding.)
xs_wait_titled() {
  local name=$1 timeout=${2:-$XS_TIMEOUT} exact=${3:-} waited=0 id=""
  while [[ -z "$id" ]]; do
    id=$(xs_window_titled "$name" "$exact")
    if [[ -z "$id" ]]; then
      (( waited++ > timeout * 20 )) && xs_fail "no window named '$name' within ${timeout}s"
      sleep 0.05
    fi
  done
  XS_WID=$((id))
}

# xs_focus: gives XS_WID the keyboard focus, retrying while the window is still
# being mapped (a bare "windowfocus --sync" can wait forever then).
xs_focus() {
  local tries=0
  until timeout 2 xdotool windowfocus --sync "$XS_WID" 2>/dev/null; do
    (( tries++ > 50 )) && xs_fail "window $XS_WID does not take the focus"
    sleep 0.1
  done
}

xs_wait_window() {
  local name=$1 timeout=${2:-$XS_TIMEOUT}
  local ids
  ids=$(timeout "$timeout" xdotool search --sync --onlyvisible --name "^${name}\$" 2>/dev/null) ||
    ids=""
  XS_WID=${ids%%$'\n'*}
  [[ -n "$XS_WID" ]] || xs_fail "no window named '$name' appeared within ${timeout}s"
}

# xs_wait_output REGEX [TIMEOUT]: waits until a line of the watched file matches.
xs_wait_output() {
  xs_wait_until "${2:-$XS_TIMEOUT}" "no output line matching '$1'" xs_has_lines "$1" 1
}

# xs_expect REGEX [TIMEOUT]: xs_wait_output, then notes the line in the log.
xs_expect() {
  xs_wait_output "$1" "${2:-$XS_TIMEOUT}"
  xs_note "saw: $1"
}

# xs_count_output REGEX: how many lines of the watched file match.
xs_count_output() { xs_lines "$1"; }

# xs_wait_count REGEX N [TIMEOUT]: waits until at least N lines of the output match (a window
# may be mapped a moment before the program writes that it opened it); true when they do,
# false (no failure) when they do not within TIMEOUT (XS_TIMEOUT unless told).
xs_wait_count() {
  local timeout=${3:-$XS_TIMEOUT} waited=0
  until xs_has_lines "$1" "$2"; do
    (( waited++ > timeout * 20 )) && return 1
    sleep 0.05
  done
}

# xs_focus: gives the program's window the keyboard focus (no window manager does).
xs_focus() { xdotool windowfocus --sync "$XS_WID"; }

# xs_move X Y: moves the pointer to window coordinates.
xs_move() { xdotool mousemove --window "$XS_WID" "$1" "$2"; }

# xs_click X Y [BUTTON]: moves there and clicks (1 left, 2 middle, 3 right).
xs_click() {
  xs_move "$1" "$2"
  xdotool click "${3:-1}"
}

# xs_press X Y [BUTTON] / xs_release [BUTTON]: a held button.
xs_press() {
  xs_move "$1" "$2"
  xdotool mousedown "${3:-1}"
}
xs_release() { xdotool mouseup "${1:-1}"; }

# xs_key KEY...: key presses in the focused window (xdotool key names: Escape, ctrl+o, F11).
xs_key() { xdotool key --clearmodifiers "$@"; }

# xs_type TEXT: types text in the focused window.
xs_type() { xdotool type --delay 30 -- "$1"; }

# xs_window_origin: prints the window's top-left corner in screen coordinates ("X Y").
xs_window_origin() {
  xdotool getwindowgeometry --shell "$XS_WID" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}'
}

# xs_screenshot FILE: the whole screen as PNG.
xs_screenshot() {
  xs_require import
  import -window root "$1" || xs_fail "screenshot failed"
}

# xs_pixel FILE X Y: prints the colour of a screenshot pixel (screen coordinates) as "R G B".
xs_pixel() {
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- |
    sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'  # one pixel: one line
}

# xs_wait_exit [TIMEOUT]: waits for the program to end; prints nothing, returns its status.
xs_wait_exit() {
  local timeout=${1:-$XS_TIMEOUT} waited=0
  while kill -0 "$XS_PID" 2>/dev/null; do
    (( waited++ > timeout * 20 )) && xs_fail "the program did not end within ${timeout}s"
    sleep 0.05
  done
  local status=0
  wait "$XS_PID" || status=$?
  XS_PID=""
  return "$status"
}
