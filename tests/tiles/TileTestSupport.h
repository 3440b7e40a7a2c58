// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the tile tests: the colour tile_server.py and make_mbtiles.py
// give a tile, PNG bytes made with cairo, and the centre pixel of PNG bytes.
#pragma once

#include <cairo.h>

#include <array>
#include <cstring>
#include <string>

#include "tiles/TileMath.h"

namespace tiletest {

using Rgb = std::array<int, 3>;

// colour() of tile_server.py.
inline Rgb colourOf(const TileId& t) {
  return {(t.x * 40 + 30) % 256, (t.y * 40 + 30) % 256, (t.z * 20 + 50) % 256};
}

inline cairo_status_t appendBytes(void* user, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(user)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A PNG of `width` x `height` pixels of one colour.
inline std::string pngOf(int width, int height, Rgb rgb = {10, 20, 30}) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string bytes;
  cairo_surface_write_to_png_stream(s, appendBytes, &bytes);
  cairo_surface_destroy(s);
  return bytes;
}

struct Reader {
  const std::string* bytes;
  size_t at = 0;
};
inline cairo_status_t readBytes(void* user, unsigned char* data, unsigned int length) {
  auto* r = static_cast<Reader*>(user);
  if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes->data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// The colour of the centre pixel of PNG bytes; -1s when they are no PNG.
inline Rgb centreOf(const std::string& png) {
  Reader reader{&png};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readBytes, &reader);
  Rgb rgb{-1, -1, -1};
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + (h / 2) * cairo_image_surface_get_stride(s);
    uint32_t pixel;
    std::memcpy(&pixel, row + 4 * (w / 2), 4);
    rgb = {int((pixel >> 16) & 255), int((pixel >> 8) & 255), int(pixel & 255)};
  }
  cairo_surface_destroy(s);
  return rgb;
}

}  // namespace tiletest
