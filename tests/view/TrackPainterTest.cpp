// The track canvas and the statistics graph, checked on the pixels of cairo
// image surfaces at the places where each element must appear.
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

constexpr int kW = 520, kH = 522;     // the canvas at the design size
constexpr int kSW = 520, kSH = 130;   // the statistics graph

struct Rgb {
  int r, g, b;
};

// Colours of the drawing, as 8-bit values.
Rgb rgb(double r, double g, double b) {
  return {int(std::lround(r * 255)), int(std::lround(g * 255)), int(std::lround(b * 255))};
}
const Rgb kBackground = rgb(0.96, 0.97, 0.98);
const Rgb kTrackBlue = rgb(0.08, 0.38, 0.70);
const Rgb kSectionRed = rgb(0.82, 0.12, 0.10);
const Rgb kCursorYellow = rgb(1.0, 0.72, 0.05);
const Rgb kFreeOrange = rgb(0.92, 0.32, 0.10);
const Rgb kDotBlue = rgb(0.10, 0.32, 0.60);
const Rgb kGraphBackground = rgb(0.98, 0.98, 0.98);
const Rgb kGraphGrid = rgb(0.86, 0.88, 0.90);
const Rgb kPrimary = rgb(0.12, 0.42, 0.68);
const Rgb kSecondary = rgb(0.82, 0.30, 0.12);
const Rgb kGraphCursor = rgb(0.90, 0.55, 0.05);
const Rgb kFlagRed{255, 0, 0};
const Rgb kFlagGreen{0, 255, 0};

// An image surface with the cairo context the painter draws on; pixels read
// as stored, 8 bits per channel.
struct Canvas : CairoCanvas {
  using CairoCanvas::CairoCanvas;
  Rgb at(int x, int y) const {
    const uint32_t p = raw(x, y);
    return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
  }
};

bool near(Rgb a, Rgb b, int tolerance = 3) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

::testing::AssertionResult colourAt(Canvas& c, int x, int y, Rgb want, int tolerance = 3) {
  const Rgb got = c.at(x, y);
  if (near(got, want, tolerance)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << got.r << ","
                                       << got.g << "," << got.b << ", want " << want.r << ","
                                       << want.g << "," << want.b;
}

int countNear(Canvas& c, Rgb want, int x0, int y0, int x1, int y1, int tolerance = 12) {
  int count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) count += near(c.at(x, y), want, tolerance);
  return count;
}

int countDark(Canvas& c, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgb p = c.at(x, y);
      count += p.r < 100 && p.g < 100 && p.b < 100;
    }
  return count;
}

// Largest and mean difference of two equally sized surfaces, over all channels.
void compare(Canvas& a, Canvas& b, int w, int h, int& maxDiff, double& meanDiff) {
  maxDiff = 0;
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb p = a.at(x, y), q = b.at(x, y);
      const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
      maxDiff = std::max(maxDiff, d);
      sum += d;
    }
  meanDiff = sum / (w * h);
}

// A solid flag image.
cairo_surface_t* solidFlag(int w, int h, Rgb colour) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

// Eleven points due east along the equator, 0.001° apart: drawn at
// x = 28 + 46.4 i on the line y = 261 of a 520 x 522 canvas.
std::unique_ptr<Track> eastTrack() {
  auto track = std::make_unique<Track>();
  for (int i = 0; i <= 10; ++i)
    track->addWayPoint(makePoint({0, 11 + 0.001 * i, 400.0 + 20 * i, 1000 + 10L * i}));
  return track;
}

TrackProjection flatProjection(const Track& track, const ViewState& view = ViewState(),
                               bool height = false) {
  return TrackProjection(track, view, trackProjectionBounds(track), kW, kH, height);
}

// Puts the track and view of `projection` into `scene`; "Height" follows
// whether the projection uses the points' own elevations.
void setProjection(TrackScene& scene, const TrackProjection& projection) {
  scene.track = &projection.track();
  scene.points = projection.track().getWayPointCount();
  scene.bounds = projection.projector().bounds();
  scene.view = projection.view();
  scene.showHeight = projection.usesElevation();
}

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
    EXPECT_TRUE(colourAt(c, 210, 258, showMap ? kFlagGreen : kBackground));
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

// [SECTION] Statistics graph

namespace {

// 101 points: 50 at the minimum of 100 m, rising to 200 m at point 90, 10 at
// the maximum; one point every 10 s, 0.001° apart.
std::unique_ptr<Track> profileTrack() {
  auto track = std::make_unique<Track>();
  for (int i = 0; i <= 100; ++i) {
    const double e = i < 50 ? 100 : i < 90 ? 100 + 100.0 * (i - 49) / 41 : 200;
    track->addWayPoint(makePoint({48 + 0.001 * i, 11, e, 1000 + 10L * i}));
  }
  return track;
}

}  // namespace

TEST(TrackGraph, ValuesAndCoordinates) {
  auto track = profileTrack();
  EXPECT_EQ(TrackGraph::valueAt(*track, 0, 0), 100);
  EXPECT_EQ(TrackGraph::valueAt(*track, 100, 0), 200);
  EXPECT_EQ(TrackGraph::valueAt(*track, 0, 1), 0);  // speed mode: point 0 is 0 km/h
  EXPECT_NEAR(TrackGraph::valueAt(*track, 1, 1), 0.11132 * 360, 1e-9);
  EXPECT_NEAR(TrackGraph::valueAt(*track, 1, 2), 0.11132 * 360, 1e-9);

  const double values[] = {352.2, 352.9, 352.5};  // within 1 m: span 1
  const TrackGraph::Range flat = TrackGraph::rangeOf(values, 3);
  EXPECT_DOUBLE_EQ(flat.span, 1);
  EXPECT_DOUBLE_EQ(TrackGraph::sampleY(352.2, flat, kSH), 118);
  EXPECT_NEAR(TrackGraph::sampleY(352.9, flat, kSH), 118 - 0.7 * 106, 1e-9);

  const double wide[] = {100, 150, 200};
  const TrackGraph::Range r = TrackGraph::rangeOf(wide, 3);
  EXPECT_DOUBLE_EQ(TrackGraph::sampleY(100, r, kSH), 118);
  EXPECT_DOUBLE_EQ(TrackGraph::sampleY(200, r, kSH), 12);
  EXPECT_DOUBLE_EQ(TrackGraph::sampleX(0, 3, kSW), 12);
  EXPECT_DOUBLE_EQ(TrackGraph::sampleX(2, 3, kSW), 508);
  EXPECT_DOUBLE_EQ(TrackGraph::sampleX(0, 1, kSW), 12);  // a single sample

  EXPECT_EQ(TrackGraph::formatValue(352.4, 0), "352 m");
  EXPECT_EQ(TrackGraph::formatValue(12.25, 1), "12.2 km/h");
  EXPECT_EQ(TrackGraph::formatValue(12.26, 2), "12.3 km/h");
}

TEST(TrackGraph, LabelPlacementAndCollision) {
  // A 40 px cursor text and a 60 px maximum text, whose box reaches x = 70
  // and y = 18, on a 520 x 130 graph.
  const struct {
    double cursorX, cursorY, w;
    double x, y;
  } cases[] = {
      {200, 80, 40, 207, 74},    // right of the line, 6 above the sample
      {470, 80, 40, 423, 74},    // 470 + 40 + 14 >= 520: left of it
      {466, 80, 40, 419, 74},    // exactly 520 does not fit either
      {465, 80, 40, 472, 74},    // 519 fits
      {12, 12, 40, 19, 32},      // box top 1 (clamped to baseline 13) under the maximum label
      {12, 35, 40, 19, 32},      // box top 17
      {12, 36, 40, 19, 30},      // box top 18: not above the maximum box's bottom
      {12, 40, 40, 19, 34},
      {60, 20, 40, 67, 32},      // box left 64 < 70
      {200, 12, 40, 207, 6},     // box left 204: clear of it on the right
      {100, 130, 40, 107, 124},
      {12, 12, 600, -595, 32},   // the clamped x (4) decides the collision
  };
  for (const auto& c : cases) {
    const TrackGraph::LabelPosition at =
        TrackGraph::cursorLabel(c.cursorX, c.cursorY, c.w, 60, kSW, kSH);
    EXPECT_DOUBLE_EQ(at.x, c.x) << c.cursorX << "," << c.cursorY << " w" << c.w;
    EXPECT_DOUBLE_EQ(at.y, c.y) << c.cursorX << "," << c.cursorY << " w" << c.w;
  }
  const struct {
    double x, y, w;
    double cx, cy;
  } clamps[] = {
      {600, 200, 40, 470, 125}, {-9, 2, 40, 4, 13}, {100, 50, 40, 100, 50},
      {100, 50, 900, 4, 50},  // wider than the graph: at the left edge
  };
  for (const auto& c : clamps) {
    const TrackGraph::LabelPosition at = TrackGraph::clampLabel({c.x, c.y}, c.w, kSW, kSH);
    EXPECT_DOUBLE_EQ(at.x, c.cx) << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(at.y, c.cy) << c.x << "," << c.y;
  }
}

TEST(TrackGraph, HeightGraphOnThePixels) {
  auto track = profileTrack();
  GraphScene scene;
  scene.track = track.get();
  scene.cursor = 25;  // x = 12 + 496 / 4 = 136
  Canvas g(kSW, kSH);
  TrackPainter painter;
  ASSERT_TRUE(painter.drawGraph(g.cr, kSW, kSH, scene));
  g.save("graph-height");
  // The minimum lies on the line y = 118 (2 wide: rows 117 and 118).
  for (int x : {40, 100, 200, 250}) {
    EXPECT_TRUE(colourAt(g, x, 117, kPrimary)) << x;
    EXPECT_TRUE(colourAt(g, x, 118, kPrimary)) << x;
  }
  EXPECT_TRUE(colourAt(g, 100, 121, kGraphBackground));
  // The maximum on y = 12.
  EXPECT_TRUE(colourAt(g, 480, 11, kPrimary));
  EXPECT_TRUE(colourAt(g, 480, 12, kPrimary));
  // Grid lines 2 wide on y = 20, 45, 70, 95, 120.
  for (int y : {19, 20, 44, 45, 69, 70, 94, 95}) EXPECT_TRUE(colourAt(g, 330, y, kGraphGrid)) << y;
  EXPECT_TRUE(colourAt(g, 330, 30, kGraphBackground));
  // The cursor line, 2 wide on x = 136, from top to bottom.
  for (int y : {1, 60, 128}) {
    EXPECT_TRUE(colourAt(g, 135, y, kGraphCursor)) << y;
    EXPECT_TRUE(colourAt(g, 136, y, kGraphCursor)) << y;
  }
  // Its label right of the line at baseline 112, the maximum label at the top left.
  EXPECT_GT(countDark(g, 143, 103, 200, 113), 10);
  EXPECT_EQ(countDark(g, 60, 103, 134, 113), 0);
  EXPECT_GT(countDark(g, 7, 5, 80, 15), 10);
}

TEST(TrackGraph, CursorLabelMovesDownBelowTheMaximumLabel) {
  // The maximum at point 0 puts the cursor label at the top left.
  auto track = profileTrack();
  track->getWayPoint(0)->setElevation(300);
  GraphScene scene;
  scene.track = track.get();
  scene.cursor = 0;
  Canvas g(kSW, kSH);
  TrackPainter painter;
  painter.drawGraph(g.cr, kSW, kSH, scene);
  g.save("graph-collision");
  // The label's box now spans rows 20 .. 35 and covers the grid line at y = 20
  // with translucent white; its text sits on baseline 32.
  const Rgb covered = g.at(30, 20);
  EXPECT_GT(covered.r, 245);
  EXPECT_TRUE(colourAt(g, 300, 20, kGraphGrid));
  EXPECT_GT(countDark(g, 19, 23, 70, 33), 10);

  // Far right, the label stands left of the cursor line and the grid stays.
  scene.cursor = 100;
  Canvas r(kSW, kSH);
  painter.drawGraph(r.cr, kSW, kSH, scene);
  EXPECT_TRUE(colourAt(r, 30, 20, kGraphGrid));
  // Point 100 at 200 m of 100 .. 300 m: the sample at y = 65, the baseline at 59.
  EXPECT_GT(countDark(r, 420, 48, 505, 62), 10);
  EXPECT_EQ(countDark(r, 510, 0, 520, kSH), 0);
}

TEST(TrackGraph, SamplesThatAreNotFiniteAreLeftOut) {
  auto track = profileTrack();
  track->getWayPoint(0)->setElevation(NAN);
  track->getWayPoint(60)->setElevation(INFINITY);
  const double values[] = {NAN, 5, INFINITY, 3, -INFINITY, 9};
  const TrackGraph::Range r = TrackGraph::rangeOf(values, 6);
  EXPECT_EQ(r.minimum, 3);
  EXPECT_EQ(r.maximum, 9);
  EXPECT_EQ(r.span, 6);
  GraphScene scene;
  scene.track = track.get();
  scene.cursor = 30;
  Canvas g(kSW, kSH);
  TrackPainter painter;
  painter.drawGraph(g.cr, kSW, kSH, scene);
  g.save("graph-not-finite");
  // The range is still 100 .. 200 m: the minimum line and the maximum label.
  EXPECT_TRUE(colourAt(g, 100, 117, kPrimary));
  EXPECT_TRUE(colourAt(g, 480, 12, kPrimary));
  EXPECT_GT(countDark(g, 7, 5, 80, 15), 10);
}

// The profile track in two segments, the second from point 50 on at 200 m:
// joined, the height line would climb from 100 to 200 m between the samples
// of points 49 and 50 (x = 255 and 260); apart, nothing is drawn there. The
// speed series has no sample at point 50 and none across the gap either.
TEST(TrackGraph, NoLineAcrossASegmentBreak) {
  auto track = std::make_unique<Track>();
  for (int i = 0; i <= 100; ++i) {
    if (i == 50) track->beginSegment();
    track->addWayPoint(makePoint({48 + 0.001 * i, 11, i < 50 ? 100.0 : 200.0, 1000 + 10L * i}));
  }
  TrackPainter painter;
  GraphScene height;
  height.track = track.get();
  Canvas h(kSW, kSH);
  ASSERT_TRUE(painter.drawGraph(h.cr, kSW, kSH, height));
  h.save("graph-segments");
  EXPECT_TRUE(colourAt(h, 150, 118, kPrimary));
  EXPECT_TRUE(colourAt(h, 400, 12, kPrimary));
  EXPECT_EQ(countNear(h, kPrimary, 250, 30, 266, 100), 0);
  EXPECT_TRUE(std::isnan(TrackGraph::valueAt(*track, 50, 1)));
  EXPECT_NEAR(TrackGraph::valueAt(*track, 51, 1), 0.11132 * 360, 1e-9);
}

// A track without a usable time stamp has no speed: no speed series at all,
// the maximum reads "-" and a note stands in the middle of the graph.
TEST(TrackGraph, NoSpeedSeriesWithoutTimeStamps) {
  auto untimed = std::make_unique<Track>();
  for (int i = 0; i <= 20; ++i) untimed->addWayPoint(makePoint({48 + 0.001 * i, 11, 100.0 + i}));
  EXPECT_FALSE(TrackGraph::hasValues(*untimed, TrackGraph::kSpeed));
  EXPECT_EQ(TrackGraph::formatValue(TrackGraph::valueAt(*untimed, 5, 1), 1), "-");
  TrackPainter painter;
  GraphScene speed;
  speed.track = untimed.get();
  speed.mode = 1;
  speed.cursor = 5;
  Canvas s(kSW, kSH);
  ASSERT_TRUE(painter.drawGraph(s.cr, kSW, kSH, speed));
  s.save("graph-no-speed");
  EXPECT_EQ(countNear(s, kPrimary, 0, 20, kSW, kSH), 0);
  EXPECT_GT(countDark(s, 150, 55, 370, 75), 40);  // the note
  // Height + km/h: the height stays, the speed does not appear.
  speed.mode = 2;
  Canvas b(kSW, kSH);
  painter.drawGraph(b.cr, kSW, kSH, speed);
  EXPECT_GT(countNear(b, kPrimary, 20, 0, kSW, kSH), 200);
  EXPECT_EQ(countNear(b, kSecondary, 0, 0, kSW, kSH), 0);
  EXPECT_GT(countDark(b, 150, 55, 370, 75), 40);

  // Times that never move forward give no speed either; one step that does
  // is enough for a series.
  auto standing = makeTrack({{48, 11, 0, 500}, {48.001, 11, 0, 500}, {48.002, 11, 0, 400}});
  EXPECT_FALSE(TrackGraph::hasValues(*standing, TrackGraph::kSpeed));
  auto once = makeTrack({{48, 11, 0, 500}, {48.001, 11, 0, 500}, {48.002, 11, 0, 510}});
  EXPECT_TRUE(TrackGraph::hasValues(*once, TrackGraph::kSpeed));
  EXPECT_TRUE(std::isnan(TrackGraph::valueAt(*once, 1, 1)));
}

TEST(TrackGraph, SpeedAndCombinedModes) {
  auto track = profileTrack();
  TrackPainter painter;
  // Speed: every sample after the first is the same 40 km/h, so the series
  // rises from the bottom corner to it and then runs flat; its span is 40.
  GraphScene speed;
  speed.track = track.get();
  speed.mode = 1;
  Canvas s(kSW, kSH);
  painter.drawGraph(s.cr, kSW, kSH, speed);
  EXPECT_TRUE(colourAt(s, 300, 11, kPrimary));
  EXPECT_TRUE(colourAt(s, 300, 12, kPrimary));
  EXPECT_EQ(countNear(s, kSecondary, 0, 0, kSW, kSH), 0);

  // Height + km/h: the height in blue, the speed in red-brown on its own scale.
  GraphScene both;
  both.track = track.get();
  both.mode = 2;
  both.cursor = 60;
  Canvas b(kSW, kSH);
  painter.drawGraph(b.cr, kSW, kSH, both);
  b.save("graph-both");
  EXPECT_TRUE(colourAt(b, 200, 117, kPrimary));
  EXPECT_TRUE(colourAt(b, 300, 12, kSecondary));
  EXPECT_GT(countNear(b, kSecondary, 20, 0, kSW, kSH), 400);

  // A single point: the sample is the minimum at (12, 118); nothing of the
  // series shows beyond it.
  auto single = makeTrack({{48, 11, 500}});
  GraphScene one;
  one.track = single.get();
  one.cursor = 0;
  Canvas o(kSW, kSH);
  EXPECT_TRUE(painter.drawGraph(o.cr, kSW, kSH, one));
  EXPECT_EQ(countNear(o, kPrimary, 60, 0, kSW, kSH), 0);  // left of 60: the scale label
}

TEST(TrackGraph, SeriesStartAtTheirFirstSampleAndTheAxesCarryUnits) {
  // A profile that starts at its maximum: no stroke may rise to it from the
  // lower left corner.
  auto track = profileTrack();
  for (int i = 0; i < 5; ++i) track->getWayPoint(i)->setElevation(200);
  TrackPainter painter;
  for (int mode : {0, 1, 2}) {
    GraphScene scene;
    scene.track = track.get();
    scene.mode = mode;
    Canvas g(kSW, kSH);
    ASSERT_TRUE(painter.drawGraph(g.cr, kSW, kSH, scene));
    g.save("graph-axes-" + std::to_string(mode));
    if (mode != 1) {
      // Column 12 between the top sample and the scale label is background
      // (or grid), where the stroke from the corner used to run.
      for (int y : {40, 60, 80})
        EXPECT_FALSE(near(g.at(12, y), kPrimary, 40)) << mode << " y " << y;
    }
    // The scale label at the foot of the left axis, in the series' colour.
    EXPECT_GT(countNear(g, kPrimary, 5, kSH - 14, 60, kSH, 40), 8) << mode;
    // Mode 2 has the speed axis at the right with its own label.
    const int right = countNear(g, kSecondary, kSW - 60, kSH - 14, kSW, kSH, 40);
    if (mode == 2) {
      EXPECT_GT(right, 8);
    } else {
      EXPECT_EQ(right, 0) << mode;
    }
  }

  // The texts: each with its unit, the numbers with the given separator.
  using V = std::vector<std::string>;
  auto texts = [](const std::vector<GraphAxis::Tick>& ticks) {
    V out;
    for (const GraphAxis::Tick& tick : ticks) out.push_back(tick.text);
    return out;
  };
  EXPECT_EQ(texts(GraphAxis::valueTicks(352.4, 410, 106, " m")), (V{"360 m", "380 m", "400 m"}));
  EXPECT_EQ(texts(GraphAxis::valueTicks(0, 2.446, 212, " km/h", 26, ",")),
            (V{"0,0 km/h", "0,5 km/h", "1,0 km/h", "1,5 km/h", "2,0 km/h"}));
  EXPECT_EQ(texts(GraphAxis::xTicks(GraphAxis::kDistance, 0, 2500, 496, 80, ",")),
            (V{"0,0 km", "0,5 km", "1,0 km", "1,5 km", "2,0 km", "2,5 km"}));
  EXPECT_EQ(TrackGraph::formatValue(24.46, 1, ","), "24,5 km/h");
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

TEST(TrackGraph, DenseSeriesCoverTheSamePixelsAsEverySample) {
  // 20000 samples on 496 pixel columns: a smooth profile, and one with noise
  // in every column. Column by column the series must span the same rows as
  // a line through every sample: its top and bottom edges agree within a
  // pixel, except where the miter joins of the literal line's many small
  // zigzags stick out a little further.
  const struct {
    double noise;       // metres of noise on a profile of 300 +- 80 m
    int withinOnePct;   // columns whose edges agree within a pixel, percent
    int worst;          // largest disagreement in pixels
  } cases[] = {{0, 100, 1}, {9, 70, 8}};
  for (const auto& c : cases) {
    auto track = std::make_unique<Track>();
    for (int i = 0; i < 20000; ++i)
      track->addWayPoint(
          makePoint({48, 11, 300 + 80 * std::sin(i / 900.0) + c.noise * std::sin(i * 1.7)}));
    GraphScene scene;
    scene.track = track.get();
    TrackPainter painter;
    Canvas decimated(kSW, kSH);
    painter.drawGraph(decimated.cr, kSW, kSH, scene);

    Canvas literal(kSW, kSH);
    literal.fill(0.98, 0.98, 0.98);
    std::vector<double> values;
    for (size_t i = 0; i < track->getWayPointCount(); ++i)
      values.push_back(TrackGraph::valueAt(*track, i, 0));
    const TrackGraph::Range range = TrackGraph::rangeOf(values.data(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
      cairo_line_to(literal.cr, TrackGraph::sampleX(i, values.size(), kSW),
                    TrackGraph::sampleY(values[i], range, kSH));
    cairo_set_source_rgb(literal.cr, 0.12, 0.42, 0.68);
    cairo_set_line_width(literal.cr, 2);
    cairo_stroke(literal.cr);
    if (c.noise > 0) {
      decimated.save("graph-dense-decimated");
      literal.save("graph-dense-literal");
    }

    // Below the label row only the grid and the series are drawn.
    auto span = [](Canvas& canvas, int x, int& top, int& bottom) {
      top = kSH;
      bottom = -1;
      for (int y = 20; y < kSH; ++y)
        if (near(canvas.at(x, y), kPrimary, 60)) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    };
    int within1 = 0, columns = 0, worst = 0;
    // Left of x = 60 the scale label stands at the foot of the axis.
    for (int x = 60; x < kSW - 14; ++x) {
      int t1, b1, t2, b2;
      span(decimated, x, t1, b1);
      span(literal, x, t2, b2);
      if (b2 < 0) continue;  // the series is above the compared rows here
      ++columns;
      const int d = std::max(std::abs(t1 - t2), std::abs(b1 - b2));
      worst = std::max(worst, d);
      within1 += d <= 1;
    }
    EXPECT_GT(columns, 350) << c.noise;
    EXPECT_GE(within1 * 100, columns * c.withinOnePct) << c.noise << ": " << within1 << " of " << columns;
    EXPECT_LE(worst, c.worst) << c.noise;
  }
}

// The largest channel difference between the graphs two painters draw of
// `scene` (0: the same pixels).
int graphDifference(TrackPainter& a, TrackPainter& b, const GraphScene& scene) {
  Canvas first(kSW, kSH), second(kSW, kSH);
  a.drawGraph(first.cr, kSW, kSH, scene);
  b.drawGraph(second.cr, kSW, kSH, scene);
  int maxDiff = 0;
  double meanDiff = 0;
  compare(first, second, kSW, kSH, maxDiff, meanDiff);
  return maxDiff;
}

TEST(TrackGraph, KeptSeriesPictureFollowsTrackModeSizeAndRevision) {
  auto track = profileTrack();
  TrackPainter kept;
  GraphScene scene;
  scene.track = track.get();
  scene.cursor = 10;
  Canvas first(kSW, kSH);
  kept.drawGraph(first.cr, kSW, kSH, scene);

  // Moving the cursor: the same picture as a painter that draws it afresh.
  scene.cursor = 70;
  Canvas again(kSW, kSH), fresh(kSW, kSH);
  kept.drawGraph(again.cr, kSW, kSH, scene);
  TrackPainter other;
  other.drawGraph(fresh.cr, kSW, kSH, scene);
  int maxDiff = 0;
  double meanDiff = 0;
  compare(again, fresh, kSW, kSH, maxDiff, meanDiff);
  EXPECT_EQ(maxDiff, 0);
  EXPECT_TRUE(colourAt(again, 12 + 496 * 70 / 100, 60, kGraphCursor));
  EXPECT_FALSE(colourAt(again, 12 + 496 * 10 / 100, 60, kGraphCursor, 40));  // the old line

  // Another mode: the speed series appears.
  scene.mode = 2;
  Canvas both(kSW, kSH);
  kept.drawGraph(both.cr, kSW, kSH, scene);
  EXPECT_GT(countNear(both, kSecondary, 20, 0, kSW, kSH), 400);

  // The same track changed in place: kept until the revision says so.
  scene.mode = 0;
  Canvas base(kSW, kSH);
  kept.drawGraph(base.cr, kSW, kSH, scene);
  for (int i = 0; i < 50; ++i) track->getWayPoint(i)->setElevation(200);
  scene.revision = 1;
  Canvas changed(kSW, kSH);
  kept.drawGraph(changed.cr, kSW, kSH, scene);
  EXPECT_TRUE(colourAt(changed, 100, 11, kPrimary));   // now at the maximum
  EXPECT_TRUE(colourAt(changed, 100, 118, kGraphBackground));

  // Another track, and another size.
  auto flat = makeTrack({{48, 11, 100}, {48.001, 11, 100}});
  scene.track = flat.get();
  scene.cursor = -1;
  Canvas other2(kSW, kSH);
  kept.drawGraph(other2.cr, kSW, kSH, scene);
  EXPECT_TRUE(colourAt(other2, 300, 117, kPrimary));
  EXPECT_TRUE(colourAt(other2, 100, 11, kGraphBackground));
  Canvas narrow(270, kSH);
  kept.drawGraph(narrow.cr, 270, kSH, scene);
  EXPECT_TRUE(colourAt(narrow, 250, 117, kPrimary));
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
  EXPECT_TRUE(colourAt(c, 50, 261, Rgb{36, 122, 209}));
  EXPECT_TRUE(colourAt(c, 237, 261, Rgb{67, 185, 61}));
  EXPECT_TRUE(colourAt(c, 470, 261, Rgb{219, 52, 26}));
  EXPECT_EQ(countNear(c, kTrackBlue, 0, 250, kW, 272, 6), 0);  // no plain line under it
  // The scale in the top left corner: its title, the bar from blue to red
  // and the two end values.
  EXPECT_GT(countDark(c, 10, 10, 60, 20), 10);
  EXPECT_TRUE(colourAt(c, 11, 27, rgb(0.17, 0.32, 0.80), 12));
  EXPECT_TRUE(colourAt(c, 128, 27, rgb(0.85, 0.15, 0.10), 12));
  EXPECT_GT(countDark(c, 10, 34, 50, 44), 5);    // "400 m"
  EXPECT_GT(countDark(c, 95, 34, 130, 44), 5);   // "600 m"

  // By heart rate on a track without one: the plain line, no scale.
  scene.colourBy = TrackColour::kHeartRate;
  Canvas none(kW, kH);
  painter.drawCanvas(none.cr, kW, kH, scene);
  EXPECT_TRUE(colourAt(none, 237, 261, kTrackBlue));
  EXPECT_EQ(countDark(none, 10, 10, 60, 20), 0);

  // Off again: the plain line, no scale.
  scene.colourBy = TrackColour::kPlain;
  Canvas plain(kW, kH);
  painter.drawCanvas(plain.cr, kW, kH, scene);
  EXPECT_TRUE(colourAt(plain, 237, 261, kTrackBlue));
  EXPECT_EQ(countDark(plain, 10, 10, 60, 20), 0);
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
  EXPECT_DOUBLE_EQ(mid.g, 0.72);  // the green stop
  const TrackColour::Rgb end = TrackColour::rampColour(7);
  EXPECT_DOUBLE_EQ(end.r, 0.85);  // clamped to red
}

// A climb of 5 % along the meridian: 0.0001 degree (11.1195 m) per point and
// 0.555975 m of height each, with +-0.3 m of alternating noise. The gradient
// over about 50 m smooths the noise that single steps (+-5 %) would show.
TEST(TrackGraph, GradientOverFiftyMetres) {
  auto track = std::make_unique<Track>();
  for (int i = 0; i < 200; ++i)
    track->addWayPoint(makePoint({48 + 0.0001 * i, 11, 300 + 0.555975 * i + (i % 2 ? 0.3 : -0.3),
                                  1000 + 5L * i}));
  std::vector<double> series;
  TrackGraph::seriesValues(*track, TrackGraph::kGradient, series);
  ASSERT_EQ(series.size(), 200u);
  for (size_t i = 5; i < 195; ++i) {
    EXPECT_NEAR(series[i], 5.0, 1.4) << i;
    // One pass over the track gives what the single point gives.
    EXPECT_NEAR(series[i], TrackGraph::gradientAt(*track, i), 1e-9) << i;
  }
  // A point alone in its segment has no run to measure.
  auto lone = makeTrack({{48, 11, 300}, {48.001, 11, 310}});
  lone->beginSegment();
  lone->addWayPoint(makePoint({48.002, 11, 320}));
  EXPECT_TRUE(std::isnan(TrackGraph::gradientAt(*lone, 2)));
  // Two points 111 m apart: 10 m up is 9.0 %, measured from the point
  // itself ahead, since the next lies beyond the reach of 25 m.
  EXPECT_TRUE(std::isnan(TrackGraph::gradientAt(*lone, 0)));
  EXPECT_EQ(TrackGraph::formatValue(4.96, TrackGraph::kGradient), "5.0 %");
  EXPECT_EQ(TrackGraph::formatValue(142.4, TrackGraph::kHeartRate), "142 bpm");
  EXPECT_EQ(TrackGraph::formatValue(18.45, TrackGraph::kTemperature), "18.4 °C");
}

// On the distance axis the samples stand at their distance, not their
// number: points 0 .. 4 of a track whose first step is 9 times as long as
// each of the next three (1000.75 m, then 111.195 m each, from the haversine
// with a 6371 km radius) lie at x = 12 + 496 * d / 1334.34.
TEST(TrackGraph, SamplesStandAtTheirDistance) {
  auto track = makeTrack({{48.000, 11, 100}, {48.009, 11, 200}, {48.010, 11, 100},
                          {48.011, 11, 200}, {48.012, 11, 100}});
  GraphScene scene;
  scene.track = track.get();
  scene.axis = GraphAxis::kDistance;
  scene.cursor = 1;
  Canvas g(kSW, kSH);
  TrackPainter painter;
  ASSERT_TRUE(painter.drawGraph(g.cr, kSW, kSH, scene));
  g.save("graph-distance");
  const double total = 1000.754 + 3 * 111.195;
  const double x1 = 12 + 496 * 1000.754 / total;  // 384.0
  // The cursor line of point 1 there, and the peak of the height line.
  EXPECT_TRUE(colourAt(g, static_cast<int>(x1), 60, kGraphCursor));
  EXPECT_GT(countNear(g, kPrimary, static_cast<int>(x1) + 2, 14, static_cast<int>(x1) + 5, 24, 30), 2);
  // The height line of the long first step climbs across the left part:
  // half way up at the middle of the step.
  const double xm = (12 + x1) / 2;
  EXPECT_TRUE(colourAt(g, static_cast<int>(xm), 65, kPrimary, 40));
  // Tick labels under the plot ("500 m", "1000 m"), and "100 m" at the left.
  auto inked = [&](int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) count += g.at(x, y).r < 160;
    return count;
  };
  EXPECT_GT(inked(180, 121, 215, kSH), 5);
  EXPECT_GT(inked(0, 112, 35, 122), 5);
  // The cursor's figures: height, distance, no time, no speed.
  EXPECT_EQ(TrackGraph::cursorText(*track, 1, TrackGraph::kHeight, GraphAxis::kDistance, 1000.754),
            "200 m  1001 m");
}

TEST(TrackGraph, SensorModesWithoutDataShowTheirNote) {
  auto track = profileTrack();
  EXPECT_FALSE(TrackGraph::hasValues(*track, TrackGraph::kHeartRate));
  EXPECT_TRUE(TrackGraph::hasValues(*track, TrackGraph::kGradient));
  EXPECT_STREQ(TrackGraph::missingNote(TrackGraph::kHeartRate), "No heart rate in this track");
  EXPECT_EQ(TrackGraph::missingNote(TrackGraph::kHeight), nullptr);
  GraphScene scene;
  scene.track = track.get();
  scene.mode = TrackGraph::kHeartRate;
  scene.noSpeedText = TrackGraph::missingNote(scene.mode);
  Canvas g(kSW, kSH);
  TrackPainter painter;
  ASSERT_TRUE(painter.drawGraph(g.cr, kSW, kSH, scene));
  g.save("graph-no-heart-rate");
  EXPECT_EQ(countNear(g, kPrimary, 0, 20, kSW, kSH, 30), 0);  // no series
  EXPECT_GT(countDark(g, 150, 58, 370, 72), 20);               // the note in the middle
}

// The pen lifts at a segment break on every axis: two segments of 50 points,
// 10 s apart each, with 1000 s between them and heights 100 m and 200 m. On
// the time axis the gap is 1000 s wide (x from 12 + 496 * 490 / 1980 = 134.8
// to 12 + 496 * 1490 / 1980 = 385.3); on the distance axis it has no width,
// and still no line climbs from one segment's height to the other's.
TEST(TrackGraph, NoLineAcrossASegmentBreakOnAnyAxis) {
  auto track = std::make_unique<Track>();
  for (int i = 0; i < 100; ++i) {
    if (i == 50) track->beginSegment();
    const long second = 1000 + 10L * i + (i >= 50 ? 1000 : 0);
    track->addWayPoint(makePoint({48 + 0.001 * i, 11, i < 50 ? 100.0 : 200.0, second}));
  }
  TrackPainter painter;
  GraphScene scene;
  scene.track = track.get();
  scene.axis = GraphAxis::kElapsed;
  Canvas t(kSW, kSH);
  ASSERT_TRUE(painter.drawGraph(t.cr, kSW, kSH, scene));
  t.save("graph-segments-time");
  EXPECT_TRUE(colourAt(t, 100, 118, kPrimary));
  EXPECT_TRUE(colourAt(t, 450, 12, kPrimary));
  EXPECT_EQ(countNear(t, kPrimary, 138, 8, 382, 122), 0);  // nothing in the gap

  scene.axis = GraphAxis::kDistance;
  Canvas d(kSW, kSH);
  ASSERT_TRUE(painter.drawGraph(d.cr, kSW, kSH, scene));
  // Point 49 at 49 of 98 steps of 111.2 m: x = 12 + 496 * 49 / 98 = 260;
  // point 50 at the same distance. No vertical line there between the heights.
  EXPECT_EQ(countNear(d, kPrimary, 255, 30, 266, 100), 0);
  EXPECT_TRUE(colourAt(d, 150, 118, kPrimary));
  EXPECT_TRUE(colourAt(d, 400, 12, kPrimary));
}

// The sensor modes plot the values the file carries: heart rate, cadence,
// power and temperature of the first two points of the sensor fixture, read
// off the file's text; a track without them has no such values.
TEST(TrackGraph, SensorModesPlotTheFilesValues) {
  std::unique_ptr<Gpx> gpx(
      AnalyzeXmlFile((std::string(TARNVIK_SOURCE_DIR) + "/tests/gpx/data/sensors.gpx").c_str()));
  ASSERT_TRUE(gpx && gpx->getTrackCount() > 0);
  const Track& track = *gpx->getTrack(0);
  const struct {
    int mode;
    double first, second;
  } cases[] = {{TrackGraph::kHeartRate, 110, 117},
               {TrackGraph::kCadence, 70, 73},
               {TrackGraph::kPower, 150, 163},
               {TrackGraph::kTemperature, 14.5, 15.0}};
  auto plain = std::make_unique<Track>();
  plain->addWayPoint(makePoint({48, 11, 400, 1000}));
  plain->addWayPoint(makePoint({48.001, 11, 410, 1010}));
  for (const auto& c : cases) {
    EXPECT_TRUE(TrackGraph::hasValues(track, c.mode)) << c.mode;
    EXPECT_DOUBLE_EQ(TrackGraph::valueAt(track, 0, c.mode), c.first) << c.mode;
    EXPECT_DOUBLE_EQ(TrackGraph::valueAt(track, 1, c.mode), c.second) << c.mode;
    EXPECT_FALSE(TrackGraph::hasValues(*plain, c.mode)) << c.mode;
    EXPECT_FALSE(std::isfinite(TrackGraph::valueAt(*plain, 0, c.mode))) << c.mode;
  }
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

TEST(TrackGraph, OfferedSeriesDrawTheGraphTheyWereMadeFor) {
  // Series made beforehand give the graph a painter draws with its own, in
  // every mode and on every axis; an offer for another mode or axis is not
  // taken; one taken is used once and then let go.
  auto track = profileTrack();
  const struct {
    int mode, axis;
  } cases[] = {{0, GraphAxis::kDistance}, {1, GraphAxis::kDistance}, {2, GraphAxis::kElapsed},
               {3, GraphAxis::kPoints},   {2, GraphAxis::kClock}};
  for (const auto& c : cases) {
    GraphScene scene;
    scene.track = track.get();
    scene.mode = c.mode;
    scene.axis = c.axis;
    scene.cursor = 40;
    TrackPainter offered, own, wrong, ownToo;
    TrackGraph::Series series;
    TrackGraph::makeSeries(*track, c.mode, c.axis, series);
    offered.offerGraphSeries(std::move(series));
    TrackGraph::makeSeries(*track, c.mode == 0 ? 1 : 0, c.axis, series);
    wrong.offerGraphSeries(std::move(series));
    EXPECT_EQ(graphDifference(offered, own, scene), 0) << "mode " << c.mode << " axis " << c.axis;
    EXPECT_EQ(graphDifference(wrong, ownToo, scene), 0) << "mode " << c.mode << " axis " << c.axis;
  }

  // An offer is what the graph shows: heights doctored to one value draw a
  // flat line; the next graph drawn anew makes its own series again.
  GraphScene scene;
  scene.track = track.get();
  TrackGraph::Series flat;
  TrackGraph::makeSeries(*track, scene.mode, scene.axis, flat);
  std::fill(flat.primary.begin(), flat.primary.end(), 500.0);
  TrackPainter painter, own;
  painter.offerGraphSeries(std::move(flat));
  Canvas doctored(kSW, kSH);
  painter.drawGraph(doctored.cr, kSW, kSH, scene);
  EXPECT_TRUE(colourAt(doctored, 300, 117, kPrimary));  // one value: at the bottom
  EXPECT_TRUE(colourAt(doctored, 100, 11, kGraphBackground));
  scene.mode = 1;
  Canvas other(kSW, kSH);
  painter.drawGraph(other.cr, kSW, kSH, scene);
  scene.mode = 0;
  EXPECT_EQ(graphDifference(painter, own, scene), 0);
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
