/*
 * Turns the waypoints of a track into canvas coordinates for one view, and keeps the track's
 * latitude and longitude bounds between calls so that the points need not be scanned again each
 * time.
 */
#include "TrackProjection.h"

#include <cmath>

#include "Track.h"
#include "WayPoint.h"

const ProjectionBounds& ProjectionBoundsCache::boundsFor(const Track& t) {
  const long count = static_cast<long>(t.getWayPointCount());
  // The key is the track's address and its point count. Points moved in place without a change of
  // count keep the old bounds until reset() is called.
  if (track != &t || pointCount != count) {
    track = &t;
    pointCount = count;
    bounds = trackProjectionBounds(t);
  }
  return bounds;
}

void ProjectionBoundsCache::reset() {
  track = nullptr;
  pointCount = -1;
  bounds = ProjectionBounds();
}

namespace {

// The ground level: the first point's elevation, or the first finite one
// when it has none (a NaN ground level would make every point NaN).
double firstElevation(const Track& track) {
  const size_t count = track.getWayPointCount();
  for (size_t i = 0; i < count; ++i) {
    const double e = track.getWayPoint(static_cast<long>(i))->getElevation();
    if (std::isfinite(e)) return e;
  }
  return 0.0;
}

}  // namespace

TrackProjection::TrackProjection(const Track& track, const ViewState& view,
                                 const ProjectionBounds& bounds, double canvasWidth,
                                 double canvasHeight, bool useElevation)
    : mTrack(track),
      mView(view),
      mProjector(view, bounds, canvasWidth, canvasHeight, firstElevation(track)),
      mUseElevation(useElevation) {}

void TrackProjection::project(const WayPoint& point, double& x, double& y,
                              bool includePan) const {
  // Without elevation every point is given the ground level that the constructor took from
  // firstElevation(), so the whole track lies at one height.
  mProjector.project(point.getLatitude(), point.getLongitude(),
                     mUseElevation ? point.getElevation() : mProjector.groundElevation(), x, y,
                     includePan);
}

// index must be below the track's point count, as the point is dereferenced unchecked.
void TrackProjection::project(size_t index, double& x, double& y, bool includePan) const {
  project(*mTrack.getWayPoint(static_cast<long>(index)), x, y, includePan);
}
