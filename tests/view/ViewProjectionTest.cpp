// SPDX-License-Identifier: GPL-3.0-or-later
// The projection of the track canvas and its bounds cache.
#include "view/ViewProjection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "TrackFixtures.h"
#include "view/TrackProjection.h"

namespace {

constexpr double kW = 520, kH = 522;

// A track whose bounds span 0.01° of longitude and 0.005° of latitude.
std::unique_ptr<Track> boxTrack() {
  return makeTrack({{-0.0025, 11.000, 400}, {0.0025, 11.010, 500}, {0, 11.004, 450}});
}

struct Point {
  double x, y;
};

Point at(const ViewProjector& p, double lat, double lon, double ele, bool pan = true) {
  Point q{};
  p.project(lat, lon, ele, q.x, q.y, pan);
  return q;
}

}  // namespace

TEST(ViewProjection, FlatViewFitsTheTrackCentredWithATwentyEightPixelFrame) {
  auto track = boxTrack();
  const ProjectionBounds b = trackProjectionBounds(*track);
  EXPECT_DOUBLE_EQ(b.minLat, -0.0025);
  EXPECT_DOUBLE_EQ(b.maxLat, 0.0025);
  EXPECT_DOUBLE_EQ(b.minLon, 11.000);
  EXPECT_DOUBLE_EQ(b.maxLon, 11.010);

  const ViewProjector p(ViewState(), b, kW, kH, 400);
  const Point sw = at(p, -0.0025, 11.000, 400), ne = at(p, 0.0025, 11.010, 400);
  EXPECT_NEAR(ne.x - sw.x, 464, 1e-6);  // 520 - 56: longitude decides the scale
  EXPECT_NEAR(sw.y - ne.y, 232, 1e-6);  // the same scale on latitude, north up
  EXPECT_NEAR((sw.x + ne.x) / 2, 260, 1e-6);
  EXPECT_NEAR((sw.y + ne.y) / 2, 261, 1e-6);
  EXPECT_NEAR(p.scale(), 46400, 1e-6);
}

TEST(ViewProjection, AnglesTurnTheFlatPicture) {
  auto track = boxTrack();
  const ProjectionBounds b = trackProjectionBounds(*track);
  // The north-east corner lies 232 right and 116 up of the centre when flat.
  const struct {
    int x, y, z;
    double rotation;
    double dx, dy;
  } cases[] = {
      {0, 0, 0, 0, 232, -116},
      {0, 0, 180, 0, -232, 116},         // upside down
      {0, 0, 90, 0, 116, 232},           // east points down
      {0, 0, 0, gpsmath::kPi / 2, 116, 232},  // the follow rotation adds to Z
      {0, 0, 270, gpsmath::kPi / 2, 232, -116},
      {180, 0, 0, 0, 232, 116},          // tilted over: north down
      {0, 180, 0, 0, -232, -116},        // turned about the vertical axis
      {90, 0, 0, 0, 232, 0},             // seen edge-on: latitude vanishes
  };
  for (const auto& c : cases) {
    ViewState v;
    v.angleX = c.x;
    v.angleY = c.y;
    v.angleZ = c.z;
    v.rotation = c.rotation;
    const ViewProjector p(v, b, kW, kH, 400);
    const Point q = at(p, 0.0025, 11.010, 400);
    EXPECT_NEAR(q.x - 260, c.dx, 1e-6) << c.x << "/" << c.y << "/" << c.z << "/" << c.rotation;
    EXPECT_NEAR(q.y - 261, c.dy, 1e-6) << c.x << "/" << c.y << "/" << c.z << "/" << c.rotation;
  }
}

TEST(ViewProjection, PanZoomAndTheUnpannedPosition) {
  auto track = boxTrack();
  ViewState v;
  v.zoom = 2;
  v.panX = 30;
  v.panY = -12;
  const ViewProjector p(v, trackProjectionBounds(*track), kW, kH, 400);
  const Point ne = at(p, 0.0025, 11.010, 400);
  const Point raw = at(p, 0.0025, 11.010, 400, false);
  EXPECT_NEAR(raw.x, 260 + 464, 1e-6);
  EXPECT_NEAR(raw.y, 261 - 232, 1e-6);
  EXPECT_NEAR(ne.x, raw.x + 30, 1e-9);
  EXPECT_NEAR(ne.y, raw.y - 12, 1e-9);
}

TEST(ViewProjection, ZeroExtentStaysFinite) {
  auto single = makeTrack({{48, 11, 300}});
  const ViewProjector one(ViewState(), trackProjectionBounds(*single), kW, kH, 300);
  const Point c = at(one, 48, 11, 300);
  EXPECT_DOUBLE_EQ(c.x, 260);
  EXPECT_DOUBLE_EQ(c.y, 261);

  // On one meridian the latitude extent decides the scale.
  auto meridian = makeTrack({{48, 11}, {48.01, 11}});
  const ViewProjector m(ViewState(), trackProjectionBounds(*meridian), kW, kH, 0);
  // Up and down the fit leaves 66 pixels at either end (flags, credit,
  // north arrow, scale bar): 522 - 132 for the track.
  EXPECT_NEAR(m.scale(), (kH - 132) / 0.01, 1e-3);
  const Point north = at(m, 48.01, 11, 0);
  EXPECT_NEAR(north.x, 260, 1e-6);
  EXPECT_NEAR(north.y, 66, 1e-6);
}

TEST(TrackProjection, HeightOptionDecidesWhetherElevationCounts) {
  auto track = boxTrack();  // first point at 400 m, the others higher
  const ProjectionBounds b = trackProjectionBounds(*track);
  for (int angleX : {0, 90}) {
    ViewState v;
    v.angleX = angleX;
    const TrackProjection flat(*track, v, b, kW, kH, false);
    const TrackProjection high(*track, v, b, kW, kH, true);
    const ViewProjector ground(v, b, kW, kH, 400);
    for (size_t i = 0; i < track->getWayPointCount(); ++i) {
      const WayPoint* w = track->getWayPoint(static_cast<long>(i));
      double fx, fy, hx, hy;
      flat.project(i, fx, fy);
      high.project(i, hx, hy);
      const Point g = at(ground, w->getLatitude(), w->getLongitude(), 400);
      // Without the option the elevation plays no part at any angle.
      EXPECT_DOUBLE_EQ(fx, g.x);
      EXPECT_DOUBLE_EQ(fy, g.y);
      // Edge-on with it, each metre is scale / 111320 pixels upwards.
      const double metres = w->getElevation() - 400;
      EXPECT_NEAR(hx, g.x, 1e-9);
      EXPECT_NEAR(hy, angleX == 90 ? g.y - metres * ground.scale() / 111320 : g.y, 1e-9);
    }
  }
}

TEST(ViewProjection, BoundsLeaveOutPointsWithoutAFinitePosition) {
  auto track = makeTrack({{NAN, 11, 0}, {48, INFINITY, 0}, {48.2, 11.1}, {48.1, 11.3}, {NAN, NAN}});
  const ProjectionBounds b = trackProjectionBounds(*track);
  EXPECT_DOUBLE_EQ(b.minLat, 48.1);
  EXPECT_DOUBLE_EQ(b.maxLat, 48.2);
  EXPECT_DOUBLE_EQ(b.minLon, 11.1);
  EXPECT_DOUBLE_EQ(b.maxLon, 11.3);
  auto none = makeTrack({{NAN, 1}, {2, NAN}});
  const ProjectionBounds z = trackProjectionBounds(*none);
  EXPECT_EQ(z.minLat, 0);
  EXPECT_EQ(z.maxLon, 0);
  Track empty;
  EXPECT_EQ(trackProjectionBounds(empty).maxLat, 0);
}

namespace {

// Degrees of latitude and of longitude that make `metres` on a sphere of the
// earth's mean radius at latitude `lat`: the ground truth the pictures below
// are checked against.
constexpr double kEarthRadius = 6371000;
double latDegrees(double metres) { return metres / kEarthRadius * 180 / M_PI; }
double lonDegrees(double metres, double lat) {
  return metres / (kEarthRadius * std::cos(lat * M_PI / 180)) * 180 / M_PI;
}

}  // namespace

TEST(ViewProjection, AGroundSquareIsASquareAtAnyLatitude) {
  for (double lat : {0.0, 37.8, 48.1, 60.0, -60.0, 75.0}) {
    // A 1 km square centred on (lat, 11).
    const double dLat = latDegrees(500), dLon = lonDegrees(500, lat);
    auto square = makeTrack({{lat - dLat, 11 - dLon, 0}, {lat - dLat, 11 + dLon, 0},
                             {lat + dLat, 11 + dLon, 0}, {lat + dLat, 11 - dLon, 0}});
    const ViewProjector p(ViewState(), trackProjectionBounds(*square), kW, kH, 0);
    const Point sw = at(p, lat - dLat, 11 - dLon, 0), ne = at(p, lat + dLat, 11 + dLon, 0);
    // The narrower room of the canvas, up and down (522 - 132 against
    // 520 - 56 across), holds the square both ways.
    EXPECT_NEAR(ne.x - sw.x, 390, 0.5) << lat;
    EXPECT_NEAR(sw.y - ne.y, 390, 0.5) << lat;
    EXPECT_NEAR((ne.x - sw.x) / (sw.y - ne.y), 1, 1e-3) << lat;
  }
}

TEST(ViewProjection, ATinyTrackIsShownAtAUsableScale) {
  // Pixels per metre when the track is shown as 400 m across the narrower
  // room of the canvas (522 - 132 up and down).
  constexpr double kShown = 390 / 400.0;
  struct Case {
    const char* what;
    double eastMetres;  // extent of the track, east-west on 60° N
    double pixelsPerMetre;
  } cases[] = {
      {"one point", 0, kShown},
      {"a few steps", 30, kShown},
      {"just under 100 m", 95, kShown},
      // East-west only: the width decides (520 - 56).
      {"150 m fill the canvas", 150, 464 / 150.0},
      {"2 km", 2000, 464 / 2000.0},
  };
  for (const Case& c : cases) {
    const double lat = 60, lon = 25;
    auto track = c.eastMetres == 0
                     ? makeTrack({{lat, lon, 0}})
                     : makeTrack({{lat, lon, 0}, {lat, lon + lonDegrees(c.eastMetres, lat), 0}});
    const ProjectionBounds b = trackProjectionBounds(*track);
    const double centreLon = (b.minLon + b.maxLon) / 2;
    const ViewProjector p(ViewState(), b, kW, kH, 0);
    // Ground points 100 m east and 100 m north of the track's centre.
    const Point centre = at(p, lat, centreLon, 0);
    const Point east = at(p, lat, centreLon + lonDegrees(100, lat), 0);
    const Point north = at(p, lat + latDegrees(100), centreLon, 0);
    EXPECT_NEAR(centre.x, 260, 1e-6) << c.what;
    EXPECT_NEAR(centre.y, 261, 1e-6) << c.what;
    EXPECT_NEAR(east.x - centre.x, 100 * c.pixelsPerMetre, 0.01 * 100 * c.pixelsPerMetre)
        << c.what;
    EXPECT_NEAR(centre.y - north.y, 100 * c.pixelsPerMetre, 0.01 * 100 * c.pixelsPerMetre)
        << c.what;
  }
}

TEST(ViewProjection, ATrackAcrossTheAntimeridianIsItsShortLine) {
  // About 600 m along the equator, from 179.9973° E to 179.9973° W, with a
  // point in the middle on the antimeridian itself (written as -180).
  auto track = makeTrack({{0, 179.9973, 0}, {0.0005, -180, 0}, {0.001, -179.9973, 0}});
  const ProjectionBounds b = trackProjectionBounds(*track);
  EXPECT_DOUBLE_EQ(b.minLon, 179.9973);
  EXPECT_NEAR(b.maxLon, 180.0027, 1e-9);
  const ViewProjector p(ViewState(), b, kW, kH, 0);
  const Point west = at(p, 0, 179.9973, 0), middle = at(p, 0.0005, -180, 0),
              east = at(p, 0.001, -179.9973, 0);
  EXPECT_NEAR(west.x, 28, 1e-6);
  EXPECT_NEAR(middle.x, 260, 1e-6);
  EXPECT_NEAR(east.x, 492, 1e-6);
  // The same positions written the other way round project alike.
  const Point same = at(p, 0.0005, 180, 0), beyond = at(p, 0.001, 180.0027, 0);
  EXPECT_NEAR(same.x, middle.x, 1e-6);
  EXPECT_NEAR(beyond.x, east.x, 1e-6);
  // A map point a whole turn away lies where the point itself does.
  EXPECT_NEAR(at(p, 0, 179.9973 - 720, 0).x, west.x, 1e-6);

  // All on the eastern side close to 180, and all on the western side: no
  // crossing, the plain extent.
  auto eastOnly = makeTrack({{0, 179.99}, {0, 179.999}});
  EXPECT_DOUBLE_EQ(trackProjectionBounds(*eastOnly).maxLon, 179.999);
  auto westOnly = makeTrack({{0, -179.999}, {0, -179.99}});
  EXPECT_DOUBLE_EQ(trackProjectionBounds(*westOnly).minLon, -179.999);
  // Across Greenwich stays as it was.
  auto greenwich = makeTrack({{51.47, -0.01}, {51.48, 0.01}});
  EXPECT_DOUBLE_EQ(trackProjectionBounds(*greenwich).minLon, -0.01);
  EXPECT_DOUBLE_EQ(trackProjectionBounds(*greenwich).maxLon, 0.01);
}
