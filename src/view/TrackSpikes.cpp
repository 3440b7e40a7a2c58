// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/TrackSpikes.h"

#include <algorithm>

#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "view/gpsmath.h"

namespace {

// The speed from point i - 1 to point i in m/s, or -1 where there is none.
double stepSpeed(const Track& track, size_t i) {
  // A step across a segment break has no speed, so neither point beside the break can be a spike.
  if (!track.continuesSegment(i)) return -1;
  const WayPoint& p = *track.getWayPoint(static_cast<long>(i - 1));
  const WayPoint& q = *track.getWayPoint(static_cast<long>(i));
  double seconds = 0;
  if (!gpsmath::timeStep(p, q, seconds)) return -1;
  return gpsmath::pointDistance(&p, &q) / seconds;
}

}  // namespace

std::vector<size_t> findTrackSpikes(const Track& track, double limit) {
  std::vector<size_t> spikes;
  const size_t count = track.getWayPointCount();
  // A spike needs a neighbour on both sides, so fewer than three points can hold none.
  if (count < 3) return spikes;
  double before = stepSpeed(track, 1);
  for (size_t i = 1; i + 1 < count; ++i) {
    const double after = stepSpeed(track, i + 1);
    // The -1 of a step without a speed never exceeds a limit of zero or more, so both steps must
    // be measurable.
    if (before > limit && after > limit) spikes.push_back(i);
    before = after;
  }
  return spikes;
}

double defaultSpikeLimit(const Track& track) {
  constexpr double kLeast = 2.0;  // m/s
  std::vector<double> speeds;
  for (size_t i = 1; i < track.getWayPointCount(); ++i) {
    const double speed = stepSpeed(track, i);
    if (speed >= 0) speeds.push_back(speed);
  }
  if (speeds.empty()) return kLeast;
  // For an even count this takes the upper of the two middle speeds: 1, 1.2, 1.4 and 90 give 1.4,
  // so a limit of 7 m/s.
  auto middle = speeds.begin() + static_cast<long>(speeds.size() / 2);
  std::nth_element(speeds.begin(), middle, speeds.end());
  return std::max(kLeast, 5 * *middle);
}
