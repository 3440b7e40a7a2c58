// SPDX-License-Identifier: GPL-3.0-or-later
#include "detail/GuiListScrolling.h"

#include <algorithm>
#include <climits>

#include "detail/GuiDrawing.h"
#include "detail/GuiListLayout.h"

namespace {

// Moves a list's two offsets in answer to the mouse and keeps its bars in step with them. Input
// handlers change the offsets without clamping them here; layout() then decides which bars show,
// limits the offsets and repositions the bars. So a caller that gets Outcome::Scrolled has to run
// layout() before it draws.
constexpr int kBar = kListScrollBarThickness;
constexpr int kColumnStep = 40;   // horizontal wheel step and track page margin, in pixels
constexpr int kRowFallback = 16;  // vertical wheel step without a usable row height
constexpr SDL_Color kTrackColor{230, 230, 230, 255};
constexpr SDL_Color kThumbColor{160, 160, 160, 255};

}  // namespace

void GuiListScrolling::layout(int x, int y, int w, int h, int contentW, int contentH) {
  const GuiListLayout::BarChoice bars = GuiListLayout::chooseBars(contentW, contentH, w, h, kBar);
  mVertical.visible = bars.vertical;
  mHorizontal.visible = bars.horizontal;
  if (!mVertical.visible) mVertical.dragging = false;
  if (!mHorizontal.visible) mHorizontal.dragging = false;
  // The order matters: the view sizes depend on which bars are visible, the clamping depends on
  // the view sizes, and the bars must be placed from the clamped offsets or their thumbs would not
  // match the rows.
  const int vw = viewSize(w, mVertical);
  const int vh = viewSize(h, mHorizontal);
  mScrollY = GuiListLayout::clampScroll(mScrollY, contentH, vh);
  mScrollX = GuiListLayout::clampScroll(mScrollX, contentW, vw);
  mVertical.layout(x + vw, y, kBar, vh, contentH, vh, mScrollY, -1);
  mHorizontal.layout(x, y + vh, vw, kBar, contentW, vw, mScrollX, -1);
}

bool GuiListScrolling::showRow(int row, int rowHeight, int viewHeight) {
  if (viewHeight <= 0) return false;
  const long long top = static_cast<long long>(row) * rowHeight;
  // Tested in 64 bits before the narrowing cast, so that neither the cast nor rowTop + rowHeight
  // in scrollToShowRow can overflow.
  if (top > INT_MAX - rowHeight) return false;
  mScrollY = GuiListLayout::scrollToShowRow(mScrollY, static_cast<int>(top), rowHeight, viewHeight);
  return true;
}

void GuiListScrolling::wheel(const SDL_MouseWheelEvent& wheel, int rowHeight) {
  int wx = wheel.x;
  int wy = wheel.y;
  if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
    wx = -wx;
    wy = -wy;
  }
  // A positive wheel step moves towards the start, hence the subtraction: one step at offset 50
  // with rows of 20 gives 30. The result may be negative or past the end until the next layout().
  mScrollY -= wy * (rowHeight > 0 ? rowHeight : kRowFallback);
  if (wx != 0) {
    mScrollX -= wx * kColumnStep;
  } else if (wy != 0 && (SDL_GetModState() & KMOD_SHIFT)) {
    mScrollX -= wy * kColumnStep;
  }
}

GuiListScrolling::Outcome GuiListScrolling::press(int x, int y, int rowHeight) {
  if (mVertical.visible && mVertical.hitTestThumb(x, y)) {
    mVertical.beginDrag(y);
    return Outcome::Taken;
  }
  if (mVertical.visible && mVertical.hitTestTrack(x, y)) {
    // Paging by less than the track keeps one row of context: a track of 200 with rows of 20 pages
    // by 180. The minimum of 1 covers a track no taller than a row.
    mScrollY = mVertical.pageClick(y, mScrollY, std::max(1, mVertical.track.h - rowHeight));
    return Outcome::Scrolled;
  }
  if (mHorizontal.visible && mHorizontal.hitTestThumb(x, y)) {
    mHorizontal.beginDrag(x);
    return Outcome::Taken;
  }
  if (mHorizontal.visible && mHorizontal.hitTestTrack(x, y)) {
    const int trackW = mHorizontal.track.w;
    mScrollX = mHorizontal.pageClick(x, mScrollX, trackW > kColumnStep ? trackW - kColumnStep : 1);
    return Outcome::Scrolled;
  }
  return Outcome::Content;
}

void GuiListScrolling::drag(int x, int y, int contentW, int contentH) {
  if (mVertical.dragging) mScrollY = mVertical.dragTo(y, contentH, mVertical.track.h, -1);
  if (mHorizontal.dragging) mScrollX = mHorizontal.dragTo(x, contentW, mHorizontal.track.w, -1);
}

GuiListScrolling::Outcome GuiListScrolling::mouse(const SDL_Event& event, int rowHeight,
                                                  int contentW, int contentH) {
  switch (event.type) {
    case SDL_MOUSEWHEEL:
      wheel(event.wheel, rowHeight);
      return Outcome::Scrolled;
    case SDL_MOUSEBUTTONDOWN:
      return press(event.button.x, event.button.y, rowHeight);
    case SDL_MOUSEMOTION:
      // Without a drag, motion is left to the caller, which can still use it for its rows.
      if (!mVertical.dragging && !mHorizontal.dragging) return Outcome::None;
      drag(event.motion.x, event.motion.y, contentW, contentH);
      return Outcome::Scrolled;
    case SDL_MOUSEBUTTONUP:
      mVertical.dragging = false;
      mHorizontal.dragging = false;
      return Outcome::Taken;
    default:
      return Outcome::None;
  }
}

void GuiListScrolling::render(SDL_Renderer* renderer, const SDL_Rect& view) const {
  if (mVertical.visible) mVertical.render(renderer, kTrackColor, kThumbColor);
  if (mHorizontal.visible) mHorizontal.render(renderer, kTrackColor, kThumbColor);
  if (mVertical.visible && mHorizontal.visible) {
    // The vertical bar ends at the view's bottom and the horizontal one at its right edge, so
    // neither covers this square; unfilled, it would show what was drawn there before.
    const SDL_Rect corner{view.x + view.w, view.y + view.h, kBar, kBar};
    GuiDrawing::fill(renderer, corner, kTrackColor);
  }
}
