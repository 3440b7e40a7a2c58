// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/gpsmath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gpx/Track.h"
#include "gpx/WayPoint.h"

namespace gpsmath {

// Keeps two ranges side by side, one as given and one with negative longitudes moved up by 360.
// For 179.99 and -179.99 the first spans 359.98 degrees, the second 0.02.
void LongitudeSpan::add(double longitude) {
  const double shifted = longitude < 0 ? longitude + 360 : longitude;
  // The first longitude sets both ranges outright; folding it into the zero defaults would pull
  // longitude 0 into the span.
  if (mEmpty) {
    mMin = mMax = longitude;
    mShiftMin = mShiftMax = shifted;
    mEmpty = false;
    return;
  }
  mMin = std::min(mMin, longitude);
  mMax = std::max(mMax, longitude);
  mShiftMin = std::min(mShiftMin, shifted);
  mShiftMax = std::max(mShiftMax, shifted);
}

// Strictly less, so a tie keeps the longitudes as given: -10 to -5 is as wide as 350 to 355 and
// stays negative.
bool LongitudeSpan::crosses() const { return mShiftMax - mShiftMin < mMax - mMin; }

double LongitudeSpan::west() const { return crosses() ? mShiftMin : mMin; }

double LongitudeSpan::east() const { return crosses() ? mShiftMax : mMax; }

double haversineDistance(double lat1, double lon1, double lat2, double lon2) {
  const double phi1 = lat1 * kPi / 180;
  const double phi2 = lat2 * kPi / 180;
  const double dlat = phi2 - phi1;
  // Needs no wrapping: the squared sine below is the same for differences 360 degrees apart.
  const double dlon = (lon2 - lon1) * kPi / 180;
  const double sinLat = std::sin(dlat / 2);
  const double sinLon = std::sin(dlon / 2);
  const double h = sinLat * sinLat + std::cos(phi1) * std::cos(phi2) * sinLon * sinLon;
  // Rounding can lift h just above 1 for nearly opposite points, where asin would give NaN.
  return kEarthDiameter * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

double pointDistance(const WayPoint* a, const WayPoint* b) {
  if (!a || !b) return 0;
  return haversineDistance(a->getLatitude(), a->getLongitude(), b->getLatitude(),
                           b->getLongitude());
}

double trackDistance(const Track* track, long begin, long end) {
  if (!track) return 0;
  const long count = static_cast<long>(track->getWayPointCount());
  if (count == 0) return 0;
  // The empty track has returned already, as clamp needs its upper limit not below its lower one.
  begin = std::clamp(begin, 0L, count - 1);
  end = std::clamp(end, 0L, count - 1);
  double metres = 0;
  if (end <= begin) return metres;
  const WayPoint* previous = track->getWayPoint(begin);
  for (long i = begin + 1; i <= end; ++i) {
    const WayPoint* point = track->getWayPoint(i);
    if (track->continuesSegment(static_cast<size_t>(i))) metres += pointDistance(previous, point);
    // Moves on across a gap too, so the next pair starts from the new segment's own first point.
    previous = point;
  }
  return metres;
}

bool timeStep(const WayPoint& p, const WayPoint& q, double& seconds) {
  if (!p.hasTime() || !q.hasTime()) return false;
  // Written even when the result is false for equal or backward stamps; left untouched when a time
  // is missing.
  seconds = static_cast<double>(q.getMilliseconds() - p.getMilliseconds()) / 1000;
  return seconds > 0;
}

double segmentSpeedKmh(const WayPoint& p, const WayPoint& q) {
  const double dy = kKmPerDegree * (q.getLatitude() - p.getLatitude());
  // Wrapped, so a step from 179.99 to -179.99 counts as 0.02 degrees east, not 359.98 west.
  const double dx = kKmPerDegree * wrapLongitude(q.getLongitude() - p.getLongitude()) *
                    std::cos(q.getLatitude() * kPi / 180);
  const int64_t milliseconds = q.getMilliseconds() - p.getMilliseconds();
  const double dt = milliseconds > 0 ? static_cast<double>(milliseconds) / 1000 : 1.0;
  return std::sqrt(dx * dx + dy * dy) / (dt / 3600);
}

}  // namespace gpsmath
