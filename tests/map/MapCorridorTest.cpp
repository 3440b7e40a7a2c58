// SPDX-License-Identifier: GPL-3.0-or-later
// The download area's arithmetic: margins, the corridor's simplified line and
// its "around" filter.
#include "map/MapCorridor.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Distance in metres from p to the segment a-b on a sphere of 6371 km, by
// the flat-earth formula at p's own latitude (good to well below a metre over
// a few kilometres), independent of the code's planar arithmetic.
double metresToSegment(const OsmPoint& p, const OsmPoint& a, const OsmPoint& b) {
  const double r = 6371000 * M_PI / 180;
  const double c = std::cos(p.latitude * M_PI / 180);
  const double ax = (a.longitude - p.longitude) * c * r, ay = (a.latitude - p.latitude) * r;
  const double bx = (b.longitude - p.longitude) * c * r, by = (b.latitude - p.latitude) * r;
  const double dx = bx - ax, dy = by - ay;
  const double l2 = dx * dx + dy * dy;
  const double t = l2 > 0 ? std::clamp(-(ax * dx + ay * dy) / l2, 0.0, 1.0) : 0;
  return std::hypot(ax + t * dx, ay + t * dy);
}

double metresToLine(const OsmPoint& p, const std::vector<OsmPoint>& line) {
  double best = INFINITY;
  for (size_t i = 1; i < line.size(); ++i) best = std::min(best, metresToSegment(p, line[i - 1], line[i]));
  if (line.size() == 1) best = metresToSegment(p, line[0], line[0]);
  return best;
}

// A ride of about 100 km eastwards from 48 N 10 E, winding north and south,
// one point every 5 m.
std::vector<OsmPoint> longRide() {
  std::vector<OsmPoint> points;
  for (int i = 0; i <= 20000; ++i) {
    const double t = i / 20000.0;
    points.push_back({48.0 + 0.05 * std::sin(t * 18) + 0.002 * std::sin(t * 400),
                      10.0 + 1.25 * t});
  }
  return points;
}

// A loop of about 3 km around a village, one point every 3 m or so.
std::vector<OsmPoint> villageLoop() {
  std::vector<OsmPoint> points;
  for (int i = 0; i <= 1000; ++i) {
    const double a = 2 * M_PI * i / 1000;
    points.push_back({48.1 + 0.004 * std::sin(a), 10.2 + 0.006 * std::cos(a)});
  }
  return points;
}

// Douglas-Peucker as written in the textbooks: split at the farthest point
// while it lies more than `tolerance` from the chord, by the flat-earth
// distance above; a reference for the simplification's choice of points.
std::vector<OsmPoint> textbookSimplify(const std::vector<OsmPoint>& points, double tolerance) {
  if (points.size() <= 2) return points;
  std::vector<char> keep(points.size(), 0);
  keep.front() = keep.back() = 1;
  std::vector<std::pair<size_t, size_t>> todo{{0, points.size() - 1}};
  while (!todo.empty()) {
    const auto [first, last] = todo.back();
    todo.pop_back();
    double farthest = -1;
    size_t index = first;
    for (size_t i = first + 1; i < last; ++i) {
      const double d = metresToSegment(points[i], points[first], points[last]);
      if (d > farthest) farthest = d, index = i;
    }
    if (farthest > tolerance) {
      keep[index] = 1;
      todo.push_back({first, index});
      todo.push_back({index, last});
    }
  }
  std::vector<OsmPoint> kept;
  for (size_t i = 0; i < points.size(); ++i)
    if (keep[i]) kept.push_back(points[i]);
  return kept;
}

}  // namespace

TEST(MapCorridor, OneSplitServesEveryTolerance) {
  // The corridor tries tolerances from an eighth of the radius upwards on one
  // split of the line: the line it sends is the simplification at the
  // tolerance it settles on, and a step finer would have sent too many points.
  const std::vector<OsmPoint> ride = longRide();
  for (const double radius : {300.0, 1000.0, 5000.0}) {
    const MapCorridor corridor = mapCorridor(ride, radius);
    const std::vector<OsmPoint> again = simplifyLine(ride, corridor.toleranceMetres);
    ASSERT_EQ(corridor.line.size(), again.size()) << radius;
    for (size_t i = 0; i < again.size(); ++i) {
      EXPECT_EQ(corridor.line[i].latitude, again[i].latitude);
      EXPECT_EQ(corridor.line[i].longitude, again[i].longitude);
    }
    if (corridor.toleranceMetres > radius / 8) {
      EXPECT_GT(simplifyLine(ride, corridor.toleranceMetres / 1.5).size(), kMaxCorridorPoints);
    }
  }
  // The points chosen are the textbook's, away from ties (the two distances
  // differ by well under a metre, the tolerances are tens of metres).
  for (const double tolerance : {40.0, 125.0, 400.0}) {
    const std::vector<OsmPoint> ours = simplifyLine(ride, tolerance);
    const std::vector<OsmPoint> textbook = textbookSimplify(ride, tolerance);
    const double difference = std::abs(static_cast<double>(ours.size()) -
                                       static_cast<double>(textbook.size()));
    EXPECT_LE(difference, 0.02 * static_cast<double>(textbook.size()) + 1) << tolerance;
  }
}

TEST(MapCorridor, LongRideBecomesAShortLineThatStaysWithinTheRadius) {
  const std::vector<OsmPoint> ride = longRide();
  const double length = lineLengthMetres(ride);
  EXPECT_GT(length, 95000);
  EXPECT_LT(length, 130000);
  const double radius = mapCorridorRadiusMetres(boxDiagonalMetres(ride));
  EXPECT_EQ(radius, 1000);  // 2 % of a 94 km diagonal, capped
  const MapCorridor corridor = mapCorridor(ride, radius);
  EXPECT_LE(corridor.line.size(), kMaxCorridorPoints);
  EXPECT_GT(corridor.line.size(), 20u);
  EXPECT_EQ(corridor.radiusMetres, radius + corridor.toleranceMetres);
  EXPECT_LT(corridor.toleranceMetres, radius);
  // Every point of the ride lies within the tolerance of the simplified line
  // (3 % slack for the two flat-earth calculations), so the corridor around
  // it holds everything within `radius` of the ride.
  for (size_t i = 0; i < ride.size(); i += 7) {
    EXPECT_LE(metresToLine(ride[i], corridor.line), corridor.toleranceMetres * 1.03 + 0.5) << i;
  }
  EXPECT_EQ(corridor.line.front().longitude, ride.front().longitude);
  EXPECT_EQ(corridor.line.back().longitude, ride.back().longitude);
  // The request stays small: about 20 bytes a point.
  const std::string filter = overpassAroundFilter(corridor);
  EXPECT_LT(filter.size(), 6000u);
  // The corridor's ground, a tenth of the ride's box.
  EXPECT_LT(corridorAreaKm2(length, corridor.radiusMetres), kMaxCorridorAreaKm2);
}

TEST(MapCorridor, LoopKeepsItsShape) {
  const std::vector<OsmPoint> loop = villageLoop();
  const double radius = mapCorridorRadiusMetres(boxDiagonalMetres(loop));
  EXPECT_EQ(radius, 300);
  const MapCorridor corridor = mapCorridor(loop, radius);
  EXPECT_EQ(corridor.toleranceMetres, radius / 8);
  EXPECT_GT(corridor.line.size(), 8u);
  EXPECT_LE(corridor.line.size(), 60u);
  for (const OsmPoint& p : loop) {
    EXPECT_LE(metresToLine(p, corridor.line), corridor.toleranceMetres * 1.03 + 0.5);
  }
}

TEST(MapCorridor, SimplificationKeepsOnlyWhatBendsMoreThanTheTolerance) {
  // A straight line of many points: its two ends.
  std::vector<OsmPoint> straight;
  for (int i = 0; i <= 100; ++i) straight.push_back({48.0 + i * 1e-4, 11.0});
  EXPECT_EQ(simplifyLine(straight, 1).size(), 2u);
  // A corner 111 m off the chord stays at 50 m tolerance, goes at 200 m.
  const std::vector<OsmPoint> corner = {{48.0, 11.0}, {48.001, 11.005}, {48.0, 11.01}};
  EXPECT_EQ(simplifyLine(corner, 50).size(), 3u);
  EXPECT_EQ(simplifyLine(corner, 200).size(), 2u);
  // Short lines are kept as they are.
  EXPECT_EQ(simplifyLine({{48.0, 11.0}}, 10).size(), 1u);
  EXPECT_TRUE(simplifyLine({}, 10).empty());
}

TEST(MapCorridor, MarginsGrowWithTheTrack) {
  struct Case {
    double diagonal, margin, radius;
  } cases[] = {
      {0, 250, 300},         {1000, 250, 300},      {5000, 750, 300},
      {20000, 3000, 400},    {60000, 3000, 1000},   {1e6, 3000, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(mapMarginMetres(c.diagonal), c.margin, 1e-9) << c.diagonal;
    EXPECT_NEAR(mapCorridorRadiusMetres(c.diagonal), c.radius, 1e-9) << c.diagonal;
  }
  // 1 km of track north-south and 1 km east-west at 60 N (half as many metres
  // per degree of longitude).
  const double d = boxDiagonalMetres({{60.0, 10.0}, {60.0 + 1000 / kMapMetresPerDegree,
                                                     10.0 + 2000 / kMapMetresPerDegree}});
  EXPECT_NEAR(d, std::hypot(1000, 1000), 1);
}

TEST(MapCorridor, AroundFilterText) {
  MapCorridor corridor;
  corridor.line = {{48.1234567, 10.5}, {-0.25, -179.9999995}};
  corridor.radiusMetres = 337.2;
  // Decimal commas of the user's locale never reach the query.
  const char* before = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(overpassAroundFilter(corridor),
            "around:338,48.123457,10.500000,-0.250000,-180.000000");
  if (before) std::setlocale(LC_NUMERIC, "C");
  EXPECT_NEAR(corridorAreaKm2(1000, 100), 0.2 + M_PI * 0.01, 1e-12);
}
