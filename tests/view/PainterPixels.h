// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the track canvas and of the statistics graph share: the
// sizes of both, the colours of the drawing, an image surface read as 8-bit
// RGB, counts of pixels near a colour, and small tracks and projections.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "CairoPixels.h"
#include "TrackFixtures.h"
#include "gpx/Track.h"
#include "view/TrackPainter.h"
#include "view/TrackProjection.h"
#include "view/ViewProjection.h"

constexpr int kW = 520, kH = 522;     // the canvas at the design size
constexpr int kSW = 520, kSH = 130;   // the statistics graph

struct Rgb {
  int r, g, b;
};

// Colours of the drawing, as 8-bit values.
inline Rgb rgb(double r, double g, double b) {
  return {int(std::lround(r * 255)), int(std::lround(g * 255)), int(std::lround(b * 255))};
}
const Rgb kBackground = rgb(0.96, 0.97, 0.98);
const Rgb kTrackBlue = rgb(0.08, 0.38, 0.70);
const Rgb kSectionRed = rgb(0.82, 0.12, 0.10);
const Rgb kCursorYellow = rgb(1.0, 0.72, 0.05);
const Rgb kFreeOrange = rgb(0.92, 0.32, 0.10);
const Rgb kDotBlue = rgb(0.10, 0.32, 0.60);
const Rgb kGraphBackground = rgb(0.98, 0.98, 0.98);
const Rgb kGraphGrid = rgb(0.86, 0.88, 0.90);
const Rgb kPrimary = rgb(0.12, 0.42, 0.68);
const Rgb kSecondary = rgb(0.82, 0.30, 0.12);
const Rgb kGraphCursor = rgb(0.90, 0.55, 0.05);
const Rgb kFlagRed{255, 0, 0};
const Rgb kFlagGreen{0, 255, 0};

// An image surface with the cairo context the painter draws on; pixels read
// as stored, 8 bits per channel.
struct Canvas : CairoCanvas {
  using CairoCanvas::CairoCanvas;
  Rgb at(int x, int y) const {
    const uint32_t p = raw(x, y);
    return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
  }
};

inline bool near(Rgb a, Rgb b, int tolerance = 3) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

inline ::testing::AssertionResult colourAt(Canvas& c, int x, int y, Rgb want,
                                           int tolerance = 3) {
  const Rgb got = c.at(x, y);
  if (near(got, want, tolerance)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << got.r << ","
                                       << got.g << "," << got.b << ", want " << want.r << ","
                                       << want.g << "," << want.b;
}

inline int countNear(Canvas& c, Rgb want, int x0, int y0, int x1, int y1,
                     int tolerance = 12) {
  int count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) count += near(c.at(x, y), want, tolerance);
  return count;
}

inline int countDark(Canvas& c, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgb p = c.at(x, y);
      count += p.r < 100 && p.g < 100 && p.b < 100;
    }
  return count;
}

// Largest and mean difference of two equally sized surfaces, over all channels.
inline void compare(Canvas& a, Canvas& b, int w, int h, int& maxDiff, double& meanDiff) {
  maxDiff = 0;
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb p = a.at(x, y), q = b.at(x, y);
      const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
      maxDiff = std::max(maxDiff, d);
      sum += d;
    }
  meanDiff = sum / (w * h);
}

// A solid flag image.
inline cairo_surface_t* solidFlag(int w, int h, Rgb colour) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

// Eleven points due east along the equator, 0.001° apart: drawn at
// x = 28 + 46.4 i on the line y = 261 of a 520 x 522 canvas.
inline std::unique_ptr<Track> eastTrack() {
  auto track = std::make_unique<Track>();
  for (int i = 0; i <= 10; ++i)
    track->addWayPoint(makePoint({0, 11 + 0.001 * i, 400.0 + 20 * i, 1000 + 10L * i}));
  return track;
}

inline TrackProjection flatProjection(const Track& track, const ViewState& view = ViewState(),
                                      bool height = false) {
  return TrackProjection(track, view, trackProjectionBounds(track), kW, kH, height);
}

// Puts the track and view of `projection` into `scene`; "Height" follows
// whether the projection uses the points' own elevations.
inline void setProjection(TrackScene& scene, const TrackProjection& projection) {
  scene.track = &projection.track();
  scene.points = projection.track().getWayPointCount();
  scene.bounds = projection.projector().bounds();
  scene.view = projection.view();
  scene.showHeight = projection.usesElevation();
}
