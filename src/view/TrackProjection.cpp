// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/TrackProjection.h"

#include "gpx/Track.h"
#include "gpx/WayPoint.h"

// Binds a track to a projector for one view and canvas: the ground level is worked out once here
// and handed to the projector, and the index form fetches the point and passes it to the point
// form, which chooses between the point's own elevation and that ground level.
TrackProjection::TrackProjection(const Track& track, const ViewState& view,
                                 const ProjectionBounds& bounds, double canvasWidth,
                                 double canvasHeight, bool useElevation)
    : mTrack(track),
      mView(view),
      mProjector(view, bounds, canvasWidth, canvasHeight, trackGroundElevation(track)),
      mUseElevation(useElevation) {}

void TrackProjection::project(const WayPoint& point, double& x, double& y,
                              bool includePan) const {
  mProjector.project(point.getLatitude(), point.getLongitude(),
                     mUseElevation ? point.getElevation() : mProjector.groundElevation(), x, y,
                     includePan);
}

void TrackProjection::project(size_t index, double& x, double& y, bool includePan) const {
  project(*mTrack.getWayPoint(static_cast<long>(index)), x, y, includePan);
}
