// SPDX-License-Identifier: GPL-3.0-or-later
// tarnvik-info --render: the picture of a track over its map, or a report
// page, written to a file without a window.
#pragma once

#include <iosfwd>
#include <string>

#include "view/Units.h"

// The picture's size without --size, and the largest side --size takes.
constexpr int kRenderDefaultWidth = 1600;
constexpr int kRenderDefaultHeight = 1200;
constexpr int kRenderMaxSide = 8192;

// "WxH" (also "WXH"), each side a whole number from 1 to kRenderMaxSide.
bool parseRenderSize(const std::string& text, int& width, int& height);

// What the name `path` is written as, by its extension (case ignored).
enum class RenderFormat { Png, Svg, Pdf, Unknown };
RenderFormat renderFormatOf(const std::string& path);

// What the PDF report page takes besides the track: portrait or landscape,
// the A-B section's point indices (both -1: none) and the figures' units.
struct RenderReport {
  bool landscape = false;
  long markA = -1;
  long markB = -1;
  Units units;
};

// Writes the first track of `track` over its map to `output`: a PNG or SVG
// picture of width x height, or a one-page A4 PDF report as `report` says
// (the picture, the profiles, the track's name, date and figures, and the
// section's when both markers are set). The map is `map` when
// given, else the one beside the track (TRACK.osm, TRACK.osm.pbf), else the
// one in the cache folder; without any the picture shows the track alone.
// Nothing is downloaded. The file is written whole or not at all. Returns
// the exit status: 0, or 1 with a one-line message on `err`.
int infoRender(const std::string& output, int width, int height, const std::string& track,
               const std::string& map, std::ostream& err, const RenderReport& report = {});
