// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/gpsmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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
      // 0.01° east across the antimeridian, either way: the short step.
      {{0, 179.995, 0, 0}, {0, -179.995, 0, 3600}, 1.1132},
      {{0, -179.995, 0, 0}, {0, 179.995, 0, 3600}, 1.1132},
  };
  for (const auto& c : cases) {
    WayPoint* p = makePoint(c.p);
    WayPoint* q = makePoint(c.q);
    EXPECT_NEAR(segmentSpeedKmh(*p, *q), c.kmh, 1e-6 * std::max(1.0, c.kmh));
    delete p;
    delete q;
  }
}

TEST(gpsmath, LongitudesWrapIntoOneTurn) {
  const struct {
    double in, out;
  } cases[] = {{0, 0},       {179.5, 179.5}, {180, -180},    {-180, -180}, {180.5, -179.5},
               {-180.5, 179.5}, {359.99, -0.01}, {540, -180}, {-721, -1},   {1e6, 1e6 - 2778 * 360}};
  for (const auto& c : cases) EXPECT_NEAR(wrapLongitude(c.in), c.out, 1e-9) << c.in;
  EXPECT_TRUE(std::isnan(wrapLongitude(NAN)));
}

TEST(gpsmath, LongitudeSpanIsTheShortRun) {
  const struct {
    const char* what;
    std::vector<double> longitudes;
    double west, east;
  } cases[] = {
      {"one", {11}, 11, 11},
      {"plain", {11, 10.5, 11.2}, 10.5, 11.2},
      {"across Greenwich", {-0.2, 0.1}, -0.2, 0.1},
      {"across the antimeridian", {179.9, -179.95, 179.99}, 179.9, 180.05},
      {"on the antimeridian written both ways", {180, -180}, 180, 180},
      {"west of it only", {-179.99, -179.9}, -179.99, -179.9},
      {"half the globe, through Greenwich", {-90, 89}, -90, 89},
      {"half the globe, through the antimeridian", {-91, 90}, 90, 269},
  };
  for (const auto& c : cases) {
    LongitudeSpan span;
    EXPECT_TRUE(span.empty());
    for (double lon : c.longitudes) span.add(lon);
    EXPECT_FALSE(span.empty());
    EXPECT_NEAR(span.west(), c.west, 1e-9) << c.what;
    EXPECT_NEAR(span.east(), c.east, 1e-9) << c.what;
  }
}

TEST(gpsmath, DistanceAcrossTheAntimeridianIsTheShortLine) {
  // 0.0054° of the equator: 600.4 m on a sphere of 6371 km.
  auto track = makeTrack({{0, 179.9973}, {0, 180}, {0, -179.9973}});
  const double metres = 6371000 * 0.0054 * kPi / 180;
  EXPECT_NEAR(trackDistance(track.get(), 0, 2), metres, 0.01);
}
