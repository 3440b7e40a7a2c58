// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/ShownTracks.h"

#include <algorithm>
#include <cmath>

#include "gpx/Track.h"
#include "gpx/WayPoint.h"

namespace ShownTracks {

ProjectionBounds joinBounds(const ProjectionBounds& a, const ProjectionBounds& b) {
  ProjectionBounds j;
  j.minLat = std::min(a.minLat, b.minLat);
  j.maxLat = std::max(a.maxLat, b.maxLat);
  j.minLon = std::min(a.minLon, b.minLon);
  j.maxLon = std::max(a.maxLon, b.maxLon);
  return j;
}

TrackColour::Rgb paletteColour(size_t index) {
  // Dark, saturated hues apart from the selected track's blue, the A-B
  // section's red and the map's pale fills.
  static const TrackColour::Rgb kPalette[kPaletteSize] = {
      {0.60, 0.10, 0.65}, {0.85, 0.45, 0.00}, {0.00, 0.50, 0.50}, {0.55, 0.27, 0.07},
      {0.80, 0.10, 0.45}, {0.30, 0.30, 0.30}, {0.35, 0.55, 0.00}, {0.45, 0.45, 0.85},
      {0.50, 0.00, 0.20}, {0.65, 0.50, 0.00}};
  // The palette repeats after its last colour: index 10 gets the colour of index 0 again.
  return kPalette[index % kPaletteSize];
}

namespace {

// Calls `piece(x, y, startsLine)` for each projected point of `track` that is
// half a pixel or more from the last one passed (the last of each segment always).
template <class Piece>
void walkTrack(const ViewProjector& projector, const Track& track, Piece&& piece) {
  const size_t count = track.getWayPointCount();
  const size_t segments = track.getSegmentCount();
  const double ground = projector.groundElevation();
  size_t segment = 0;
  // With a single segment the next start is `count`, an index the loop never reaches, so no break
  // occurs.
  size_t nextStart = segments > 1 ? track.getSegmentStart(1) : count;
  bool starts = true;
  double lastX = 0, lastY = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i == nextStart) {
      ++segment;
      nextStart = segment + 1 < segments ? track.getSegmentStart(segment + 1) : count;
      starts = true;
    }
    const WayPoint* p = track.getWayPoint(static_cast<long>(i));
    // Skipping here leaves `starts` and the last position as they were: the first finite point of
    // a segment starts its line, and a gap inside a segment is bridged by a straight piece.
    if (!std::isfinite(p->getLatitude()) || !std::isfinite(p->getLongitude())) continue;
    double x, y;
    projector.project(p->getLatitude(), p->getLongitude(), ground, x, y);
    const bool lastOfSegment = i + 1 == count || i + 1 == nextStart;
    // The distance is taken per axis from the last point passed on, not from the point before, so
    // small steps add up: points 0.2 pixels apart along x are passed at about every third.
    if (!starts && !lastOfSegment && std::abs(x - lastX) < 0.5 && std::abs(y - lastY) < 0.5)
      continue;
    piece(x, y, starts);
    starts = false;
    lastX = x;
    lastY = y;
  }
}

}  // namespace

void drawLines(cairo_t* cr, const ViewProjector& projector, const std::vector<Line>& lines,
               double width) {
  cairo_save(cr);
  cairo_set_line_width(cr, width);
  // The round cap is what makes the zero-length line of a lone point visible; with cairo's default
  // butt cap nothing would be drawn for it.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const Line& line : lines) {
    if (!line.track) continue;
    // The current path is not part of what cairo_save keeps, so one left by the caller would
    // otherwise be stroked along with the first line.
    cairo_new_path(cr);
    walkTrack(projector, *line.track, [cr](double x, double y, bool starts) {
      if (starts) {
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x, y);  // a lone point still shows as a dot
      } else {
        cairo_line_to(cr, x, y);
      }
    });
    cairo_set_source_rgb(cr, line.colour.r, line.colour.g, line.colour.b);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void DensityRaster::mark(int x, int y, std::uint32_t stamp) {
  // Pieces that lie partly on the canvas are walked in full, so pixels outside it arrive here and
  // are dropped before they can index the arrays.
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return;
  const size_t at = static_cast<size_t>(y) * mWidth + x;
  // The stamp limits a track to one count per pixel, also where its consecutive pieces share an
  // end point.
  if (mStamp[at] == stamp) return;
  mStamp[at] = stamp;
  mHighest = std::max(mHighest, ++mCount[at]);
}

void DensityRaster::count(const ViewProjector& projector, const std::vector<const Track*>& tracks,
                          int width, int height) {
  mWidth = std::max(0, width);
  mHeight = std::max(0, height);
  mHighest = 0;
  mCount.assign(static_cast<size_t>(mWidth) * mHeight, 0);
  // Stamp 0 means that no track has counted the pixel yet; the tracks' own stamps therefore begin
  // at 1.
  mStamp.assign(mCount.size(), 0);
  std::uint32_t stamp = 0;
  for (const Track* track : tracks) {
    if (!track) continue;
    ++stamp;
    double lastX = 0, lastY = 0;
    walkTrack(projector, *track, [&](double x, double y, bool starts) {
      // A new segment begins with a piece of zero length, which marks its own pixel and draws
      // nothing from the segment before.
      if (starts) {
        lastX = x;
        lastY = y;
      }
      // Every pixel the piece from the last point passes through.
      const double dx = x - lastX, dy = y - lastY;
      // Stepping along the longer axis moves at most one pixel at a time on either axis, so the
      // marked pixels have no gaps. From (0, 0) to (3.5, 1) there are 4 steps of 0.875 in x and
      // 0.25 in y.
      const double length = std::max(std::abs(dx), std::abs(dy));
      // A piece far off the canvas is not walked pixel by pixel.
      const bool off = std::max(lastX, x) < 0 || std::min(lastX, x) >= mWidth ||
                       std::max(lastY, y) < 0 || std::min(lastY, y) >= mHeight;
      // The length limit bounds the number of steps and keeps their conversion to int in range.
      if (!off && length < 1e5) {
        const int steps = static_cast<int>(std::ceil(length));
        for (int s = 0; s <= steps; ++s) {
          const double t = steps == 0 ? 0.0 : static_cast<double>(s) / steps;
          mark(static_cast<int>(std::floor(lastX + dx * t)),
               static_cast<int>(std::floor(lastY + dy * t)), stamp);
        }
      }
      lastX = x;
      lastY = y;
    });
  }
}

TrackColour::Rgb densityColour(double t) {
  t = std::clamp(t, 0.0, 1.0);
  // Blue, through magenta and red, to yellow and a near white.
  static const TrackColour::Rgb kStops[] = {
      {0.15, 0.25, 0.85}, {0.70, 0.10, 0.70}, {0.90, 0.10, 0.10}, {1.00, 0.60, 0.00},
      {1.00, 0.95, 0.50}};
  const double at = t * 4;
  // At t = 1 `at` is 4; holding i at 3 gives f = 1, the last stop exactly, and keeps i + 1 inside
  // the table. For t = 0.6, `at` is 2.4, so the result lies 0.4 of the way from the third stop to
  // the fourth.
  const int i = std::min(3, static_cast<int>(at));
  const double f = at - i;
  return {kStops[i].r + (kStops[i + 1].r - kStops[i].r) * f,
          kStops[i].g + (kStops[i + 1].g - kStops[i].g) * f,
          kStops[i].b + (kStops[i + 1].b - kStops[i].b) * f};
}

void DensityRaster::paint(cairo_t* cr) const {
  // Also covers a raster on which count() has not run yet.
  if (mWidth == 0 || mHeight == 0 || mHighest == 0) return;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, mWidth, mHeight);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return;
  }
  // cairo asks for a flush before its pixels are accessed directly, and for
  // cairo_surface_mark_dirty after they are changed.
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  // Rows are addressed by cairo's stride in bytes, which may be more than four times the width.
  const int stride = cairo_image_surface_get_stride(image);
  const double top = std::log(static_cast<double>(mHighest));
  // The colour of each count once (premultiplied, opaque).
  std::vector<std::uint32_t> colours(mHighest + 1, 0);
  for (std::uint32_t c = 1; c <= mHighest; ++c) {
    // When no pixel has more than one track, `top` is log 1 = 0 and the division is avoided. With
    // a highest count of 100, a count of 10 gives t = 0.5, the middle stop.
    const TrackColour::Rgb rgb =
        densityColour(top > 0 ? std::log(static_cast<double>(c)) / top : 0.0);
    // With full alpha the premultiplied components equal the plain ones. Entry 0 of the table
    // stays fully transparent, so uncounted pixels leave the drawing below visible.
    colours[c] = 0xFF000000u | (static_cast<std::uint32_t>(rgb.r * 255) << 16) |
                 (static_cast<std::uint32_t>(rgb.g * 255) << 8) |
                 static_cast<std::uint32_t>(rgb.b * 255);
  }
  for (int y = 0; y < mHeight; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < mWidth; ++x) {
      // The highest count of the pixel and its four neighbours: lines two
      // to three pixels wide.
      std::uint32_t c = at(x, y);
      if (x > 0) c = std::max(c, at(x - 1, y));
      if (x + 1 < mWidth) c = std::max(c, at(x + 1, y));
      if (y > 0) c = std::max(c, at(x, y - 1));
      if (y + 1 < mHeight) c = std::max(c, at(x, y + 1));
      // The largest count, unlike a sum, never exceeds mHighest, so it remains a valid index into
      // `colours`.
      row[x] = colours[c];
    }
  }
  cairo_surface_mark_dirty(image);
  cairo_save(cr);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  // Restoring puts the caller's source back, so `cr` no longer uses the image as its source when
  // it is released.
  cairo_restore(cr);
  cairo_surface_destroy(image);
}

}  // namespace ShownTracks
