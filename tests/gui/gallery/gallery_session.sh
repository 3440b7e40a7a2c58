# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the gallery's X tests (a bash library; it sources xsession.sh): starts the
# gallery in a private X server and reads the rectangles of the widgets it reports on its
# output ("widget NAME X Y W H", window coordinates).
source "$(dirname "${BASH_SOURCE[0]}")/../../support/xsession.sh"

# The gallery presents a frame of every window in every pass of its loop; the waits count the
# frames of its main window.
XS_FRAME_LINE='^Frame presented: Toolkit gallery$'

# gallery_start GALLERY_BINARY SCREENSHOT_DIR: display, screenshot folder, the gallery up and
# ready (it ends itself after a minute at the latest) and its first frames on the screen.
gallery_start() {
  xs_start_display
  mkdir -p "$2"
  xs_start "$1" --quit-after 60000
  xs_wait_window "Toolkit gallery"
  xs_wait_output '^ready$'
  shown
}

# shown: after an action, waits until the window shows it: two more frames of the gallery's
# window, the second from a pass that began after the action.
shown() { xs_next_frames 2; }

# gallery_rect NAME: X Y W H of the widget NAME; nothing when it was not reported.
gallery_rect() { awk -v n="$1" '$1 == "widget" && $2 == n { print $3, $4, $5, $6 }' "$XS_LOG"; }

# gallery_centre NAME: the centre of the widget NAME; nothing when it was not reported.
gallery_centre() {
  awk -v n="$1" '$1 == "widget" && $2 == n { print int($3 + $5 / 2), int($4 + $6 / 2) }' "$XS_LOG"
}

# gallery_begin GALLERY_BINARY SCREENSHOT_DIR: a test script's start: GALLERY and SHOTS set,
# the gallery up (gallery_start), its window origin in ox, oy.
gallery_begin() {
  GALLERY=$1
  SHOTS=$2
  gallery_start "$GALLERY" "$SHOTS"
  read -r ox oy <<<"$(xs_window_origin)"
}

# gallery_click NAME [BUTTON]: clicks the centre of the widget NAME.
gallery_click() {
  local xy
  xy=$(gallery_centre "$1")
  [[ -n "$xy" ]] || xs_fail "the gallery did not report widget $1"
  # shellcheck disable=SC2086
  xs_click $xy "${2:-1}"
}
