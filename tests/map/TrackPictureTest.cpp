// SPDX-License-Identifier: GPL-3.0-or-later
// The picture written to a file against the canvas's own composition: the
// painter's canvas with the map picture of the map cache under the track, the
// the document's places and the legend as the canvas decides it, the scale bar
// and north arrow, and the map credit, for the same scene and size.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "CairoPixels.h"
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

}  // namespace
