#include "view/gpsmath.h"

#include <gtest/gtest.h>

#include <cmath>

#include "TrackFixtures.h"

using namespace gpsmath;

TEST(gpsmath, HaversineDistances) {
  const struct {
    double lat1, lon1, lat2, lon2;
    double metres;
    double tolerance;
  } cases[] = {
      {0, 0, 1, 0, 111194.9, 0.05},           // one degree on a meridian
      {48, 11, 49, 11, 111194.9, 0.05},       // anywhere on a meridian
      {0, 0, 0, 1, 111194.9, 0.05},           // one degree on the equator
      {60, 0, 60, 1, 55596.9, 0.1},           // the great circle, a little under half
      {10, 20, 10, 20, 0, 0},                 // the same point
      {0, 0, 0, 180, 20015086.8, 0.5},        // half the equator
      {90, 0, -90, 0, 20015086.8, 0.5},       // pole to pole
      {0, 179.5, 0, -179.5, 111194.9, 0.05},  // across the date line
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(haversineDistance(c.lat1, c.lon1, c.lat2, c.lon2), c.metres, c.tolerance)
        << c.lat1 << "," << c.lon1 << " - " << c.lat2 << "," << c.lon2;
    EXPECT_DOUBLE_EQ(haversineDistance(c.lat1, c.lon1, c.lat2, c.lon2),
                     haversineDistance(c.lat2, c.lon2, c.lat1, c.lon1));
  }
}

TEST(gpsmath, AntipodesStayFiniteThanksToTheClamp) {
  // Rounding can push the haversine argument just past 1.
  const double d = haversineDistance(45, 30, -45, -150);
  EXPECT_TRUE(std::isfinite(d));
  EXPECT_NEAR(d, kEarthDiameter * kPi / 2, 1);
}

TEST(gpsmath, PointDistanceIgnoresElevation) {
  auto track = makeTrack({{0, 0, 0}, {1, 0, 5000}});
  EXPECT_NEAR(pointDistance(track->getWayPoint(0), track->getWayPoint(1)), 111194.9, 0.05);
}

TEST(gpsmath, TrackDistanceSumsTheSegmentsBetweenTwoIndices) {
  auto track = makeTrack({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const double seg01 = haversineDistance(0, 0, 1, 0);
  const double seg12 = haversineDistance(1, 0, 1, 1);
  const double seg23 = haversineDistance(1, 1, 0, 1);
  const struct {
    long begin, end;
    double metres;
  } cases[] = {
      {0, 3, seg01 + seg12 + seg23},
      {1, 2, seg12},
      {2, 2, 0},                       // end not greater than begin
      {3, 1, 0},
      {0, 99, seg01 + seg12 + seg23},  // past the end: up to the last point
      {-5, 1, seg01},                  // before the start: from the first point
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(trackDistance(track.get(), c.begin, c.end), c.metres)
        << c.begin << ".." << c.end;
  EXPECT_EQ(trackDistance(nullptr, 0, 3), 0);
  Track empty;
  EXPECT_EQ(trackDistance(&empty, 0, 3), 0);
}

TEST(gpsmath, SegmentSpeedNeverDividesByZero) {
  // 0.01° north is 1.1132 km; the east step at the equator counts fully.
  const struct {
    PointData p, q;
    double kmh;
  } cases[] = {
      {{0, 0, 0, 100}, {0.01, 0, 0, 136}, 1.1132 / (36.0 / 3600)},  // 36 s
      {{0, 0, 0, 100}, {0.01, 0, 0, 100}, 1.1132 * 3600},           // equal stamps: 1 s
      {{0, 0, 0, 100}, {0.01, 0, 0, 50}, 1.1132 * 3600},            // backwards: 1 s
      {{0, 0, 0, 0}, {0, 0.01, 0, 3600}, 1.1132},                   // east on the equator
      {{60, 0, 0, 0}, {60, 0.01, 0, 3600}, 1.1132 * 0.5},           // east at 60°: cos 60°
      {{5, 5, 0, 0}, {5, 5, 0, 10}, 0},                             // standing still
  };
  for (const auto& c : cases) {
    WayPoint* p = makePoint(c.p);
    WayPoint* q = makePoint(c.q);
    EXPECT_NEAR(segmentSpeedKmh(*p, *q), c.kmh, 1e-6 * std::max(1.0, c.kmh));
    delete p;
    delete q;
  }
}
