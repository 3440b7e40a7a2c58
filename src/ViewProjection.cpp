/*
 * Finds a track's lowest and highest latitude and longitude in one pass over its points.
 */
#include "ViewProjection.h"

#include "Track.h"
#include "WayPoint.h"

ProjectionBounds trackProjectionBounds(const Track& track) {
  ProjectionBounds bounds;
  const size_t count = track.getWayPointCount();
  // An empty track has no first point to read, so it gets the default bounds.
  if (count == 0) return bounds;
  const WayPoint* first = track.getWayPoint(0);
  // Starting from a real point keeps the default values out of the result.
  bounds.minLat = bounds.maxLat = first->getLatitude();
  bounds.minLon = bounds.maxLon = first->getLongitude();
  for (size_t i = 1; i < count; ++i) {
    const WayPoint* point = track.getWayPoint(static_cast<long>(i));
    bounds.minLat = std::min(bounds.minLat, point->getLatitude());
    bounds.maxLat = std::max(bounds.maxLat, point->getLatitude());
    bounds.minLon = std::min(bounds.minLon, point->getLongitude());
    bounds.maxLon = std::max(bounds.maxLon, point->getLongitude());
  }
  return bounds;
}
