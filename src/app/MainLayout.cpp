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
