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
  return makeTrack({{48.000, 11.000, 400}, {48.005, 11.010, 500}, {48.0025, 11.004, 450}});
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
  EXPECT_DOUBLE_EQ(b.minLat, 48.000);
  EXPECT_DOUBLE_EQ(b.maxLat, 48.005);
  EXPECT_DOUBLE_EQ(b.minLon, 11.000);
  EXPECT_DOUBLE_EQ(b.maxLon, 11.010);

  const ViewProjector p(ViewState(), b, kW, kH, 400);
  const Point sw = at(p, 48.000, 11.000, 400), ne = at(p, 48.005, 11.010, 400);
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
    const Point q = at(p, 48.005, 11.010, 400);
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
  const Point ne = at(p, 48.005, 11.010, 400);
  const Point raw = at(p, 48.005, 11.010, 400, false);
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
  EXPECT_NEAR(m.scale(), (kH - 56) / 0.01, 1e-3);
  const Point north = at(m, 48.01, 11, 0);
  EXPECT_NEAR(north.x, 260, 1e-6);
  EXPECT_NEAR(north.y, 28, 1e-6);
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
