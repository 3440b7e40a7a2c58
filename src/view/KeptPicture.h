// SPDX-License-Identifier: GPL-3.0-or-later
// A picture kept between frames: what the track canvas and the graph draw
// once for what does not change from frame to frame (the base under the
// cursor, the series) and copy while it stays the same.
#pragma once

#include <cairo.h>

#include "view/StrokeBands.h"

// True when a picture of the target can be kept between frames: the target is
// a plain image surface and user space is device space. Other targets are
// drawn on directly.
inline bool keepsPictures(cairo_t* cr) {
  return identityMatrix(cr) &&
         cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE;
}

// Copies the kept picture `image` onto `cr` (which keepsPictures), first
// drawing it anew with draw(context of the image) into an image of the
// target's format when `stale` or when there is none. False, with `image`
// released, when no image could be had; the caller then draws directly.
template <typename Draw>
bool copyKeptPicture(cairo_t* cr, cairo_surface_t*& image, bool stale, int width, int height,
                     Draw draw) {
  if (!image || stale) {
    if (image) cairo_surface_destroy(image);
    cairo_surface_t* target = cairo_get_target(cr);
    image = cairo_surface_create_similar_image(target, cairo_image_surface_get_format(target),
                                               width, height);
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
      cairo_t* context = cairo_create(image);
      draw(context);
      cairo_destroy(context);
    }
  }
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    image = nullptr;
    return false;
  }
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  return true;
}
