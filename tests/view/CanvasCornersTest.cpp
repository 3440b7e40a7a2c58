// SPDX-License-Identifier: GPL-3.0-or-later
// The corners the track leaves free for the legend and the colour scale: the
// cells its line and flags cover, and the corner each box takes.
#include "view/CanvasCorners.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr double kW = 520, kH = 522;
constexpr double kLegendW = 286, kLegendH = 80;  // the legend's two-column box
constexpr double kScaleW = 132, kScaleH = 44;    // the colour scale's box

using Line = std::vector<std::pair<double, double>>;

CanvasFootprint footprintOf(const std::vector<Line>& lines) {
  CanvasFootprint footprint(kW, kH);
  for (const Line& line : lines) {
    bool first = true;
    for (auto [x, y] : line) {
      footprint.add(x, y, first);
      first = false;
    }
  }
  return footprint;
}

}  // namespace

TEST(CanvasCorners, CornerBoxesStandClearOfTheEdgesAndTheOverlays) {
  // Left corners 12 from the edges; the right ones under the credit's line
  // (down to 19) and above the north arrow and scale bar (from 63 up).
  const CanvasBox tl = cornerBox(CanvasCorner::TopLeft, 100, 40, kW, kH);
  const CanvasBox bl = cornerBox(CanvasCorner::BottomLeft, 100, 40, kW, kH);
  const CanvasBox tr = cornerBox(CanvasCorner::TopRight, 100, 40, kW, kH);
  const CanvasBox br = cornerBox(CanvasCorner::BottomRight, 100, 40, kW, kH);
  EXPECT_EQ(tl.left, 12);
  EXPECT_EQ(tl.top, 12);
  EXPECT_EQ(bl.left, 12);
  EXPECT_EQ(bl.bottom(), kH - 12);
  EXPECT_EQ(tr.right(), kW - 12);
  EXPECT_GT(tr.top, 19);
  EXPECT_EQ(br.right(), kW - 12);
  EXPECT_LT(br.bottom(), kH - 63);
}

TEST(CanvasCorners, EachBoxTakesTheFirstFreeCornerItPrefers) {
  using C = CanvasCorner;
  // A line across the middle, and lines that reach into single corners.
  const Line middle = {{30, 261}, {490, 261}};
  const Line intoBottomLeft = {{260, 261}, {40, 480}};
  const Line intoTopLeft = {{260, 261}, {40, 40}};
  const Line intoTopRight = {{260, 261}, {490, 30}};
  const Line intoBottomRight = {{260, 261}, {480, 440}};
  // A line that passes a corner box without touching it: 14 pixels right of
  // the bottom left legend's box (which ends at x 298), less than two cells.
  const Line besideBottomLeft = {{312, 300}, {312, 521}};
  const struct Case {
    const char* what;
    std::vector<Line> lines;
    bool legend, scale;
    C wantLegend, wantScale;
  } cases[] = {
      {"nothing in the corners", {middle}, true, true, C::BottomLeft, C::TopLeft},
      {"legend alone", {middle}, true, false, C::BottomLeft, C::None},
      {"scale alone", {middle}, false, true, C::None, C::TopLeft},
      {"start in the lower left", {middle, intoBottomLeft}, true, true, C::TopLeft,
       C::TopRight},
      {"lower and upper left taken", {middle, intoBottomLeft, intoTopLeft}, true, true,
       C::BottomRight, C::TopRight},
      {"only the top right free",
       {middle, intoBottomLeft, intoTopLeft, intoBottomRight}, true, true, C::None,
       C::TopRight},
      {"every corner taken",
       {middle, intoBottomLeft, intoTopLeft, intoBottomRight, intoTopRight}, true, true,
       C::None, C::None},
      {"a line just beside the box", {besideBottomLeft}, true, false, C::BottomLeft, C::None},
  };
  for (const Case& c : cases) {
    const CanvasFootprint footprint = footprintOf(c.lines);
    const CornerPlan plan = planCorners(footprint, kW, kH, c.legend ? kLegendW : 0,
                                        c.legend ? kLegendH : 0, c.scale ? kScaleW : 0,
                                        c.scale ? kScaleH : 0);
    EXPECT_EQ(static_cast<int>(plan.legend), static_cast<int>(c.wantLegend)) << c.what;
    EXPECT_EQ(static_cast<int>(plan.scale), static_cast<int>(c.wantScale)) << c.what;
    // Whatever was placed stands on no cell of the track and apart.
    const CanvasBox legendBox = cornerBox(plan.legend, kLegendW, kLegendH, kW, kH);
    const CanvasBox scaleBox = cornerBox(plan.scale, kScaleW, kScaleH, kW, kH);
    if (plan.legend != C::None) {
      EXPECT_TRUE(footprint.free(legendBox)) << c.what;
    }
    if (plan.scale != C::None) {
      EXPECT_TRUE(footprint.free(scaleBox)) << c.what;
    }
    if (plan.legend != C::None && plan.scale != C::None) {
      EXPECT_FALSE(legendBox.overlaps(scaleBox)) << c.what;
    }
  }
}

TEST(CanvasCorners, TheFootprintCoversTheLineWithItsReachAndNothingFarther) {
  // One long segment from far outside the canvas across its top left to far
  // outside again (clipped, not stepped through a million cells), a flag's
  // box, and a point that is not finite lifting the pen.
  CanvasFootprint footprint(kW, kH);
  footprint.add(-1e6, -1e6 + 100, true);
  footprint.add(1e6, 1e6 + 100);  // through (0, 100), (100, 200)
  EXPECT_FALSE(footprint.free({95, 195, 10, 10}));
  EXPECT_FALSE(footprint.free({300, 400, 4, 4}));
  EXPECT_TRUE(footprint.free({300, 100, 100, 40}));  // far above the line
  footprint.add(NAN, 0);
  footprint.add(400, 100);  // starts anew: no line from (1e6, ...) nor from NaN
  EXPECT_TRUE(footprint.free({440, 20, 60, 40}));
  EXPECT_FALSE(footprint.free({396, 96, 8, 8}));
  footprint.addBox({450, 30, 26, 32});
  EXPECT_FALSE(footprint.free({440, 20, 60, 40}));
  // A box reaching off the canvas is never free.
  EXPECT_FALSE(CanvasFootprint(kW, kH).free({kW - 50, 10, 60, 20}));
}
