// SPDX-License-Identifier: GPL-3.0-or-later
#include "detail/GuiListLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace GuiListLayout {

// Turns row numbers, scroll offsets and box sizes into pixel positions and back, keeping nothing
// between calls. A view first gets its bars, then an offset clamped to the room they leave;
// visibleRows and rowAt build on that offset to find the rows to draw and the row under a point.
int roundHalfAway(float v) { return static_cast<int>(std::lround(v)); }

int rowHeightFromMetrics(int lineSkip, int fontHeight) {
  if (lineSkip > 0) return lineSkip + 4;
  if (fontHeight > 0) return fontHeight + 4;
  return 24;
}

BarChoice chooseBars(int contentW, int contentH, int availW, int availH, int thickness) {
  BarChoice c;
  const bool tall = contentH > availH;
  const bool wide = contentW > availW;
  // A bar takes room from the other direction, so one can force the other: content 100 x 200 in a
  // 100 x 100 view with thickness 12 is too tall, and the vertical bar leaves 88 pixels for a
  // width of 100, so both are shown.
  if ((tall && contentW > availW - thickness) || (wide && contentH > availH - thickness)) {
    c.vertical = true;
    c.horizontal = true;
  } else {
    c.vertical = tall;
    c.horizontal = wide;
  }
  return c;
}

RowRange visibleRows(int scrollY, int rowHeight, int viewHeight, int rowCount) {
  RowRange r;
  if (rowHeight <= 0 || viewHeight <= 0 || rowCount <= 0) return r;
  scrollY = std::max(0, scrollY);
  // 64-bit so that huge offsets cannot overflow while rounding up.
  const long long first = scrollY / rowHeight;
  // Rounds up so that a partly visible bottom row counts: scrollY 25, row height 20 and view
  // height 50 give 94 / 20 = 4, so rows 1 to 3 are drawn.
  const long long last = (static_cast<long long>(scrollY) + viewHeight + rowHeight - 1) / rowHeight;
  r.first = static_cast<int>(std::min<long long>(first, rowCount));
  r.last = static_cast<int>(std::min<long long>(last, rowCount));
  return r;
}

int rowsHeight(int rowHeight, size_t rowCount) {
  const long long h = static_cast<long long>(rowHeight) * static_cast<long long>(rowCount);
  return static_cast<int>(std::min<long long>(h, INT_MAX));
}

int rowAt(const SDL_Rect& view, int x, int y, int scrollY, int rowHeight, size_t rowCount) {
  if (rowHeight <= 0) return -1;
  if (x < view.x || x >= view.x + view.w || y < view.y || y >= view.y + view.h) return -1;
  const long long row = (static_cast<long long>(y) - view.y + scrollY) / rowHeight;
  return row < static_cast<long long>(rowCount) ? static_cast<int>(row) : -1;
}

int clampScroll(int offset, int content, int view) {
  // std::clamp needs its upper bound not below the lower one, hence the inner max for content
  // smaller than the view.
  return std::clamp(offset, 0, std::max(0, content - view));
}

int scrollToShowRow(int scrollY, int rowTop, int rowHeight, int viewHeight) {
  if (rowTop < scrollY) return rowTop;
  if (rowTop + rowHeight > scrollY + viewHeight) return rowTop + rowHeight - viewHeight;
  return scrollY;
}

std::string escapePathComponent(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '/' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

bool arrowRect(int areaX, int boxY, int boxW, int boxH, int arrowWidth, int picW, int picH,
               SDL_Rect& out) {
  if (arrowWidth < 5 || boxW < 5 || boxH < 5 || picW <= 0 || picH <= 0) return false;
  // The check above keeps both numerators at least 1. A 32 x 16 picture with arrowWidth 20 and
  // boxH 24 gets min(20/16, 16/32, 1) = 0.5, so 16 x 8.
  const float scale = std::min({static_cast<float>(boxH - 4) / static_cast<float>(picH),
                                static_cast<float>(arrowWidth - 4) / static_cast<float>(picW),
                                1.0f});
  const int w = static_cast<int>(static_cast<float>(picW) * scale + 0.5f);
  const int h = static_cast<int>(static_cast<float>(picH) * scale + 0.5f);
  out = SDL_Rect{areaX + arrowWidth / 2 - w / 2, boxY + boxH / 2 - h / 2, w, h};
  return true;
}

SDL_Color darken(SDL_Color color, int amount) {
  auto d = [amount](Uint8 v) { return static_cast<Uint8>(std::max(0, int(v) - amount)); };
  return SDL_Color{d(color.r), d(color.g), d(color.b), color.a};
}

DropDownPlace placeDropDown(int boxY, int boxH, int wanted, int windowH) {
  const int below = windowH - (boxY + boxH);
  const int above = boxY;
  DropDownPlace place;
  // With boxY 300, boxH 24 and windowH 400 there are 76 pixels below and 300 above: a list of 150
  // opens upwards at y 150, one of 400 is cut to 300 at y 0.
  if (wanted <= below || (wanted > above && below >= above)) {
    place.h = std::max(1, std::min(wanted, below));
    place.y = boxY + boxH;
  } else {
    place.h = std::max(1, std::min(wanted, above));
    place.y = boxY - place.h;
    place.above = true;
  }
  return place;
}

}  // namespace GuiListLayout
