// SPDX-License-Identifier: GPL-3.0-or-later
// Relief shading from the elevation model: each pixel of a picture of a box
// of latitude and longitude lit as a surface by a light from the north-west,
// 45 degrees above the horizon (Lambert's cosine law), drawn as a layer of
// black (slopes turned from the light) and white (slopes facing it) over the
// map; flat ground and pixels without data stay clear.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class ElevationModel;

// Where the light comes from: compass degrees (315 north-west) and degrees
// above the horizon.
struct HillShadeLight {
  double azimuth = 315;
  double altitude = 45;
};

// The light a surface gets, 0 (turned away) to 1 (facing it): the cosine
// between its normal and the light, for a slope rising `east` metres per
// metre eastwards and `north` metres per metre northwards.
double hillShade(double east, double north, const HillShadeLight& light = {});

// The box a picture shows, its rows running from north to south and its
// columns from west to east, evenly in degrees.
struct HillShadeBox {
  double south = 0, west = 0, north = 0, east = 0;
  int width = 0, height = 0;  // pixels
};

struct HillShadePicture {
  int width = 0, height = 0;
  // Premultiplied ARGB, a row after the other (cairo's CAIRO_FORMAT_ARGB32
  // with a stride of 4 * width).
  std::vector<uint32_t> pixels;
  size_t covered = 0;  // pixels the model has heights for
};

// How strong the layer is at its darkest and brightest (alpha 0 to 1).
constexpr double kHillShadeDarkest = 0.55;
constexpr double kHillShadeBrightest = 0.35;

// The shading of `box` from the model, worked out on `threads` threads (rows
// in bands); stops early, with an empty picture, once `cancel` is set.
HillShadePicture shadeHills(const ElevationModel& model, const HillShadeBox& box,
                            unsigned threads = 1, const std::atomic<bool>* cancel = nullptr,
                            const HillShadeLight& light = {});
