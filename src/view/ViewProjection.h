// The three-dimensional view of the track canvas: the view state and the
// orthographic projection from (latitude, longitude, elevation) to canvas
// pixels. Shared by the track drawing, the map drawing and the cursor picking.
#pragma once

#include <algorithm>
#include <cmath>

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

  // Field by field; a NaN anywhere compares unequal (so it only draws once more).
  bool operator==(const ViewState& o) const;
  bool operator!=(const ViewState& o) const { return !(*this == o); }
};

// Latitude and longitude extent of all points of a track, degrees.
struct ProjectionBounds {
  double minLat = 0, maxLat = 0, minLon = 0, maxLon = 0;

  bool operator==(const ProjectionBounds& o) const;
  bool operator!=(const ProjectionBounds& o) const { return !(*this == o); }
};

// The bounds over all points of `track` with a finite position; all zero for
// a track without such points.
ProjectionBounds trackProjectionBounds(const Track& track);

// The ground level of a track's views: the first point's elevation, or the
// first finite one when it has none (a NaN ground level would make every
// projected point NaN); 0 for a track without one.
double trackGroundElevation(const Track& track);

// One view, ready to project many points. Build one per frame (or per call):
// construction does the trigonometry once, project() is a handful of
// multiplications.
class ViewProjector {
 public:
  static constexpr double kFrame = 28;            // pixels of margin on every side
  static constexpr double kMinExtent = 1e-12;     // degrees, lower limit of an extent
  static constexpr double kMetresPerDegree = 111320;  // for the elevation axis

  // `groundElevation` is the track's ground level (trackGroundElevation).
  ViewProjector(const ViewState& view, const ProjectionBounds& bounds, double canvasWidth,
                double canvasHeight, double groundElevation)
      : mBounds(bounds), mWidth(canvasWidth), mHeight(canvasHeight),
        mGround(groundElevation), mPanX(view.panX), mPanY(view.panY) {
    const double latScale = (canvasHeight - 2 * kFrame) / std::max(kMinExtent, bounds.maxLat - bounds.minLat);
    const double lonScale = (canvasWidth - 2 * kFrame) / std::max(kMinExtent, bounds.maxLon - bounds.minLon);
    mScale = view.zoom * std::min(lonScale, latScale);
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
    const double px = (longitude - mCenterLon) * mScale;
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

  double scale() const { return mScale; }                 // pixels per degree
  double groundElevation() const { return mGround; }
  const ProjectionBounds& bounds() const { return mBounds; }
  double width() const { return mWidth; }
  double height() const { return mHeight; }

 private:
  ProjectionBounds mBounds;
  double mWidth, mHeight, mGround, mPanX, mPanY;
  double mScale = 1, mCenterLat = 0, mCenterLon = 0;
  double mCosX = 1, mSinX = 0, mCosY = 1, mSinY = 0, mCosZ = 1, mSinZ = 0;
};
