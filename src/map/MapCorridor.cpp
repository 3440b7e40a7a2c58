#include "map/MapCorridor.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include "gpx/Track.h"
#include "gpx/WayPoint.h"

namespace {

// Plane coordinates in metres around a reference latitude.
struct Planar {
  double x, y;
};

Planar planar(const OsmPoint& p, double cosLat) {
  return {p.longitude * cosLat * kMapMetresPerDegree, p.latitude * kMapMetresPerDegree};
}

double segmentDistance(const Planar& p, const Planar& a, const Planar& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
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
    length += std::hypot(b.x - a.x, b.y - a.y);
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

std::vector<OsmPoint> simplifyLine(const std::vector<OsmPoint>& points, double toleranceMetres) {
  if (points.size() <= 2) return points;
  const double cosLat = meanCosLatitude(points);
  std::vector<Planar> plane;
  plane.reserve(points.size());
  for (const OsmPoint& p : points) plane.push_back(planar(p, cosLat));
  std::vector<char> keep(points.size(), 0);
  keep.front() = keep.back() = 1;
  // Iterative, so a line of a million points needs no deep recursion.
  std::vector<std::pair<size_t, size_t>> stack{{0, points.size() - 1}};
  while (!stack.empty()) {
    const auto [first, last] = stack.back();
    stack.pop_back();
    double farthest = -1;
    size_t index = first;
    for (size_t i = first + 1; i < last; ++i) {
      const double d = segmentDistance(plane[i], plane[first], plane[last]);
      if (d > farthest) {
        farthest = d;
        index = i;
      }
    }
    if (farthest > toleranceMetres) {
      keep[index] = 1;
      stack.push_back({first, index});
      stack.push_back({index, last});
    }
  }
  std::vector<OsmPoint> kept;
  for (size_t i = 0; i < points.size(); ++i) {
    if (keep[i]) kept.push_back(points[i]);
  }
  return kept;
}

MapCorridor mapCorridor(const std::vector<OsmPoint>& points, double radiusMetres) {
  MapCorridor corridor;
  double tolerance = radiusMetres / 8;
  corridor.line = simplifyLine(points, tolerance);
  while (corridor.line.size() > kMaxCorridorPoints && tolerance < 1e7) {
    tolerance *= 1.5;
    corridor.line = simplifyLine(points, tolerance);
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
