// SPDX-License-Identifier: GPL-3.0-or-later
// The projection of one track's points for one view, as the track canvas, the
// cursor picking and the centring use it.
#pragma once

#include <cstddef>

#include "view/ViewProjection.h"

class Track;
class WayPoint;

// A ViewProjector bound to a track: the ground level is the elevation of the
// track's first point (of the first with a finite elevation), and the point form honours the "Height" option (each
// point's own elevation when `useElevation` is set, the ground level
// otherwise, so that without it the track lies flat). The track must have at
// least one point and outlive the projection.
class TrackProjection {
 public:
  TrackProjection(const Track& track, const ViewState& view, const ProjectionBounds& bounds,
                  double canvasWidth, double canvasHeight, bool useElevation);

  // Point form: a point of the track (or any point, with the same rule).
  void project(const WayPoint& point, double& x, double& y, bool includePan = true) const;
  // The point at `index`, which must be a valid index of the track.
  void project(size_t index, double& x, double& y, bool includePan = true) const;
  // Position form: an arbitrary ground position.
  void project(double latitude, double longitude, double elevation, double& x, double& y,
               bool includePan = true) const {
    mProjector.project(latitude, longitude, elevation, x, y, includePan);
  }

  const Track& track() const { return mTrack; }
  const ViewState& view() const { return mView; }
  const ViewProjector& projector() const { return mProjector; }
  double groundElevation() const { return mProjector.groundElevation(); }
  bool usesElevation() const { return mUseElevation; }

 private:
  const Track& mTrack;
  ViewState mView;
  ViewProjector mProjector;
  bool mUseElevation;
};
