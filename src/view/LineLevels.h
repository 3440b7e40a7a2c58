// SPDX-License-Identifier: GPL-3.0-or-later
// Simplifications of one track's line, made once per track in the track's
// own three-dimensional coordinates and good for every view of it: the
// canvas projection is a rotation of these coordinates times one scale
// (ViewProjector::scale) plus a shift, so a point within d of the line here
// lies within d * scale pixels of the drawn line at any angle. The painter
// picks per frame the coarsest level that keeps within a quarter pixel and
// projects only the pieces of it that reach the canvas.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "view/ViewProjection.h"

class Track;

// A track's points in local coordinates, degrees of latitude: east of the
// bounds' centre longitude (shortened by eastScaleOf), south of the centre
// latitude, and the height above the ground level (trackGroundElevation) over
// ViewProjector::kMetresPerDegree, 0 when the height is not shown; these are
// the coordinates ViewProjector scales and turns. A point without a finite
// position has NaN coordinates.
struct TrackLocalPoints {
  std::vector<double> xyz;            // x, y, z of every point
  std::vector<std::uint8_t> segmentStart;  // 1 where a track segment starts (point 0 too)
  size_t size() const { return segmentStart.size(); }
};
TrackLocalPoints trackLocalPoints(const Track& track, const ProjectionBounds& bounds,
                                  bool withHeight);

// One simplification: the kept points in track order, as pieces of line
// (a piece never crosses a segment break), and chunks of a few hundred
// entries with the box of their points, to leave out what misses the canvas.
struct LineLevel {
  // Every point of the track that is left out lies within this distance
  // (local units) of the line through the kept points of its piece.
  double tolerance = 0;
  std::vector<std::uint32_t> index;       // the kept points, ascending
  std::vector<std::uint8_t> pieceStart;   // per entry: no line from the entry before
  std::vector<double> arc;  // per entry: length of the level's line up to it (local units)
  struct Chunk {
    size_t begin = 0, end = 0;  // entries begin .. end, inclusive; end begins the next chunk
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};  // box of their points
  };
  std::vector<Chunk> chunks;
};

class LineLevels {
 public:
  static constexpr size_t kChunkEntries = 256;  // a multiple of the painter's 128-segment strokes
  static constexpr double kGrowth = 2;          // tolerance from one level to the next

  // Level 0 holds every finite point; each further level is the one before
  // simplified (Douglas-Peucker) with a tolerance kGrowth times the last,
  // from 2^-17 of the track's extent until a level keeps little more than the
  // ends of its pieces; a level's tolerance is the largest distance of a
  // left-out point from its line, measured. The first and last finite point
  // of every segment are in every level. Returns false, leaving no levels,
  // when `cancel` became set. A level of more than kParallelEntries points
  // is simplified and measured on up to `threads` threads at once: the same
  // levels as on one (each range of the simplification is split on its own,
  // in whatever order).
  bool build(const TrackLocalPoints& points, const std::atomic<bool>* cancel = nullptr,
             unsigned threads = 1);
  static constexpr size_t kParallelEntries = 50000;
  // The threads the viewer's builds use (for a long track, on a worker).
  static unsigned buildThreads();

  size_t count() const { return mLevels.size(); }
  const LineLevel& level(size_t k) const { return mLevels[k]; }
  // The coarsest level whose tolerance times `scale` (pixels per local unit)
  // is at most `pixels`; 0 when none is (or no scale is finite).
  size_t pick(double scale, double pixels) const;

 private:
  std::vector<LineLevel> mLevels;
};

// The canvas position of local coordinates in one view: the projection's
// linear map, read off the projector, so that it is the projector's own
// arithmetic. Used to find which chunks reach the canvas.
class LocalToCanvas {
 public:
  // Without the pan; `groundElevation` is the projector's.
  explicit LocalToCanvas(const ViewProjector& projector);
  // True when the box, projected, comes within `reach` pixels of the
  // `width` x `height` canvas whose origin is moved by offsetX, offsetY.
  bool boxReaches(const double lo[3], const double hi[3], double offsetX, double offsetY,
                  double width, double height, double reach) const;

 private:
  double mOrigin[2] = {0, 0};
  double mAxis[2][3] = {{0, 0, 0}, {0, 0, 0}};
};

// The entry ranges of `level` (inclusive) whose chunks reach the canvas,
// adjoining chunks joined into one range; with `toGround`, a chunk counts as
// reaching it also where the lines down from its points to the ground do.
struct EntryRange {
  size_t begin = 0, end = 0;
};
void visibleRanges(const LineLevel& level, const LocalToCanvas& map, double offsetX,
                   double offsetY, double width, double height, double reach, bool toGround,
                   std::vector<EntryRange>& out);
