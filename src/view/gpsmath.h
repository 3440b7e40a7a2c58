// SPDX-License-Identifier: GPL-3.0-or-later
// Distances and speeds along a track: the great-circle distance of the
// analysis figures and the flat segment speed of the statistics graph.
#pragma once

#include <cmath>
#include <cstddef>

class Track;
class WayPoint;

namespace gpsmath {

constexpr double kPi = 3.141592653589793;
constexpr double kEarthDiameter = 12742000;  // metres, twice a mean radius of 6371 km
constexpr double kKmPerDegree = 111.32;      // flat approximation of the graph's speeds

// `longitude` moved by whole turns into -180 (included) to 180 (excluded).
// Inline: the projection calls it for every point of the map.
inline double wrapLongitude(double longitude) {
  if (longitude >= -180 && longitude < 180) return longitude;
  return longitude - 360 * std::floor((longitude + 180) / 360);
}

// The shortest run of longitudes that holds every longitude added, so that a
// track crossing the antimeridian spans its true few metres and not the whole
// globe. west and east are degrees with east - west the extent: east goes on
// beyond 180 for a run that crosses the antimeridian (179.99 to 180.01 for a
// track on both sides of it).
class LongitudeSpan {
 public:
  void add(double longitude);
  bool empty() const { return mEmpty; }
  double west() const;
  double east() const;

 private:
  bool crosses() const;
  bool mEmpty = true;
  double mMin = 0, mMax = 0;            // as given (-180..180)
  double mShiftMin = 0, mShiftMax = 0;  // western longitudes counted on from 180 (0..360)
};

// Great-circle (haversine) distance in metres between two positions in
// degrees; elevation plays no part.
double haversineDistance(double lat1, double lon1, double lat2, double lon2);

// Great-circle distance in metres between two points.
double pointDistance(const WayPoint* a, const WayPoint* b);

// Sum of pointDistance over the consecutive pairs (i - 1, i) for i from
// begin + 1 to end that lie in the same segment of the track (the gap between
// two segments is no distance). 0 when end is not greater than begin. Indices outside the
// track are clamped to its points, so an index past the end sums up to the
// last point.
double trackDistance(const Track* track, long begin, long end);

// The time from `p` to `q` in seconds (to the millisecond), into `seconds`;
// true only when both points have valid time stamps and `q` comes more than
// 0 s after `p`, the one case in which a speed exists between them.
bool timeStep(const WayPoint& p, const WayPoint& q, double& seconds);

// Speed in km/h on the segment from `p` to `q` as the statistics graph shows
// it: flat degrees scaled by 111.32 km, the east distance shortened by the
// cosine of q's latitude, over the time from p to q (to the millisecond), or
// over 1 s where that is not above 0, so that equal or backward time stamps
// never divide by zero.
double segmentSpeedKmh(const WayPoint& p, const WayPoint& q);

}  // namespace gpsmath
