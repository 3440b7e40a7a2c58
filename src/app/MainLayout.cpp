#include "app/MainLayout.h"

#include <algorithm>

MainLayout computeMainLayout(int width, int height) {
  MainLayout layout;
  const int centerWidth = std::max(1, width - kInfoWidth - kNaviWidth);
  layout.canvas = {kInfoWidth, kToolbarHeight, centerWidth,
                   std::max(1, height - kToolbarHeight - kStatusHeight - kStatHeight)};
  layout.statistics = {kInfoWidth, height - kStatusHeight - kStatHeight, centerWidth, kStatHeight};
  layout.status = {kStatusMargin, height - kStatusLineHeight, std::max(1, width - 2 * kStatusMargin),
                   kStatusLineHeight};
  layout.info = {kInfoMargin, kInfoTop, kInfoWidth - 2 * kInfoMargin,
                 std::max(1, height - kInfoTop - kStatusHeight)};
  layout.rightShift = width - kWindowWidth;
  return layout;
}

InfoColumns infoColumnWidths(int widestParameter) {
  InfoColumns columns;
  columns.parameter = std::clamp(widestParameter, kParameterColumnWidth,
                                 kInfoColumnsWidth - kMinInfoValueWidth);
  columns.value = kInfoColumnsWidth - columns.parameter;
  return columns;
}

bool windowExceedsScreen(int width, int height, const LayoutRect& usable,
                         const WindowFrame& frame) {
  const int across = width + std::max(0, frame.left) + std::max(0, frame.right);
  const int down = height + std::max(0, frame.top) + std::max(0, frame.bottom);
  return across > usable.w || down > usable.h;
}

LayoutRect fitToScreenArea(const LayoutRect& usable, const WindowFrame& frame) {
  const int top = std::max(0, frame.top);
  const int left = std::max(0, frame.left);
  const int bottom = std::max(0, frame.bottom);
  const int right = std::max(0, frame.right);
  return {usable.x + left, usable.y + top, std::max(1, usable.w - left - right),
          std::max(1, usable.h - top - bottom)};
}
