// SPDX-License-Identifier: GPL-3.0-or-later
// The levels of a track line: what each keeps, how far what it leaves out
// lies from its line (in the track's coordinates and on the canvas at any
// angle), and which chunks reach the canvas.
#include "view/LineLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "TrackFixtures.h"
#include "view/TrackProjection.h"

namespace {

// Builds synthetic rides, turns them into levels by way of `trackLocalPoints` and
// `LineLevels::build`, and checks the result against geometry worked out separately here. A
// level's entries are indices into the track, so a test can go from an entry back to its point and
// project it itself. `count`, `level` and `pick` are asked only after `build` has run, and
// `visibleRanges` then works on one level and one view. The tests share the helpers and the canvas
// size but no mutable state, as each makes its own tracks and levels.
constexpr int kW = 520, kH = 522;

// A hilly winding ride of `count` points a few metres apart, a segment break
// every `segmentEvery` points (0: none) and, with `gaps`, a point without a
// position now and then, the first of the track among them.
std::unique_ptr<Track> hillyRide(size_t count, size_t segmentEvery, bool gaps) {
  auto track = std::make_unique<Track>();
  double lat = 47.3, lon = 8.5, heading = 0.3;
  for (size_t i = 0; i < count; ++i) {
    // The test for i > 0 keeps point 0 from opening a second segment. With 20000 points and a
    // break every 3000, breaks fall at 3000, 6000 and so on to 18000, which makes seven segments.
    if (segmentEvery > 0 && i > 0 && i % segmentEvery == 0) track->beginSegment();
    const double ele = 600 + 300 * std::sin(i * 0.002) + 20 * std::sin(i * 0.09);
    const bool gap = gaps && (i == 0 || i % 997 == 5);
    // Only the recorded latitude becomes NaN. The running `lat` stays finite, so the ride carries
    // on behind the gap instead of every later point turning NaN too.
    const double shownLat = gap ? std::nan("") : lat;
    track->addWayPoint(makePoint({shownLat, lon, ele, static_cast<long>(1000 + i)}));
    heading += 0.09 * std::sin(i * 0.013) + 0.05 * std::sin(i * 0.41);
    lat += 3e-5 * std::cos(heading);
    // The longitude step is larger because a degree of longitude is shorter here: 4.5e-5 *
    // cos(47.3°) is about 3.05e-5 degrees of latitude. Points therefore lie roughly 3.3 m apart
    // whatever the heading.
    lon += 4.5e-5 * std::sin(heading);
  }
  return track;
}

// Distance of p from the segment a-b, in as many dimensions as given.
double segmentDistance(const double* p, const double* a, const double* b, int dims) {
  double dd = 0, pd = 0;
  for (int k = 0; k < dims; ++k) {
    dd += (b[k] - a[k]) * (b[k] - a[k]);
    pd += (p[k] - a[k]) * (b[k] - a[k]);
  }
  const double t = dd > 0 ? std::clamp(pd / dd, 0.0, 1.0) : 0.0;
  double r = 0;
  for (int k = 0; k < dims; ++k) {
    const double q = p[k] - a[k] - t * (b[k] - a[k]);
    r += q * q;
  }
  return std::sqrt(r);
}

// A point counts as having a position only when all three values are finite. The gaps of
// `hillyRide` blank the latitude alone, so that is the value which decides for its tracks.
bool finitePoint(const Track& track, size_t i) {
  const WayPoint* p = track.getWayPoint(static_cast<long>(i));
  return std::isfinite(p->getLatitude()) && std::isfinite(p->getLongitude()) &&
         std::isfinite(p->getElevation());
}

struct Case {
  size_t points, segmentEvery;
  bool gaps, height;
};
// The third ride has segments of at most seven points, so almost everything is a segment end that
// must be kept. Its gap at 2996 (2996 % 997 is 5) falls on a segment start, as 2996 is 7 * 428, so
// that piece has to begin at 2997.
const Case kCases[] = {
    {20000, 0, false, false}, {20000, 3000, true, true},
    {3000, 7, true, false},   {6000, 0, false, true}};

}  // namespace

// Checks each level on its own against the track, not against the level before it: first the order
// and the pieces, then the distance of the points left out, then the chunks. The asserts guard the
// indexing that follows them, while the expects let the remaining checks run.
TEST(LineLevels, KeepSegmentEndsNeverBridgeABreakAndStayWithinTheirTolerance) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.points << " points, break every " << c.segmentEvery
                                      << (c.height ? ", with height" : ""));
    auto track = hillyRide(c.points, c.segmentEvery, c.gaps);
    const size_t n = track->getWayPointCount();
    const ProjectionBounds bounds = trackProjectionBounds(*track);
    LineLevels levels;
    ASSERT_TRUE(levels.build(trackLocalPoints(*track, bounds, c.height)));
    ASSERT_GE(levels.count(), 5u);

    // The test's own local coordinates: degrees of latitude east, south and up.
    const double centreLat = (bounds.minLat + bounds.maxLat) / 2;
    const double centreLon = (bounds.minLon + bounds.maxLon) / 2;
    const double east = std::cos(centreLat * 3.141592653589793 / 180);
    // Heights are measured from the first finite elevation, even if that point has no position. In
    // a ride with gaps, point 0 lacks a latitude but still sets the ground at 600 m.
    double ground = 0;
    for (size_t i = 0; i < n; ++i)
      if (std::isfinite(track->getWayPoint(static_cast<long>(i))->getElevation())) {
        ground = track->getWayPoint(static_cast<long>(i))->getElevation();
        break;
      }
    std::vector<double> local(3 * n);
    for (size_t i = 0; i < n; ++i) {
      const WayPoint* p = track->getWayPoint(static_cast<long>(i));
      local[3 * i] = (p->getLongitude() - centreLon) * east;
      local[3 * i + 1] = centreLat - p->getLatitude();
      // Dividing by the metres in a degree of latitude puts height in the same unit as the other
      // two axes, so one 3D distance can be compared with the tolerance. A climb of 20 m becomes
      // about 0.00018.
      local[3 * i + 2] = c.height ? (p->getElevation() - ground) / 111320 : 0;
    }
    // The first and last point with a position of every segment.
    std::vector<size_t> firsts, lasts;
    for (size_t s = 0; s < track->getSegmentCount(); ++s) {
      const size_t begin = track->getSegmentStart(s);
      const size_t end = s + 1 < track->getSegmentCount() ? track->getSegmentStart(s + 1) : n;
      // Both ends move inwards past points without a position. `last` stops at `begin`, so the
      // unsigned index can't run below the segment. A segment with no position at all leaves
      // `first` equal to `end` and adds nothing, which keeps `firsts` and `lasts` paired.
      size_t first = begin, last = end - 1;
      while (first < end && !finitePoint(*track, first)) ++first;
      while (last > begin && !finitePoint(*track, last)) --last;
      if (first < end) {
        firsts.push_back(first);
        lasts.push_back(last);
      }
    }

    // Views to check the canvas error in: angles and zooms.
    std::vector<TrackProjection> views;
    for (const auto& angles : {std::array<int, 3>{0, 0, 0}, {30, 0, 15}, {75, 40, 300}, {90, 0, 0}})
      for (const double zoom : {1.0, 7.0}) {
        ViewState view;
        view.angleX = angles[0];
        view.angleY = angles[1];
        view.angleZ = angles[2];
        view.zoom = zoom;
        views.emplace_back(*track, view, bounds, kW, kH, c.height);
      }

    // One more than the point count, so that level 0 passes the strict comparison even when it
    // keeps all n points.
    size_t previousSize = n + 1;
    for (size_t k = 0; k < levels.count(); ++k) {
      SCOPED_TRACE(::testing::Message() << "level " << k);
      const LineLevel& level = levels.level(k);
      const std::vector<std::uint32_t>& index = level.index;
      ASSERT_FALSE(index.empty());
      ASSERT_EQ(level.pieceStart.size(), index.size());
      EXPECT_LT(index.size(), previousSize) << "each level keeps fewer points";
      previousSize = index.size();
      if (k == 0) {
        size_t finite = 0;
        for (size_t i = 0; i < n; ++i) finite += finitePoint(*track, i);
        EXPECT_EQ(index.size(), finite) << "level 0 holds every point with a position";
        EXPECT_EQ(level.tolerance, 0);
      }
      // Pieces: one per segment, starting at its first point, ending at its last.
      size_t pieces = 0;
      for (size_t e = 0; e < index.size(); ++e) {
        ASSERT_TRUE(finitePoint(*track, index[e])) << index[e];
        if (e > 0) {
          ASSERT_GT(index[e], index[e - 1]);
        }
        if (level.pieceStart[e]) {
          ASSERT_LT(pieces, firsts.size());
          EXPECT_EQ(index[e], firsts[pieces]);
          // A new piece also closes the one before, so the entry just ahead must be the last point
          // of the previous segment. The final piece has no successor and is checked after the
          // loop through `index.back()`.
          if (e > 0) {
            EXPECT_EQ(index[e - 1], lasts[pieces - 1]);
          }
          ++pieces;
        } else {
          // Asks about every track point the step passes over, not just its end. A segment may
          // start with a point that has no entry, as at 2996, and the break would then go
          // unnoticed if only `index[e]` were tested.
          for (size_t i = index[e - 1] + 1; i <= index[e]; ++i)
            ASSERT_TRUE(track->continuesSegment(i)) << "bridges the break before " << i;
        }
      }
      EXPECT_EQ(pieces, firsts.size());
      EXPECT_EQ(index.back(), lasts.back());

      // Every point left out lies within the level's tolerance of its step,
      // here and on the canvas of every view, scaled.
      double worst = 0;
      // Gathered in a flag so that a bad level gives one failure instead of one for each point and
      // view.
      bool canvasOk = true;
      for (size_t e = 1; e < index.size(); ++e) {
        // Nothing is drawn between the last entry of one piece and the first of the next, so that
        // pair is no step to measure against.
        if (level.pieceStart[e]) continue;
        const size_t a = index[e - 1], b = index[e];
        for (size_t i = a + 1; i < b; ++i) {
          if (!finitePoint(*track, i)) continue;
          worst = std::max(worst, segmentDistance(&local[3 * i], &local[3 * a], &local[3 * b], 3));
          if (i % 7 != 0) continue;  // the canvas for a sample of the points
          for (const TrackProjection& view : views) {
            double p[2], pa[2], pb[2];
            view.project(i, p[0], p[1]);
            view.project(a, pa[0], pa[1]);
            view.project(b, pb[0], pb[1]);
            // The tolerance is in degrees of latitude and the scale turns it into pixels: 1e-5 at
            // a scale of 20000 allows 0.2 pixels. The relative and absolute slack absorb rounding
            // in the projection.
            const double allowed = level.tolerance * view.projector().scale() * (1 + 1e-6) + 1e-6;
            if (segmentDistance(p, pa, pb, 2) > allowed) canvasOk = false;
          }
        }
      }
      EXPECT_LE(worst, level.tolerance * (1 + 1e-6) + 1e-15);
      // A coarser level must really have dropped a point that lies off its line. Otherwise the
      // upper bound above would hold without proving anything.
      if (k > 0) {
        EXPECT_GT(worst, 0);
      }
      EXPECT_TRUE(canvasOk);

      // Chunks cover the entries in order, each joined to the next by its
      // last entry, in a box of its points.
      ASSERT_FALSE(level.chunks.empty());
      EXPECT_EQ(level.chunks.front().begin, 0u);
      EXPECT_EQ(level.chunks.back().end, index.size() - 1);
      for (size_t ch = 0; ch < level.chunks.size(); ++ch) {
        const LineLevel::Chunk& chunk = level.chunks[ch];
        // `end` is inclusive, and neighbours share that entry: if one chunk ends at entry 64, the
        // next begins at 64. Without the shared entry the step between the two chunks would belong
        // to neither.
        if (ch + 1 < level.chunks.size()) {
          EXPECT_EQ(chunk.end, level.chunks[ch + 1].begin);
        }
        for (size_t e = chunk.begin; e <= chunk.end; ++e)
          for (int axis = 0; axis < 3; ++axis) {
            const double v = local[3 * index[e] + axis];
            EXPECT_GE(v, chunk.lo[axis] - 1e-12);
            EXPECT_LE(v, chunk.hi[axis] + 1e-12);
          }
      }
    }
  }
}

namespace {

// True when the segment p-q comes within `reach` of the canvas (Liang-Barsky
// clipping against the widened rectangle).
bool segmentReaches(const double* p, const double* q, double reach) {
  double t0 = 0, t1 = 1;
  const double dx = q[0] - p[0], dy = q[1] - p[1];
  const double edges[4][2] = {{-dx, p[0] + reach}, {dx, kW + reach - p[0]},
                              {-dy, p[1] + reach}, {dy, kH + reach - p[1]}};
  for (const auto& edge : edges) {
    // Parallel to this edge, so there is no crossing to divide for: the segment is either wholly
    // outside it or not limited by it.
    if (edge[0] == 0) {
      if (edge[1] < 0) return false;
      continue;
    }
    const double t = edge[1] / edge[0];
    if (edge[0] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  return t0 <= t1;
}

}  // namespace

// The check runs one way. An entry or step near the canvas must be in a range, while extra entries
// in a range are accepted, since chunks are taken or left whole. The count at the end keeps a
// result that returns everything from passing.
TEST(LineLevels, ChunksLeftOutNeverHoldAStepThatReachesTheCanvas) {
  auto track = hillyRide(30000, 4000, false);
  const ProjectionBounds bounds = trackProjectionBounds(*track);
  for (const bool height : {false, true}) {
    LineLevels levels;
    ASSERT_TRUE(levels.build(trackLocalPoints(*track, bounds, height)));
    // The fixed seed makes runs with the same standard library draw the same views.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> angle(0, 359);
    std::uniform_real_distribution<double> unit(-1, 1);
    size_t culled = 0, total = 0;
    for (int trial = 0; trial < 40; ++trial) {
      ViewState view;
      view.angleX = angle(random);
      view.angleY = trial % 3 == 0 ? angle(random) : 0;
      view.angleZ = angle(random);
      // The zoom repeats every four trials and the tilt above every three, so twelve trials pair
      // each zoom with both tilted and untilted views.
      view.zoom = std::array<double, 4>{1, 4, 20, 50}[trial % 4];
      // The pan grows with the zoom so that the views spread over the enlarged track: up to 260
      // pixels each way at zoom 1, up to 13000 at zoom 50.
      view.panX = unit(random) * 260 * view.zoom;
      view.panY = unit(random) * 260 * view.zoom;
      const TrackProjection projection(*track, view, bounds, kW, kH, height);
      const LocalToCanvas map(projection.projector());
      for (const size_t k : {size_t{0}, levels.pick(projection.projector().scale(), 0.25),
                             levels.count() - 1}) {
        const LineLevel& level = levels.level(k);
        std::vector<EntryRange> ranges;
        const double reach = 8;
        visibleRanges(level, map, view.panX, view.panY, kW, kH, reach, false, ranges);
        // Maps each entry to its range, with -1 for entries left out. Range ends are inclusive, so
        // two neighbouring visible chunks have to come out as one range, or their shared entry
        // would be claimed twice.
        std::vector<int> rangeOf(level.index.size(), -1);
        for (size_t r = 0; r < ranges.size(); ++r)
          for (size_t e = ranges[r].begin; e <= ranges[r].end; ++e) {
            EXPECT_EQ(rangeOf[e], -1) << "ranges overlap";
            rangeOf[e] = static_cast<int>(r);
          }
        for (size_t e = 0; e < level.index.size(); ++e) {
          double p[2], q[2];
          projection.project(level.index[e], p[0], p[1]);
          ++total;
          culled += rangeOf[e] < 0;
          // With the same point given twice, both differences are 0 and the clipping becomes a
          // plain test of whether the point lies in the widened canvas.
          if (segmentReaches(p, p, reach)) {
            EXPECT_GE(rangeOf[e], 0) << "trial " << trial << " level " << k << " entry " << e;
          }
          if (e == 0 || level.pieceStart[e]) continue;
          projection.project(level.index[e - 1], q[0], q[1]);
          // Both ends must be in the same range, because the line is joined only within a range. A
          // step can cross the canvas while both its ends lie outside, which the point test alone
          // would miss.
          if (segmentReaches(q, p, reach)) {
            EXPECT_TRUE(rangeOf[e] >= 0 && rangeOf[e] == rangeOf[e - 1])
                << "trial " << trial << " level " << k << " step to entry " << e;
          }
        }
      }
    }
    // Zoomed in, most of the line lies off the canvas and is left out.
    EXPECT_GT(culled * 4, total) << culled << " of " << total;
  }
}

// Checks both sides of the choice: the picked level stays within a quarter pixel and every coarser
// one exceeds it. At a scale of 300 the tolerance may be up to 0.25 / 300, about 0.00083 degrees
// or 93 m; at 3e7 it is under a millimetre.
TEST(LineLevels, PickTakesTheCoarsestLevelWithinThePixels) {
  auto track = hillyRide(20000, 0, false);
  LineLevels levels;
  ASSERT_TRUE(levels.build(trackLocalPoints(*track, trackProjectionBounds(*track), false)));
  for (const double scale : {1.0, 300.0, 3000.0, 3e4, 3e5, 3e7}) {
    const size_t k = levels.pick(scale, 0.25);
    EXPECT_LE(levels.level(k).tolerance * scale, 0.25) << scale;
    for (size_t coarser = k + 1; coarser < levels.count(); ++coarser)
      EXPECT_GT(levels.level(coarser).tolerance * scale, 0.25) << scale << " level " << coarser;
  }
  EXPECT_EQ(levels.pick(3e9, 0.25), 0u) << "zoomed in beyond every level: every point";
  // A scale that is not a number has to fall back on the level with every point.
  EXPECT_EQ(levels.pick(std::nan(""), 0.25), 0u);
  EXPECT_GT(levels.pick(300.0, 0.25), 0u);

  // A track without a single position has no levels; a cancelled build leaves none.
  auto empty = makeTrack({{std::nan(""), 11}});
  LineLevels none;
  // Success does not promise a level: `build` returns true here with a count of 0, so a caller
  // must look at `count()` before using `level()`.
  EXPECT_TRUE(none.build(trackLocalPoints(*empty, ProjectionBounds(), false)));
  EXPECT_EQ(none.count(), 0u);
  // Set before the build starts, so the outcome does not depend on timing. The same object is then
  // built again with four threads, and that path must also return false and leave no levels.
  std::atomic<bool> cancel{true};
  auto big = hillyRide(200000, 0, false);
  LineLevels cancelled;
  const TrackLocalPoints bigPoints = trackLocalPoints(*big, trackProjectionBounds(*big), false);
  EXPECT_FALSE(cancelled.build(bigPoints, &cancel));
  EXPECT_EQ(cancelled.count(), 0u);
  EXPECT_FALSE(cancelled.build(bigPoints, &cancel, 4));
  EXPECT_EQ(cancelled.count(), 0u);
}

TEST(LineLevels, SeveralThreadsMakeTheLevelsOneThreadMakes) {
  // Long enough for the levels to be shared out, with breaks, points without
  // a position and heights; every field of every level must be the same.
  const struct {
    // Sizes are given relative to `kParallelEntries`, so the rides stay above it if its value
    // changes: well above, above by an uneven amount, and just ten points above with very short
    // segments.
    size_t points, segmentEvery;
    bool gaps, height;
  } cases[] = {{LineLevels::kParallelEntries * 3, 0, false, false},
               {LineLevels::kParallelEntries * 2 + 777, 40000, true, true},
               {LineLevels::kParallelEntries + 10, 9, true, false}};
  for (const auto& c : cases) {
    auto track = hillyRide(c.points, c.segmentEvery, c.gaps);
    const TrackLocalPoints points =
        trackLocalPoints(*track, trackProjectionBounds(*track), c.height);
    LineLevels one, several;
    ASSERT_TRUE(one.build(points, nullptr, 1));
    ASSERT_TRUE(several.build(points, nullptr, 4));
    ASSERT_EQ(several.count(), one.count()) << c.points;
    ASSERT_GT(one.count(), 3u);
    for (size_t k = 0; k < one.count(); ++k) {
      const LineLevel& a = one.level(k);
      const LineLevel& b = several.level(k);
      // Compared exactly, with no rounding slack, so the numbers may not depend on how the work
      // was divided among threads. A sum added up in a different order could already differ in its
      // last bits.
      EXPECT_EQ(b.tolerance, a.tolerance) << c.points << " level " << k;
      EXPECT_EQ(b.index, a.index) << c.points << " level " << k;
      EXPECT_EQ(b.pieceStart, a.pieceStart) << c.points << " level " << k;
      EXPECT_EQ(b.arc, a.arc) << c.points << " level " << k;
      ASSERT_EQ(b.chunks.size(), a.chunks.size()) << c.points << " level " << k;
      for (size_t i = 0; i < a.chunks.size(); ++i) {
        EXPECT_EQ(b.chunks[i].begin, a.chunks[i].begin);
        EXPECT_EQ(b.chunks[i].end, a.chunks[i].end);
      }
    }
  }
}
