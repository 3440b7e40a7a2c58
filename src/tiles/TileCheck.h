// SPDX-License-Identifier: GPL-3.0-or-later
// What a tile's bytes are before anything decodes them: a PNG, JPEG or WebP
// image of a sane size, whole; anything else (an HTML error page, a
// truncated file, a picture 20,000 pixels wide) is refused with a reason.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>

enum class TileFormat { None, Png, Jpeg, WebP };

struct TileCheck {
  TileFormat format = TileFormat::None;  // None: refused
  int width = 0;
  int height = 0;
  std::string problem;  // why it was refused; empty when accepted
  bool ok() const { return format != TileFormat::None; }
};

// The largest tile side accepted (a 4x tile of 256 pixels is 1024).
constexpr int kMaxTileSide = 1024;

TileCheck checkTile(const std::string& bytes);

// The bytes of a checked PNG tile decoded to an image surface (the caller
// owns it); null when they are no PNG or cannot be decoded. Safe on any
// thread.
cairo_surface_t* decodePngTile(const std::string& bytes);

// A decoder of the other formats (JPEG, WebP) that the program brings: the
// same contract as decodePngTile.
using TileDecoder = std::function<cairo_surface_t*(const std::string&)>;
