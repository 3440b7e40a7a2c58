// SPDX-License-Identifier: GPL-3.0-or-later
// The cached map picture: when it is rebuilt, and how it is painted.

#include "map/MapCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map/MapRenderer.h"
#include "MapTestSupport.h"

using namespace maptest;

namespace {

constexpr int kW = 520, kH = 522;

MapCacheKey baseKey(const Track* track) {
  ViewState view;
  view.zoom = 1.5;
  view.angleX = 20;
  view.angleY = 0;
  view.angleZ = 90;
  view.rotation = 0.25;
  view.panX = 12;
  view.panY = -7;
  return mapCacheKey(track, view, kW, kH, 3);
}

}  // namespace

TEST(MapCacheRule, RebuildsExactlyWhenAKeyChanges) {
  const auto track = makeTrack({{48, 11}});
  const auto other = makeTrack({{48, 11}});
  const MapCacheKey built = baseKey(track.get());
  struct Case {
    const char* what;
    void (*change)(MapCacheKey&, const Track*);
    bool rebuild;
  } cases[] = {
      {"nothing", [](MapCacheKey&, const Track*) {}, false},
      {"another track", [](MapCacheKey& k, const Track* t) { k.track = t; }, true},
      {"width", [](MapCacheKey& k, const Track*) { k.width += 1; }, true},
      {"height", [](MapCacheKey& k, const Track*) { k.height -= 1; }, true},
      {"zoom", [](MapCacheKey& k, const Track*) { k.view.zoom *= 1.25; }, true},
      {"zoom NaN", [](MapCacheKey& k, const Track*) { k.view.zoom = NAN; }, true},
      {"angle X", [](MapCacheKey& k, const Track*) { k.view.angleX = 25; }, true},
      {"angle Y", [](MapCacheKey& k, const Track*) { k.view.angleY = 355; }, true},
      {"angle Z", [](MapCacheKey& k, const Track*) { k.view.angleZ = 95; }, true},
      {"rotation", [](MapCacheKey& k, const Track*) { k.view.rotation += 0.01; }, true},
      {"map revision", [](MapCacheKey& k, const Track*) { k.revision += 1; }, true},
      {"pan 0.5 W", [](MapCacheKey& k, const Track*) { k.view.panX += 0.5 * kW; }, false},
      {"pan -0.5 H", [](MapCacheKey& k, const Track*) { k.view.panY -= 0.5 * kH; }, false},
      {"pan 0.8 W and H",
       [](MapCacheKey& k, const Track*) {
         k.view.panX -= 0.8 * kW;
         k.view.panY += 0.8 * kH;
       },
       false},
      {"pan 0.81 W", [](MapCacheKey& k, const Track*) { k.view.panX += 0.81 * kW; }, true},
      {"pan 0.9 W", [](MapCacheKey& k, const Track*) { k.view.panX -= 0.9 * kW; }, true},
      {"pan 0.9 H", [](MapCacheKey& k, const Track*) { k.view.panY += 0.9 * kH; }, true},
      {"pan NaN", [](MapCacheKey& k, const Track*) { k.view.panX = NAN; }, true},
  };
  for (const Case& c : cases) {
    MapCacheKey current = built;
    c.change(current, other.get());
    EXPECT_EQ(mapCacheNeedsRebuild(true, built, current), c.rebuild) << c.what;
    EXPECT_TRUE(mapCacheNeedsRebuild(false, built, current)) << c.what << " without a cache";
  }
  // A cache built with a NaN zoom is never reused.
  MapCacheKey nanBuilt = built;
  nanBuilt.view.zoom = NAN;
  EXPECT_TRUE(mapCacheNeedsRebuild(true, nanBuilt, nanBuilt));
}

TEST(MapCacheRule, StandInPutsTheGroundWhereTheNewViewShowsIt) {
  // A ground point's pixel in the picture built for one view, carried by the
  // stand-in transformation, lands where another view projects it: changes
  // of pan, zoom, rotation, angle Z and canvas size, also with the view
  // tilted. A change of tilt leaves the picture as it was (moved by the pan);
  // another track or map, a size change without the projections' scales, or
  // a view that is not a number, has no stand-in.
  const auto track = makeTrack({{48.000, 11.000}, {48.010, 11.012}}, 300);
  const auto other = makeTrack({{48.000, 11.000}, {48.010, 11.012}}, 300);
  auto projectorOf = [&](const MapCacheKey& key) {
    return ViewProjector(key.view, trackProjectionBounds(*track), key.width, key.height, 300);
  };
  auto position = [&](const MapCacheKey& key, double lat, double lon) {
    double x = 0, y = 0;
    projectorOf(key).project(lat, lon, 300, x, y, true);
    return std::pair{x, y};
  };
  MapCacheKey built = baseKey(track.get());
  built.scale = projectorOf(built).scale();
  struct Case {
    const char* what;
    void (*change)(MapCacheKey&);
  } exact[] = {
      {"nothing", [](MapCacheKey&) {}},
      {"pan", [](MapCacheKey& k) { k.view.panX += 140; k.view.panY -= 333; }},
      {"zoom in", [](MapCacheKey& k) { k.view.zoom *= 2.5; }},
      {"zoom out and pan", [](MapCacheKey& k) { k.view.zoom *= 0.4; k.view.panX -= 80; }},
      {"rotation", [](MapCacheKey& k) { k.view.rotation += 0.3; }},
      {"angle Z", [](MapCacheKey& k) { k.view.angleZ += 25; }},
      {"all of them",
       [](MapCacheKey& k) { k.view.zoom *= 1.6; k.view.angleZ -= 40; k.view.panY += 55; }},
      {"wider canvas", [](MapCacheKey& k) { k.width += 300; }},
      {"lower canvas and zoom", [](MapCacheKey& k) { k.height -= 200; k.view.zoom *= 1.3; }},
  };
  for (const Case& c : exact) {
    MapCacheKey current = built;
    c.change(current);
    current.scale = projectorOf(current).scale();
    const std::optional<cairo_matrix_t> standIn = mapCacheStandIn(built, current);
    ASSERT_TRUE(standIn) << c.what;
    for (const auto& [lat, lon] : {std::pair{48.000, 11.000}, std::pair{48.004, 11.009},
                                   std::pair{48.010, 11.003}, std::pair{47.990, 11.020}}) {
      auto [u, v] = position(built, lat, lon);
      u += built.width;  // picture pixels: the canvas lies in the picture's middle
      v += built.height;
      cairo_matrix_transform_point(&*standIn, &u, &v);
      const auto [x, y] = position(current, lat, lon);
      EXPECT_NEAR(u, x, 1e-6) << c.what;
      EXPECT_NEAR(v, y, 1e-6) << c.what;
    }
  }
  // Without the scales, the zoom stands for them.
  MapCacheKey unscaled = built, zoomed = built;
  unscaled.scale = zoomed.scale = 0;
  zoomed.view.zoom *= 2;
  ASSERT_TRUE(mapCacheStandIn(unscaled, zoomed));
  EXPECT_NEAR(mapCacheStandIn(unscaled, zoomed)->xx, 2, 1e-12);
  MapCacheKey tilted = built;
  tilted.view.angleX += 15;
  tilted.view.panX += 10;
  const std::optional<cairo_matrix_t> asItWas = mapCacheStandIn(built, tilted);
  ASSERT_TRUE(asItWas);
  double u = 700, v = 600;
  cairo_matrix_transform_point(&*asItWas, &u, &v);
  EXPECT_NEAR(u, 700 - kW + 10, 1e-9);
  EXPECT_NEAR(v, 600 - kH, 1e-9);
  struct None {
    const char* what;
    void (*change)(MapCacheKey&, const Track*);
  } none[] = {
      {"another track", [](MapCacheKey& k, const Track* t) { k.track = t; }},
      {"another map", [](MapCacheKey& k, const Track*) { k.revision += 1; }},
      {"width, no scale", [](MapCacheKey& k, const Track*) { k.width += 1; k.scale = 0; }},
      {"height, no scale", [](MapCacheKey& k, const Track*) { k.height -= 1; k.scale = 0; }},
      {"zoom NaN", [](MapCacheKey& k, const Track*) { k.view.zoom = NAN; }},
      {"zoom 0", [](MapCacheKey& k, const Track*) { k.view.zoom = 0; }},
      {"pan NaN", [](MapCacheKey& k, const Track*) { k.view.panY = NAN; }},
      {"rotation infinite", [](MapCacheKey& k, const Track*) { k.view.rotation = INFINITY; }},
  };
  for (const None& c : none) {
    MapCacheKey current = built;
    c.change(current, other.get());
    if (current.scale != 0) current.scale = projectorOf(current).scale();  // as drawAsync keys it
    EXPECT_FALSE(mapCacheStandIn(built, current)) << c.what;
  }
}

TEST(MapCacheRule, StandInServesAMovingViewWhileItCoversTheCanvasSharply) {
  // While the view moves, the kept picture stands in without a new build as
  // long as it covers the whole canvas, is scaled by at most two either way
  // and is tilted by at most a few degrees.
  const auto track = makeTrack({{48.000, 11.000}, {48.010, 11.012}}, 300);
  auto scaled = [&](MapCacheKey key) {
    key.scale = ViewProjector(key.view, trackProjectionBounds(*track), key.width, key.height, 300)
                    .scale();
    return key;
  };
  const MapCacheKey built = scaled(baseKey(track.get()));
  struct Case {
    const char* what;
    void (*change)(MapCacheKey&);
    bool serves;
  } cases[] = {
      {"nothing", [](MapCacheKey&) {}, true},
      {"zoom in 1.9 times", [](MapCacheKey& k) { k.view.zoom *= 1.9; }, true},
      {"zoom in 2.2 times: too coarse", [](MapCacheKey& k) { k.view.zoom *= 2.2; }, false},
      {"zoom out by half", [](MapCacheKey& k) { k.view.zoom *= 0.5; }, true},
      {"zoom out by half and pan: an edge shows",
       [](MapCacheKey& k) { k.view.zoom *= 0.5; k.view.panX += 0.3 * kW; }, false},
      {"zoom out 0.45 times", [](MapCacheKey& k) { k.view.zoom *= 0.45; }, false},
      {"turned by 45 degrees", [](MapCacheKey& k) { k.view.angleZ += 45; }, true},
      {"follow direction turns half round", [](MapCacheKey& k) { k.view.rotation += 3.1; }, true},
      {"tilted by 10 degrees", [](MapCacheKey& k) { k.view.angleX -= 10; }, true},
      {"tilted by 11 degrees", [](MapCacheKey& k) { k.view.angleX += 11; }, false},
      {"angle Y across 0", [](MapCacheKey& k) { k.view.angleY = 355; }, true},
      {"another map", [](MapCacheKey& k) { k.revision += 1; }, false},
      {"zoom NaN", [](MapCacheKey& k) { k.view.zoom = NAN; }, false},
  };
  for (const Case& c : cases) {
    MapCacheKey current = built;
    c.change(current);
    current = scaled(current);  // as drawAsync keys it
    EXPECT_EQ(mapCacheStandInServes(built, current), c.serves) << c.what;
  }
}

class MapCacheDrawing : public ::testing::Test {
 protected:
  MapCacheDrawing() : track(makeTrack({{0.000, 11.000}, {0.010, 11.010}}, 250)) {
    // A single north-south road through the middle and a pond west of it.
    ways.push_back(line(OsmFeature::Motorway, {{-0.010, 11.005}, {0.020, 11.005}}, {"A 7"}));
    ways.push_back(rectangle(OsmFeature::WaterArea, 0.002, 11.001, 0.004, 11.003, {"Pond"}));
    // West of the canvas at pan 0, in the cache's margin.
    ways.push_back(rectangle(OsmFeature::Forest, 0.002, 10.995, 0.008, 10.998, {"West Wood"}));
  }

  // Draws one frame onto a fresh canvas; returns whether the cache rebuilt.
  bool frame(Canvas& canvas, const ViewState& view, size_t revision = 1,
             const Track* which = nullptr) {
    return cache.draw(canvas.cr, ways, which ? *which : *track, view, canvas.width, canvas.height,
                      revision);
  }

  std::unique_ptr<Track> track;
  // The map as the cache's builds hold it, and the same ways for draw.
  std::shared_ptr<std::vector<OsmWay>> shared = std::make_shared<std::vector<OsmWay>>();
  std::vector<OsmWay>& ways = *shared;
  MapCache cache;
};

TEST_F(MapCacheDrawing, SmallPansReuseThePictureShiftedByThePan) {
  ViewState view;
  Canvas first(kW, kH);
  EXPECT_TRUE(frame(first, view));
  ASSERT_NE(cache.surface(), nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(cache.surface()), 3 * kW);
  EXPECT_EQ(cairo_image_surface_get_height(cache.surface()), 3 * kH);

  view.panX = 0.5 * kW;  // 260 pixels
  view.panY = -40;
  Canvas second(kW, kH);
  EXPECT_FALSE(frame(second, view));
  EXPECT_EQ(cache.rebuildCount(), 1u);
  // Every pixel of the second frame is the first frame's pixel 260 to the left
  // and 40 below.
  int compared = 0, differing = 0, painted = 0;
  for (int y = 0; y < kH - 40; y += 3) {
    for (int x = 260; x < kW; x += 3) {
      ++compared;
      if (second.raw(x, y) != first.raw(x - 260, y + 40)) ++differing;
      if (second.raw(x, y) != 0xFFFFFFFFu) ++painted;
    }
  }
  EXPECT_EQ(differing, 0) << "of " << compared;
  EXPECT_GT(painted, 100);
  // The road, drawn at x = 260 in the first frame, is at the right edge now;
  // the wood that lay west of the canvas came in from the cache's margin.
  const Canvas::Rgba road = second.at(kW - 1, 300);
  EXPECT_GT(road.r, road.b + 0.3);
  const OsmAreaStyle wood = osmAreaStyle(OsmFeature::Forest);
  const Canvas::Rgba west = second.at(190, 200);
  EXPECT_NEAR(west.g, over(wood.fill.g, wood.alpha, 1), 0.01);
  EXPECT_NEAR(west.r, over(wood.fill.r, wood.alpha, 1), 0.01);
}

TEST_F(MapCacheDrawing, LargePansZoomRevisionTrackAndSizeRebuild) {
  ViewState view;
  Canvas canvas(kW, kH);
  EXPECT_TRUE(frame(canvas, view));
  EXPECT_FALSE(frame(canvas, view));  // nothing changed

  view.panX = 0.9 * kW;
  EXPECT_TRUE(frame(canvas, view));
  EXPECT_EQ(cache.key().view.panX, 0.9 * kW);  // rebuilt at the new pan
  view.panX += 0.5 * kW;                  // 0.5 W from there: reused
  EXPECT_FALSE(frame(canvas, view));

  view.zoom = 1.25;
  EXPECT_TRUE(frame(canvas, view));
  view.angleX = 5;
  EXPECT_TRUE(frame(canvas, view));
  view.rotation = 0.1;
  EXPECT_TRUE(frame(canvas, view));
  EXPECT_TRUE(frame(canvas, view, 2));  // a new map

  const auto other = makeTrack({{0.000, 11.000}, {0.010, 11.010}});
  EXPECT_TRUE(frame(canvas, view, 2, other.get()));
  EXPECT_FALSE(frame(canvas, view, 2, other.get()));

  Canvas smaller(400, 300);
  EXPECT_TRUE(frame(smaller, view, 2, other.get()));
  EXPECT_EQ(cairo_image_surface_get_width(cache.surface()), 1200);

  cache.destroy();
  EXPECT_EQ(cache.surface(), nullptr);
  EXPECT_TRUE(frame(smaller, view, 2, other.get()));
  EXPECT_EQ(cache.rebuildCount(), 9u);
}

TEST_F(MapCacheDrawing, PictureMatchesDrawingTheMapDirectly) {
  // What the cache shows at its build-time pan is the map drawn straight onto
  // the canvas with the track's projection and ground level.
  ViewState view;
  view.zoom = 2;
  view.angleX = 30;
  view.panX = 17;
  view.panY = -23;
  Canvas cached(kW, kH, 0, 0, 0);
  frame(cached, view);
  Canvas direct(kW, kH, 0, 0, 0);
  const ViewProjector projector(view, trackProjectionBounds(*track), kW, kH, 250);
  renderMapGeometry(direct.cr, ways, projector, view.zoom);
  renderMapLabels(direct.cr, ways, projector, view.zoom);
  int differing = 0, painted = 0;
  for (int y = 0; y < kH; y += 2) {
    for (int x = 0; x < kW; x += 2) {
      const uint32_t a = cached.raw(x, y), b = direct.raw(x, y);
      painted += a != 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        // Compositing through the transparent cache rounds a little differently.
        const int da =
            static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(da) > 2) {
          ++differing;
          break;
        }
      }
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(painted, 500);
}

TEST_F(MapCacheDrawing, EmptyOrOversizedCanvasShowsNothingAndKeepsTheContextUsable) {
  ViewState view;
  struct Case {
    int width, height;
  } cases[] = {{0, 0}, {0, 300}, {12000, 300}};  // 36000 pixels is beyond cairo's limit
  for (const Case& c : cases) {
    Canvas canvas(50, 50);
    EXPECT_TRUE(cache.draw(canvas.cr, ways, *track, view, c.width, c.height, 1));
    EXPECT_FALSE(cache.draw(canvas.cr, ways, *track, view, c.width, c.height, 1));
    EXPECT_EQ(cairo_status(canvas.cr), CAIRO_STATUS_SUCCESS) << c.width;
    EXPECT_EQ(canvas.raw(25, 25), 0xFFFFFFFFu) << c.width;
  }
}

TEST_F(MapCacheDrawing, PaintingLeavesTheCanvasStateAlone) {
  Canvas canvas(kW, kH);
  cairo_set_source_rgb(canvas.cr, 0.25, 0.5, 0.75);
  frame(canvas, ViewState{});
  double r, g, b, a;
  ASSERT_EQ(cairo_pattern_get_rgba(cairo_get_source(canvas.cr), &r, &g, &b, &a),
            CAIRO_STATUS_SUCCESS);
  EXPECT_DOUBLE_EQ(b, 0.75);
}

TEST_F(MapCacheDrawing, MapLiesAtTheTracksGroundLevelWhenTilted) {
  // With the view tilted, a map point at the elevation of the track's first
  // point (250 m) projects where the projection puts that ground point.
  ViewState view;
  view.angleX = 60;
  Canvas canvas(kW, kH);
  frame(canvas, view);
  const ViewProjector projector(view, trackProjectionBounds(*track), kW, kH, 250);
  double x, y;
  projector.project(0.000, 11.005, 250, x, y, true);
  const Canvas::Rgba road = canvas.at(static_cast<int>(x), static_cast<int>(y));
  EXPECT_GT(road.r, road.b + 0.3);

  // A first point without an elevation: the first finite one is the ground,
  // as it is for the track (a NaN ground would leave the map out).
  track->getWayPoint(0)->setElevation(NAN);
  Canvas unknown(kW, kH);
  frame(unknown, view, 2);
  const Canvas::Rgba same = unknown.at(static_cast<int>(x), static_cast<int>(y));
  EXPECT_GT(same.r, same.b + 0.3);
}

// --- Pictures built on the worker thread ------------------------------------

namespace {

// Counts of the pixels of two canvases that differ at all, and of those
// painted (not the white background) in the first.
std::pair<int, int> compareCanvases(const Canvas& a, const Canvas& b) {
  int differing = 0, painted = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      differing += a.raw(x, y) != b.raw(x, y);
      painted += a.raw(x, y) != 0xFFFFFFFFu;
    }
  }
  return {differing, painted};
}

}  // namespace

TEST_F(MapCacheDrawing, AsynchronousBuildShowsTheSamePictureOnceCollected) {
  std::atomic<int> ended{0};
  cache.setBuildEndedCallback([&ended] { ++ended; });
  ViewState view;
  view.zoom = 1.5;
  view.panX = 30;
  Canvas first(kW, kH);
  EXPECT_EQ(cache.drawAsync(first.cr, shared, *track, view, kW, kH, 1), MapCache::Shown::Nothing);
  EXPECT_TRUE(cache.building());
  EXPECT_EQ(cache.surface(), nullptr) << "nothing is kept before it is collected";
  EXPECT_EQ(compareCanvases(first, Canvas(kW, kH)).first, 0) << "nothing painted meanwhile";
  EXPECT_TRUE(cache.finishBuilding());
  EXPECT_FALSE(cache.building());
  EXPECT_EQ(ended.load(), 1);
  EXPECT_EQ(cache.rebuildCount(), 1u);

  Canvas shown(kW, kH);
  EXPECT_EQ(cache.drawAsync(shown.cr, shared, *track, view, kW, kH, 1), MapCache::Shown::Picture);
  EXPECT_FALSE(cache.building());
  MapCache atOnce;
  Canvas expected(kW, kH);
  atOnce.draw(expected.cr, ways, *track, view, kW, kH, 1);
  const auto [differing, painted] = compareCanvases(shown, expected);
  EXPECT_EQ(differing, 0);
  EXPECT_GT(painted, 1000);
  EXPECT_FALSE(cache.collect()) << "nothing more to take";
}

TEST_F(MapCacheDrawing, ANewerRequestReplacesTheOlderOneAndNoneQueueUp) {
  std::atomic<int> ended{0};
  cache.setBuildEndedCallback([&ended] { ++ended; });
  Canvas canvas(kW, kH);
  auto ask = [&](double zoom, double panX = 0) {
    ViewState view;
    view.zoom = zoom;
    view.panX = panX;
    return cache.drawAsync(canvas.cr, shared, *track, view, kW, kH, 1);
  };
  ask(1);
  ASSERT_TRUE(cache.finishBuilding());
  EXPECT_EQ(cache.buildsStarted(), 1u);

  EXPECT_EQ(ask(2), MapCache::Shown::StandIn);
  EXPECT_EQ(cache.buildsStarted(), 2u);
  EXPECT_EQ(ask(2, 40), MapCache::Shown::StandIn) << "the picture underway fits";
  EXPECT_EQ(cache.buildsStarted(), 2u);
  ask(3);  // cancels the zoom-2 build; zoom 3 waits for it to end
  ask(4);  // replaces zoom 3
  EXPECT_EQ(cache.buildsStarted(), 2u);
  EXPECT_TRUE(cache.building());
  EXPECT_TRUE(cache.finishBuilding());
  EXPECT_EQ(cache.buildsStarted(), 3u) << "zoom 3 was never built";
  EXPECT_EQ(cache.rebuildCount(), 2u) << "the cancelled zoom 2 was not kept";
  EXPECT_EQ(cache.key().view.zoom, 4);

  // Back to the kept picture: the build running is not needed any more.
  ask(5);
  EXPECT_EQ(ask(4, 25), MapCache::Shown::Picture);
  EXPECT_FALSE(cache.finishBuilding());
  EXPECT_EQ(cache.key().view.zoom, 4);
  EXPECT_EQ(cache.rebuildCount(), 2u);
  // Every build that ended, cancelled or not, called back.
  EXPECT_EQ(ended.load(), static_cast<int>(cache.buildsStarted()));
}

TEST_F(MapCacheDrawing, TheKeptPictureStandsInScaledUntilTheNewOneIsReady) {
  ViewState view;
  Canvas canvas(kW, kH);
  cache.drawAsync(canvas.cr, shared, *track, view, kW, kH, 1);
  ASSERT_TRUE(cache.finishBuilding());
  view.zoom = 1.5;
  Canvas standIn(kW, kH);
  ASSERT_EQ(cache.drawAsync(standIn.cr, shared, *track, view, kW, kH, 1), MapCache::Shown::StandIn);
  // The pond and the road where the zoomed view puts them, before the
  // zoomed picture exists.
  const ViewProjector projector(view, trackProjectionBounds(*track), kW, kH, 250);
  double x, y;
  projector.project(0.0024, 11.0013, 250, x, y, true);  // off its label in the middle
  ASSERT_TRUE(x > 0 && x < kW && y > 0 && y < kH);
  const Canvas::Rgba pond = standIn.at(x, y);
  EXPECT_GT(pond.b, pond.r + 0.2);
  projector.project(0.0065, 11.005, 250, x, y, true);
  ASSERT_TRUE(x > 0 && x < kW && y > 0 && y < kH);
  const Canvas::Rgba road = standIn.at(x, y);
  EXPECT_GT(road.r, road.b + 0.3);
  EXPECT_TRUE(cache.finishBuilding());
  // A smaller canvas (a window being resized): scaled to the new size.
  Canvas smaller(400, 300);
  EXPECT_EQ(cache.drawAsync(smaller.cr, shared, *track, view, 400, 300, 1),
            MapCache::Shown::StandIn);
  EXPECT_GT(compareCanvases(smaller, Canvas(400, 300)).first, 1000);
  EXPECT_TRUE(cache.finishBuilding());
  // Another map: the old picture does not stand in.
  Canvas other(kW, kH);
  EXPECT_EQ(cache.drawAsync(other.cr, shared, *track, view, kW, kH, 2), MapCache::Shown::Nothing);
  EXPECT_EQ(compareCanvases(other, Canvas(kW, kH)).first, 0);
  cache.stopBuilding();
}

namespace {

// A map big enough that its picture takes a while.
std::shared_ptr<std::vector<OsmWay>> manyRoads() {
  auto roads = std::make_shared<std::vector<OsmWay>>();
  for (int i = 0; i < 4000; ++i) {
    const double lon = 10.99 + 0.00001 * i;
    roads->push_back(line(OsmFeature::PrimaryRoad, {{-0.01, lon}, {0.02, lon + 0.001}},
                          {"Road " + std::to_string(i % 50)}));
  }
  return roads;
}

}  // namespace

TEST_F(MapCacheDrawing, AMapReplacedWhileItsPictureIsBuiltIsHeldByTheBuildUntilItEnds) {
  // A map big enough that its picture takes a while, replaced as soon as its
  // build has started: stopBuilding does not wait for the build, which keeps
  // its own reference to the ways until its thread ends (the address
  // sanitizer build checks that nothing reads them afterwards).
  std::shared_ptr<std::vector<OsmWay>> big = manyRoads();
  const std::weak_ptr<std::vector<OsmWay>> watched = big;
  ViewState view;
  view.zoom = 3;
  Canvas canvas(kW, kH);
  cache.drawAsync(canvas.cr, big, *track, view, kW, kH, 1);
  EXPECT_TRUE(cache.building());
  cache.stopBuilding();
  EXPECT_FALSE(cache.building());
  big.reset();
  EXPECT_EQ(cache.surface(), nullptr) << "the cancelled picture is not kept";
  EXPECT_FALSE(cache.collect());

  // The new map (the fixture's) is built and shown.
  cache.drawAsync(canvas.cr, shared, *track, view, kW, kH, 2);
  EXPECT_TRUE(cache.finishBuilding());
  EXPECT_TRUE(watched.expired()) << "the stopped build let its ways go when it ended";
  EXPECT_EQ(cache.key().revision, 2u);
  Canvas shown(kW, kH);
  EXPECT_EQ(cache.drawAsync(shown.cr, shared, *track, view, kW, kH, 2), MapCache::Shown::Picture);
  MapCache atOnce;
  Canvas expected(kW, kH);
  atOnce.draw(expected.cr, ways, *track, view, kW, kH, 2);
  EXPECT_EQ(compareCanvases(shown, expected).first, 0);
}

TEST_F(MapCacheDrawing, StoppingABuildReturnsWhileItsThreadIsStillBusy) {
  // Every worker is held at the end of its build, in its ended callback,
  // until the test lets them go, which it does only after stopBuilding has
  // returned and a build of another map has been asked for: a stopBuilding
  // (or drawAsync) that waited for the held worker would never return.
  std::mutex mutex;
  std::condition_variable changed;
  int held = 0;
  bool released = false;
  cache.setBuildEndedCallback([&] {
    std::unique_lock<std::mutex> lock(mutex);
    ++held;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
  });
  auto old = std::make_shared<std::vector<OsmWay>>(ways);
  const std::weak_ptr<std::vector<OsmWay>> watched = old;
  ViewState view;
  view.zoom = 2;
  Canvas canvas(kW, kH);
  EXPECT_EQ(cache.drawAsync(canvas.cr, old, *track, view, kW, kH, 1), MapCache::Shown::Nothing);
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return held == 1; });
  }
  cache.stopBuilding();
  EXPECT_FALSE(cache.building());
  old.reset();  // the owner replaces its map
  EXPECT_FALSE(watched.expired()) << "the held build still holds its ways";
  EXPECT_FALSE(cache.collect()) << "a stopped build's picture is not kept";
  EXPECT_EQ(cache.surface(), nullptr);

  // The new map's build starts while the old one's thread is held.
  EXPECT_EQ(cache.drawAsync(canvas.cr, shared, *track, view, kW, kH, 2), MapCache::Shown::Nothing);
  EXPECT_TRUE(cache.building());
  EXPECT_EQ(cache.buildsStarted(), 2u);
  EXPECT_FALSE(watched.expired());
  {
    const std::lock_guard<std::mutex> lock(mutex);
    released = true;
  }
  changed.notify_all();
  EXPECT_TRUE(cache.finishBuilding());
  EXPECT_TRUE(watched.expired()) << "the old ways went with the thread that held them";
  EXPECT_EQ(held, 2);
  EXPECT_EQ(cache.key().revision, 2u) << "the new map's picture is kept";
  EXPECT_EQ(cache.rebuildCount(), 1u);
}

TEST_F(MapCacheDrawing, ACacheDestroyedWhileItBuildsNeverCallsBackAfterwards) {
  // The cache goes while its build runs, and what its callback touches goes
  // right after it: a thread calling back later, or reading the cache, would
  // be caught by the address sanitizer build.
  ViewState view;
  view.zoom = 3;
  Canvas canvas(kW, kH);
  auto calls = std::make_unique<std::atomic<int>>(0);
  {
    MapCache doomed;
    doomed.setBuildEndedCallback([counter = calls.get()] { ++*counter; });
    doomed.drawAsync(canvas.cr, manyRoads(), *track, view, kW, kH, 1);
    EXPECT_TRUE(doomed.building());
  }
  EXPECT_LE(calls->load(), 1);
  calls.reset();
}

// One step after a rest (a wheel step, a key) is built at once; the steps
// that follow it within the settle time are a movement and wait again.
TEST_F(MapCacheDrawing, OneStepAfterARestIsBuiltAtOnce) {
  double now = 0;
  cache.setSettleTime(150, [&now] { return now; });
  Canvas canvas(kW, kH);
  auto ask = [&](double zoom) {
    ViewState view;
    view.zoom = zoom;
    return cache.drawAsync(canvas.cr, shared, *track, view, kW, kH, 1);
  };
  ask(1);
  ASSERT_TRUE(cache.finishBuilding());
  const struct {
    double at;
    double zoom;
    bool atOnce;
    const char* what;
  } steps[] = {
      {1000, 1.5, true, "the first step after a rest"},
      {1040, 1.5 * 1.5, false, "a step 40 ms after it"},
      {1100, 1.5 * 1.5 * 1.5, false, "and another"},
      {1400, 1.5 * 1.5, true, "a step after the view rested again"},
      {1549, 1.5, false, "a step 149 ms after it"},
      {1699, 1, true, "a step 150 ms after that one"},
  };
  for (const auto& step : steps) {
    now = step.at;
    // The picture before is done and kept when its step was built at once.
    const unsigned long started = cache.buildsStarted();
    EXPECT_EQ(ask(step.zoom), MapCache::Shown::StandIn) << step.what;
    EXPECT_EQ(cache.buildsStarted(), started + (step.atOnce ? 1 : 0)) << step.what;
    if (step.atOnce) {
      EXPECT_FALSE(cache.waitsUntil()) << step.what;
    } else if (!cache.building() || cache.waitsUntil()) {
      EXPECT_EQ(cache.waitsUntil(), step.at + 150) << step.what;
    }
    ASSERT_TRUE(cache.finishBuilding()) << step.what;
    EXPECT_EQ(cache.key().view.zoom, step.zoom) << step.what;
  }
}

TEST_F(MapCacheDrawing, AMovingViewIsBuiltOnceItHasRested) {
  // On a clock of the test's: the kept picture stands in for views it serves
  // until the view has rested the settle time; a view it cannot serve is
  // built at once, and a build whose picture will serve is let end.
  double now = 0;
  cache.setSettleTime(150, [&now] { return now; });
  Canvas canvas(kW, kH);
  auto ask = [&](double zoom) {
    ViewState view;
    view.zoom = zoom;
    return cache.drawAsync(canvas.cr, shared, *track, view, kW, kH, 1);
  };
  EXPECT_EQ(ask(1), MapCache::Shown::Nothing);
  EXPECT_EQ(cache.buildsStarted(), 1u) << "with nothing to stand in, built at once";
  ASSERT_TRUE(cache.finishBuilding());

  now = 10;
  EXPECT_EQ(ask(1.2), MapCache::Shown::StandIn);
  EXPECT_EQ(cache.buildsStarted(), 1u);
  EXPECT_TRUE(cache.building());
  EXPECT_EQ(cache.waitsUntil(), 160);
  now = 20;
  ask(1.4);
  EXPECT_EQ(cache.waitsUntil(), 170) << "the view moved on: its time starts again";
  now = 60;
  ask(1.4);
  EXPECT_EQ(cache.waitsUntil(), 170) << "the same view keeps its time";
  now = 169;
  EXPECT_FALSE(cache.collect());
  EXPECT_EQ(cache.buildsStarted(), 1u);
  now = 170;
  EXPECT_FALSE(cache.collect());
  EXPECT_EQ(cache.buildsStarted(), 2u) << "started once the view has rested";
  EXPECT_FALSE(cache.waitsUntil());
  ASSERT_TRUE(cache.finishBuilding());
  EXPECT_EQ(cache.key().view.zoom, 1.4);

  // Zoomed in too far for the kept picture: built at once, and not cancelled
  // by the next step, which its picture serves.
  now = 200;
  ask(5);
  EXPECT_EQ(cache.buildsStarted(), 3u);
  now = 205;
  ask(5.5);
  EXPECT_EQ(cache.buildsStarted(), 3u);
  const unsigned long kept = cache.rebuildCount();
  ASSERT_TRUE(cache.finishBuilding());
  EXPECT_EQ(cache.buildsStarted(), 4u);
  EXPECT_EQ(cache.rebuildCount(), kept + 2) << "the zoom-5 picture was kept on the way";
  EXPECT_EQ(cache.key().view.zoom, 5.5);

  // A pan past the kept picture's margin is built at once: its picture stays
  // of use while the pan moves on.
  now = 250;
  {
    ViewState panned;
    panned.zoom = 5.5;
    panned.panX = 0.9 * kW;
    const unsigned long started = cache.buildsStarted();
    EXPECT_EQ(cache.drawAsync(canvas.cr, shared, *track, panned, kW, kH, 1),
              MapCache::Shown::StandIn);
    EXPECT_EQ(cache.buildsStarted(), started + 1);
    ASSERT_TRUE(cache.finishBuilding());
    panned.panX = 0;
    cache.drawAsync(canvas.cr, shared, *track, panned, kW, kH, 1);
    ASSERT_TRUE(cache.finishBuilding());
  }

  // Back to the kept view before the time: nothing waits any more.
  now = 300;
  EXPECT_EQ(ask(6), MapCache::Shown::StandIn);
  EXPECT_TRUE(cache.waitsUntil());
  EXPECT_EQ(ask(5.5), MapCache::Shown::Picture);
  EXPECT_FALSE(cache.waitsUntil());
  EXPECT_FALSE(cache.building());
  EXPECT_EQ(cache.buildsStarted(), 6u);
  // A waiting request is started at once by finishBuilding.
  ask(6);
  EXPECT_TRUE(cache.finishBuilding());
  EXPECT_EQ(cache.key().view.zoom, 6);
}
