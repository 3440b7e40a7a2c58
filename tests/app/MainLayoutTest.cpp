// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainLayout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// Checks the window layout arithmetic against tables of sizes, without opening a window. The main
// layout, the column widths of the tree, the area left inside a window frame and the test for a
// window too large are computed from plain numbers and compared row by row. Computed widths and
// heights never fall below 1, and negative frame sizes count as none. The messages carry the row's
// size or name, because one test loops over a whole table.
void expectRect(const LayoutRect& r, int x, int y, int w, int h, const char* what, int width,
                int height) {
  EXPECT_EQ(r.x, x) << what << " at " << width << "x" << height;
  EXPECT_EQ(r.y, y) << what << " at " << width << "x" << height;
  EXPECT_EQ(r.w, w) << what << " at " << width << "x" << height;
  EXPECT_EQ(r.h, h) << what << " at " << width << "x" << height;
}
}  // namespace

TEST(MainLayout, StretchesTheCentreAndKeepsTheRightColumnAtItsMargin) {
  // The rows follow fixed margins: the canvas is width - 580 by height - 198, the statistics start
  // at height - 156, the status line at height - 22 with width - 16, and the tree is height - 128
  // high. For 900x720 that gives a canvas of 320x522. Only sizes are held at 1; positions may go
  // negative, as statY does at height 100: 100 - 156 = -56.
  const struct {
    int width, height;
    int canvasW, canvasH;
    int statY;
    int statusY, statusW;
    int infoH;
    int shift;
  } cases[] = {
      // The design size: everything where attach put it.
      {1100, 720, 520, 522, 564, 698, 1084, 592, 0},
      // Narrower: the right column 200 pixels further left, the canvas 320 wide.
      {900, 720, 320, 522, 564, 698, 884, 592, -200},
      // The minimum size.
      {850, 650, 270, 452, 494, 628, 834, 522, -250},
      // Larger than the design.
      {1920, 1080, 1340, 882, 924, 1058, 1904, 952, 820},
      // Below the minimum (possible only when it is not enforced): never 0 or negative.
      {580, 198, 1, 1, 42, 176, 564, 70, -520},
      {300, 100, 1, 1, -56, 78, 284, 1, -800},
      {10, 10, 1, 1, -146, -12, 1, 1, -1090},
  };
  for (const auto& c : cases) {
    const MainLayout layout = computeMainLayout(c.width, c.height);
    expectRect(layout.canvas, 340, 42, c.canvasW, c.canvasH, "canvas", c.width, c.height);
    expectRect(layout.statistics, 340, c.statY, c.canvasW, 130, "statistics", c.width, c.height);
    expectRect(layout.status, 8, c.statusY, c.statusW, 22, "status", c.width, c.height);
    expectRect(layout.info, 10, 102, 320, c.infoH, "tree", c.width, c.height);
    EXPECT_EQ(layout.rightShift, c.shift) << c.width << "x" << c.height;
    // The right column starts 230 pixels from the right edge at any width: at 900 the shift is
    // -200 and the column begins at 670.
    EXPECT_EQ(kRightColumnX + layout.rightShift, 870 + c.width - 1100);
  }
}

TEST(MainLayout, ParameterColumnGrowsToItsWidestLabelWhileTheValuesKeepTheirRoom) {
  const struct {
    int widest;
    int parameter;
  } cases[] = {
      {0, 120},    // an empty tree: the design widths
      {96, 120},   // short labels never shrink the column
      {134, 134},  // "GPX version" with its indentation
      {156, 156},  // the Value column at its smallest
      {400, 156},  // a label that would squeeze the values: cut instead
  };
  for (const auto& c : cases) {
    // The widest label is held between 120 and 156, and the value column takes the rest of 316. A
    // label of 134 leaves 182 for the values, and one of 400 still leaves them 160.
    const InfoColumns columns = infoColumnWidths(c.widest);
    EXPECT_EQ(columns.parameter, c.parameter) << "widest " << c.widest;
    EXPECT_EQ(columns.parameter + columns.value, 316) << "widest " << c.widest;
  }
}

TEST(MainLayout, FitToScreenLeavesRoomForTheWindowFrame) {
  const struct {
    const char* what;
    LayoutRect usable;
    WindowFrame frame;
    LayoutRect client;
  } cases[] = {
      {"no decorations", {0, 0, 1920, 1080}, {}, {0, 0, 1920, 1080}},
      {"title bar and borders", {0, 0, 1920, 1080}, {28, 4, 4, 4}, {4, 28, 1912, 1048}},
      {"a panel at the top, second display", {1920, 32, 1280, 992}, {24, 1, 1, 1},
       {1921, 56, 1278, 967}},
      {"a frame the display cannot hold", {0, 0, 20, 20}, {30, 15, 0, 15}, {15, 30, 1, 1}},
      {"negative sizes count as none", {0, 0, 800, 600}, {-5, -1, 0, 0}, {0, 0, 800, 600}},
  };
  for (const auto& c : cases) {
    // The frame lists top, left, bottom and right. With {28, 4, 4, 4} on 1920x1080 the client
    // starts at 4,28 and measures 1920 - 8 = 1912 by 1080 - 32 = 1048.
    const LayoutRect got = fitToScreenArea(c.usable, c.frame);
    EXPECT_EQ(got.x, c.client.x) << c.what;
    EXPECT_EQ(got.y, c.client.y) << c.what;
    EXPECT_EQ(got.w, c.client.w) << c.what;
    EXPECT_EQ(got.h, c.client.h) << c.what;
    // The framed window ends where the usable area ends.
    if (c.client.w > 1) {
      // A side held at 1 is left out, since its frame runs past the usable area: 15 + 1 + 15 is 31
      // on a display 20 wide.
      EXPECT_EQ(got.x + got.w + std::max(0, c.frame.right), c.usable.x + c.usable.w) << c.what;
    }
    if (c.client.h > 1) {
      EXPECT_EQ(got.y + got.h + std::max(0, c.frame.bottom), c.usable.y + c.usable.h) << c.what;
    }
  }
}

TEST(MainLayout, AWindowExceedsTheScreenWithItsFrame) {
  const struct {
    const char* what;
    int width, height;
    LayoutRect usable;
    WindowFrame frame;
    bool exceeds;
  } cases[] = {
      {"larger than the screen", 1920, 1080, {0, 0, 1600, 1000}, {}, true},
      {"only wider", 1700, 700, {0, 0, 1600, 1000}, {}, true},
      {"only taller", 1000, 1001, {0, 0, 1600, 1000}, {}, true},
      {"exactly the screen", 1600, 1000, {0, 0, 1600, 1000}, {}, false},
      {"the screen, but framed", 1600, 1000, {0, 0, 1600, 1000}, {24, 1, 1, 1}, true},
      {"fits with its frame", 1280, 800, {0, 0, 1600, 1000}, {24, 1, 1, 1}, false},
      {"panels take the room", 1280, 980, {0, 32, 1600, 968}, {}, true},
      {"negative frame sizes count as none", 1600, 1000, {0, 0, 1600, 1000}, {-5, -1, 0, 0},
       false},
  };
  // One side too large is enough, and an exact fit does not exceed. A 1600x1000 window on a screen
  // of that size fits bare, but with borders of 1 on each side it needs 1602.
  for (const auto& c : cases)
    EXPECT_EQ(windowExceedsScreen(c.width, c.height, c.usable, c.frame), c.exceeds) << c.what;
}
