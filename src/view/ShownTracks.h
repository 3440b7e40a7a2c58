// SPDX-License-Identifier: GPL-3.0-or-later
// Several tracks on one canvas: their common bounds, the palette the tracks
// beside the selected one are drawn in, their thin lines, and the density
// colouring, where each pixel counts the shown tracks that cross it.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "view/TrackPainter.h"
#include "view/ViewProjection.h"

class Track;

namespace ShownTracks {

// The bounds that hold both `a` and `b` (degrees; longitudes taken as they
// are, so two tracks on either side of the antimeridian span the globe).
ProjectionBounds joinBounds(const ProjectionBounds& a, const ProjectionBounds& b);

// The colour of the `index`-th shown track: a palette of distinct colours,
// dark and saturated enough to stand out on the map's pale fills and roads.
TrackColour::Rgb paletteColour(size_t index);
constexpr size_t kPaletteSize = 10;

// A track drawn beside the selected one, in its palette colour.
struct Line {
  const Track* track = nullptr;
  TrackColour::Rgb colour;
};

// Draws `lines` thinly (`width` pixels), each projected flat at the
// projector's ground level; points closer than half a pixel to the last one
// drawn are skipped, and a segment break breaks the line.
void drawLines(cairo_t* cr, const ViewProjector& projector, const std::vector<Line>& lines,
               double width);

// How many of the tracks cross each pixel of a width x height canvas: every
// track counts once per pixel however often it passes.
class DensityRaster {
 public:
  void count(const ViewProjector& projector, const std::vector<const Track*>& tracks, int width,
             int height);
  int width() const { return mWidth; }
  int height() const { return mHeight; }
  std::uint32_t at(int x, int y) const { return mCount[static_cast<size_t>(y) * mWidth + x]; }
  std::uint32_t highest() const { return mHighest; }
  // Paints the counted pixels over `cr`: one track a cool blue, the most
  // crossed pixels a hot yellow-white (on a logarithmic scale), every counted
  // pixel widened by one so that a single track stays visible.
  void paint(cairo_t* cr) const;

 private:
  void mark(int x, int y, std::uint32_t stamp);
  int mWidth = 0, mHeight = 0;
  std::uint32_t mHighest = 0;
  std::vector<std::uint32_t> mCount;
  std::vector<std::uint32_t> mStamp;  // the last track (1-based) that counted each pixel
};

// The colour of a density: `t` from 0 (one track) to 1 (the most).
TrackColour::Rgb densityColour(double t);

}  // namespace ShownTracks
