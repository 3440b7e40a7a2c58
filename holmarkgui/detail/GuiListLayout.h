// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Layout arithmetic shared by the list, the tree list and the combo box: row heights from font
// metrics, which scroll bars a view needs, the range of rows that reach into a view, item path
// escaping and the size of the combo box arrow. Plain functions without SDL state, so that tests
// call them directly.

#include <cstddef>
#include <string>

#include <SDL.h>

namespace GuiListLayout {

// Nearest integer to v, halves away from zero.
int roundHalfAway(float v);

// Row height for a font: line skip + 4; if the line skip is not positive, font height + 4; if
// that is not positive either, 24.
int rowHeightFromMetrics(int lineSkip, int fontHeight);

// Which scroll bars a view of availW x availH needs for content of contentW x contentH when a
// shown bar takes `thickness` pixels from the other direction.
struct BarChoice {
  bool vertical = false;    // the vertical bar is shown (at the right edge)
  bool horizontal = false;  // the horizontal bar is shown (at the bottom)
};
BarChoice chooseBars(int contentW, int contentH, int availW, int availH, int thickness);

// Rows [first, last) of `rowCount` rows of `rowHeight` pixels that reach into a view of
// `viewHeight` pixels scrolled down by `scrollY` pixels. Empty (first == last) when none does.
struct RowRange {
  int first = 0;  // first row drawn
  int last = 0;   // one past the last row drawn
};
RowRange visibleRows(int scrollY, int rowHeight, int viewHeight, int rowCount);

// Height of `rowCount` rows of `rowHeight` pixels, at most INT_MAX.
int rowsHeight(int rowHeight, size_t rowCount);

// Row under the window point (x, y) in `view` (the area rows are drawn in) scrolled down by
// `scrollY` pixels; -1 outside the view, beyond the last of `rowCount` rows or for a row
// height that is not positive.
int rowAt(const SDL_Rect& view, int x, int y, int scrollY, int rowHeight, size_t rowCount);

// Clamps a scroll offset to [0, max(0, content - view)].
int clampScroll(int offset, int content, int view);

// New scroll offset that brings the row [rowTop, rowTop + rowHeight) fully into a view of
// `viewHeight` pixels at `scrollY`: the row's top when it lies above, the offset that makes it
// the last visible row when it reaches below, else `scrollY` unchanged.
int scrollToShowRow(int scrollY, int rowTop, int rowHeight, int viewHeight);

// A path component: every "/" and "\" preceded by an extra "\".
std::string escapePathComponent(const std::string& text);

// Where the combo box arrow picture (picW x picH) goes in an arrow area `arrowWidth` wide at
// `areaX` of a box (boxY, boxH): scaled by min((boxH - 4) / picH, (arrowWidth - 4) / picW, 1),
// each size rounded, centred. False (nothing to draw) when the area or the box is less than 5
// pixels in either direction, or the picture is empty.
bool arrowRect(int areaX, int boxY, int boxW, int boxH, int arrowWidth, int picW, int picH,
               SDL_Rect& out);

// Where a drop-down list of `wanted` pixels goes for a box at `boxY` (`boxH` high) in a window
// `windowH` high (all window coordinates): below the box when it fits there, else above it when
// it fits there, else on the side with more room, cut to that room (at least 1 pixel), so that
// the list never leaves the window.
struct DropDownPlace {
  int y = 0;           // top edge of the list
  int h = 0;           // height of the list (wanted, or the room it was cut to)
  bool above = false;  // the list opens upwards
};
DropDownPlace placeDropDown(int boxY, int boxH, int wanted, int windowH);

// `color` with red, green and blue lowered by `amount` (not below 0), alpha kept.
SDL_Color darken(SDL_Color color, int amount);

}  // namespace GuiListLayout
