// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures written to files: the type a name asks for, and the writing of a
// picture drawn with cairo as PNG, SVG or PDF, whole or not at all.
#pragma once

#include <functional>
#include <string>

#include <cairo.h>

// The largest side of a picture written to a file, in pixels.
constexpr int kPictureMaxSide = 8192;

// "WxH" (also "WXH"), each side a whole number from 1 to kPictureMaxSide.
bool parsePictureSize(const std::string& text, int& width, int& height);

// What the name `path` is written as, by its extension (case ignored).
enum class PictureFormat { Png, Svg, Pdf, Unknown };
PictureFormat pictureFormatOf(const std::string& path);

// Draws on the picture's cairo context; its size is the one given to writePictureFile.
using PictureDrawing = std::function<void(cairo_t* cr)>;

// Draws a `width` x `height` picture with `draw` (pixels for PNG, points for
// SVG and PDF, where paths and text stay vectors and text) and writes it to
// `path` through `path`.part, which replaces `path` once complete, so that a
// failed write leaves what was there and no half-written file. Returns empty,
// or why it failed: "unknown picture type", "size out of range", cairo's
// status text, or "cannot write" (message ids of the catalog but cairo's).
std::string writePictureFile(const std::string& path, PictureFormat format, double width,
                             double height, const PictureDrawing& draw);
