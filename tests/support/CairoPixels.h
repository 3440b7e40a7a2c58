// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the pixels of cairo image surfaces in tests, and an image surface
// with its context to draw on.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The pixel at (x, y) of an ARGB32 image surface as cairo stores it: one
// native 32-bit word, alpha in the top byte, colours premultiplied.
inline uint32_t surfacePixel(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* p = cairo_image_surface_get_data(surface) +
                           static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface) +
                           static_cast<ptrdiff_t>(x) * 4;
  uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Every byte of the surface's rows, stride included, to compare whole pictures.
inline std::vector<unsigned char> surfaceBytes(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  return std::vector<unsigned char>(
      data, data + static_cast<ptrdiff_t>(cairo_image_surface_get_stride(surface)) *
                       cairo_image_surface_get_height(surface));
}

// A pixel word taken apart: un-premultiplied RGB in 0..1 and its alpha.
struct PixelRgba {
  double r, g, b, a;
};
inline PixelRgba unpremultiplied(uint32_t word) {
  const double a = ((word >> 24) & 0xFF) / 255.0;
  if (a == 0) return {0, 0, 0, 0};
  return {((word >> 16) & 0xFF) / 255.0 / a, ((word >> 8) & 0xFF) / 255.0 / a,
          (word & 0xFF) / 255.0 / a, a};
}

// An ARGB32 image surface with a cairo context on it; transparent, or painted
// in one colour. Written as PNG by save() when TARNVIK_TEST_PNG_DIR names a
// folder, to look at.
struct CairoCanvas {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  int width = 0, height = 0;

  CairoCanvas(int w, int h)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)),
        cr(cairo_create(surface)),
        width(w),
        height(h) {}
  CairoCanvas(int w, int h, double r, double g, double b) : CairoCanvas(w, h) { fill(r, g, b); }
  ~CairoCanvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  void fill(double r, double g, double b) {
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
  }
  uint32_t raw(int x, int y) const { return surfacePixel(surface, x, y); }
  void save(const std::string& name) const {
    if (const char* dir = std::getenv("TARNVIK_TEST_PNG_DIR"))
      cairo_surface_write_to_png(surface, (std::string(dir) + "/" + name + ".png").c_str());
  }
};
