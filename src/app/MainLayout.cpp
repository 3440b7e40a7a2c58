// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainLayout.h"

#include <algorithm>

// Computes window geometry with plain integer arithmetic, without touching a window or keeping
// state. computeMainLayout derives the bands from the window size and has splitInfoBand divide the
// left one; at 1100 x 720 the canvas is 520 x 522 and the graph starts right below it at y 564.
// The other functions fit or place the framed window on a screen, share out the two info columns
// and compose the title.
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
  // At the design height the band is y 102, height 592: the tree gets 356, the list starts at 464
  // with height 230 and ends at 694, where the status band begins.
  const TrackListSplit split = splitInfoBand(layout.info.y, layout.info.h);
  layout.tree = {layout.info.x, layout.info.y, layout.info.w, split.treeHeight};
  layout.trackList = {layout.info.x, split.listY, layout.info.w, split.listHeight};
  // Negative below the design width, e.g. -250 at 850, which moves the right-hand controls left.
  layout.rightShift = width - kWindowWidth;
  return layout;
}

InfoColumns infoColumnWidths(int widestParameter) {
  InfoColumns columns;
  // The range is 120 to 156 (316 - 160). A widest label of 140 gives columns of 140 and 176, one
  // of 200 gives 156 and 160. std::clamp needs the lower bound not to exceed the upper, so keep
  // that when changing the constants.
  columns.parameter = std::clamp(widestParameter, kParameterColumnWidth,
                                 kInfoColumnsWidth - kMinInfoValueWidth);
  columns.value = kInfoColumnsWidth - columns.parameter;
  return columns;
}

bool windowExceedsScreen(int width, int height, const LayoutRect& usable,
                         const WindowFrame& frame) {
  // Negative border sizes count as 0. A window that fits exactly does not exceed the screen.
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

LayoutRect placeWindowOnScreens(const LayoutRect& wanted, bool placed,
                                const std::vector<LayoutRect>& screens) {
  if (screens.empty()) return wanted;
  const LayoutRect* screen = &screens.front();
  if (placed) {
    const long cx = static_cast<long>(wanted.x) + wanted.w / 2;
    const long cy = static_cast<long>(wanted.y) + wanted.h / 2;
    for (const LayoutRect& s : screens) {
      // Right and bottom edges are exclusive, so a centre on the border between two adjoining
      // screens belongs to one of them only.
      if (cx >= s.x && cx < static_cast<long>(s.x) + s.w && cy >= s.y &&
          cy < static_cast<long>(s.y) + s.h) {
        screen = &s;
        break;
      }
    }
  }
  LayoutRect out;
  // The minimum is applied last and wins over a smaller screen.
  out.w = std::max(kMinWindowWidth, std::min(wanted.w, screen->w));
  out.h = std::max(kMinWindowHeight, std::min(wanted.h, screen->h));
  if (!placed) {
    out.x = screen->x + (screen->w - out.w) / 2;
    out.y = screen->y + (screen->h - out.h) / 2;
    return out;
  }
  // A window wider than its screen starts at the screen's left (top) edge.
  out.x = std::max(screen->x, std::min(wanted.x, screen->x + screen->w - out.w));
  // For a screen at y 0 of height 1050 and a window of height 720, a wanted y of 600 becomes 330.
  out.y = std::max(screen->y, std::min(wanted.y, screen->y + screen->h - out.h));
  return out;
}

std::string mainWindowTitle(const std::string& shownFile, const std::string& version,
                            size_t more) {
  const auto slash = shownFile.find_last_of('/');
  const std::string name = slash == std::string::npos ? shownFile : shownFile.substr(slash + 1);
  if (name.empty()) return version;
  return name + (more > 0 ? " +" + std::to_string(more) : std::string()) + " \u2014 " + version;
}

TrackListSplit splitInfoBand(int y, int height) {
  TrackListSplit split;
  constexpr int kGap = 6;
  // The tree's 120 pixels come before the list's: a height of 200 leaves the list 80 including the
  // gap, and 120 or less leaves it nothing but the minimum height of 1.
  const int list = std::min(std::max(120, height * 2 / 5), std::max(0, height - 120));
  split.listHeight = std::max(1, list - kGap);
  split.treeHeight = std::max(1, height - list);
  split.listY = y + split.treeHeight + kGap;
  return split;
}
