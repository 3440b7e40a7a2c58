// SPDX-License-Identifier: GPL-3.0-or-later
// The view operations' arithmetic: zoom, centring, follow direction, the free
// cursor, picking and the perspective presets.
#include "view/ViewLogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TrackFixtures.h"
#include "view/TrackProjection.h"
#include "view/gpsmath.h"

using namespace ViewLogic;

namespace {

constexpr double kW = 520, kH = 522;

TrackProjection projectionOf(const Track& track, const ViewState& view, bool height = false) {
  return TrackProjection(track, view, trackProjectionBounds(track), kW, kH, height);
}

}  // namespace

TEST(ViewLogic, ZoomSequencesAndClamping) {
  const struct {
    double start;
    std::vector<double> factors;
    double zoom;
    long percent;
  } cases[] = {
      {1.0, {1.25, 1.25, 1.25, 1.25, 1.25}, 3.0517578125, 305},
      {1.0, {1.25}, 1.25, 125},
      {0.06, {0.8}, 0.05, 5},                 // clamped at the lower limit
      {40, {1.25, 1.25}, 50, 5000},           // clamped at the upper limit
      {1.0, {0.8, 1.25}, 1.0, 100},
      {0.05, {2.0 / 3}, 0.05, 5},
      {1.0, {1.5, 1.5, 2.0 / 3, 2.0 / 3}, 1.0, 100},
  };
  for (const auto& c : cases) {
    ViewState v;
    v.zoom = c.start;
    v.panX = 17;
    v.panY = -3;
    for (double f : c.factors) zoomBy(v, f);
    EXPECT_NEAR(v.zoom, c.zoom, 1e-12) << c.start;
    EXPECT_EQ(zoomPercent(v.zoom), c.percent) << c.start;
    EXPECT_EQ(v.panX, 17);  // zoomBy keeps the pan
    EXPECT_EQ(v.panY, -3);
  }
  EXPECT_EQ(zoomPercent(3.0517578125), 305);
}

TEST(ViewLogic, ZoomAtKeepsTheGroundPointUnderTheMouse) {
  auto track = makeLineTrack(200);
  const struct {
    double zoom, panX, panY, factor, mouseX, mouseY;
  } cases[] = {
      {1, 0, 0, 1.5, 260, 261},      // at the centre with no pan
      {1, 0, 0, 1.5, 100, 400},
      {1, 40, -25, 2.0 / 3, 500, 10},
      {2.5, -300, 120, 1.5, 37, 480},
      {40, 10, 10, 1.5, 80, 90},     // the upper limit cuts the factor short
      {50, 10, 10, 1.5, 80, 90},     // already at the limit: nothing moves
      {0.06, 0, 0, 0.5, 400, 50},    // the lower limit
  };
  for (const auto& c : cases) {
    ViewState v;
    v.zoom = c.zoom;
    v.panX = c.panX;
    v.panY = c.panY;
    // The ground point under the mouse before zooming: the inverse of the flat view.
    double lat = 0, lon = 0;
    ASSERT_TRUE(freeCursorPosition(*track, v, kW, kH, c.mouseX, c.mouseY, lat, lon));
    zoomAt(v, c.factor, c.mouseX, c.mouseY, kW, kH);
    EXPECT_DOUBLE_EQ(v.zoom, clampZoom(c.zoom * c.factor));
    double x = 0, y = 0;
    projectionOf(*track, v).project(lat, lon, 0, x, y);
    EXPECT_NEAR(x, c.mouseX, 1e-6) << c.zoom << " x" << c.factor;
    EXPECT_NEAR(y, c.mouseY, 1e-6) << c.zoom << " x" << c.factor;
  }
  ViewState centred;
  zoomAt(centred, 1.5, kW / 2, kH / 2, kW, kH);
  EXPECT_EQ(centred.panX, 0);
  EXPECT_EQ(centred.panY, 0);
}

TEST(ViewLogic, ResetViewRestoresTheInitialState) {
  ViewState v;
  v.angleX = 10;
  v.angleY = 20;
  v.angleZ = 30;
  v.zoom = 3;
  v.panX = 4;
  v.panY = 5;
  v.rotation = 1;
  resetView(v);
  EXPECT_EQ(v.angleX, 0);
  EXPECT_EQ(v.angleY, 0);
  EXPECT_EQ(v.angleZ, 0);
  EXPECT_EQ(v.zoom, 1.0);
  EXPECT_EQ(v.panX, 0);
  EXPECT_EQ(v.panY, 0);
  EXPECT_EQ(v.rotation, 0);
}

TEST(ViewLogic, CenterOnCursorPutsTheCursorInTheMiddle) {
  auto track = makeLineTrack(100);
  for (int angleX : {0, 35, 90}) {
    for (bool height : {false, true}) {
      for (int cursor : {0, 42, 99}) {
        ViewState v;
        v.angleX = angleX;
        v.angleZ = 45;
        v.zoom = 3;
        v.panX = -70;
        ASSERT_TRUE(centerOnCursor(v, projectionOf(*track, v, height), cursor, false, 0, 0));
        double x = 0, y = 0;
        projectionOf(*track, v, height).project(static_cast<size_t>(cursor), x, y);
        EXPECT_NEAR(x, kW / 2, 1e-6);
        EXPECT_NEAR(y, kH / 2, 1e-6);
      }
    }
  }
  // The free cursor at the ground level.
  ViewState v;
  v.zoom = 4;
  ASSERT_TRUE(centerOnCursor(v, projectionOf(*track, v), 5, true, 48.002, 11.001));
  double x = 0, y = 0;
  projectionOf(*track, v).project(48.002, 11.001, track->getWayPoint(0)->getElevation(), x, y);
  EXPECT_NEAR(x, kW / 2, 1e-6);
  EXPECT_NEAR(y, kH / 2, 1e-6);
  // No cursor, or one past the end: nothing moves.
  ViewState before = v;
  EXPECT_FALSE(centerOnCursor(v, projectionOf(*track, v), -1, false, 0, 0));
  EXPECT_FALSE(centerOnCursor(v, projectionOf(*track, v), 100, false, 0, 0));
  EXPECT_EQ(v.panX, before.panX);
  EXPECT_EQ(v.panY, before.panY);
}

TEST(ViewLogic, FollowDirectionTurnsTheSegmentAtTheCursorStraightUp) {
  // A track heading east, then north, then south-west, then standing still.
  auto track = makeTrack({{48, 11}, {48, 11.01}, {48.01, 11.01}, {48.0, 11.0}, {48.0, 11.0}});
  const struct {
    int cursor;
    size_t from;  // the segment that must point up
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {-4, 0}, {50, 3}};
  for (const auto& c : cases) {
    ViewState v;
    v.rotation = followDirectionRotation(track.get(), c.cursor, true);
    // The same with the bounds the caller keeps.
    const ProjectionBounds bounds = trackProjectionBounds(*track);
    EXPECT_DOUBLE_EQ(followDirectionRotation(track.get(), c.cursor, true, &bounds), v.rotation);
    if (c.from == 3) {
      // Two identical points: atan2(0, 0) = 0 gives -pi/2.
      EXPECT_DOUBLE_EQ(v.rotation, -gpsmath::kPi / 2);
      continue;
    }
    const TrackProjection p = projectionOf(*track, v);
    double x0, y0, x1, y1;
    p.project(c.from, x0, y0);
    p.project(c.from + 1, x1, y1);
    EXPECT_NEAR(x1 - x0, 0, 1e-6) << c.cursor;
    EXPECT_LT(y1 - y0, 0) << c.cursor;  // up on the canvas
  }
  auto single = makeTrack({{48, 11}});
  EXPECT_EQ(followDirectionRotation(single.get(), 0, true), 0);
  EXPECT_EQ(followDirectionRotation(track.get(), 1, false), 0);
  EXPECT_EQ(followDirectionRotation(nullptr, 1, true), 0);
}

TEST(ViewLogic, FreeCursorIsTheInverseOfTheFlatProjection) {
  auto track = makeLineTrack(300);
  const struct {
    double zoom, panX, panY;
    double lat, lon;
  } cases[] = {
      {1, 0, 0, 48.01, 11.02},
      {3.5, -120, 44, 48.0213, 11.0077},
      {0.05, 5, 5, 47.5, 10.2},
      {50, 1000, -800, 48.0001, 11.0002},
  };
  for (const auto& c : cases) {
    ViewState v;
    v.zoom = c.zoom;
    v.panX = c.panX;
    v.panY = c.panY;
    double x = 0, y = 0;
    projectionOf(*track, v).project(c.lat, c.lon, 0, x, y);
    double lat = 0, lon = 0;
    ASSERT_TRUE(freeCursorPosition(*track, v, kW, kH, x, y, lat, lon));
    EXPECT_NEAR(lat, c.lat, 1e-10);
    EXPECT_NEAR(lon, c.lon, 1e-10);
  }
  // The canvas centre with no pan is the centre of the bounds.
  const ProjectionBounds b = trackProjectionBounds(*track);
  double lat = 0, lon = 0;
  ASSERT_TRUE(freeCursorPosition(*track, ViewState(), kW, kH, kW / 2, kH / 2, lat, lon));
  EXPECT_DOUBLE_EQ(lat, (b.minLat + b.maxLat) / 2);
  EXPECT_DOUBLE_EQ(lon, (b.minLon + b.maxLon) / 2);
  // Bounds the caller keeps are used as given: the track's own give the same
  // position to the bit, others the position under them.
  for (const auto& c : cases) {
    ViewState v;
    v.zoom = c.zoom;
    v.panX = c.panX;
    v.panY = c.panY;
    double freshLat = 0, freshLon = 0, keptLat = 0, keptLon = 0;
    ASSERT_TRUE(freeCursorPosition(*track, v, kW, kH, 77, 301, freshLat, freshLon));
    ASSERT_TRUE(freeCursorPosition(*track, v, kW, kH, 77, 301, keptLat, keptLon, &b));
    EXPECT_EQ(keptLat, freshLat);
    EXPECT_EQ(keptLon, freshLon);
  }
  ProjectionBounds other = b;
  other.minLat += 0.5;
  other.maxLat += 0.5;
  ASSERT_TRUE(freeCursorPosition(*track, ViewState(), kW, kH, kW / 2, kH / 2, lat, lon, &other));
  EXPECT_DOUBLE_EQ(lat, (other.minLat + other.maxLat) / 2);
  Track empty;
  EXPECT_FALSE(freeCursorPosition(empty, ViewState(), kW, kH, 1, 1, lat, lon));
  EXPECT_FALSE(freeCursorPosition(empty, ViewState(), kW, kH, 1, 1, lat, lon, &b));
}

TEST(ViewLogic, NearestPointPicksTheLowestIndexOnATie) {
  // Corners of the bounds and a point in the middle; the last equals the first.
  // On the equator whole and half degrees keep every projected position exact,
  // so the ties are exact.
  auto track = makeTrack({{-0.5, 0}, {-0.5, 1}, {0.5, 1}, {0, 0.5}, {-0.5, 0}});
  ViewState v;
  const TrackProjection p = projectionOf(*track, v);
  double x[5], y[5];
  for (size_t i = 0; i < 5; ++i) p.project(i, x[i], y[i]);
  const struct {
    double px, py;
    int index;
  } cases[] = {
      {x[0], y[0], 0},                                   // on point 0 (and 4): lower wins
      {x[1] + 2, y[1] - 1, 1},
      {x[3], y[3], 3},
      {(x[0] + x[1]) / 2, y[0], 0},                      // as far from 0, 1 and 3
      {(x[1] + x[2]) / 2, (y[1] + y[2]) / 2, 1},         // as far from 1, 2 and 3
      {(x[2] + x[3]) / 2, (y[2] + y[3]) / 2, 2},         // halfway between 2 and 3
      {-500, 1000, 0},                                   // far away from everything
  };
  for (const auto& c : cases)
    EXPECT_EQ(nearestPointIndex(p, c.px, c.py), c.index) << c.px << "," << c.py;

  // Picking uses the full 3-D view and the point form with the height option.
  auto hill = makeTrack({{48, 11, 0}, {48, 11.01, 0}, {48, 11.02, 3000}});
  ViewState tilted;
  tilted.angleX = 90;
  const TrackProjection high = projectionOf(*hill, tilted, true);
  double hx, hy;
  high.project(size_t{2}, hx, hy);
  EXPECT_EQ(nearestPointIndex(high, hx, hy), 2);
  EXPECT_LT(hy, kH / 2 - 10);  // the summit stands well above the ground line
}

TEST(ViewLogic, StatisticsClickSelectsByTheInsetFraction) {
  const struct {
    size_t count;
    double x, width;
    int index;
  } cases[] = {
      {2, 260, 520, 1},   // the middle of a 2-point track: half rounds up
      {2, 259, 520, 0},
      {100, 12, 520, 0},  // at the left inset
      {100, -40, 520, 0}, // left of it
      {100, 508, 520, 99},
      {100, 900, 520, 99},
      {11, 12 + 248, 520, 5},
      {1, 300, 520, 0},
      {0, 300, 520, -1},
      {50, 30, 10, 49},   // a graph narrower than its insets: divide by 1
  };
  for (const auto& c : cases)
    EXPECT_EQ(statisticsPointIndex(c.count, c.x, c.width), c.index)
        << c.count << " @" << c.x << "/" << c.width;
}

TEST(ViewLogic, LastWaypoint) {
  auto three = makeLineTrack(3);
  Track empty;
  EXPECT_EQ(lastWaypoint(three.get()), 2);
  EXPECT_EQ(lastWaypoint(&empty), 0);
  EXPECT_EQ(lastWaypoint(nullptr), -1);
}

TEST(ViewLogic, PerspectivePresets) {
  const struct {
    int preset;
    bool applied;
    int z;
  } cases[] = {{kPerspectiveReset, true, 0}, {kPerspectiveNorth, true, 180},
               {kPerspectiveEast, true, 90}, {kPerspectiveSouth, true, 0},
               {kPerspectiveWest, true, 270}, {kPerspectiveCustom, false, 33},
               {-1, false, 33},             {6, false, 33}};
  for (const auto& c : cases) {
    ViewState v;
    v.angleX = 11;
    v.angleY = 22;
    v.angleZ = 33;
    v.zoom = 2;
    v.panX = 5;
    EXPECT_EQ(applyPerspectivePreset(v, c.preset), c.applied) << c.preset;
    EXPECT_EQ(v.angleX, c.applied ? 0 : 11) << c.preset;
    EXPECT_EQ(v.angleY, c.applied ? 0 : 22) << c.preset;
    EXPECT_EQ(v.angleZ, c.z) << c.preset;
    EXPECT_EQ(v.zoom, 2);  // zoom and pan are not touched
    EXPECT_EQ(v.panX, 5);
  }
}

TEST(ViewLogic, RotationButtonsAndAngleFields) {
  const struct {
    int angle, delta, result;
  } turns[] = {{0, -5, 355}, {355, 5, 0}, {90, 5, 95}, {2, -5, 357}, {359, 5, 4}};
  for (const auto& t : turns) {
    int angle = t.angle;
    rotateAngle(angle, t.delta);
    EXPECT_EQ(angle, t.result) << t.angle << " " << t.delta;
  }

  const struct {
    const char *x, *y, *z;
    bool ok;
    int ax, ay, az;
  } texts[] = {
      {"-90", "720", " 45", true, 270, 0, 45},
      {"10", "4.5", "30", false, 10, 2, 3},   // X is stored, then Y fails: Z is not read
      {"", "20", "30", false, 1, 2, 3},       // nothing stored
      {"10", "20", "30x", false, 10, 20, 3},
      {"10", "20", "99999999999", false, 10, 20, 3},
  };
  for (const auto& t : texts) {
    ViewState v;
    v.angleX = 1;
    v.angleY = 2;
    v.angleZ = 3;
    EXPECT_EQ(applyAngleTexts(v, t.x, t.y, t.z), t.ok) << t.x << "/" << t.y << "/" << t.z;
    EXPECT_EQ(v.angleX, t.ax);
    EXPECT_EQ(v.angleY, t.ay);
    EXPECT_EQ(v.angleZ, t.az);
  }
}

TEST(ViewLogic, FreeCursorPickingAndDirectionKeepTheGroundShape) {
  // At 60° N a degree of longitude is half as long as one of latitude.
  struct Place {
    const char* what;
    double lat, lon;
  } places[] = {{"60° N", 60, 25}, {"across the antimeridian", -17, 179.998}};
  for (const Place& place : places) {
    SCOPED_TRACE(place.what);
    // A track north-east at 45° on the ground: dLon = dLat / cos(lat).
    const double k = 1 / std::cos(place.lat * M_PI / 180);
    auto lonAt = [&](double f) { return gpsmath::wrapLongitude(place.lon + 0.001 * f * k); };
    auto track = makeTrack({{place.lat, lonAt(0)},
                            {place.lat + 0.001, lonAt(1)},
                            {place.lat + 0.002, lonAt(2)},
                            {place.lat + 0.003, lonAt(3)}});
    ViewState v;
    const TrackProjection p = projectionOf(*track, v);
    double x0, y0, x1, y1;
    p.project(size_t{0}, x0, y0);
    p.project(size_t{1}, x1, y1);
    // 45° on the ground is 45° on the canvas.
    EXPECT_NEAR(x1 - x0, y0 - y1, 1e-3 * (y0 - y1));

    // The free cursor inverts the projection, east of the antimeridian too.
    for (double f : {0.5, 2.5}) {
      const double lat = place.lat + 0.001 * f;
      const double lon = lonAt(f);
      double x = 0, y = 0;
      p.project(lat, lon, 0, x, y);
      double gotLat = 0, gotLon = 0;
      ASSERT_TRUE(freeCursorPosition(*track, v, kW, kH, x, y, gotLat, gotLon));
      EXPECT_NEAR(gotLat, lat, 1e-10);
      EXPECT_NEAR(gotLon, lon, 1e-10);
    }

    // Picking: a click 3 pixels beside point 2 picks it.
    double x2, y2;
    p.project(size_t{2}, x2, y2);
    EXPECT_EQ(nearestPointIndex(p, x2 + 3, y2), 2);

    // Following the direction turns the 45° segment straight up.
    v.rotation = followDirectionRotation(track.get(), 1, true);
    EXPECT_NEAR(v.rotation, -gpsmath::kPi / 4, 1e-3);
    const TrackProjection turned = projectionOf(*track, v);
    turned.project(size_t{1}, x0, y0);
    turned.project(size_t{2}, x1, y1);
    EXPECT_NEAR(x1 - x0, 0, 1e-6);
    EXPECT_LT(y1 - y0, 0);
  }
}

TEST(ViewLogic, AngleFieldsKeepDigitsAndALeadingMinus) {
  const struct {
    const char* typed;
    const char* kept;
  } cases[] = {
      {"45", "45"},       {"-90", "-90"},  {"4.5", "45"},     {"1a5", "15"},
      {"-1a2-", "-12"},   {"12-", "12"},   {"--3", "-3"},     {"x-3", "-3"},
      {"", ""},           {"abc", ""},     {" 7 ", "7"},      {"\xC2\xB0" "30", "30"},
  };
  for (const auto& c : cases) EXPECT_EQ(ViewLogic::angleFieldText(c.typed), c.kept) << c.typed;
}
