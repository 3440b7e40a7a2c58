// Small builders shared by the map drawing tests: tracks, ways and pixel reads.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map/OsmMap.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"

namespace maptest {

inline std::unique_ptr<Track> makeTrack(const std::vector<std::pair<double, double>>& latLon,
                                        double elevation = 0) {
  auto track = std::make_unique<Track>();
  for (const auto& [lat, lon] : latLon) {
    auto* point = new WayPoint();
    point->setLatitude(lat);
    point->setLongitude(lon);
    point->setElevation(elevation);
    track->addWayPoint(point);
  }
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

// An image surface with its context, painted in one colour.
struct Canvas {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  int width = 0, height = 0;

  Canvas(int w, int h, double r = 1, double g = 1, double b = 1) : width(w), height(h) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cr = cairo_create(surface);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
  }
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // The pixel at (x, y) as un-premultiplied RGB in 0..1 and its alpha.
  struct Rgba {
    double r, g, b, a;
  };
  Rgba at(int x, int y) const {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    uint32_t v = 0;
    const unsigned char* p = data + static_cast<ptrdiff_t>(y) * stride + x * 4;
    v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
        static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    const double a = ((v >> 24) & 0xFF) / 255.0;
    if (a == 0) return {0, 0, 0, 0};
    return {((v >> 16) & 0xFF) / 255.0 / a, ((v >> 8) & 0xFF) / 255.0 / a, (v & 0xFF) / 255.0 / a,
            a};
  }
  Rgba at(double x, double y) const {
    return at(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
  }
  uint32_t raw(int x, int y) const {
    cairo_surface_flush(surface);
    const unsigned char* p = cairo_image_surface_get_data(surface) +
                             static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface) +
                             x * 4;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
};

// `color` at `alpha` over an opaque background colour, per channel.
inline double over(double color, double alpha, double background) {
  return alpha * color + (1 - alpha) * background;
}

}  // namespace maptest
