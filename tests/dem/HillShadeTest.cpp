// SPDX-License-Identifier: GPL-3.0-or-later
// Relief shading: the light a slope gets, worked by hand, and the layer made
// from generated tiles (a plane, a cone, a tile's edge without a neighbour).
#include "dem/HillShade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "HgtFixtures.h"
#include "ScratchFolder.h"
#include "dem/ElevationModel.h"

using namespace hgtfixtures;

namespace {

uint32_t alphaOf(uint32_t pixel) { return pixel >> 24; }
uint32_t greyOf(uint32_t pixel) { return pixel & 0xff; }

}  // namespace

TEST(HillShade, LightOfSlopes) {
  // Light from the north-west at 45 degrees: towards it (-1/2, 1/2, 1/sqrt 2).
  const double r = std::sqrt(0.5);
  struct Case {
    const char* what;
    double east, north, shade;
  } cases[] = {
      {"flat ground: sin 45", 0, 0, r},
      // Facing the light square on: tilted 45 degrees to the north-west.
      {"facing the light", r, -r, 1},
      {"turned away", -r, r, 0},
      // Rising eastwards 1:1, facing west: (1/2 + 1/sqrt 2) / sqrt 2.
      {"facing west", 1, 0, (0.5 + r) / std::sqrt(2.0)},
      {"facing east", -1, 0, (-0.5 + r) / std::sqrt(2.0)},
      {"facing south", 0, 1, (-0.5 + r) / std::sqrt(2.0)},
      {"a cliff facing south-east", -10, 10, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(hillShade(c.east, c.north), c.shade, 1e-12) << c.what;
  // Light from straight above: every slope by its cosine alone.
  EXPECT_NEAR(hillShade(1, 0, HillShadeLight{0, 90}), r, 1e-12);
}

TEST(HillShade, PlaneTileGivesOneEvenShade) {
  ScratchFolder folder("tarnvik-shade");
  // Rising 7 m a sample eastwards: at 47.5 N a sample is 111320 / 1200 *
  // cos 47.5 = 62.67 m wide, a slope of 0.1117 facing west: shade
  // (0.1117 / 2 + 0.7071) / sqrt(1 + 0.1117^2) = 0.7582, above flat ground's
  // 0.7071, so white at 0.35 (0.7582 - 0.7071) / (1 - 0.7071) = 0.061: alpha 16.
  writeBytes(folder.dir / "N47E011.hgt", tileBytes(1201, [](int, int c) { return 100 + 7 * c; }));
  ElevationModel model(folder.dir.string());
  HillShadeBox box{47.4, 11.4, 47.6, 11.6, 120, 100};
  const HillShadePicture picture = shadeHills(model, box);
  ASSERT_EQ(picture.pixels.size(), 12000u);
  EXPECT_EQ(picture.covered, 12000u);
  const double slope = 7 / (111320.0 / 1200 * std::cos(47.5 * M_PI / 180));
  const double shade = (slope / 2 + std::sqrt(0.5)) / std::sqrt(1 + slope * slope);
  const double alpha = 0.35 * (shade - std::sqrt(0.5)) / (1 - std::sqrt(0.5)) * 255;
  for (int y : {0, 50, 99})
    for (int x : {0, 60, 119}) {
      const uint32_t p = picture.pixels[size_t(y) * 120 + size_t(x)];
      EXPECT_NEAR(double(alphaOf(p)), alpha, 1.0) << x << "," << y;
      EXPECT_EQ(greyOf(p), alphaOf(p)) << "white, premultiplied";
    }
}

TEST(HillShade, ConeLitFromTheNorthWest) {
  ScratchFolder folder("tarnvik-shade");
  // A cone of 3000 m at the tile's centre over a plain at sea level.
  writeBytes(folder.dir / "N47E011.hgt", tileBytes(1201, [](int r, int c) {
               return std::max(0, int(std::floor(3000 - 10 * std::hypot(r - 600, c - 600))));
             }));
  ElevationModel model(folder.dir.string());
  // The whole tile and a little beyond its east edge (no tile there).
  HillShadeBox box{47.0, 11.0, 48.0, 12.2, 240, 200};
  const HillShadePicture one = shadeHills(model, box);
  const HillShadePicture four = shadeHills(model, box, 4);
  ASSERT_EQ(one.pixels.size(), 48000u);
  EXPECT_EQ(one.pixels, four.pixels);
  EXPECT_EQ(one.covered, four.covered);
  // Pixels 0.005 degrees wide: the centres of the columns 0 to 199 lie on
  // the tile, those of 200 to 239 beyond it.
  EXPECT_EQ(one.covered, 200u * 200u);
  const auto at = [&](int x, int y) { return one.pixels[size_t(y) * 240 + size_t(x)]; };
  // The cone's centre is pixel (100, 100); its flanks 40 pixels away.
  const uint32_t northWest = at(72, 72), southEast = at(128, 128);
  EXPECT_EQ(greyOf(northWest), alphaOf(northWest));  // white
  // The flanks rise about 1 in 7 (10 m a sample of 63 to 93 m).
  EXPECT_GT(alphaOf(northWest), 15u);
  EXPECT_EQ(greyOf(southEast), 0u);  // black
  EXPECT_GT(alphaOf(southEast), 15u);
  // North-east and south-west flanks lie across the light: as flat ground,
  // nearly clear.
  EXPECT_LT(alphaOf(at(128, 72)), 20u);
  EXPECT_LT(alphaOf(at(72, 128)), 20u);
  // The plain around the cone is flat: clear; beyond the tile: clear.
  EXPECT_EQ(at(5, 5), 0u);
  EXPECT_EQ(at(230, 100), 0u);

  std::atomic<bool> cancel{true};
  EXPECT_TRUE(shadeHills(model, box, 2, &cancel).pixels.empty());
  EXPECT_TRUE(shadeHills(model, HillShadeBox{47, 11, 47, 12, 10, 10}).pixels.empty());
}
