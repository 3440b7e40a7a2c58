#include "app/MainLayout.h"

#include <gtest/gtest.h>

namespace {
void expectRect(const LayoutRect& r, int x, int y, int w, int h, const char* what, int width,
                int height) {
  EXPECT_EQ(r.x, x) << what << " at " << width << "x" << height;
  EXPECT_EQ(r.y, y) << what << " at " << width << "x" << height;
  EXPECT_EQ(r.w, w) << what << " at " << width << "x" << height;
  EXPECT_EQ(r.h, h) << what << " at " << width << "x" << height;
}
}  // namespace

TEST(MainLayout, StretchesTheCentreAndKeepsTheRightColumnAtItsMargin) {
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
    const InfoColumns columns = infoColumnWidths(c.widest);
    EXPECT_EQ(columns.parameter, c.parameter) << "widest " << c.widest;
    EXPECT_EQ(columns.parameter + columns.value, 316) << "widest " << c.widest;
  }
}
