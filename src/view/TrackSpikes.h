// SPDX-License-Identifier: GPL-3.0-or-later
// Spikes of a track: points the receiver put far off the way, which the
// track reaches and leaves at a speed no one moved at. A point is a spike
// when the speed from the point before it and the speed to the point after
// it (both of its segment, both with time stamps running forward) exceed a
// limit; the first and last point of a segment never are.
#pragma once

#include <cstddef>
#include <vector>

class Track;

// The spikes of `track` at `limit` metres per second, ascending.
std::vector<size_t> findTrackSpikes(const Track& track, double limit);

// A limit from the track's own speeds: five times the median speed of its
// steps, at least 2 m/s (a walk's spike of 184 m in 2 s is far above either).
double defaultSpikeLimit(const Track& track);
