// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiScrollBar.h"

#include <algorithm>

#include "detail/GuiDrawing.h"
#include "detail/GuiListLayout.h"

using GuiListLayout::roundHalfAway;

namespace {

// Maximum scroll offset as the bar reads it: maxScroll, or contentSize - viewSize when negative.
int effectiveMax(int contentSize, int viewSize, int maxScroll) {
  // Only a negative `maxScroll` asks for the computed value; 0 means no scrolling. The result can
  // itself be negative when the content fits, 80 - 100 = -20, so callers must bound it.
  return maxScroll < 0 ? contentSize - viewSize : maxScroll;
}

}  // namespace

void GuiScrollBar::layout(int x, int y, int w, int h, int contentSize, int viewSize,
                          int scrollPos, int maxScroll) {
  track = SDL_Rect{x, y, w, h};
  const int length = orientation == 1 ? w : h;
  const float ratio = contentSize > 0
                          ? static_cast<float>(viewSize) / static_cast<float>(contentSize)
                          : 1.0f;
  // For a 200 pixel bar, content 1000 and view 250, the thumb is 200 * 0.25 = 50 long. At scroll
  // position 375 of 750 its offset is 0.5 * (200 - 50) = 75. A thumb that fills or exceeds the
  // track stays at offset 0.
  const int thumbLength = std::max(minThumb, roundHalfAway(static_cast<float>(length) * ratio));
  int offset = 0;
  if (thumbLength < length) {
    int m = effectiveMax(contentSize, viewSize, maxScroll);
    // Keeps the division below defined when nothing can scroll.
    if (m <= 0) m = 1;
    offset = roundHalfAway(static_cast<float>(scrollPos) / static_cast<float>(m) *
                           static_cast<float>(length - thumbLength));
    // An offset outside [0, m] from a careless owner must not push the thumb off the track.
    offset = std::clamp(offset, 0, length - thumbLength);
  }
  if (orientation == 1) {
    thumb = SDL_Rect{x + offset, y, thumbLength, h};
  } else {
    thumb = SDL_Rect{x, y + offset, w, thumbLength};
  }
}

void GuiScrollBar::render(SDL_Renderer* renderer, SDL_Color trackColor,
                          SDL_Color thumbColor) const {
  if (!renderer) return;
  GuiDrawing::fill(renderer, track, trackColor);
  GuiDrawing::fill(renderer, thumb, thumbColor);
}

bool GuiScrollBar::hitTestThumb(int x, int y) const {
  return x >= thumb.x && x < thumb.x + thumb.w && y >= thumb.y && y < thumb.y + thumb.h;
}

bool GuiScrollBar::hitTestTrack(int x, int y) const {
  // True on the thumb as well, so test the thumb first to tell the two apart.
  return x >= track.x && x < track.x + track.w && y >= track.y && y < track.y + track.h;
}

void GuiScrollBar::beginDrag(int mouse) {
  // Needs a thumb placed by `layout`. No method here clears `dragging`; that is the owner's part.
  dragging = true;
  dragStart = mouse;
  dragThumbStart = orientation == 1 ? thumb.x : thumb.y;
}

int GuiScrollBar::dragTo(int mouse, int contentSize, int viewSize, int maxScroll) const {
  const int trackStart = orientation == 1 ? track.x : track.y;
  const int length = orientation == 1 ? track.w : track.h;
  const int thumbLength = orientation == 1 ? thumb.w : thumb.h;
  const int travel = length - thumbLength;
  // A thumb longer than its track cannot move: its start stays at the track's start.
  const int start = std::clamp(mouse + (dragThumbStart - dragStart), trackStart,
                               trackStart + std::max(0, travel));
  const int m = effectiveMax(contentSize, viewSize, maxScroll);
  return roundHalfAway(static_cast<float>(start - trackStart) /
                       static_cast<float>(std::max(1, travel)) *
                       static_cast<float>(std::max(0, m)));
}

int GuiScrollBar::pageClick(int mouse, int scrollPos, int page) const {
  const int thumbStart = orientation == 1 ? thumb.x : thumb.y;
  const int thumbLength = orientation == 1 ? thumb.w : thumb.h;
  // From position 100 with a page of 250 this gives 0, not -150.
  if (mouse < thumbStart) return std::max(0, scrollPos - page);
  if (mouse >= thumbStart + thumbLength) return scrollPos + page;
  return scrollPos;
}
