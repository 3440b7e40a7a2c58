// SPDX-License-Identifier: GPL-3.0-or-later
// Tiles in the track canvas's view: each tile's colour lands where the
// view's projection puts the tile's ground, for plain, turned, tilted and
// direction-rotated views; a coarser tile stands in for a missing one; a
// grid shows where none is held; the memory cache stays bounded.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

#include "CairoPixels.h"
#include "TileTestSupport.h"
#include "tiles/TileLayer.h"

namespace {

constexpr int kW = 640, kH = 480;

// A track area of about 3 km around 48.14 N 11.58 E.
ProjectionBounds area() { return ProjectionBounds{48.125, 48.155, 11.56, 11.60}; }

TileSource source() {
  TileSource s;
  s.name = "colours";
  s.url = "http://127.0.0.1:1/{z}/{x}/{y}.png";
  s.maxZoom = 19;
  return s;
}

tiletest::Rgb pixel(cairo_surface_t* s, int x, int y) {
  const uint32_t p = surfacePixel(s, x, y);
  return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
}

bool near(const tiletest::Rgb& a, const tiletest::Rgb& b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 3) return false;
  return true;
}

// The tile's centre on the canvas, by the view's own projection of its
// ground centre (independent of the layer's matrices).
void centreOnCanvas(const ViewProjector& p, const TileId& t, double& x, double& y) {
  const TileBounds b = tileBounds(t);
  p.project((b.north + b.south) / 2, (b.west + b.east) / 2, p.groundElevation(), x, y);
}

TEST(TileLayer, TilesLandWhereTheViewPutsTheirGround) {
  struct Case {
    const char* what;
    ViewState view;
  } cases[] = {
      {"plain", ViewState{}},
      {"turned", ViewState{0, 0, 30, 1.0, 0, 0, 0}},
      {"tilted and turned", ViewState{40, 0, 120, 1.3, 20, -10, 0}},
      {"following the direction", ViewState{25, 0, 0, 2.0, 0, 0, 0.7}},
      {"turned about Y", ViewState{0, 35, 10, 1.0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const ViewProjector projector(c.view, area(), kW, kH, 500);
    TileLayer layer;
    layer.setSource(source());
    const TilePlan plan = layer.plan(projector);
    ASSERT_GE(plan.zoom, 12) << c.what;
    ASSERT_FALSE(plan.visible.empty()) << c.what;
    EXPECT_LE(static_cast<int>(plan.visible.size()), TileLayer::kMaxTiles) << c.what;
    EXPECT_GT(plan.wanted.size(), plan.visible.size()) << c.what;  // the ring
    std::vector<FetchedTile> tiles;
    for (const TileId& t : plan.visible)
      tiles.push_back({"colours", t, tiletest::pngOf(256, 256, tiletest::colourOf(t)), false, nullptr});
    EXPECT_EQ(layer.add(std::move(tiles)), static_cast<int>(plan.visible.size()));
    CairoCanvas canvas(kW, kH);
    cairo_set_source_rgb(canvas.cr, 0, 0, 0);
    cairo_paint(canvas.cr);
    EXPECT_EQ(layer.draw(canvas.cr, projector, plan), 0) << c.what;
    cairo_surface_flush(canvas.surface);
    int checked = 0;
    for (const TileId& t : plan.visible) {
      double x, y;
      centreOnCanvas(projector, t, x, y);
      if (x < 2 || y < 2 || x > kW - 3 || y > kH - 3) continue;
      EXPECT_TRUE(near(pixel(canvas.surface, int(x), int(y)), tiletest::colourOf(t)))
          << c.what << " tile " << t.z << "/" << t.x << "/" << t.y << " at " << x << "," << y;
      ++checked;
    }
    EXPECT_GE(checked, 1) << c.what;
    // Every canvas pixel of the ground is covered: none stays black.
    int black = 0;
    for (int y = 0; y < kH; y += 7)
      for (int x = 0; x < kW; x += 7)
        if (pixel(canvas.surface, x, y) == tiletest::Rgb{0, 0, 0}) ++black;
    EXPECT_EQ(black, 0) << c.what;
  }
}

TEST(TileLayer, CoarserTilesStandInAndMissingOnesAreAGrid) {
  // A canvas large enough to show tiles of more than one coarser tile.
  constexpr int kWide = 1600, kHigh = 1200;
  const ViewProjector projector(ViewState{}, area(), kWide, kHigh, 0);
  TileLayer layer;
  layer.setSource(source());
  const TilePlan plan = layer.plan(projector);
  ASSERT_FALSE(plan.visible.empty());
  // A coarser tile over some, not all, of the tiles whose middles the canvas
  // shows: those stand in for the missing ones, the rest are grid.
  std::vector<TileId> inside;
  for (const TileId& t : plan.visible) {
    double x, y;
    centreOnCanvas(projector, t, x, y);
    if (x >= 2 && y >= 2 && x <= kWide - 3 && y <= kHigh - 3) inside.push_back(t);
  }
  ASSERT_FALSE(inside.empty());
  TileId first = inside.front();
  for (const TileId& t : inside) {
    const auto under = [&](const TileId& o) { return o.x / 2 == t.x / 2 && o.y / 2 == t.y / 2; };
    if (!std::all_of(inside.begin(), inside.end(), under)) {
      first = t;
      break;
    }
  }
  const TileId parent{first.z - 1, first.x / 2, first.y / 2};
  layer.add({{"colours", parent, tiletest::pngOf(256, 256, tiletest::colourOf(parent)), false, nullptr},
             {"other source", first, tiletest::pngOf(256, 256), false, nullptr},
             {"colours", first, "<html>not a tile</html>", false, nullptr}});
  EXPECT_EQ(layer.undecodable(), 1);
  CairoCanvas canvas(kWide, kHigh);
  const int missing = layer.draw(canvas.cr, projector, plan);
  cairo_surface_flush(canvas.surface);
  int asParent = 0, asGrid = 0;
  for (const TileId& t : plan.visible) {
    double x, y;
    centreOnCanvas(projector, t, x, y);
    if (x < 2 || y < 2 || x > kWide - 3 || y > kHigh - 3) continue;
    const bool under = t.x / 2 == parent.x && t.y / 2 == parent.y;
    const tiletest::Rgb expected = under ? tiletest::colourOf(parent) : tiletest::Rgb{245, 245, 245};
    EXPECT_TRUE(near(pixel(canvas.surface, int(x), int(y)), expected)) << t.x << "/" << t.y;
    ++(under ? asParent : asGrid);
  }
  EXPECT_GE(asParent, 1);
  EXPECT_GE(asGrid, 1);
  EXPECT_EQ(missing, static_cast<int>(plan.visible.size()) - [&] {
    int n = 0;
    for (const TileId& t : plan.visible) n += t.x / 2 == parent.x && t.y / 2 == parent.y;
    return n;
  }());
}

TEST(TileLayer, ZoomFollowsTheGroundResolution) {
  TileLayer layer;
  layer.setSource(source());
  const ViewProjector wide(ViewState{}, area(), kW, kH, 0);
  const ViewProjector close(ViewState{0, 0, 0, 8.0, 0, 0, 0}, area(), kW, kH, 0);
  const int zWide = layer.plan(wide).zoom, zClose = layer.plan(close).zoom;
  // Eight times the zoom is three levels finer.
  EXPECT_EQ(zClose - zWide, 3);
  // The ground's pixels per metre, worked out from the projector's scale:
  // the tile resolution of the chosen level lies within a factor sqrt(2).
  const double metresPerPixel = ViewProjector::kMetresPerDegree / wide.scale();
  const double ratio = tileResolution(wide.centerLatitude(), zWide) / metresPerPixel;
  EXPECT_GT(ratio, 0.70);
  EXPECT_LT(ratio, 1.42);
  // Seen edge-on the ground shows no tiles; a strong tilt stays within the bound.
  EXPECT_EQ(layer.plan(ViewProjector(ViewState{90, 0, 0, 1, 0, 0, 0}, area(), kW, kH, 0)).zoom, -1);
  const TilePlan steep = layer.plan(ViewProjector(ViewState{85, 0, 0, 4, 0, 0, 0}, area(), kW, kH, 0));
  EXPECT_LE(static_cast<int>(steep.visible.size()), TileLayer::kMaxTiles);
  // No source, no tiles.
  TileLayer none;
  EXPECT_EQ(none.plan(wide).zoom, -1);
}

TEST(TileLayer, MemoryCacheIsBounded) {
  TileLayer layer(20);
  layer.setSource(source());
  std::vector<FetchedTile> tiles;
  for (int i = 0; i < 50; ++i) tiles.push_back({"colours", {10, i, 0}, tiletest::pngOf(16, 16), false, nullptr});
  layer.add(std::move(tiles));
  EXPECT_EQ(layer.held(), 20u);
  const auto revision = layer.revision();
  TileSource other = source();
  other.name = "other";
  layer.setSource(other);
  EXPECT_EQ(layer.held(), 0u);
  EXPECT_NE(layer.revision(), revision);
}

}  // namespace
