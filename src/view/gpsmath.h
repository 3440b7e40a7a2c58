// Distances and speeds along a track: the great-circle distance of the
// analysis figures and the flat segment speed of the statistics graph.
#pragma once

#include <cstddef>

class Track;
class WayPoint;

namespace gpsmath {

constexpr double kPi = 3.141592653589793;
constexpr double kEarthDiameter = 12742000;  // metres, twice a mean radius of 6371 km
constexpr double kKmPerDegree = 111.32;      // flat approximation of the graph's speeds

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

// The time from `p` to `q` in seconds, into `seconds`; true only when both
// points have valid time stamps and `q` comes more than 0 s after `p`, the
// one case in which a speed exists between them.
bool timeStep(const WayPoint& p, const WayPoint& q, long& seconds);

// Speed in km/h on the segment from `p` to `q` as the statistics graph shows
// it: flat degrees scaled by 111.32 km, the east distance shortened by the
// cosine of q's latitude, over max(1, q.seconds - p.seconds) seconds, so that
// equal or backward time stamps never divide by zero.
double segmentSpeedKmh(const WayPoint& p, const WayPoint& q);

}  // namespace gpsmath
