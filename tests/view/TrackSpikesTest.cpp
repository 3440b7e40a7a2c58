// SPDX-License-Identifier: GPL-3.0-or-later
// Spikes: the points a track reaches and leaves too fast, and the default limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "TrackFixtures.h"
#include "gpx/Track.h"
#include "view/TrackSpikes.h"

namespace {

// A walk north at 1 m/s: a point every 10 s, 10 m apart (0.0000899° of
// latitude is 10.0 m on a sphere of 6371 km), with the points `off` moved
// 0.0045° (500 m) east: 50 m/s there and back.
std::unique_ptr<Track> walk(size_t count, const std::vector<size_t>& off, size_t gap = 0) {
  auto track = std::make_unique<Track>();
  for (size_t i = 0; i < count; ++i) {
    if (gap && i == gap) track->beginSegment();
    const bool moved = std::find(off.begin(), off.end(), i) != off.end();
    track->addWayPoint(makePoint({48.0 + 0.0000899 * static_cast<double>(i),
                                  11.0 + (moved ? 0.0045 / 0.669 : 0.0),  // cos 48° = 0.669
                                  0, static_cast<long>(1000 + 10 * i)}));
  }
  return track;
}

TEST(TrackSpikes, PointsReachedAndLeftTooFastAreSpikes) {
  const struct {
    const char* what;
    std::vector<size_t> off;
    size_t gap;
    std::vector<size_t> spikes;
  } cases[] = {
      {"none", {}, 0, {}},
      {"two single ones", {5, 12}, 0, {5, 12}},
      // Two moved points side by side: each is left or reached slowly (the
      // 10 m between them), so neither is a spike by this rule.
      {"a pair", {5, 6}, 0, {}},
      {"the first and last points", {0, 19}, 0, {}},
      // The last point of a segment: no speed across the gap.
      {"at a segment's end", {9}, 10, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto track = walk(20, c.off, c.gap);
    // A median step of 1 m/s: a limit of five times that.
    EXPECT_NEAR(defaultSpikeLimit(*track), 5.0, 0.01);
    EXPECT_EQ(findTrackSpikes(*track, defaultSpikeLimit(*track)), c.spikes);
    // 50 m/s is not above a limit of 60 m/s.
    EXPECT_TRUE(findTrackSpikes(*track, 60).empty());
  }
}

}  // namespace
