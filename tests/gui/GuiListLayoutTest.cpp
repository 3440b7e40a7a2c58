// SPDX-License-Identifier: GPL-3.0-or-later
// Layout arithmetic of the list, the tree list and the combo box.

#include "detail/GuiListLayout.h"

#include <gtest/gtest.h>

namespace {

using namespace GuiListLayout;

// A positive line skip wins, even one smaller than the height: 1 and 100 give 1 + 4 = 5. Otherwise
// a positive height is used, 15 + 4 = 19, and with neither the result is a flat 24 with nothing
// added.
TEST(GuiListLayout, RowHeightFallsBackFromLineSkipToHeightTo24) {
  const struct {
    int lineSkip, height, expected;
  } cases[] = {{17, 15, 21}, {0, 15, 19}, {-1, 0, 24}, {0, -3, 24}, {1, 100, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(rowHeightFromMetrics(c.lineSkip, c.height), c.expected)
        << c.lineSkip << "/" << c.height;
  }
}

// One bar can call for the other, because it takes 14 pixels from the other direction. Content 250
// x 90 would fit in height, but its horizontal bar leaves only 86 pixels, so the vertical bar
// appears too. Content that fits exactly, such as 200 x 100, or 186 wide beside a vertical bar,
// needs no bar.
TEST(GuiListLayout, BarsAppearWhenContentExceedsTheView) {
  // A list 200 x 100 with rows of 20 pixels; a shown bar takes 14 pixels.
  const struct {
    const char* what;
    int contentW, contentH;
    bool vertical, horizontal;
  } cases[] = {
      {"5 rows fit", 150, 100, false, false},
      {"6 rows need the vertical bar", 150, 120, true, false},
      {"6 rows and a label wider than width - 14: both", 190, 120, true, true},
      {"6 rows and a label exactly width - 14: vertical only", 186, 120, true, false},
      {"wide, short: horizontal only", 250, 80, false, true},
      {"wide, taller than height - 14: both", 250, 90, true, true},
      {"wide, exactly height - 14: horizontal only", 250, 86, false, true},
      {"exactly the size: none", 200, 100, false, false},
      {"empty", 0, 0, false, false},
  };
  for (const auto& c : cases) {
    const BarChoice bars = chooseBars(c.contentW, c.contentH, 200, 100, 14);
    EXPECT_EQ(bars.vertical, c.vertical) << c.what;
    EXPECT_EQ(bars.horizontal, c.horizontal) << c.what;
  }
}

// `first` is included and `last` is not, so equal values mean that nothing is drawn. Offset 10
// shows pixels 10 to 110, which touch rows 0 to 5, giving 0 and 6. An offset past the rows is held
// to the count: 5000 / 20 = 250 becomes 10 for both ends.
TEST(GuiListLayout, VisibleRowsAreOnlyThoseReachingIntoTheView) {
  const struct {
    int scrollY, rowHeight, viewHeight, count, first, last;
  } cases[] = {
      {0, 20, 100, 5, 0, 5},
      {0, 20, 100, 3, 0, 3},
      {0, 20, 100, 100000, 0, 5},
      {10, 20, 100, 100000, 0, 6},             // a partly visible row at each edge
      {1999900, 20, 100, 100000, 99995, 100000},  // scrolled to the end
      {1000000, 20, 100, 100000, 50000, 50005},
      {0, 0, 100, 10, 0, 0},                   // no row height: nothing
      {0, 20, 0, 10, 0, 0},                    // no view: nothing
      {0, 20, 100, 0, 0, 0},                   // no rows
      {5000, 20, 100, 10, 10, 10},             // scrolled past the rows
  };
  for (const auto& c : cases) {
    const RowRange r = visibleRows(c.scrollY, c.rowHeight, c.viewHeight, c.count);
    EXPECT_EQ(r.first, c.first) << c.scrollY << "/" << c.count;
    EXPECT_EQ(r.last, c.last) << c.scrollY << "/" << c.count;
  }
}

// The arguments of clampScroll are offset, content size and view size; the largest offset is
// content less view, 200 - 100 = 100 here, and never below 0.
TEST(GuiListLayout, ScrollClampsAndShowsRows) {
  EXPECT_EQ(clampScroll(-5, 200, 100), 0);
  EXPECT_EQ(clampScroll(150, 200, 100), 100);
  EXPECT_EQ(clampScroll(40, 200, 100), 40);
  EXPECT_EQ(clampScroll(40, 50, 100), 0);  // content fits: no scrolling
  const struct {
    int scrollY, rowTop, rowHeight, view, expected;
  } cases[] = {
      {0, 0, 20, 100, 0},     // visible
      {0, 80, 20, 100, 0},    // last fully visible row
      {0, 100, 20, 100, 20},  // below: becomes the last visible row
      {50, 20, 20, 100, 20},  // above: becomes the first
      {50, 60, 20, 100, 50},  // inside
      {0, 40, 20, 10, 50},    // taller than the view: its bottom is shown
  };
  // The offset changes only as far as needed. A row at 100 to 120 below a 100-pixel view gives 120
  // - 100 = 20, and a row above the view gives its own top. For a 20-pixel row at 40 in a 10-pixel
  // view, the bottom edge decides: 60 - 10 = 50.
  for (const auto& c : cases) {
    EXPECT_EQ(scrollToShowRow(c.scrollY, c.rowTop, c.rowHeight, c.view), c.expected)
        << c.scrollY << "/" << c.rowTop;
  }
}

// A slash inside a label would otherwise read as a path separator. The backslash is escaped too,
// so that one already in the label cannot be taken for an escape. The literals double each
// backslash once more for C++: "a\\/b" is the four characters a, backslash, slash, b. Other bytes,
// such as those of "ö", pass through unchanged.
TEST(GuiListLayout, PathComponentsEscapeBothSlashes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a/b", "a\\/b"},
      {"C:\\maps", "C:\\\\maps"},
      {"", ""},
      {"Höhe / m", "Höhe \\/ m"},
      {"//", "\\/\\/"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapePathComponent(c.in), c.out) << c.in;
}

// The 9 x 9 picture must leave 4 pixels free in the box's height and in the arrow area's width,
// and it shrinks evenly to the smaller room: a box 10 high gives 6 x 6, an area 8 wide gives 4 x
// 4. Centring rounds halves up: 100 + (18 - 9) / 2 = 104.5 becomes 105. With no room left the
// function returns false.
TEST(GuiListLayout, ArrowIsScaledDownOnlyAndCentred) {
  const struct {
    const char* what;
    int areaX, boxY, boxW, boxH, arrowW;
    bool drawn;
    SDL_Rect rect;
  } cases[] = {
      {"natural size", 100, 10, 150, 26, 18, true, {105, 19, 9, 9}},
      {"never scaled up", 100, 10, 150, 60, 40, true, {116, 36, 9, 9}},
      {"low box scales down", 100, 10, 150, 10, 18, true, {106, 12, 6, 6}},
      {"narrow area scales down", 0, 0, 100, 30, 8, true, {2, 13, 4, 4}},
      {"box too low", 0, 0, 100, 4, 18, false, {0, 0, 0, 0}},
      {"area too narrow", 0, 0, 100, 26, 4, false, {0, 0, 0, 0}},
      {"box too narrow", 0, 0, 4, 26, 18, false, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SDL_Rect r{0, 0, 0, 0};
    ASSERT_EQ(arrowRect(c.areaX, c.boxY, c.boxW, c.boxH, c.arrowW, 9, 9, r), c.drawn) << c.what;
    // When nothing is drawn only the return value counts, so the rectangle is not compared.
    if (!c.drawn) continue;
    EXPECT_EQ(r.x, c.rect.x) << c.what;
    EXPECT_EQ(r.y, c.rect.y) << c.what;
    EXPECT_EQ(r.w, c.rect.w) << c.what;
    EXPECT_EQ(r.h, c.rect.h) << c.what;
  }
  SDL_Rect r;
  EXPECT_FALSE(arrowRect(0, 0, 100, 26, 18, 0, 9, r)) << "an empty picture draws nothing";
}

// The amount is taken from red, green and blue separately. 10 - 15 gives 0 instead of wrapping
// round to 251 in an 8-bit channel, which would turn a dark colour bright.
TEST(GuiListLayout, DarkenStopsAtZeroAndKeepsAlpha) {
  const SDL_Color a = darken(SDL_Color{240, 240, 240, 255}, 15);
  EXPECT_EQ(a.r, 225);
  EXPECT_EQ(a.g, 225);
  EXPECT_EQ(a.b, 225);
  EXPECT_EQ(a.a, 255);
  const SDL_Color b = darken(SDL_Color{10, 200, 0, 128}, 15);
  EXPECT_EQ(b.r, 0);
  EXPECT_EQ(b.g, 185);
  EXPECT_EQ(b.b, 0);
  EXPECT_EQ(b.a, 128);
}

}  // namespace
