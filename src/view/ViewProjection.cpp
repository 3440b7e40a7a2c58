// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/ViewProjection.h"

#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "view/gpsmath.h"

// Reduces a track to the numbers a ViewProjector is built from: its extent in degrees, its ground
// level and the east-west shortening at its centre latitude. Latitudes are folded as a plain
// minimum and maximum, while longitudes go through a LongitudeSpan, whose result is read only once
// the loop has seen every point. eastScaleOf then works on those finished bounds.
ProjectionBounds trackProjectionBounds(const Track& track) {
  ProjectionBounds bounds;
  const size_t count = track.getWayPointCount();
  // Points without a finite position are left out: one of them first would
  // otherwise make every bound, and so every projected point, NaN.
  bool first = true;
  gpsmath::LongitudeSpan longitudes;
  for (size_t i = 0; i < count; ++i) {
    const WayPoint* point = track.getWayPoint(static_cast<long>(i));
    if (!std::isfinite(point->getLatitude()) || !std::isfinite(point->getLongitude())) continue;
    longitudes.add(point->getLongitude());
    if (first) {
      bounds.minLat = bounds.maxLat = point->getLatitude();
      first = false;
      continue;
    }
    bounds.minLat = std::min(bounds.minLat, point->getLatitude());
    bounds.maxLat = std::max(bounds.maxLat, point->getLatitude());
  }
  if (!longitudes.empty()) {
    bounds.minLon = longitudes.west();
    bounds.maxLon = longitudes.east();
  }
  return bounds;
}

double trackGroundElevation(const Track& track) {
  const size_t count = track.getWayPointCount();
  for (size_t i = 0; i < count; ++i) {
    const double e = track.getWayPoint(static_cast<long>(i))->getElevation();
    if (std::isfinite(e)) return e;
  }
  return 0.0;
}

double eastScaleOf(const ProjectionBounds& bounds) {
  const double centre = (bounds.minLat + bounds.maxLat) / 2;
  const double factor = std::cos(centre * gpsmath::kPi / 180);
  // At latitude 60 this gives 0.5. The finite check comes first because std::max(0.01, NaN) would
  // return 0.01, stretching the picture instead of leaving it unscaled.
  return std::isfinite(factor) ? std::max(0.01, factor) : 1.0;
}
