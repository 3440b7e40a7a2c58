// SPDX-License-Identifier: GPL-3.0-or-later
// The three-dimensional view of the track canvas: the view state and the
// orthographic projection from (latitude, longitude, elevation) to canvas
// pixels. Shared by the track drawing, the map drawing and the cursor picking.
#pragma once

#include <algorithm>
#include <cmath>
#include <tuple>

#include "view/RecordFields.h"
#include "view/gpsmath.h"

class Track;

// The view of the track canvas: what turns, zooms and pans the picture. The
// viewer's engine keeps its view in one of these; the canvas redraw and the map
// picture cache compare whole records, so a field added here takes part in
// both decisions without further code.
struct ViewState {
  int angleX = 0;        // degrees, 0..359, tilt about the X axis
  int angleY = 0;        // degrees, 0..359
  int angleZ = 0;        // degrees, 0..359, about the viewing axis
  double zoom = 1.0;     // kept within [0.05, 50]
  double panX = 0;       // pixels
  double panY = 0;       // pixels
  double rotation = 0;   // radians, extra Z rotation of "follow direction"

  // Every field; a NaN anywhere compares unequal (so it only draws once more).
  auto tie() const { return std::tie(angleX, angleY, angleZ, zoom, panX, panY, rotation); }
  bool operator==(const ViewState& o) const {
    static_assert(RecordFields::tiesEveryField<ViewState>(), "a field of ViewState is not in tie()");
    return tie() == o.tie();
  }
  bool operator!=(const ViewState& o) const { return !(*this == o); }
};

// Latitude and longitude extent of all points of a track, degrees. A track
// that crosses the antimeridian has maxLon above 180 (its eastern points
// counted on from 180), so that maxLon - minLon is always its true extent.
struct ProjectionBounds {
  double minLat = 0, maxLat = 0, minLon = 0, maxLon = 0;

  auto tie() const { return std::tie(minLat, maxLat, minLon, maxLon); }
  bool operator==(const ProjectionBounds& o) const {
    static_assert(RecordFields::tiesEveryField<ProjectionBounds>(),
                  "a field of ProjectionBounds is not in tie()");
    return tie() == o.tie();
  }
  bool operator!=(const ProjectionBounds& o) const { return !(*this == o); }
};

// The bounds over all points of `track` with a finite position; all zero for
// a track without such points.
ProjectionBounds trackProjectionBounds(const Track& track);

// How much shorter a degree of longitude is than one of latitude at the
// bounds' centre latitude: its cosine, kept above 0.01 so that a track at a
// pole still has a finite east-west scale.
double eastScaleOf(const ProjectionBounds& bounds);

// The ground level of a track's views: the first point's elevation, or the
// first finite one when it has none (a NaN ground level would make every
// projected point NaN); 0 for a track without one.
double trackGroundElevation(const Track& track);

// One view, ready to project many points. Build one per frame (or per call):
// construction does the trigonometry once, project() is a handful of
// multiplications.
class ViewProjector {
 public:
  // Pixels of margin the fitted view leaves on the left and right and on the
  // top and bottom. What stands on the canvas over the track keeps to the
  // bands above and below: the map credit at the top (down to 19), the north
  // arrow and the scale bar at the bottom (from 63 up); and the start and
  // finish flags stand their full 32 pixels above their points, so a point
  // on the top margin has its flag under the credit's line. The view stays
  // centred on the canvas, so both bands get the larger margin.
  static constexpr double kFrameX = 28;
  static constexpr double kFrameY = 66;
  static constexpr double kMinExtent = 1e-12;     // degrees, lower limit of an extent
  static constexpr double kMetresPerDegree = 111320;  // for the elevation axis
  // A track smaller than kMinTrackMetres (a single point, a few steps) is
  // shown as if it spanned kShownMinMetres each way, so that its map is legible.
  static constexpr double kMinTrackMetres = 100;
  static constexpr double kShownMinMetres = 400;

  // `groundElevation` is the track's ground level (trackGroundElevation).
  ViewProjector(const ViewState& view, const ProjectionBounds& bounds, double canvasWidth,
                double canvasHeight, double groundElevation)
      : mBounds(bounds), mWidth(canvasWidth), mHeight(canvasHeight),
        mGround(groundElevation), mPanX(view.panX), mPanY(view.panY) {
    // Longitude is shortened by the cosine of the centre latitude, so that a
    // square on the ground is a square on the canvas.
    mEast = eastScaleOf(bounds);
    double latExtent = bounds.maxLat - bounds.minLat;
    double lonExtent = (bounds.maxLon - bounds.minLon) * mEast;  // in degrees of latitude
    if (!(std::max(latExtent, lonExtent) * kMetresPerDegree >= kMinTrackMetres)) {
      latExtent = std::max(latExtent, kShownMinMetres / kMetresPerDegree);
      lonExtent = std::max(lonExtent, kShownMinMetres / kMetresPerDegree);
    }
    const double latScale = (canvasHeight - 2 * kFrameY) / std::max(kMinExtent, latExtent);
    const double lonScale = (canvasWidth - 2 * kFrameX) / std::max(kMinExtent, lonExtent);
    mScale = view.zoom * std::min(lonScale, latScale);
    mEastScale = mScale * mEast;
    mCenterLat = (bounds.minLat + bounds.maxLat) / 2;
    mCenterLon = (bounds.minLon + bounds.maxLon) / 2;
    const double ax = gpsmath::kPi * view.angleX / 180;
    const double ay = gpsmath::kPi * view.angleY / 180;
    const double az = view.rotation + gpsmath::kPi * view.angleZ / 180;
    mCosX = std::cos(ax);
    mSinX = std::sin(ax);
    mCosY = std::cos(ay);
    mSinY = std::sin(ay);
    mCosZ = std::cos(az);
    mSinZ = std::sin(az);
  }

  // Canvas position of a ground point; with includePan false, the position
  // before the pan offset is added.
  void project(double latitude, double longitude, double elevation, double& x, double& y,
               bool includePan = true) const {
    const double px = eastOffset(longitude) * mEastScale;
    const double py = -(latitude - mCenterLat) * mScale;
    const double pz = (elevation - mGround) * mScale / kMetresPerDegree;
    const double y1 = mCosX * py - mSinX * pz;
    const double z1 = mSinX * py + mCosX * pz;
    const double x1 = mCosY * px + mSinY * z1;
    x = mWidth / 2 + mCosZ * x1 - mSinZ * y1;
    y = mHeight / 2 + mSinZ * x1 + mCosZ * y1;
    if (includePan) {
      x += mPanX;
      y += mPanY;
    }
  }

  // Degrees east of the centre longitude, -180 to 180: the short way round,
  // also across the antimeridian.
  double eastOffset(double longitude) const {
    return gpsmath::wrapLongitude(longitude - mCenterLon);
  }

  double scale() const { return mScale; }           // pixels per degree of latitude
  double eastScale() const { return mEastScale; }   // pixels per degree of longitude
  double centerLatitude() const { return mCenterLat; }
  double centerLongitude() const { return mCenterLon; }
  double groundElevation() const { return mGround; }
  const ProjectionBounds& bounds() const { return mBounds; }
  double width() const { return mWidth; }
  double height() const { return mHeight; }

 private:
  ProjectionBounds mBounds;
  double mWidth, mHeight, mGround, mPanX, mPanY;
  double mEast = 1, mScale = 1, mEastScale = 1, mCenterLat = 0, mCenterLon = 0;
  double mCosX = 1, mSinX = 0, mCosY = 1, mSinY = 0, mCosZ = 1, mSinZ = 0;
};
