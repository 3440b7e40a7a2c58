// SPDX-License-Identifier: GPL-3.0-or-later
// The picture written to a file against the canvas's own composition: the
// painter's canvas with the map picture of the map cache under the track, the
// the document's places and the legend as the canvas decides it, the scale bar
// and north arrow, and the map credit, for the same scene and size.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CairoPixels.h"
#include "MapTestSupport.h"
#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/Track.h"
#include "map/MapCache.h"
#include "map/MapOverlays.h"
#include "map/MapRenderer.h"
#include "map/OsmReader.h"
#include "map/TrackPicture.h"
#include "view/TrackPainter.h"
#include "view/ViewProjection.h"

namespace {

std::string asset(const char* name) { return std::string(TARNVIK_SOURCE_DIR) + "/data/" + name; }

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Pixels whose colour differs by more than `tolerance` in any channel.
size_t differingPixels(const CairoCanvas& a, const CairoCanvas& b, int tolerance) {
  size_t count = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const uint32_t p = a.raw(x, y), q = b.raw(x, y);
      for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((p >> shift) & 0xff) - static_cast<int>((q >> shift) & 0xff);
        if (std::abs(d) > tolerance) {
          ++count;
          break;
        }
      }
    }
  }
  return count;
}

// Pixels that differ from the canvas's background colour at (1, 1).
size_t drawnPixels(const CairoCanvas& canvas) {
  const uint32_t background = canvas.raw(1, 1);
  size_t count = 0;
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) count += canvas.raw(x, y) != background;
  return count;
}

class TrackPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpx.reset(analyzeXmlFile(asset("test-track.gpx").c_str()));
    ASSERT_TRUE(gpx);
    track = gpx->getTrack(0);
    ASSERT_TRUE(track && track->getWayPointCount() > 1);
    OsmReadResult map = readOsmMap(asset("test-map.osm"));
    ASSERT_TRUE(map.ok());
    ways = std::move(map.ways);
    ASSERT_FALSE(ways.empty());
    flagStart.reset(cairo_image_surface_create_from_png(asset("images/flag_start.png").c_str()));
    flagFinish.reset(cairo_image_surface_create_from_png(asset("images/flag_finish.png").c_str()));
    ASSERT_EQ(cairo_surface_status(flagStart.get()), CAIRO_STATUS_SUCCESS);
  }

  // What the window's canvas shows for the view: its scene, its map cache's
  // picture, its overlays.
  void drawLikeTheCanvas(CairoCanvas& canvas, const ViewState& view) {
    TrackScene scene;
    scene.track = track;
    scene.points = track->getWayPointCount();
    scene.bounds = trackProjectionBounds(*track);
    scene.view = view;
    scene.showMap = true;
    scene.showPlaces = true;
    scene.flagStart = flagStart.get();
    scene.flagFinish = flagFinish.get();
    TrackPainter painter;
    placeCanvasOverlays(painter, scene, canvas.width, canvas.height, LegendChoice::Auto);
    MapCache cache;
    const ViewProjector projector(view, scene.bounds, canvas.width, canvas.height,
                                  trackGroundElevation(*track));
    painter.drawCanvas(canvas.cr, canvas.width, canvas.height, scene, [&](cairo_t* cr) {
      cache.draw(cr, ways, *track, view, canvas.width, canvas.height, 1);
      drawDocumentWaypoints(cr, documentWaypoints(*gpx), projector, view.zoom, canvas.width,
                            canvas.height);
    });
    drawScaleAndNorth(canvas.cr, projector, canvas.width, canvas.height);
    drawMapCredit(canvas.cr, canvas.width);
    if (scene.showLegend)
      renderMapLegend(canvas.cr, canvas.width, canvas.height, untranslated, scene.legendCorner);
  }

  std::unique_ptr<Gpx> gpx;
  const Track* track = nullptr;
  std::vector<OsmWay> ways;
  Surface flagStart, flagFinish;
};

TEST_F(TrackPictureTest, MatchesTheCanvasForTheSameScene) {
  struct Case {
    const char* name;
    int width, height;
    ViewState view;
  };
  ViewState zoomed;
  zoomed.zoom = 3;
  zoomed.panX = 120;
  zoomed.panY = -40;
  ViewState tilted;
  tilted.angleX = 35;
  tilted.angleZ = 20;
  const Case cases[] = {
      {"reset", 900, 600, ViewState()},
      {"reset, legend shown", 1600, 1200, ViewState()},
      {"zoomed", 640, 480, zoomed},
      {"tilted", 700, 700, tilted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CairoCanvas canvas(c.width, c.height);
    drawLikeTheCanvas(canvas, c.view);
    CairoCanvas picture(c.width, c.height);
    TrackPictureOptions options;
    options.view = c.view;
    options.flagStart = flagStart.get();
    options.flagFinish = flagFinish.get();
    options.places = gpx.get();
    ASSERT_TRUE(renderTrackPicture(picture.cr, c.width, c.height, *track, ways, options));
    canvas.save(std::string("track-picture-canvas-") + std::to_string(c.width));
    picture.save(std::string("track-picture-file-") + std::to_string(c.width));

    const size_t pixels = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
    // Both show a map, a track and overlays, not a bare grid...
    EXPECT_GT(drawnPixels(picture), pixels / 50);
    // ...and the same one: a few pixels may differ where the edge of the
    // canvas-sized map picture cuts a label or its anti-aliasing differently.
    EXPECT_LT(differingPixels(canvas, picture, 48), pixels / 500);
  }
}

TEST_F(TrackPictureTest, WithoutWaysNoMapAndNoCredit) {
  CairoCanvas bare(600, 400);
  TrackPictureOptions options;
  ASSERT_TRUE(renderTrackPicture(bare.cr, 600, 400, *track, {}, options));
  CairoCanvas withMap(600, 400);
  ASSERT_TRUE(renderTrackPicture(withMap.cr, 600, 400, *track, ways, options));
  // The credit's box in the top right corner is white over the grid.
  const PixelRgba creditBare = unpremultiplied(bare.raw(590, 8));
  const PixelRgba creditMap = unpremultiplied(withMap.raw(590, 8));
  EXPECT_GT(creditMap.r, creditBare.r);
  EXPECT_GT(differingPixels(bare, withMap, 48), 500u);

  // A track without points draws only the background.
  const Track empty;
  CairoCanvas nothing(100, 100);
  EXPECT_FALSE(renderTrackPicture(nothing.cr, 100, 100, empty, ways, options));
}

// The box of the pixels that differ between two pictures; empty (right <
// left) when none do.
struct PixelBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < left; }
};
PixelBox differingBox(const CairoCanvas& a, const CairoCanvas& b) {
  PixelBox box;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.raw(x, y) != b.raw(x, y)) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

// Pixels of the plain track line's blue inside `box`.
size_t trackBluePixels(const CairoCanvas& canvas, const PixelBox& box) {
  size_t count = 0;
  for (int y = std::max(0, box.top); y <= std::min(canvas.height - 1, box.bottom); ++y)
    for (int x = std::max(0, box.left); x <= std::min(canvas.width - 1, box.right); ++x) {
      const PixelRgba p = unpremultiplied(canvas.raw(x, y));
      count += std::abs(p.r - 0.08) < 0.06 && std::abs(p.g - 0.38) < 0.06 &&
               std::abs(p.b - 0.70) < 0.06;
    }
  return count;
}

TEST_F(TrackPictureTest, TheLegendStandsWhereTheTrackIsNot) {
  using maptest::makeTrack;
  // Some map far off, so that the map and its legend are shown.
  const std::vector<OsmWay> map = {
      maptest::line(OsmFeature::LocalRoad, {{1.0, 1.0}, {1.001, 1.001}})};
  const int w = 600, h = 400;
  // A diagonal from the lower left to the upper right: the legend's first
  // corner, the lower left, is taken. A zigzag through every corner: none is
  // free, and the legend waits for the user.
  auto diagonal = makeTrack({{0, 0}, {0.01, 0.015}});
  auto zigzag = makeTrack({{0, 0}, {0.01, 0}, {0, 0.0075}, {0.01, 0.015}, {0, 0.015}, {0.005, 0},
                           {0.005, 0.015}});
  const struct Case {
    const char* what;
    const Track* track;
    LegendChoice choice;
    bool legendDrawn;
  } cases[] = {
      {"diagonal, legend left to the canvas", diagonal.get(), LegendChoice::Auto, true},
      {"zigzag, legend left to the canvas", zigzag.get(), LegendChoice::Auto, false},
      {"zigzag, legend asked for", zigzag.get(), LegendChoice::Shown, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrackPictureOptions options;
    options.flagStart = flagStart.get();
    options.flagFinish = flagFinish.get();
    options.legend = c.choice;
    CairoCanvas with(w, h), without(w, h);
    ASSERT_TRUE(renderTrackPicture(with.cr, w, h, *c.track, map, options));
    options.legend = LegendChoice::Hidden;
    ASSERT_TRUE(renderTrackPicture(without.cr, w, h, *c.track, map, options));
    with.save(std::string("legend-corner-") + std::to_string(&c - cases));
    const PixelBox legend = differingBox(with, without);
    EXPECT_EQ(!legend.empty(), c.legendDrawn);
    if (legend.empty()) continue;
    // The legend's box, about 286 x 80.
    EXPECT_NEAR(legend.right - legend.left, 286, 3);
    EXPECT_NEAR(legend.bottom - legend.top, 80, 3);
    // Where it stands by itself, the track runs nowhere under it; asked for
    // where no corner is free it covers the track, drawn over it.
    if (c.choice == LegendChoice::Auto) {
      EXPECT_GT(trackBluePixels(without, {0, 0, w - 1, h - 1}), 500u);
      EXPECT_EQ(trackBluePixels(without, legend), 0u);
    } else {
      EXPECT_GT(trackBluePixels(without, legend), 20u);
    }
    EXPECT_EQ(trackBluePixels(with, legend), 0u);
  }
}

TEST_F(TrackPictureTest, TheFittedViewShowsBothFlagsWhole) {
  using maptest::makeTrack;
  // Start at the bottom, finish at the top of the fitted view, on canvases
  // wide and narrow: each flag stands its full height above its point, inside
  // the canvas and under the credit's line.
  auto northward = makeTrack({{0, 0}, {0.004, 0.001}, {0.01, 0}});
  auto southward = makeTrack({{0.01, 0}, {0.004, 0.001}, {0, 0}});
  const int flagHeight = cairo_image_surface_get_height(flagFinish.get());
  ASSERT_EQ(flagHeight, 32);
  for (const Track* t : {northward.get(), southward.get()}) {
    for (auto [w, h] : {std::pair{600, 400}, {300, 500}, {900, 260}}) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
      TrackPictureOptions options;
      CairoCanvas bare(w, h), flagged(w, h);
      ASSERT_TRUE(renderTrackPicture(bare.cr, w, h, *t, ways, options));
      options.flagStart = flagStart.get();
      options.flagFinish = flagFinish.get();
      ASSERT_TRUE(renderTrackPicture(flagged.cr, w, h, *t, ways, options));
      const PixelBox flags = differingBox(bare, flagged);
      ASSERT_FALSE(flags.empty());
      EXPECT_GE(flags.top, 20);  // the credit's box ends at 19
      EXPECT_LE(flags.bottom, h - 37);  // the scale bar's box starts at h - 36
      EXPECT_GE(flags.left, 0);
      EXPECT_LT(flags.right, w);
      // Both flags whole: from the top of the upper one to the foot of the lower.
      EXPECT_GE(flags.bottom - flags.top + 1, flagHeight);
    }
  }
}

TEST(TrackColourRamp, NoColourOfTheRampIsOneOfTheMapsColours) {
  // Every colour the map draws a class in (line, area fill and outline,
  // legend swatch) lies at least 0.2 away (RGB, 0..1 each) from every colour
  // of the ramp, so that no piece of a coloured track reads as a road, water
  // or a forest.
  std::vector<OsmColor> mapColours;
  for (int f = 1; f <= static_cast<int>(OsmFeature::Building); ++f) {
    const OsmFeature feature = static_cast<OsmFeature>(f);
    if (isOsmAreaFeature(feature)) {
      mapColours.push_back(osmAreaStyle(feature).fill);
      mapColours.push_back(osmAreaStyle(feature).outline);
    } else {
      mapColours.push_back(osmLineStyle(feature).color);
    }
  }
  for (const OsmLegendEntry& entry : osmLegendEntries()) mapColours.push_back(entry.swatch);
  ASSERT_GT(mapColours.size(), 20u);
  for (int k = 0; k <= 48; ++k) {
    const TrackColour::Rgb c = TrackColour::rampColour(k / 48.0);
    for (const OsmColor& m : mapColours) {
      const double d = std::sqrt((c.r - m.r) * (c.r - m.r) + (c.g - m.g) * (c.g - m.g) +
                                 (c.b - m.b) * (c.b - m.b));
      EXPECT_GT(d, 0.2) << "ramp at " << k / 48.0 << " against map colour " << m.r << ","
                        << m.g << "," << m.b;
    }
  }
}

}  // namespace
