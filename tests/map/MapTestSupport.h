// SPDX-License-Identifier: GPL-3.0-or-later
// Small builders shared by the map drawing tests: tracks, ways and a canvas
// (over the shared ones of tests/support).
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CairoPixels.h"
#include "TrackFixtures.h"
#include "map/OsmMap.h"
#include "gpx/Track.h"

namespace maptest {

// A track through the given (latitude, longitude) points, all at `elevation`.
inline std::unique_ptr<Track> makeTrack(const std::vector<std::pair<double, double>>& latLon,
                                        double elevation = 0) {
  auto track = std::make_unique<Track>();
  for (const auto& [lat, lon] : latLon) track->addWayPoint(makePoint({lat, lon, elevation}));
  return track;
}

struct WayOptions {
  std::string name;
  bool bridge = false;
  bool tunnel = false;
  bool boundary = false;
  int layer = 0;
};

// An open way through the given (latitude, longitude) points.
inline OsmWay line(OsmFeature feature, const std::vector<std::pair<double, double>>& latLon,
                   const WayOptions& options = {}) {
  OsmWay way;
  way.feature = feature;
  for (const auto& [lat, lon] : latLon) way.points.push_back({lat, lon});
  way.name = options.name;
  way.bridge = options.bridge;
  way.tunnel = options.tunnel;
  way.boundary = options.boundary;
  way.layer = options.layer;
  return way;
}

// A closed way (area flag set, first point repeated at the end) around the
// rectangle between two corners.
inline OsmWay rectangle(OsmFeature feature, double south, double west, double north, double east,
                        const WayOptions& options = {}) {
  OsmWay way =
      line(feature, {{south, west}, {south, east}, {north, east}, {north, west}, {south, west}},
           options);
  way.area = true;
  return way;
}

// An image surface with its context, painted in one colour (white unless
// given), whose pixels read as un-premultiplied RGB and alpha.
struct Canvas : CairoCanvas {
  Canvas(int w, int h, double r = 1, double g = 1, double b = 1) : CairoCanvas(w, h, r, g, b) {}

  using Rgba = PixelRgba;
  Rgba at(int x, int y) const { return unpremultiplied(raw(x, y)); }
  Rgba at(double x, double y) const {
    return at(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
  }
};

// `color` at `alpha` over an opaque background colour, per channel.
inline double over(double color, double alpha, double background) {
  return alpha * color + (1 - alpha) * background;
}

}  // namespace maptest
