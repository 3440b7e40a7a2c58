// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/MapCorridor.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "view/gpsmath.h"

namespace {

// Plane coordinates in metres around a reference latitude.
struct Planar {
  double x, y;
};

Planar planar(const OsmPoint& p, double cosLat) {
  return {p.longitude * cosLat * kMapMetresPerDegree, p.latitude * kMapMetresPerDegree};
}

// The squared distance of p from the segment a-b.
double segmentDistanceSquared(const Planar& p, const Planar& a, const Planar& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return ex * ex + ey * ey;
}

double meanCosLatitude(const std::vector<OsmPoint>& points) {
  double sum = 0;
  for (const OsmPoint& p : points) sum += p.latitude;
  const double mean = points.empty() ? 0 : sum / static_cast<double>(points.size());
  return std::max(0.01, std::cos(mean * M_PI / 180));
}

}  // namespace

std::vector<OsmPoint> trackLinePoints(const Track& track) {
  std::vector<OsmPoint> points;
  points.reserve(track.getWayPointCount());
  for (size_t i = 0; i < track.getWayPointCount(); ++i) {
    const WayPoint* p = track.getWayPoint(static_cast<long>(i));
    if (std::isfinite(p->getLatitude()) && std::isfinite(p->getLongitude()))
      points.push_back({p->getLatitude(), p->getLongitude()});
  }
  return points;
}

double lineLengthMetres(const std::vector<OsmPoint>& points) {
  const double cosLat = meanCosLatitude(points);
  double length = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    const Planar a = planar(points[i - 1], cosLat), b = planar(points[i], cosLat);
    const double dx = b.x - a.x, dy = b.y - a.y;
    length += std::sqrt(dx * dx + dy * dy);
  }
  return length;
}

double boxDiagonalMetres(const std::vector<OsmPoint>& points) {
  if (points.empty()) return 0;
  double south = 90, north = -90, west = 180, east = -180;
  for (const OsmPoint& p : points) {
    south = std::min(south, p.latitude), north = std::max(north, p.latitude);
    west = std::min(west, p.longitude), east = std::max(east, p.longitude);
  }
  const double cosLat = std::max(0.01, std::cos((south + north) / 2 * M_PI / 180));
  return std::hypot((north - south) * kMapMetresPerDegree,
                    (east - west) * cosLat * kMapMetresPerDegree);
}

double mapMarginMetres(double diagonalMetres) {
  if (!std::isfinite(diagonalMetres)) return 250;
  return std::clamp(0.15 * diagonalMetres, 250.0, 3000.0);
}

double mapCorridorRadiusMetres(double diagonalMetres) {
  if (!std::isfinite(diagonalMetres)) return 300;
  return std::clamp(0.02 * diagonalMetres, 300.0, 1000.0);
}

namespace {

// The Douglas-Peucker split of a line down to `floorMetres`, as one number
// per point: the largest tolerance at which the simplification keeps it
// (the distance at which its interval was split, but no more than that of
// the split that made the interval), +inf for the end points and 0 for
// points no split above the floor reaches. The simplification with any
// tolerance t >= floorMetres keeps exactly the points whose number is above
// t, so one pass serves every such tolerance.
std::vector<double> keptUpTo(const std::vector<OsmPoint>& points, double floorMetres) {
  std::vector<double> kept(points.size(), 0.0);
  if (points.empty()) return kept;
  kept.front() = kept.back() = std::numeric_limits<double>::infinity();
  if (points.size() <= 2) return kept;
  const double cosLat = meanCosLatitude(points);
  std::vector<Planar> plane;
  plane.reserve(points.size());
  for (const OsmPoint& p : points) plane.push_back(planar(p, cosLat));
  const double floor2 = floorMetres * floorMetres;
  struct Interval {
    size_t first, last;
    double cap;  // the number of the split that made it
  };
  // Iterative, so a line of a million points needs no deep recursion.
  std::vector<Interval> stack{{0, points.size() - 1, std::numeric_limits<double>::infinity()}};
  while (!stack.empty()) {
    const Interval interval = stack.back();
    stack.pop_back();
    double farthest = -1;
    size_t index = interval.first;
    for (size_t i = interval.first + 1; i < interval.last; ++i) {
      const double d = segmentDistanceSquared(plane[i], plane[interval.first],
                                              plane[interval.last]);
      if (d > farthest) {
        farthest = d;
        index = i;
      }
    }
    if (farthest > floor2) {
      kept[index] = std::min(std::sqrt(farthest), interval.cap);
      stack.push_back({interval.first, index, kept[index]});
      stack.push_back({index, interval.last, kept[index]});
    }
  }
  return kept;
}

std::vector<OsmPoint> pointsAbove(const std::vector<OsmPoint>& points,
                                  const std::vector<double>& kept, double toleranceMetres) {
  std::vector<OsmPoint> line;
  for (size_t i = 0; i < points.size(); ++i) {
    if (kept[i] > toleranceMetres) line.push_back(points[i]);
  }
  return line;
}

}  // namespace

std::vector<OsmPoint> simplifyLine(const std::vector<OsmPoint>& points, double toleranceMetres) {
  if (points.size() <= 2) return points;
  return pointsAbove(points, keptUpTo(points, toleranceMetres), toleranceMetres);
}

MapCorridor mapCorridor(const std::vector<OsmPoint>& points, double radiusMetres) {
  MapCorridor corridor;
  double tolerance = radiusMetres / 8;
  if (points.size() <= 2) {
    corridor.line = points;
  } else {
    // One split for every tolerance tried: the count at each is a pass over numbers.
    const std::vector<double> kept = keptUpTo(points, tolerance);
    auto countAbove = [&kept](double t) {
      return static_cast<size_t>(
          std::count_if(kept.begin(), kept.end(), [t](double k) { return k > t; }));
    };
    while (countAbove(tolerance) > kMaxCorridorPoints && tolerance < 1e7) tolerance *= 1.5;
    corridor.line = pointsAbove(points, kept, tolerance);
  }
  corridor.toleranceMetres = tolerance;
  corridor.radiusMetres = radiusMetres + tolerance;
  return corridor;
}

double corridorAreaKm2(double lengthMetres, double radiusMetres) {
  return (lengthMetres * 2 * radiusMetres + M_PI * radiusMetres * radiusMetres) / 1e6;
}

std::string overpassAroundFilter(const MapCorridor& corridor) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << "around:" << static_cast<long>(std::ceil(corridor.radiusMetres));
  text.setf(std::ios::fixed);
  text.precision(6);
  for (const OsmPoint& p : corridor.line) text << ',' << p.latitude << ',' << p.longitude;
  return text.str();
}

std::optional<MapBox> mapDownloadBox(const Track& track) {
  const size_t count = track.getWayPointCount();
  if (count == 0) return std::nullopt;
  const WayPoint* first = track.getWayPoint(0);
  double minLat = first->getLatitude(), maxLat = minLat;
  gpsmath::LongitudeSpan longitudes;
  for (size_t i = 0; i < count; ++i) {
    const WayPoint* point = track.getWayPoint(static_cast<long>(i));
    minLat = std::min(minLat, point->getLatitude());
    maxLat = std::max(maxLat, point->getLatitude());
    longitudes.add(point->getLongitude());
  }
  const double minLon = longitudes.west(), maxLon = longitudes.east();
  const double cosLat = std::max(0.01, std::cos((minLat + maxLat) / 2 * gpsmath::kPi / 180));
  const double diagonal = std::hypot((maxLat - minLat) * kMapMetresPerDegree,
                                     (maxLon - minLon) * cosLat * kMapMetresPerDegree);
  const double latMargin = mapMarginMetres(diagonal) / kMapMetresPerDegree;
  const double lonMargin = latMargin / cosLat;
  MapBox box;
  box.south = std::max(-90.0, minLat - latMargin);
  box.north = std::min(90.0, maxLat + latMargin);
  if (maxLon >= 180 || minLon <= -180) {
    // Across or on the antimeridian: the box reaches over it, its east edge
    // west of its west edge, the form the query's bounding box takes for it.
    box.west = gpsmath::wrapLongitude(minLon - lonMargin);
    box.east = gpsmath::wrapLongitude(maxLon + lonMargin);
  } else {
    box.west = std::max(-180.0, minLon - lonMargin);
    box.east = std::min(180.0, maxLon + lonMargin);
  }
  return box;
}

std::string mapBoxText(const MapBox& box) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::fixed << std::setprecision(7) << box.south << ',' << box.west << ',' << box.north
       << ',' << box.east;
  return text.str();
}
