// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Scrolling shared by the list and the tree list: which of the two embedded bars are shown and
// where, the wheel, presses on a bar, thumb drags and drawing the bars. The offsets and bars
// stay fields of the widget (mScrollX, mScrollY, mVScroll, mHScroll); GuiListScrolling binds
// them for the length of one call. Positions are window coordinates.

#include <algorithm>

#include <SDL.h>

#include "GuiScrollBar.h"

class GuiListScrolling {
 public:
  GuiListScrolling(int& scrollX, int& scrollY, GuiScrollBar& vertical, GuiScrollBar& horizontal)
      : mScrollX(scrollX), mScrollY(scrollY), mVertical(vertical), mHorizontal(horizontal) {}

  // `available` pixels less the thickness of `bar` (the bar across that direction) when it is
  // shown; never negative.
  static int viewSize(int available, const GuiScrollBar& bar) {
    return std::max(0, available - (bar.visible ? kListScrollBarThickness : 0));
  }

  // Lays the bars out for content of contentW x contentH in the area (x, y, w, h) (the widget
  // below its header): shows the bars the content needs, stops the drag of a hidden bar, clamps
  // both offsets to the view and places the vertical bar at the view's right edge and the
  // horizontal one below it.
  void layout(int x, int y, int w, int h, int contentW, int contentH);

  // Scrolls so that row `row` of `rowHeight` pixels is fully inside a view `viewHeight` pixels
  // high (GuiListLayout::scrollToShowRow). False, with nothing changed, for an empty view or a
  // row whose bottom lies beyond the int range.
  bool showRow(int row, int rowHeight, int viewHeight);

  // What a mouse event did to the scrolling.
  enum class Outcome {
    None,      // nothing (an event that is not the bars' business)
    Taken,     // a thumb drag began or ended; nothing moved
    Scrolled,  // an offset changed: the caller lays out again (which clamps) and invalidates
    Content,   // a press that is not on a shown bar: it belongs to the rows
  };
  // Applies one mouse event (window coordinates). The wheel moves by `rowHeight` (16 when not
  // positive) per vertical step and 40 pixels per horizontal step; with Shift and no horizontal
  // amount the vertical amount scrolls sideways. A press on a thumb begins its drag; on the
  // vertical track it pages by the track height less one row (at least 1), on the horizontal
  // track by the track width less 40 (1 for a track of 40 pixels or less). Motion while a thumb
  // is dragged moves that bar's offset with the thumb over content of contentW x contentH. A
  // release ends both drags.
  Outcome mouse(const SDL_Event& event, int rowHeight, int contentW, int contentH);

  // Draws the shown bars and, when both are shown, the square between them at the bottom right
  // corner of `view` (the area the rows are drawn in).
  void render(SDL_Renderer* renderer, const SDL_Rect& view) const;

 private:
  void wheel(const SDL_MouseWheelEvent& wheel, int rowHeight);
  Outcome press(int x, int y, int rowHeight);
  void drag(int x, int y, int contentW, int contentH);

  int& mScrollX;
  int& mScrollY;
  GuiScrollBar& mVertical;
  GuiScrollBar& mHorizontal;
};
