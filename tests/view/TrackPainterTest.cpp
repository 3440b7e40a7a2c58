// SPDX-License-Identifier: GPL-3.0-or-later
// The track canvas, checked on the pixels of cairo image surfaces at the
// places where each element must appear; the comparison of its scenes and of
// the graph's.
#include "view/TrackPainter.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CairoPixels.h"
#include "PainterPixels.h"
#include "TrackFixtures.h"
#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "view/GraphAxis.h"
#include "view/LineLevels.h"
#include "view/StrokeBands.h"
#include "view/TrackProjection.h"

namespace {

// Releases cairo's and fontconfig's caches at the end, so that a leak check
// sees only what the drawing itself might leave behind.
class CairoStaticData : public ::testing::Environment {
 public:
  void TearDown() override {
    cairo_debug_reset_static_data();
    FcFini();
  }
};
const auto* const kCairoStaticData = ::testing::AddGlobalTestEnvironment(new CairoStaticData);

}  // namespace

TEST(TrackPainter, WithoutATrackOnlyBackgroundAndGrid) {
  Canvas c(kW, kH);
  c.fill(1, 0, 1);
  TrackPainter painter;
  bool mapCalled = false;
  TrackScene scene;
  scene.showMap = true;
  EXPECT_FALSE(painter.drawCanvas(c.cr, kW, kH, scene, [&](cairo_t*) { mapCalled = true; }));
  EXPECT_FALSE(mapCalled);
  EXPECT_TRUE(colourAt(c, 25, 25, kBackground));
  EXPECT_TRUE(colourAt(c, 519, 521, kBackground));
  // Grid lines of width 1 on x = 50 and y = 50 cover half of each pixel beside them.
  const Rgb half = rgb((0.96 + 0.88) / 2, (0.97 + 0.90) / 2, (0.98 + 0.92) / 2);
  EXPECT_TRUE(colourAt(c, 50, 25, half, 2));
  EXPECT_TRUE(colourAt(c, 49, 25, half, 2));
  EXPECT_TRUE(colourAt(c, 25, 100, half, 2));
  EXPECT_TRUE(colourAt(c, 51, 25, kBackground));

  // The graph of a missing or empty track is left as it was.
  Canvas g(kSW, kSH);
  g.fill(1, 0, 1);
  Track empty;
  GraphScene graph;
  EXPECT_FALSE(painter.drawGraph(g.cr, kSW, kSH, graph));
  graph.track = &empty;
  EXPECT_FALSE(painter.drawGraph(g.cr, kSW, kSH, graph));
  EXPECT_TRUE(colourAt(g, 100, 60, Rgb{255, 0, 255}, 0));
}

TEST(TrackPainter, TrackLineFlagsAndCursorRing) {
  auto track = eastTrack();
  const TrackProjection projection = flatProjection(*track);
  cairo_surface_t* start = solidFlag(20, 30, kFlagRed);
  cairo_surface_t* finish = solidFlag(20, 30, kFlagGreen);
  TrackScene scene;
  setProjection(scene, projection);
  scene.cursor = 5;  // at (260, 261)
  scene.flagStart = start;
  scene.flagFinish = finish;

  Canvas c(kW, kH);
  TrackPainter painter;
  ASSERT_TRUE(painter.drawCanvas(c.cr, kW, kH, scene));
  c.save("canvas-line");
  // The line, 2.5 wide about y = 261.
  for (int x : {80, 210, 330, 460}) {
    EXPECT_TRUE(colourAt(c, x, 260, kTrackBlue)) << x;
    EXPECT_TRUE(colourAt(c, x, 261, kTrackBlue)) << x;
    EXPECT_TRUE(colourAt(c, x, 257, kBackground)) << x;
  }
  // The start flag's foot stands on point 0 at (28, 261): 20 x 30 above it.
  EXPECT_TRUE(colourAt(c, 28, 260, kFlagRed, 0));
  EXPECT_TRUE(colourAt(c, 18, 232, kFlagRed, 0));
  EXPECT_TRUE(colourAt(c, 37, 245, kFlagRed, 0));
  EXPECT_FALSE(colourAt(c, 28, 262, kFlagRed, 60));
  EXPECT_FALSE(colourAt(c, 28, 229, kFlagRed, 60));
  EXPECT_FALSE(colourAt(c, 16, 245, kFlagRed, 60));
  EXPECT_FALSE(colourAt(c, 39, 245, kFlagRed, 60));
  // The finish flag on point 10 at (492, 261).
  EXPECT_TRUE(colourAt(c, 492, 250, kFlagGreen, 0));
  // The cursor ring: radius 7, 3 wide, over the line; its middle shows the line.
  for (auto [x, y] : {std::pair{267, 261}, {252, 260}, {260, 253}, {259, 268}})
    EXPECT_TRUE(colourAt(c, x, y, kCursorYellow)) << x << "," << y;
  EXPECT_TRUE(colourAt(c, 260, 261, kTrackBlue));
  EXPECT_TRUE(colourAt(c, 262, 257, kBackground));
  cairo_surface_destroy(start);
  cairo_surface_destroy(finish);
}

TEST(TrackPainter, MapIsDrawnUnderTheTrackOnlyWhenAsked) {
  auto track = eastTrack();
  const TrackProjection projection = flatProjection(*track);
  TrackPainter painter;
  for (bool showMap : {false, true}) {
    Canvas c(kW, kH);
    int calls = 0;
    TrackScene scene;
    setProjection(scene, projection);
    scene.showMap = showMap;
    painter.drawCanvas(c.cr, kW, kH, scene, [&](cairo_t* cr) {
      ++calls;
      cairo_set_source_rgb(cr, 0, 1, 0);
      cairo_set_line_width(cr, 30);  // state the map leaves must not leak
      cairo_paint(cr);
    });
    EXPECT_EQ(calls, showMap ? 1 : 0);
    EXPECT_TRUE(colourAt(c, 25, 25, showMap ? kFlagGreen : kBackground));
    EXPECT_TRUE(colourAt(c, 210, 261, kTrackBlue));
    // The line's white casing, 1.5 on either side of its 2.5 (from y 258.25
    // to 263.75): three quarters of rows 258 and 263 over the map.
    if (showMap) {
      EXPECT_NEAR(c.at(210, 258).r, 191, 12);
      EXPECT_NEAR(c.at(210, 263).r, 191, 12);
    }
    EXPECT_TRUE(colourAt(c, 210, 256, showMap ? kFlagGreen : kBackground));
    EXPECT_TRUE(colourAt(c, 210, 266, showMap ? kFlagGreen : kBackground));
  }
}

TEST(TrackPainter, SectionBetweenTheMarkersWithItsFlags) {
  auto track = eastTrack();
  const TrackProjection projection = flatProjection(*track);
  cairo_surface_t* flagA = solidFlag(10, 10, Rgb{0, 0, 255});
  cairo_surface_t* flagB = solidFlag(10, 10, kFlagGreen);
  cairo_surface_t* broken = cairo_image_surface_create_from_png("/nonexistent/flag.png");
  ASSERT_NE(cairo_surface_status(broken), CAIRO_STATUS_SUCCESS);
  TrackPainter painter;
  // Marker A after marker B along the track: the section still runs 2 .. 6.
  for (auto [a, b] : {std::pair{2, 6}, {6, 2}}) {
    TrackScene scene;
    setProjection(scene, projection);
    scene.markA = a;
    scene.markB = b;
    scene.cursor = 2;
    scene.flagA = flagA;
    scene.flagB = flagB;
    scene.flagStart = broken;  // a flag that failed to load is not drawn
    Canvas c(kW, kH);
    ASSERT_TRUE(painter.drawCanvas(c.cr, kW, kH, scene));
    if (a == 2) c.save("canvas-section");
    // x(2) = 120.8, x(6) = 306.4; 4 wide about y = 261.
    EXPECT_TRUE(colourAt(c, 200, 259, kSectionRed));
    EXPECT_TRUE(colourAt(c, 280, 262, kSectionRed));
    EXPECT_TRUE(colourAt(c, 380, 261, kTrackBlue));
    EXPECT_TRUE(colourAt(c, 60, 261, kTrackBlue));
    // The dot on point 4 (x 213.6) is filled red over the line.
    EXPECT_TRUE(colourAt(c, 213, 261, kSectionRed));
    // Flag A on point a, flag B on point b, over the cursor ring.
    const int xa = a == 2 ? 120 : 306, xb = a == 2 ? 306 : 120;
    EXPECT_TRUE(colourAt(c, xa, 255, Rgb{0, 0, 255}, 0)) << a;
    EXPECT_TRUE(colourAt(c, xb, 255, kFlagGreen, 0)) << a;
    // No start flag; the line's start shows.
    EXPECT_TRUE(colourAt(c, 30, 261, kTrackBlue));
    EXPECT_TRUE(colourAt(c, 28, 245, kBackground));
  }
  // One marker only: no section.
  TrackScene one;
  setProjection(one, projection);
  one.markA = 3;
  one.showDirect = true;
  Canvas c(kW, kH);
  painter.drawCanvas(c.cr, kW, kH, one);
  EXPECT_EQ(countNear(c, kSectionRed, 0, 0, kW, kH, 40), 0);
  cairo_surface_destroy(flagA);
  cairo_surface_destroy(flagB);
  cairo_surface_destroy(broken);
}

TEST(TrackPainter, DirectLineHeightLinesAndDots) {
  // A V on the equator: down from the north-west to the south and up to the
  // north-east.
  // Drawn from (28, 203) through (260, 319) to (492, 203).
  auto track = std::make_unique<Track>();
  for (int i = 0; i <= 10; ++i)
    track->addWayPoint(makePoint({0.0005 * std::abs(i - 5), 11 + 0.001 * i, 400}));
  const TrackProjection projection = flatProjection(*track);
  TrackPainter painter;
  for (bool showDirect : {false, true}) {
    TrackScene scene;
    setProjection(scene, projection);
    scene.markA = 0;
    scene.markB = 10;
    scene.showDirect = showDirect;
    Canvas c(kW, kH);
    painter.drawCanvas(c.cr, kW, kH, scene);
    // 1.5 wide about y = 203, over the background in the middle.
    const Rgb p = c.at(260, 203);
    if (showDirect)
      EXPECT_GT(p.r - p.b, 80) << p.r << "," << p.g << "," << p.b;
    else
      EXPECT_TRUE(colourAt(c, 260, 203, kBackground));
  }

  // Height lines: with the option on and the view tilted edge-on, each point
  // stands above its ground position, joined to it by a grey line.
  auto hill = std::make_unique<Track>();
  for (int i = 0; i <= 10; ++i)
    hill->addWayPoint(makePoint({0, 11 + 0.001 * i, i == 5 ? 900.0 : 400.0}));
  ViewState edgeOn;
  edgeOn.angleX = 90;
  const TrackProjection high(*hill, edgeOn, trackProjectionBounds(*hill), kW, kH, true);
  double sx, sy;
  high.project(size_t{5}, sx, sy);
  ASSERT_NEAR(sy, 261 - 500 * 46400 / 111320.0, 1e-6);  // 500 m: 208 px up
  TrackScene heights;
  setProjection(heights, high);
  heights.showHeight = true;
  heights.showWaypoints = true;
  Canvas c(kW, kH);
  painter.drawCanvas(c.cr, kW, kH, heights);
  c.save("canvas-heights");
  // Between the summit and the ground the grey line (alpha 0.42, 1 wide on
  // x = 260: half of each pixel beside it) and the track line meet.
  const Rgb grey = c.at(260, 180);
  EXPECT_LT(grey.r, kBackground.r - 20);
  EXPECT_NEAR(grey.r, grey.b, 25);  // grey, not blue
  // The point dots: filled blue on each point, the summit's too.
  EXPECT_TRUE(colourAt(c, 28 + 46, 261, kDotBlue, 6));
  EXPECT_TRUE(colourAt(c, 260, static_cast<int>(sy), kDotBlue, 6));
  // Without the option the hill lies flat and no grey line is drawn.
  const TrackProjection flat(*hill, edgeOn, trackProjectionBounds(*hill), kW, kH, false);
  TrackScene flatScene;
  setProjection(flatScene, flat);  // the option off
  Canvas f(kW, kH);
  painter.drawCanvas(f.cr, kW, kH, flatScene);
  EXPECT_TRUE(colourAt(f, 260, 180, kBackground));
  EXPECT_TRUE(colourAt(f, 260, 261, kTrackBlue));
}

TEST(TrackPainter, DotsOfADenseTrackLeaveTheLineVisible) {
  // 20000 points on a loop: about a tenth of a pixel apart on the canvas.
  auto track = std::make_unique<Track>();
  for (int i = 0; i < 20000; ++i) {
    const double t = i * 2 * 3.141592653589793 / 20000;
    track->addWayPoint(makePoint({48 + 0.01 * std::sin(t), 11 + 0.015 * std::cos(t)}));
  }
  TrackScene scene;
  setProjection(scene, flatProjection(*track));
  TrackPainter painter;
  Canvas line(kW, kH), dots(kW, kH);
  painter.drawCanvas(line.cr, kW, kH, scene);
  scene.showWaypoints = true;
  painter.drawCanvas(dots.cr, kW, kH, scene);
  dots.save("dots-dense");
  const int lineOnly = countNear(line, kTrackBlue, 0, 0, kW, kH, 6);
  const int lineWithDots = countNear(dots, kTrackBlue, 0, 0, kW, kH, 6);
  const int dotFill = countNear(dots, kDotBlue, 0, 0, kW, kH, 6);
  ASSERT_GT(lineOnly, 1000);
  // The line shows between the dots over most of its length, and dots there are.
  EXPECT_GT(lineWithDots * 100, lineOnly * 30) << lineWithDots << " of " << lineOnly;
  EXPECT_GT(dotFill, 500);

  // Zoomed in, each point of a sparse track has its dot: eleven points 46
  // pixels apart, each with the dot's fill at its centre.
  auto east = eastTrack();
  TrackScene sparse;
  setProjection(sparse, flatProjection(*east));
  sparse.showWaypoints = true;
  Canvas each(kW, kH);
  painter.drawCanvas(each.cr, kW, kH, sparse);
  for (int i = 1; i < 10; ++i)
    EXPECT_TRUE(colourAt(each, static_cast<int>(std::lround(28 + 46.4 * i)), 261, kDotBlue, 6)) << i;
}

TEST(TrackPainter, FreeCursorCross) {
  auto track = eastTrack();
  const TrackProjection projection = flatProjection(*track);
  TrackScene scene;
  setProjection(scene, projection);
  scene.cursor = 5;
  scene.freeCursorMode = true;
  scene.freeLatitude = 0.002;  // 92.8 px north of the line: (260, 168.2)
  scene.freeLongitude = 11.005;
  Canvas c(kW, kH);
  TrackPainter painter;
  painter.drawCanvas(c.cr, kW, kH, scene);
  // Arms of the cross 9 px long, the circle of radius 5, 2.5 wide.
  EXPECT_TRUE(colourAt(c, 259, 160, kFreeOrange, 30));
  EXPECT_TRUE(colourAt(c, 268, 168, kFreeOrange, 30));
  EXPECT_TRUE(colourAt(c, 265, 168, kFreeOrange, 30));
  EXPECT_TRUE(colourAt(c, 266, 161, kBackground, 10));  // between arm and circle
  // No waypoint ring in free mode.
  EXPECT_EQ(countNear(c, kCursorYellow, 240, 240, 280, 280), 0);
}

TEST(TrackPainter, PointsThatAreNotFiniteAreSkipped) {
  // The first point has no latitude, point 4 no longitude, point 0's
  // elevation is not a number either: the rest of the track still shows.
  auto track = eastTrack();
  track->getWayPoint(0)->setLatitude(NAN);
  track->getWayPoint(0)->setElevation(NAN);
  track->getWayPoint(4)->setLongitude(INFINITY);
  const ProjectionBounds bounds = trackProjectionBounds(*track);
  EXPECT_DOUBLE_EQ(bounds.minLon, 11.001);
  EXPECT_DOUBLE_EQ(bounds.maxLon, 11.010);
  ViewState v;
  v.angleX = 30;  // tilted, with the height option: the elevations count
  const TrackProjection projection(*track, v, bounds, kW, kH, true);
  EXPECT_DOUBLE_EQ(projection.groundElevation(), 420);  // point 1's
  auto at = [&](size_t i) {
    double x, y;
    projection.project(i, x, y);
    return std::pair<double, double>{x, y};
  };
  const auto p1 = at(1), p3 = at(3), p7 = at(7), p8 = at(8);
  ASSERT_TRUE(std::isfinite(p1.first) && std::isfinite(p1.second));
  cairo_surface_t* flag = solidFlag(10, 10, kFlagRed);
  TrackScene scene;
  setProjection(scene, projection);
  scene.showHeight = true;
  scene.markA = 0;
  scene.markB = 3;
  scene.showDirect = true;
  scene.cursor = 0;
  scene.flagStart = flag;
  Canvas c(kW, kH);
  TrackPainter painter;
  painter.drawCanvas(c.cr, kW, kH, scene);
  c.save("canvas-not-finite");
  EXPECT_EQ(cairo_status(c.cr), CAIRO_STATUS_SUCCESS);
  // The line runs from point 1 on, past the missing point 4.
  auto mid = [](std::pair<double, double> a, std::pair<double, double> b) {
    return std::pair<int, int>{int((a.first + b.first) / 2), int((a.second + b.second) / 2)};
  };
  const auto m78 = mid(p7, p8), m13 = mid(p1, p3);
  EXPECT_TRUE(colourAt(c, m78.first, m78.second, kTrackBlue, 20));
  EXPECT_TRUE(colourAt(c, int(p1.first) - 30, int(p1.second), kBackground, 12));
  // The section from A (no position) to B: drawn from point 1 to 3.
  EXPECT_TRUE(colourAt(c, m13.first, m13.second, kSectionRed, 20));
  EXPECT_EQ(countNear(c, kFlagRed, 0, 0, kW, kH, 0), 0);  // no flag where point 0 is not
  // The context stays usable for the next frame.
  painter.drawCanvas(c.cr, kW, kH, TrackScene());
  EXPECT_TRUE(colourAt(c, 25, 25, kBackground));
  cairo_surface_destroy(flag);
}

// Two segments of the east track, the second from point 5 on: the gap
// between points 4 and 5 stays empty in the track line and in the A-B
// section across it.
TEST(TrackPainter, NoLineAcrossASegmentBreak) {
  auto track = std::make_unique<Track>();
  for (int i = 0; i <= 10; ++i) {
    if (i == 5) track->beginSegment();
    track->addWayPoint(makePoint({48, 11 + 0.001 * i, 400.0 + 20 * i, 1000 + 10L * i}));
  }
  const TrackProjection projection = flatProjection(*track);
  TrackScene scene;
  setProjection(scene, projection);
  Canvas c(kW, kH);
  TrackPainter painter;
  ASSERT_TRUE(painter.drawCanvas(c.cr, kW, kH, scene));
  c.save("canvas-segments");
  for (int x : {80, 190, 280, 460}) EXPECT_TRUE(colourAt(c, x, 261, kTrackBlue)) << x;
  // Points 4 and 5 lie at x = 213.6 and 260: nothing in between.
  EXPECT_EQ(countNear(c, kTrackBlue, 220, 250, 254, 272), 0);

  scene.markA = 8;
  scene.markB = 2;
  Canvas s(kW, kH);
  painter.drawCanvas(s.cr, kW, kH, scene);
  for (int x : {150, 300}) EXPECT_TRUE(colourAt(s, x, 261, kSectionRed)) << x;
  EXPECT_EQ(countNear(s, kSectionRed, 222, 250, 252, 272), 0);
}

// [SECTION] The shortcuts of the drawing against the literal drawing

TEST(TrackPainter, CopiedDotsMatchDrawnDots) {
  // Dots at many sub-pixel positions: a wavy line of 400 points.
  auto track = std::make_unique<Track>();
  for (int i = 0; i < 400; ++i)
    track->addWayPoint(makePoint({48 + 0.002 * std::sin(i / 7.0), 11 + 0.00003 * i}));
  const TrackProjection projection = flatProjection(*track);
  TrackScene scene;
  setProjection(scene, projection);
  scene.showWaypoints = true;
  scene.markA = 100;
  scene.markB = 180;
  TrackPainter painter;
  Canvas copied(kW, kH), drawn(kW, kH);
  painter.drawCanvas(copied.cr, kW, kH, scene);
  // A user space that is not device space makes the painter draw each dot.
  cairo_translate(drawn.cr, 1e-9, 0);
  painter.drawCanvas(drawn.cr, kW, kH, scene);
  copied.save("dots-copied");
  int maxDiff = 0;
  double meanDiff = 0;
  compare(copied, drawn, kW, kH, maxDiff, meanDiff);
  // At most 1/8 pixel apart: only antialiased edges differ, and slightly.
  EXPECT_LT(maxDiff, 80);
  EXPECT_LT(meanDiff, 0.6);
  EXPECT_GT(countNear(copied, kDotBlue, 0, 0, kW, kH, 4), 1000);
}

// The canvas is drawn again only when its scene compares unequal, so every
// field of the scene (and of the view in it) must take part in the comparison:
// a field left out would be an option that changes nothing on the screen. The
// cursor layer is drawn over the kept picture; everything else is under it.
TEST(TrackScene, EveryFieldTakesPartInTheComparison) {
  auto track = eastTrack();
  auto other = eastTrack();
  int flags[2];  // two distinct addresses standing for flag images
  auto* flag = reinterpret_cast<cairo_surface_t*>(&flags[0]);
  auto* otherFlag = reinterpret_cast<cairo_surface_t*>(&flags[1]);
  TrackScene base;
  setProjection(base, flatProjection(*track));
  base.flagStart = base.flagFinish = base.flagA = base.flagB = flag;
  base.cursor = 2;
  const struct {
    const char* field;
    std::function<void(TrackScene&)> change;
    bool underCursor;  // part of the kept picture
  } cases[] = {
      {"track", [&](TrackScene& s) { s.track = other.get(); }, true},
      {"points", [](TrackScene& s) { s.points += 1; }, true},
      {"bounds.minLat", [](TrackScene& s) { s.bounds.minLat -= 1e-9; }, true},
      {"bounds.maxLat", [](TrackScene& s) { s.bounds.maxLat += 1e-9; }, true},
      {"bounds.minLon", [](TrackScene& s) { s.bounds.minLon -= 1e-9; }, true},
      {"bounds.maxLon", [](TrackScene& s) { s.bounds.maxLon += 1e-9; }, true},
      {"view.angleX", [](TrackScene& s) { s.view.angleX = 5; }, true},
      {"view.angleY", [](TrackScene& s) { s.view.angleY = 5; }, true},
      {"view.angleZ", [](TrackScene& s) { s.view.angleZ = 5; }, true},
      {"view.zoom", [](TrackScene& s) { s.view.zoom = 1.25; }, true},
      {"view.panX", [](TrackScene& s) { s.view.panX = 1; }, true},
      {"view.panY", [](TrackScene& s) { s.view.panY = -1; }, true},
      {"view.rotation", [](TrackScene& s) { s.view.rotation = 0.01; }, true},
      {"view.zoom NaN", [](TrackScene& s) { s.view.zoom = NAN; }, true},
      {"showMap", [](TrackScene& s) { s.showMap = true; }, true},
      {"showHeight", [](TrackScene& s) { s.showHeight = true; }, true},
      {"showDirect", [](TrackScene& s) { s.showDirect = true; }, true},
      {"showWaypoints", [](TrackScene& s) { s.showWaypoints = true; }, true},
      {"showLegend", [](TrackScene& s) { s.showLegend = true; }, true},
      {"showPlaces", [](TrackScene& s) { s.showPlaces = true; }, true},
      {"markA", [](TrackScene& s) { s.markA = 1; }, true},
      {"markB", [](TrackScene& s) { s.markB = 4; }, true},
      {"colourBy", [](TrackScene& s) { s.colourBy = TrackColour::kSpeed; }, true},
      {"colourTitle", [](TrackScene& s) { s.colourTitle = "Tempo"; }, true},
      {"flagStart", [&](TrackScene& s) { s.flagStart = otherFlag; }, true},
      {"flagFinish", [&](TrackScene& s) { s.flagFinish = nullptr; }, true},
      {"revision", [](TrackScene& s) { s.revision += 1; }, true},
      {"mapRevision", [](TrackScene& s) { s.mapRevision += 1; }, true},
      {"cursor", [](TrackScene& s) { s.cursor = 3; }, false},
      {"freeCursorMode", [](TrackScene& s) { s.freeCursorMode = true; }, false},
      {"freeLatitude", [](TrackScene& s) { s.freeLatitude = 48.001; }, false},
      {"freeLongitude", [](TrackScene& s) { s.freeLongitude = 11.001; }, false},
      {"flagA", [&](TrackScene& s) { s.flagA = otherFlag; }, false},
      {"flagB", [&](TrackScene& s) { s.flagB = nullptr; }, false},
  };
  EXPECT_TRUE(base == TrackScene(base));
  for (const auto& c : cases) {
    TrackScene changed = base;
    c.change(changed);
    EXPECT_TRUE(changed != base) << c.field;
    EXPECT_TRUE(base != changed) << c.field;
    EXPECT_EQ(changed.sameBase(base), !c.underCursor) << c.field;
  }

  GraphScene graph;
  graph.track = track.get();
  graph.points = track->getWayPointCount();
  const struct {
    const char* field;
    std::function<void(GraphScene&)> change;
  } graphCases[] = {
      {"track", [&](GraphScene& g) { g.track = other.get(); }},
      {"points", [](GraphScene& g) { g.points -= 1; }},
      {"mode", [](GraphScene& g) { g.mode = 2; }},
      {"axis", [](GraphScene& g) { g.axis = GraphAxis::kClock; }},
      {"noSpeedText", [](GraphScene& g) { g.noSpeedText = "Keine Geschwindigkeiten"; }},
      {"cursor", [](GraphScene& g) { g.cursor = 4; }},
      {"maxText", [](GraphScene& g) { g.maxText = "Höchstwert: "; }},
      {"revision", [](GraphScene& g) { g.revision += 1; }},
  };
  EXPECT_TRUE(graph == GraphScene(graph));
  for (const auto& c : graphCases) {
    GraphScene changed = graph;
    c.change(changed);
    EXPECT_TRUE(changed != graph) << c.field;
  }
}

TEST(TrackPainter, KeptCanvasPictureFollowsEveryChange) {
  // A painter that keeps its picture between frames must show, after any
  // sequence of changes, what a fresh painter shows for the same scene.
  auto track = eastTrack();
  auto other = eastTrack();
  other->getWayPoint(3)->setLatitude(0.0005);
  cairo_surface_t* flagStart = solidFlag(10, 12, kFlagRed);
  cairo_surface_t* flagOther = solidFlag(12, 10, kFlagGreen);
  double mapShade = 0.5;
  const MapPainter map = [&](cairo_t* cr) {
    cairo_set_source_rgb(cr, 0.5, mapShade, 0.5);
    cairo_rectangle(cr, 100, 100, 80, 80);
    cairo_fill(cr);
  };

  struct Frame {
    const char* change;
    std::function<void(ViewState&, TrackScene&, const Track*&, int&, int&)> apply;
  };
  const Frame frames[] = {
      {"first frame", [](ViewState&, TrackScene&, const Track*&, int&, int&) {}},
      {"cursor moved", [](ViewState&, TrackScene& s, const Track*&, int&, int&) { s.cursor = 7; }},
      {"pan", [](ViewState& v, TrackScene&, const Track*&, int&, int&) { v.panX = 13; }},
      {"zoom", [](ViewState& v, TrackScene&, const Track*&, int&, int&) { v.zoom = 1.5; }},
      {"angle", [](ViewState& v, TrackScene&, const Track*&, int&, int&) { v.angleZ = 30; }},
      {"rotation", [](ViewState& v, TrackScene&, const Track*&, int&, int&) { v.rotation = 0.2; }},
      {"marker A", [](ViewState&, TrackScene& s, const Track*&, int&, int&) { s.markA = 2; }},
      {"marker B", [](ViewState&, TrackScene& s, const Track*&, int&, int&) { s.markB = 8; }},
      {"direct", [](ViewState&, TrackScene& s, const Track*&, int&, int&) { s.showDirect = true; }},
      {"dots", [](ViewState&, TrackScene& s, const Track*&, int&, int&) { s.showWaypoints = true; }},
      {"height", [](ViewState& v, TrackScene& s, const Track*&, int&, int&) {
         s.showHeight = true;
         v.angleX = 60;
       }},
      {"start flag", [&](ViewState&, TrackScene& s, const Track*&, int&, int&) {
         s.flagStart = flagStart;
       }},
      {"finish flag", [&](ViewState&, TrackScene& s, const Track*&, int&, int&) {
         s.flagFinish = flagOther;
       }},
      {"map on", [](ViewState&, TrackScene& s, const Track*&, int&, int&) { s.showMap = true; }},
      {"map changed", [&](ViewState&, TrackScene& s, const Track*&, int&, int&) {
         mapShade = 0.9;
         ++s.mapRevision;
       }},
      {"free cursor", [](ViewState&, TrackScene& s, const Track*&, int&, int&) {
         s.freeCursorMode = true;
         s.freeLatitude = 0.001;
         s.freeLongitude = 11.004;
       }},
      {"other track", [&](ViewState&, TrackScene&, const Track*& t, int&, int&) { t = other.get(); }},
      {"smaller", [](ViewState&, TrackScene&, const Track*&, int& w, int& h) {
         w = 300;
         h = 200;
       }},
      {"marker A flag", [&](ViewState&, TrackScene& s, const Track*&, int&, int&) {
         s.flagA = flagOther;
       }},
  };

  TrackPainter kept;
  ViewState view;
  TrackScene scene;
  const Track* shown = track.get();
  int w = kW, h = kH;
  for (const Frame& f : frames) {
    f.apply(view, scene, shown, w, h);
    const TrackProjection projection(*shown, view, trackProjectionBounds(*shown), w, h,
                                     scene.showHeight);
    setProjection(scene, projection);
    Canvas a(w, h), b(w, h);
    kept.drawCanvas(a.cr, w, h, scene, map);
    TrackPainter fresh;
    fresh.drawCanvas(b.cr, w, h, scene, map);
    int maxDiff = 0;
    double meanDiff = 0;
    compare(a, b, w, h, maxDiff, meanDiff);
    EXPECT_EQ(maxDiff, 0) << f.change;
  }
  cairo_surface_destroy(flagStart);
  cairo_surface_destroy(flagOther);
}

namespace {

// A winding ride of `count` points a few metres apart, with a segment break
// every `segmentEvery` points (0: none).
std::unique_ptr<Track> windingRide(size_t count, size_t segmentEvery = 0, double step = 1) {
  auto track = std::make_unique<Track>();
  double lat = 48.1, lon = 11.5, heading = 0.3;
  for (size_t i = 0; i < count; ++i) {
    if (segmentEvery > 0 && i > 0 && i % segmentEvery == 0) track->beginSegment();
    track->addWayPoint(makePoint({lat, lon, 500, static_cast<long>(1000 + i)}));
    heading += 0.09 * std::sin(i * 0.013) + 0.05 * std::sin(i * 0.41);
    lat += step * 3e-5 * std::cos(heading);
    lon += step * 4.5e-5 * std::sin(heading);
  }
  return track;
}

}  // namespace

TEST(TrackLine, SimplifiedLineKeepsEndsMarkersBreaksAndStaysWithinTolerance) {
  // Every point left out lies within the tolerance of the point drawn before
  // it on the same piece; pieces start and end on the first and last finite
  // point of their segment; marker points stay; non-finite points never show.
  const struct {
    size_t points, segmentEvery;
    double zoom, tolerance;
  } cases[] = {{5000, 0, 1, 0.25}, {5000, 700, 1, 2}, {5000, 700, 6, 4}, {300, 7, 1, 8}};
  for (const auto& c : cases) {
    auto track = windingRide(c.points, c.segmentEvery, 0.05);
    ViewState view;
    view.zoom = c.zoom;
    view.angleX = 30;
    const TrackProjection projection = flatProjection(*track, view);
    const size_t n = track->getWayPointCount();
    std::vector<double> xy(2 * n);
    for (size_t i = 0; i < n; ++i) projection.project(i, xy[2 * i], xy[2 * i + 1]);
    xy[2 * 10] = std::nan("");  // a point that cannot be drawn
    const std::vector<size_t> exact = {n / 3, n / 3 + 1, n / 2};
    std::vector<std::uint32_t> line;
    simplifyProjectedLine(*track, xy.data(), 0, n - 1, c.tolerance, exact, line);
    ASSERT_FALSE(line.empty());
    EXPECT_LT(line.size(), n) << "a dense line drops points";

    std::vector<int> pieceOf(n, -1);  // the piece each kept point is drawn in
    int piece = 0;
    std::uint32_t previous = 0;
    bool first = true;
    for (const std::uint32_t i : line) {
      if (i == kLineBreak) {
        ++piece;
        first = true;
        continue;
      }
      ASSERT_LT(i, n);
      if (!first) {
        EXPECT_GT(i, previous);
        for (size_t k = previous + 1; k <= i; ++k)
          EXPECT_TRUE(track->continuesSegment(k)) << "bridges the break before " << k;
      }
      pieceOf[i] = piece;
      previous = i;
      first = false;
    }
    EXPECT_EQ(static_cast<size_t>(piece + 1), track->getSegmentCount()) << c.points;
    EXPECT_EQ(pieceOf[10], -1);
    for (size_t m : exact) EXPECT_GE(pieceOf[m], 0) << "marker " << m;
    for (size_t s = 0; s < track->getSegmentCount(); ++s) {
      const size_t begin = track->getSegmentStart(s);
      const size_t end = s + 1 < track->getSegmentCount() ? track->getSegmentStart(s + 1) - 1 : n - 1;
      const size_t firstFinite = begin == 10 ? 11 : begin;
      EXPECT_GE(pieceOf[firstFinite], 0) << "segment start " << begin;
      EXPECT_GE(pieceOf[end], 0) << "segment end " << end;
    }
    // Distance of every left-out point from the last kept point before it.
    double worst = 0;
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
      if (i == 10) continue;
      if (pieceOf[i] >= 0) {
        kept = i;
        continue;
      }
      worst = std::max(worst, std::hypot(xy[2 * i] - xy[2 * kept], xy[2 * i + 1] - xy[2 * kept + 1]));
    }
    EXPECT_LT(worst, c.tolerance) << c.points << " points, zoom " << c.zoom;
  }
}

TEST(TrackPainter, SimplifiedTrackLineLooksLikeALineThroughEveryPoint) {
  // A 20,000-point ride at three zooms against the grid of an empty canvas
  // with a line through every point (strokes of 128 segments, 2.5 px, round
  // joins): the line covers the same pixels; where the strokes of the two
  // drawings meet at other points an edge pixel may differ.
  auto track = windingRide(20000, 6000);
  for (const double zoom : {1.0, 4.0, 16.0}) {
    ViewState view;
    view.zoom = zoom;
    view.angleX = 30;
    view.angleZ = 15;
    const TrackProjection projection = flatProjection(*track, view);
    TrackScene scene;
    setProjection(scene, projection);
    TrackPainter painter;
    Canvas drawn(kW, kH);
    painter.drawCanvas(drawn.cr, kW, kH, scene);

    Canvas literal(kW, kH);
    TrackPainter empty;
    empty.drawCanvas(literal.cr, kW, kH, TrackScene());
    cairo_set_source_rgb(literal.cr, 0.08, 0.38, 0.70);
    cairo_set_line_width(literal.cr, 2.5);
    cairo_set_line_join(literal.cr, CAIRO_LINE_JOIN_ROUND);
    int segments = 0;
    double x = 0, y = 0;
    for (size_t i = 0; i < track->getWayPointCount(); ++i) {
      projection.project(i, x, y);
      if (i == 0 || !track->continuesSegment(i)) {
        cairo_stroke(literal.cr);
        cairo_move_to(literal.cr, x, y);
        segments = 0;
        continue;
      }
      cairo_line_to(literal.cr, x, y);
      if (++segments == 128) {
        cairo_stroke(literal.cr);
        cairo_move_to(literal.cr, x, y);
        segments = 0;
      }
    }
    cairo_stroke(literal.cr);
    drawn.save("simplified-line-drawn");
    literal.save("simplified-line-literal");

    int moved = 0, line = 0;
    for (int py = 0; py < kH; ++py)
      for (int px = 0; px < kW; ++px) {
        const Rgb p = drawn.at(px, py), q = literal.at(px, py);
        line += near(q, kTrackBlue, 60);
        moved += !near(p, q, 48);
      }
    EXPECT_GT(line, 1500) << "zoom " << zoom;
    EXPECT_LT(moved * 100, line * 8) << "zoom " << zoom << ": " << moved << " of " << line;
  }
}

TEST(TrackPainter, DraggedViewShowsWhatAFreshDrawingShows) {
  // Dragging pans by whole pixels; the canvas is composed from a kept layer of
  // the track then, also after the drag left it and it was drawn anew, and
  // must show what a painter drawing the last view afresh shows. A pan by a
  // fraction of a pixel, a turn and markers set during the drag are drawn anew.
  auto track = windingRide(3000, 1000);
  ViewState view;
  view.angleX = 30;
  view.zoom = 3;
  TrackPainter dragged;
  Canvas c(kW, kH);
  TrackScene scene;
  const std::vector<std::function<void(ViewState&, TrackScene&)>> frames = {
      [](ViewState&, TrackScene&) {},
      [](ViewState& v, TrackScene&) { v.panX += 7; },
      [](ViewState& v, TrackScene&) { v.panY -= 30; },
      [](ViewState& v, TrackScene& s) { v.panX += 600; s.markA = 100; },  // beyond the layer
      [](ViewState& v, TrackScene&) { v.panX -= 3; },
      [](ViewState& v, TrackScene& s) { v.panY += 0.5; s.markB = 2500; s.showDirect = true; },
      [](ViewState& v, TrackScene&) { v.panY += 1; },
      [](ViewState& v, TrackScene&) { v.angleZ = 20; },
      [](ViewState& v, TrackScene&) { v.panX -= 11; },
      [](ViewState& v, TrackScene&) { v.panX -= 11; },
  };
  for (size_t f = 0; f < frames.size(); ++f) {
    frames[f](view, scene);
    const TrackProjection projection = flatProjection(*track, view);
    setProjection(scene, projection);
    dragged.drawCanvas(c.cr, kW, kH, scene);
    TrackPainter fresh;
    Canvas want(kW, kH);
    fresh.drawCanvas(want.cr, kW, kH, scene);
    int maxDiff = 0;
    double meanDiff = 0;
    compare(c, want, kW, kH, maxDiff, meanDiff);
    // Rounding of the points moved by the pan may shade an edge pixel a
    // little differently.
    EXPECT_LE(maxDiff, 16) << "frame " << f;
    EXPECT_LT(meanDiff, 0.01) << "frame " << f;
  }
}

// [SECTION] Coloured track, gradient and the graph's axes

// The east track climbs 20 m per point from 400 to 600 m: coloured by height,
// each step takes the colour of the height at its end, on a scale from 400
// to 600 m (the 2nd and 98th percentile of 11 heights are its ends) in 24
// classes. Expected colours worked out by hand from the five stops of the
// scale: step 1 (420 m, class 2) (36, 122, 209), step 5 (500 m, class 12)
// (67, 185, 61), step 10 (600 m, class 23) (219, 52, 26).
TEST(TrackPainter, TrackColouredByAValueWithItsScale) {
  auto track = eastTrack();
  const TrackProjection projection = flatProjection(*track);
  TrackScene scene;
  setProjection(scene, projection);
  scene.colourBy = TrackColour::kHeight;
  scene.colourTitle = "Height";
  Canvas c(kW, kH);
  TrackPainter painter;
  ASSERT_TRUE(painter.drawCanvas(c.cr, kW, kH, scene));
  c.save("canvas-coloured");
  // Heights 400 + 20 i m on a scale of 400 .. 600 m: the line near point 0
  // (x 50) low on the ramp, near point 4.5 (x 237) in its middle, near
  // point 9.5 (x 470) high on it.
  auto ramp = [](double t) {
    const TrackColour::Rgb r = TrackColour::rampColour(t);
    return rgb(r.r, r.g, r.b);
  };
  EXPECT_TRUE(colourAt(c, 50, 261, ramp(0.05), 30));
  EXPECT_TRUE(colourAt(c, 237, 261, ramp(0.45), 30));
  EXPECT_TRUE(colourAt(c, 470, 261, ramp(0.95), 30));
  EXPECT_EQ(countNear(c, kTrackBlue, 0, 250, kW, 272, 6), 0);  // no plain line under it
  // The scale in the top left corner, which the track leaves free: its
  // title, the bar along the ramp and the two end values.
  EXPECT_GT(countDark(c, 16, 16, 70, 26), 10);
  EXPECT_TRUE(colourAt(c, 19, 33, ramp(0), 12));
  EXPECT_TRUE(colourAt(c, 136, 33, ramp(1), 12));
  EXPECT_GT(countDark(c, 16, 40, 60, 50), 5);    // "400 m"
  EXPECT_GT(countDark(c, 100, 40, 140, 50), 5);  // "600 m"

  // By heart rate on a track without one: the plain line, no scale.
  scene.colourBy = TrackColour::kHeartRate;
  Canvas none(kW, kH);
  painter.drawCanvas(none.cr, kW, kH, scene);
  EXPECT_TRUE(colourAt(none, 237, 261, kTrackBlue));
  EXPECT_EQ(countDark(none, 10, 10, 70, 26), 0);

  // Off again: the plain line, no scale.
  scene.colourBy = TrackColour::kPlain;
  Canvas plain(kW, kH);
  painter.drawCanvas(plain.cr, kW, kH, scene);
  EXPECT_TRUE(colourAt(plain, 237, 261, kTrackBlue));
  EXPECT_EQ(countDark(plain, 10, 10, 70, 26), 0);
}

namespace {

// sRGB component to linear light.
double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// Relative luminance of a colour as seen with normal vision, and as
// deuteranopes and protanopes see it (the dichromat simulation of Viénot,
// Brettel and Mollon 1999, in linear RGB).
struct Seen {
  double normal, deutan, protan;
};
Seen luminances(const TrackColour::Rgb& c) {
  const double r = linear(c.r), g = linear(c.g), b = linear(c.b);
  auto y = [](double R, double G, double B) { return 0.2126 * R + 0.7152 * G + 0.0722 * B; };
  const double dr = 0.29275 * r + 0.70725 * g, db = -0.02234 * r + 0.02234 * g + b;
  const double pr = 0.11238 * r + 0.88762 * g, pb = 0.00401 * r - 0.00401 * g + b;
  return {y(r, g, b), y(dr, dr, db), y(pr, pr, pb)};
}

}  // namespace

TEST(TrackColour, TheRampReadsInOrderWithoutTellingRedFromGreen) {
  // Along the ramp the lightness rises all the way, for normal vision and as
  // people with red-green colour blindness see it: low and high values never
  // look alike, nor does the order turn. The ends lie well apart.
  Seen last = luminances(TrackColour::rampColour(0));
  for (int k = 1; k <= 48; ++k) {
    const Seen now = luminances(TrackColour::rampColour(k / 48.0));
    EXPECT_GT(now.normal, last.normal) << k;
    EXPECT_GT(now.deutan, last.deutan) << k;
    EXPECT_GT(now.protan, last.protan) << k;
    last = now;
  }
  const Seen low = luminances(TrackColour::rampColour(0));
  const Seen high = luminances(TrackColour::rampColour(1));
  EXPECT_GT(high.deutan / low.deutan, 10);
  EXPECT_GT(high.protan / low.protan, 10);
  // The classes the line is stroked in follow the same order.
  for (int c = 1; c < TrackColour::kClasses; ++c)
    EXPECT_GT(luminances(TrackColour::classColour(c)).deutan,
              luminances(TrackColour::classColour(c - 1)).deutan)
        << c;
}

TEST(TrackColour, OneValueThroughoutTakesTheRampsMiddle) {
  // A flat track coloured by height: every height the same, no scale from
  // low to high; the line and the scale's bar in the ramp's middle colour,
  // and the one value under the bar.
  const TrackColour::Scale flat = TrackColour::scaleOf({420, 420, 420, NAN});
  EXPECT_FALSE(flat.ok);
  EXPECT_EQ(TrackColour::classOf(420, flat), TrackColour::kClasses / 2);
  EXPECT_EQ(TrackColour::classOf(NAN, flat), -1);
  auto track = std::make_unique<Track>();
  for (int i = 0; i <= 10; ++i) track->addWayPoint(makePoint({0, 11 + 0.001 * i, 420.0}));
  TrackScene scene;
  setProjection(scene, flatProjection(*track));
  scene.colourBy = TrackColour::kHeight;
  scene.colourTitle = "Height";
  Canvas c(kW, kH);
  TrackPainter painter;
  ASSERT_TRUE(painter.drawCanvas(c.cr, kW, kH, scene));
  c.save("canvas-coloured-flat");
  const TrackColour::Rgb middle = TrackColour::rampColour(0.5);
  for (int x : {60, 260, 460}) EXPECT_TRUE(colourAt(c, x, 261, rgb(middle.r, middle.g, middle.b), 12)) << x;
  for (int x : {20, 78, 136}) EXPECT_TRUE(colourAt(c, x, 33, rgb(middle.r, middle.g, middle.b), 12)) << x;
  // "420 m" in the middle under the bar, nothing at its ends.
  EXPECT_GT(countDark(c, 60, 40, 100, 50), 5);
  EXPECT_EQ(countDark(c, 16, 40, 40, 50), 0);
}

TEST(TrackColour, TheScalesNumbersFollowTheDecimalSeparator) {
  const struct {
    double value;
    int mode;
    const char* point;
    const char* text;
  } cases[] = {
      {-1.94, TrackGraph::kGradient, ",", "-1,9 %"},
      {0, TrackGraph::kSpeed, ",", "0,0 km/h"},
      {12.26, TrackGraph::kSpeed, ".", "12.3 km/h"},
      {352.4, TrackGraph::kHeight, ",", "352 m"},
      {NAN, TrackGraph::kSpeed, ",", "-"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TrackColour::scaleLabel(c.value, c.mode, c.point), c.text) << c.text;

  // On the canvas: by speed, the scale's end values have a decimal, written
  // with the window's separator; only the numbers under the bar differ.
  auto track = eastTrack();
  TrackScene scene;
  setProjection(scene, flatProjection(*track));
  scene.colourBy = TrackColour::kSpeed;
  scene.colourTitle = "Geschwindigkeit";
  scene.decimalPoint = ",";
  TrackScene english = scene;
  english.decimalPoint = ".";
  EXPECT_FALSE(scene == english);  // the separator is part of the picture
  Canvas de(kW, kH), en(kW, kH);
  TrackPainter painter;
  painter.drawCanvas(de.cr, kW, kH, scene);
  painter.drawCanvas(en.cr, kW, kH, english);
  de.save("canvas-scale-decimal-comma");
  int numbers = 0, elsewhere = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool differs = !near(de.at(x, y), en.at(x, y), 0);
      const bool underBar = x >= 12 && x < 150 && y >= 38 && y < 56;
      (underBar ? numbers : elsewhere) += differs;
    }
  EXPECT_GT(numbers, 4);
  EXPECT_EQ(elsewhere, 0);
}

TEST(TrackColour, MeansOfRunsOfPoints) {
  // The mean of the finite values of points first .. last; none finite, or
  // a run beyond the values, gives NaN. Values far from 0 keep their small
  // differences (the sums are taken from the first finite value).
  const std::vector<double> values = {NAN, 2, 4, NAN, 9, 1e9 + 1, 1e9 + 2, NAN};
  TrackColour::ValueSums sums;
  sums.assign(values);
  const struct {
    size_t first, last;
    double mean;
  } cases[] = {{1, 1, 2},       {1, 2, 3},          {0, 4, 5},  {2, 4, 6.5},
               {5, 6, 1e9 + 1.5}, {0, 0, NAN},      {3, 3, NAN}, {7, 7, NAN},
               {6, 8, NAN},     {2, 1, NAN}};
  for (const auto& c : cases) {
    const double mean = sums.mean(c.first, c.last);
    if (std::isnan(c.mean)) {
      EXPECT_TRUE(std::isnan(mean)) << c.first << ".." << c.last << ": " << mean;
    } else {
      EXPECT_DOUBLE_EQ(mean, c.mean) << c.first << ".." << c.last;
    }
  }
  sums.clear();
  EXPECT_TRUE(std::isnan(sums.mean(1, 2)));
}

TEST(TrackPainter, LinesInBandsShowWhatOneStrokeShows) {
  // A 30,000-point ride whose speeds jump from point to point: on an image
  // canvas the line (plain or coloured by speed), the A-B section and the
  // height lines are stroked in bands of rows on several threads, and on one
  // thread whole. Every pixel is the same, from the levels and through every
  // point, turned and zoomed in.
  auto track = std::make_unique<Track>();
  double lat = 48.1, lon = 11.5, heading = 0.3;
  for (size_t i = 0; i < 30000; ++i) {
    track->addWayPoint(
        makePoint({lat, lon, 500 + 40 * std::sin(i * 0.002), static_cast<long>(1000 + i)}));
    const double step = 0.5 + (i * 7919 % 101) / 100.0;
    heading += 0.09 * std::sin(i * 0.013) + 0.05 * std::sin(i * 0.41);
    lat += step * 3e-5 * std::cos(heading);
    lon += step * 4.5e-5 * std::sin(heading);
  }
  const struct {
    bool levels;
    double zoom, angleZ;
    int colourBy;
    bool showHeight;
  } cases[] = {{true, 1, 15, TrackColour::kSpeed, false},
               {true, 3, 100, TrackColour::kSpeed, false},
               {false, 1, 15, TrackColour::kSpeed, false},
               {true, 1, 15, TrackColour::kPlain, false},
               {true, 3, 100, TrackColour::kPlain, false},
               {false, 1, 40, TrackColour::kPlain, false},
               {true, 2, 60, TrackColour::kPlain, true},
               {false, 1, 60, TrackColour::kPlain, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.levels ? "levels" : "every point") << ", zoom " << c.zoom << ", colour "
                 << c.colourBy << (c.showHeight ? ", height lines" : ""));
    ViewState view;
    view.angleX = 30;
    view.angleZ = c.angleZ;
    view.zoom = c.zoom;
    TrackScene scene;
    setProjection(scene, flatProjection(*track, view, c.showHeight));
    scene.colourBy = c.colourBy;
    scene.markA = 4000;
    scene.markB = 19000;
    TrackPainter banded, whole;
    banded.useLineLevels(c.levels);
    whole.useLineLevels(c.levels);
    Canvas drawn(kW, kH), want(kW, kH);
    banded.drawCanvas(drawn.cr, kW, kH, scene);
    setStrokeThreads(1);
    whole.drawCanvas(want.cr, kW, kH, scene);
    setStrokeThreads(0);
    int differ = 0, coloured = 0, section = 0;
    for (int py = 0; py < kH; ++py)
      for (int px = 0; px < kW; ++px) {
        const Rgb p = drawn.at(px, py), q = want.at(px, py);
        differ += !near(p, q, 0);
        coloured += !near(q, kBackground, 30) && !near(q, rgb(0.88, 0.90, 0.92), 30);
        section += near(q, rgb(0.82, 0.12, 0.10), 10);
      }
    EXPECT_GT(coloured, 2000);
    EXPECT_GT(section, 300);
    EXPECT_EQ(differ, 0);
  }
}

TEST(TrackColour, ScaleRampAndClasses) {
  // Percentiles: 2 % and 98 % of 101 values 0 .. 100 are 2 and 98; a stray
  // value far out does not stretch the scale.
  std::vector<double> values;
  for (int i = 0; i <= 100; ++i) values.push_back(i);
  values.push_back(NAN);
  TrackColour::Scale s = TrackColour::scaleOf(values);
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.low, 2);
  EXPECT_EQ(s.high, 98);
  values[50] = 1e6;
  s = TrackColour::scaleOf(values);
  EXPECT_EQ(s.high, 99);  // the 98th percentile of the rest
  EXPECT_EQ(TrackColour::classOf(2, s), 0);
  EXPECT_EQ(TrackColour::classOf(-40, s), 0);
  EXPECT_EQ(TrackColour::classOf(1e6, s), TrackColour::kClasses - 1);
  EXPECT_EQ(TrackColour::classOf(50.5, s), 12);  // (50.5 - 2) / 97 of 24 classes: 12.0
  EXPECT_EQ(TrackColour::classOf(NAN, s), -1);
  EXPECT_FALSE(TrackColour::scaleOf({5, 5, 5}).ok);
  const TrackColour::Rgb mid = TrackColour::rampColour(0.5);
  EXPECT_DOUBLE_EQ(mid.r, 0.74);  // the magenta stop
  EXPECT_DOUBLE_EQ(mid.g, 0.12);
  const TrackColour::Rgb end = TrackColour::rampColour(7);
  EXPECT_DOUBLE_EQ(end.g, 0.66);  // clamped to the light pink end
}

// [SECTION] The line drawn from its levels

TEST(TrackPainter, SectionAndLineOfASimplifiedTrackMeetAtTheMarkers) {
  // 8001 points due east along the equator, 0.01 / 8000 degrees apart: every
  // level but the first keeps the two ends only, and the markers lie between
  // them. The section runs from marker to marker exactly, and so does the
  // line; the rest of the line is blue. x(i) = 28 + 464 i / 8000 on y = 261.
  auto track = std::make_unique<Track>();
  for (int i = 0; i <= 8000; ++i) track->addWayPoint(makePoint({0, 11 + 0.01 * i / 8000, 400}));
  const struct {
    int a, b;
    double zoom;
  } cases[] = {{2000, 6000, 1}, {6000, 1000, 1}, {3141, 3359, 4}};
  for (const auto& c : cases) {
    ViewState view;
    view.zoom = c.zoom;
    const TrackProjection projection = flatProjection(*track, view);
    TrackScene scene;
    setProjection(scene, projection);
    scene.markA = c.a;
    scene.markB = c.b;
    TrackPainter painter;
    Canvas canvas(kW, kH);
    painter.drawCanvas(canvas.cr, kW, kH, scene);
    canvas.save("markers-" + std::to_string(c.a));
    double xa = 0, xb = 0, y = 0;
    projection.project(static_cast<size_t>(std::min(c.a, c.b)), xa, y);
    projection.project(static_cast<size_t>(std::max(c.a, c.b)), xb, y);
    ASSERT_NEAR(y, 261, 1e-6);
    const int row = 261;
    SCOPED_TRACE(::testing::Message()
                 << "markers " << c.a << ", " << c.b << " at " << xa << ", " << xb);
    // The section's first dot (red, radius 4, a light ring) stands on the
    // marker; the next one at least 12 pixels on.
    EXPECT_TRUE(colourAt(canvas, static_cast<int>(std::floor(xa)) - 8, row, kTrackBlue, 6));
    EXPECT_TRUE(colourAt(canvas, static_cast<int>(std::ceil(xa)) + 5, row, kSectionRed, 6));
    EXPECT_TRUE(colourAt(canvas, static_cast<int>(std::floor(xb)) - 2, row, kSectionRed, 6));
    EXPECT_TRUE(colourAt(canvas, static_cast<int>(std::ceil(xb)) + 1, row, kTrackBlue, 6));
  }
}

TEST(TrackPainter, SimplifiedLineAtManyAnglesAndZoomsLooksLikeTheFullDrawing) {
  // A hilly 20,000-point ride with breaks, drawn from its levels and through
  // every projected point (the drawing while the levels are made, itself
  // tested against the literal line): the same pixels but for a few where
  // strokes meet at other points, with the height lines and dots too; and
  // coloured by height, the same colours along the line.
  auto track = std::make_unique<Track>();
  double lat = 48.1, lon = 11.5, heading = 0.3;
  for (size_t i = 0; i < 20000; ++i) {
    if (i > 0 && i % 6000 == 0) track->beginSegment();
    const double ele = 500 + 200 * std::sin(i * 0.001);
    track->addWayPoint(makePoint({lat, lon, ele, static_cast<long>(1000 + i)}));
    heading += 0.09 * std::sin(i * 0.013) + 0.05 * std::sin(i * 0.41);
    lat += 3e-5 * std::cos(heading);
    lon += 4.5e-5 * std::sin(heading);
  }
  const struct {
    int angleX, angleY, angleZ;
    double zoom;
    bool height, dots;
    int colour;
  } cases[] = {
      {30, 0, 15, 1, false, false, 0},  {0, 0, 0, 4, false, false, 0},
      {60, 20, 200, 16, false, false, 0}, {45, 0, 90, 1, true, false, 0},
      {30, 0, 15, 4, false, true, 0},   {30, 0, 15, 1, false, false, TrackColour::kHeight},
      {70, 0, 300, 8, false, false, TrackColour::kHeight}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "angles " << c.angleX << "/" << c.angleY << "/"
                                      << c.angleZ << ", zoom " << c.zoom
                                      << (c.height ? ", height" : "") << (c.dots ? ", dots" : "")
                                      << ", colour " << c.colour);
    ViewState view;
    view.angleX = c.angleX;
    view.angleY = c.angleY;
    view.angleZ = c.angleZ;
    view.zoom = c.zoom;
    const TrackProjection projection = flatProjection(*track, view, c.height);
    TrackScene scene;
    setProjection(scene, projection);
    scene.showWaypoints = c.dots;
    scene.colourBy = c.colour;
    scene.markA = 7000;
    scene.markB = 7400;
    TrackPainter levels, full;
    full.useLineLevels(false);
    Canvas drawn(kW, kH), want(kW, kH);
    levels.drawCanvas(drawn.cr, kW, kH, scene);
    full.drawCanvas(want.cr, kW, kH, scene);
    drawn.save("levels-" + std::to_string(&c - cases));
    want.save("levels-full-" + std::to_string(&c - cases));
    int moved = 0, line = 0;
    for (int py = 0; py < kH; ++py)
      for (int px = 0; px < kW; ++px) {
        const Rgb p = drawn.at(px, py), q = want.at(px, py);
        line += !near(q, kBackground, 30) && !near(q, rgb(0.88, 0.90, 0.92), 30);
        moved += !near(p, q, 48);
      }
    EXPECT_GT(line, 1500);
    if (!c.dots) {
      EXPECT_LT(moved * 100, line * 8) << moved << " of " << line;
      continue;
    }
    // The dots sit at other points of the line than before, as far apart.
    const int dots = countNear(drawn, kDotBlue, 0, 0, kW, kH, 6);
    const int wantDots = countNear(want, kDotBlue, 0, 0, kW, kH, 6);
    EXPECT_GT(wantDots, 500);
    EXPECT_GT(dots * 4, wantDots * 3) << dots << " dot pixels, before " << wantDots;
    EXPECT_LT(dots * 3, wantDots * 4) << dots << " dot pixels, before " << wantDots;
  }
}

TEST(TrackPainter, LevelsOfALongTrackAreMadeAsideAndThenDrawn) {
  // A track too long for its levels to be made at once is drawn through
  // every point until they are ready, then from them; a painter that goes,
  // or turns to another track, while they are being made stops that work.
  auto first = windingRide(TrackPainter::kLevelsAtOnce + 30000, 9000, 0.2);
  auto second = windingRide(TrackPainter::kLevelsAtOnce + 20000, 0, 0.3);
  ViewState view;
  view.angleX = 30;
  for (int round = 0; round < 2; ++round) {
    TrackPainter painter;
    TrackScene scene;
    setProjection(scene, flatProjection(*first, view));
    Canvas c(kW, kH);
    painter.drawCanvas(c.cr, kW, kH, scene);  // starts the worker
    if (round == 0) continue;                 // the painter goes while it works
    setProjection(scene, flatProjection(*second, view));
    painter.drawCanvas(c.cr, kW, kH, scene);  // another track: the first work stops
    painter.finishLineLevels();
    view.angleZ = 10;  // a turn draws anew, now from the levels
    setProjection(scene, flatProjection(*second, view));
    painter.drawCanvas(c.cr, kW, kH, scene);
    TrackPainter full;
    full.useLineLevels(false);
    Canvas want(kW, kH);
    full.drawCanvas(want.cr, kW, kH, scene);
    int maxDiff = 0;
    double meanDiff = 0;
    compare(c, want, kW, kH, maxDiff, meanDiff);
    EXPECT_GT(maxDiff, 0) << "drawn from the levels, which leave points out";
    EXPECT_LT(meanDiff, 1.0);
  }
}


TEST(TrackPainter, OfferedLevelsDrawALongTrackFromItsFirstFrame) {
  // Levels made beforehand for the track, bounds and height option of the
  // scene are drawn at once: the picture a painter shows once its own levels
  // are made. Levels for other bounds or another height option are not
  // taken: the first frame is drawn through every point, as without levels.
  auto track = windingRide(TrackPainter::kLevelsAtOnce + 30000, 9000, 0.2);
  ViewState view;
  view.angleX = 25;
  view.zoom = 2;
  for (const bool height : {false, true}) {
    TrackScene scene;
    setProjection(scene, flatProjection(*track, view, height));
    auto levelsFor = [&](const ProjectionBounds& bounds, bool withHeight) {
      LineLevels levels;
      EXPECT_TRUE(levels.build(trackLocalPoints(*track, bounds, withHeight)));
      return levels;
    };
    // Its own levels, made aside and then drawn (a turn and back draws anew).
    TrackPainter own;
    Canvas want(kW, kH);
    own.drawCanvas(want.cr, kW, kH, scene);
    own.finishLineLevels();
    TrackScene turned = scene;
    turned.view.angleZ = 5;
    own.drawCanvas(want.cr, kW, kH, turned);
    own.drawCanvas(want.cr, kW, kH, scene);

    TrackPainter offered;
    offered.offerLineLevels(*track, scene.bounds, height, levelsFor(scene.bounds, height));
    Canvas got(kW, kH);
    offered.drawCanvas(got.cr, kW, kH, scene);
    int maxDiff = 0;
    double meanDiff = 0;
    compare(got, want, kW, kH, maxDiff, meanDiff);
    EXPECT_EQ(maxDiff, 0) << "height " << height;

    TrackPainter full;
    full.useLineLevels(false);
    Canvas every(kW, kH);
    full.drawCanvas(every.cr, kW, kH, scene);
    ProjectionBounds moved = scene.bounds;
    moved.maxLat += 0.01;
    for (const auto& [bounds, withHeight] :
         {std::pair{moved, height}, std::pair{scene.bounds, !height}}) {
      TrackPainter wrong;
      wrong.offerLineLevels(*track, bounds, withHeight, levelsFor(bounds, withHeight));
      Canvas first(kW, kH);
      wrong.drawCanvas(first.cr, kW, kH, scene);
      compare(first, every, kW, kH, maxDiff, meanDiff);
      EXPECT_EQ(maxDiff, 0) << "height " << height << " offered " << withHeight;
    }
  }
}
