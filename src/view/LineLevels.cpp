// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/LineLevels.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>

#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "threads.h"
#include "view/gpsmath.h"

TrackLocalPoints trackLocalPoints(const Track& track, const ProjectionBounds& bounds,
                                  bool withHeight) {
  TrackLocalPoints points;
  const size_t n = track.getWayPointCount();
  points.xyz.resize(3 * n);
  points.segmentStart.resize(n);
  const double east = eastScaleOf(bounds);
  const double centreLat = (bounds.minLat + bounds.maxLat) / 2;
  const double centreLon = (bounds.minLon + bounds.maxLon) / 2;
  const double ground = trackGroundElevation(track);
  for (size_t i = 0; i < n; ++i) {
    const WayPoint* p = track.getWayPoint(static_cast<long>(i));
    double* xyz = &points.xyz[3 * i];
    // As ViewProjector::project takes them apart, before its scale.
    xyz[0] = gpsmath::wrapLongitude(p->getLongitude() - centreLon) * east;
    xyz[1] = -(p->getLatitude() - centreLat);
    xyz[2] = withHeight ? (p->getElevation() - ground) / ViewProjector::kMetresPerDegree : 0.0;
    if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2]))
      xyz[0] = xyz[1] = xyz[2] = std::nan("");
    points.segmentStart[i] = i == 0 || !track.continuesSegment(i);
  }
  return points;
}

namespace {

// Squared distance of p from the segment a-b.
double segmentDistanceSquared(const double* p, const double* a, const double* b) {
  const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double q[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
  const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  double t = 0;
  if (length > 0) t = std::clamp((q[0] * d[0] + q[1] * d[1] + q[2] * d[2]) / length, 0.0, 1.0);
  const double r[3] = {q[0] - t * d[0], q[1] - t * d[1], q[2] - t * d[2]};
  return r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
}

// The chunks and the arc lengths of a level whose points are chosen.
void makeChunks(const TrackLocalPoints& points, LineLevel& level) {
  level.chunks.clear();
  const size_t size = level.index.size();
  level.arc.assign(size, 0.0);
  for (size_t e = 1; e < size; ++e) {
    const double* a = &points.xyz[3 * level.index[e - 1]];
    const double* b = &points.xyz[3 * level.index[e]];
    level.arc[e] = level.arc[e - 1] +
                   (level.pieceStart[e] ? 0.0 : std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]));
  }
  for (size_t begin = 0; begin < size; begin += LineLevels::kChunkEntries) {
    LineLevel::Chunk chunk;
    chunk.begin = begin;
    chunk.end = std::min(begin + LineLevels::kChunkEntries, size - 1);
    for (int a = 0; a < 3; ++a) {
      chunk.lo[a] = HUGE_VAL;
      chunk.hi[a] = -HUGE_VAL;
    }
    for (size_t e = chunk.begin; e <= chunk.end; ++e) {
      const double* p = &points.xyz[3 * level.index[e]];
      for (int a = 0; a < 3; ++a) {
        chunk.lo[a] = std::min(chunk.lo[a], p[a]);
        chunk.hi[a] = std::max(chunk.hi[a], p[a]);
      }
    }
    level.chunks.push_back(chunk);
  }
}

// Counts `entries` more looked at; once in a while (every 2^16) true when the
// build should stop: `cancel` became set, or another thread of it stopped
// (then `stopped` is set for the others).
bool stopNow(size_t& looked, size_t entries, const std::atomic<bool>* cancel,
             std::atomic<bool>& stopped) {
  looked += entries;
  if (looked <= (1u << 16)) return false;
  looked = 0;
  if ((cancel && cancel->load(std::memory_order_relaxed)) ||
      stopped.load(std::memory_order_relaxed)) {
    stopped.store(true, std::memory_order_relaxed);
    return true;
  }
  return false;
}

// One range of a simplification: the entries a .. b of the finer level,
// both kept; what lies between is still to be decided.
using Range = std::pair<size_t, size_t>;

// Splits `range` at its entry farthest from the line a-b when that lies
// beyond the tolerance (kept, its two halves pushed), else leaves it whole.
// Returns the entries looked at.
template <typename At>
size_t splitRange(const Range& range, const At& at, double limit, std::vector<std::uint8_t>& keep,
                  std::vector<Range>& out) {
  const auto [a, b] = range;
  if (b < a + 2) return 0;
  double worst = -1;
  size_t where = a;
  for (size_t k = a + 1; k < b; ++k) {
    const double d = segmentDistanceSquared(at(k), at(a), at(b));
    if (d > worst) {
      worst = d;
      where = k;
    }
  }
  if (worst > limit) {
    keep[where] = 1;
    out.push_back({a, where});
    out.push_back({where, b});
  }
  return b - a;
}

// `from` simplified by Douglas-Peucker with `tolerance` within each piece.
// False when cancelled. Every range is split on its own, so ranges may be
// split in any order and on several threads (each entry is decided by the
// one range that holds it): the result is the same.
bool simplifyLevel(const TrackLocalPoints& points, const LineLevel& from, double tolerance,
                   LineLevel& to, const std::atomic<bool>* cancel, unsigned threads) {
  const size_t size = from.index.size();
  std::vector<std::uint8_t> keep(size, 0);
  const double limit = tolerance * tolerance;
  auto at = [&](size_t e) { return &points.xyz[3 * from.index[e]]; };
  std::vector<Range> ranges;
  size_t pieceBegin = 0;
  for (size_t e = 1; e <= size; ++e) {
    if (e < size && !from.pieceStart[e]) continue;
    const size_t last = e - 1;  // the piece is pieceBegin .. last
    keep[pieceBegin] = keep[last] = 1;
    ranges.push_back({pieceBegin, last});
    pieceBegin = e;
  }
  if (size <= LineLevels::kParallelEntries) threads = 1;
  // For several threads, the first splits make enough ranges to share out.
  const size_t shared = threads > 1 ? 64 * static_cast<size_t>(threads) : 0;
  std::vector<Range> next;
  std::mutex nextMutex;
  while (!ranges.empty() && ranges.size() < shared) {
    // One split of every range, the ranges shared out once there are two.
    next.clear();
    std::atomic<size_t> nextRange{0};
    auto round = [&] {
      std::vector<Range> mine;
      for (size_t r = nextRange++; r < ranges.size(); r = nextRange++)
        splitRange(ranges[r], at, limit, keep, mine);
      std::lock_guard<std::mutex> lock(nextMutex);
      next.insert(next.end(), mine.begin(), mine.end());
    };
    if (ranges.size() > 1) {
      runOnThreads(std::min<unsigned>(threads, static_cast<unsigned>(ranges.size())), round);
    } else {
      round();
    }
    ranges.swap(next);
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
  }
  std::atomic<size_t> taken{0};
  std::atomic<bool> stopped{false};
  auto work = [&] {
    std::vector<Range> stack;
    size_t looked = 0;
    for (size_t r = taken++; r < ranges.size(); r = taken++) {
      stack.assign(1, ranges[r]);
      while (!stack.empty()) {
        const Range range = stack.back();
        stack.pop_back();
        if (stopNow(looked, splitRange(range, at, limit, keep, stack), cancel, stopped)) return;
      }
    }
  };
  if (threads > 1) {
    runOnThreads(threads, work);
  } else {
    work();
  }
  if (stopped.load()) return false;
  to.index.clear();
  to.pieceStart.clear();
  for (size_t e = 0; e < size; ++e) {
    if (!keep[e]) continue;
    to.index.push_back(from.index[e]);
    to.pieceStart.push_back(from.pieceStart[e]);
  }
  return true;
}

// The largest distance of a point of the track left out of `level` from the
// level's line; -1 when cancelled. Several threads take a share of the
// entries each (the largest of their results is the same).
double measuredTolerance(const TrackLocalPoints& points, const LineLevel& level,
                         const std::atomic<bool>* cancel, unsigned threads) {
  const size_t size = level.index.size();
  if (points.size() <= LineLevels::kParallelEntries) threads = 1;
  const size_t parts = threads > 1 ? 16 * static_cast<size_t>(threads) : 1;
  std::vector<double> worst(parts, 0.0);
  std::atomic<size_t> taken{0};
  std::atomic<bool> stopped{false};
  auto work = [&] {
    for (size_t part = taken++; part < parts; part = taken++) {
      const size_t begin = std::max<size_t>(1, size * part / parts);
      const size_t end = size * (part + 1) / parts;
      size_t looked = 0;
      double far = 0;
      for (size_t e = begin; e < end; ++e) {
        if (level.pieceStart[e]) continue;  // only points without a position lie between
        const double* a = &points.xyz[3 * level.index[e - 1]];
        const double* b = &points.xyz[3 * level.index[e]];
        for (size_t i = level.index[e - 1] + 1; i < level.index[e]; ++i) {
          const double* p = &points.xyz[3 * i];
          if (std::isfinite(p[0])) far = std::max(far, segmentDistanceSquared(p, a, b));
        }
        if (stopNow(looked, level.index[e] - level.index[e - 1], cancel, stopped)) return;
      }
      worst[part] = far;
    }
  };
  if (threads > 1) {
    runOnThreads(threads, work);
  } else {
    work();
  }
  if (stopped.load()) return -1;
  return std::sqrt(*std::max_element(worst.begin(), worst.end()));
}

}  // namespace

unsigned LineLevels::buildThreads() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

bool LineLevels::build(const TrackLocalPoints& points, const std::atomic<bool>* cancel,
                       unsigned threads) {
  threads = std::max(1u, threads);
  mLevels.clear();
  const size_t n = points.size();
  LineLevel all;
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  bool pendingStart = true;  // the next finite point starts a piece
  size_t pieces = 0;
  for (size_t i = 0; i < n; ++i) {
    if (points.segmentStart[i]) pendingStart = true;
    const double* p = &points.xyz[3 * i];
    if (!std::isfinite(p[0])) continue;
    all.index.push_back(static_cast<std::uint32_t>(i));
    all.pieceStart.push_back(pendingStart);
    pieces += pendingStart;
    pendingStart = false;
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  if (all.index.empty()) return true;
  makeChunks(points, all);
  mLevels.push_back(std::move(all));
  const double extent =
      std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], ViewProjector::kMinExtent});
  double step = extent / (1 << 17);
  while (step < extent) {
    const LineLevel& finer = mLevels.back();
    if (finer.index.size() <= 2 * pieces + 2) break;  // nothing left to leave out
    LineLevel next;
    if (!simplifyLevel(points, finer, step, next, cancel, threads)) {
      mLevels.clear();
      return false;
    }
    step *= kGrowth;
    if (next.index.size() == finer.index.size()) continue;  // nothing left out yet
    // Each left-out point lies within `step` of the line through the points
    // of the finer level, and those within its tolerance of the track's, so
    // the sum of the steps bounds it; the distance measured is far tighter.
    next.tolerance = measuredTolerance(points, next, cancel, threads);
    if (next.tolerance < 0) {
      mLevels.clear();
      return false;
    }
    makeChunks(points, next);
    mLevels.push_back(std::move(next));
  }
  return true;
}

size_t LineLevels::pick(double scale, double pixels) const {
  if (!std::isfinite(scale) || scale <= 0) return 0;
  for (size_t k = mLevels.size(); k-- > 1;)
    if (mLevels[k].tolerance * scale <= pixels) return k;
  return 0;
}

LocalToCanvas::LocalToCanvas(const ViewProjector& projector) {
  const double lat = projector.centerLatitude(), lon = projector.centerLongitude();
  const double ground = projector.groundElevation();
  const double east = projector.eastScale() / projector.scale();
  projector.project(lat, lon, ground, mOrigin[0], mOrigin[1], false);
  // A small step along each local axis; the map is linear, so its columns
  // are the moves over the step.
  constexpr double kStep = 1e-3;
  double x = 0, y = 0;
  projector.project(lat, lon + kStep / east, ground, x, y, false);
  mAxis[0][0] = (x - mOrigin[0]) / kStep;
  mAxis[1][0] = (y - mOrigin[1]) / kStep;
  projector.project(lat - kStep, lon, ground, x, y, false);
  mAxis[0][1] = (x - mOrigin[0]) / kStep;
  mAxis[1][1] = (y - mOrigin[1]) / kStep;
  projector.project(lat, lon, ground + kStep * ViewProjector::kMetresPerDegree, x, y, false);
  mAxis[0][2] = (x - mOrigin[0]) / kStep;
  mAxis[1][2] = (y - mOrigin[1]) / kStep;
}

bool LocalToCanvas::boxReaches(const double lo[3], const double hi[3], double offsetX,
                               double offsetY, double width, double height,
                               double reach) const {
  double centre[2] = {mOrigin[0] + offsetX, mOrigin[1] + offsetY};
  double half[2] = {0, 0};
  for (int row = 0; row < 2; ++row)
    for (int a = 0; a < 3; ++a) {
      centre[row] += mAxis[row][a] * (lo[a] + hi[a]) / 2;
      half[row] += std::fabs(mAxis[row][a]) * (hi[a] - lo[a]) / 2;
    }
  // Rounding in the projection of a point and of its box is far below this.
  half[0] += 1e-6 * (std::fabs(centre[0]) + half[0]);
  half[1] += 1e-6 * (std::fabs(centre[1]) + half[1]);
  return centre[0] + half[0] >= -reach && centre[0] - half[0] <= width + reach &&
         centre[1] + half[1] >= -reach && centre[1] - half[1] <= height + reach;
}

void visibleRanges(const LineLevel& level, const LocalToCanvas& map, double offsetX,
                   double offsetY, double width, double height, double reach, bool toGround,
                   std::vector<EntryRange>& out) {
  out.clear();
  for (const LineLevel::Chunk& chunk : level.chunks) {
    double lo[3] = {chunk.lo[0], chunk.lo[1], chunk.lo[2]};
    double hi[3] = {chunk.hi[0], chunk.hi[1], chunk.hi[2]};
    if (toGround) {
      lo[2] = std::min(lo[2], 0.0);
      hi[2] = std::max(hi[2], 0.0);
    }
    if (!map.boxReaches(lo, hi, offsetX, offsetY, width, height, reach)) continue;
    if (!out.empty() && out.back().end == chunk.begin) {
      out.back().end = chunk.end;
    } else {
      out.push_back({chunk.begin, chunk.end});
    }
  }
}
