// SPDX-License-Identifier: GPL-3.0-or-later
#include "dem/HillShade.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "dem/ElevationModel.h"
#include "threads.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Metres of a degree of latitude, and of longitude at the equator.
constexpr double kMetresPerDegree = 111320.0;

uint32_t layerPixel(double shade, double flat) {
  double alpha = 0;
  double grey = 0;
  if (shade < flat) {
    alpha = kHillShadeDarkest * (flat - shade) / flat;
  } else {
    alpha = kHillShadeBrightest * (shade - flat) / (1 - flat);
    grey = 1;
  }
  const auto a = static_cast<uint32_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
  const auto c = static_cast<uint32_t>(std::lround(grey * a));  // premultiplied
  return a << 24 | c << 16 | c << 8 | c;
}

}  // namespace

double hillShade(double east, double north, const HillShadeLight& light) {
  const double azimuth = light.azimuth * kPi / 180;
  const double altitude = light.altitude * kPi / 180;
  // Towards the light: x east, y north, z up.
  const double lx = std::sin(azimuth) * std::cos(altitude);
  const double ly = std::cos(azimuth) * std::cos(altitude);
  const double lz = std::sin(altitude);
  // The normal of z = east x + north y is (-east, -north, 1).
  const double length = std::sqrt(1 + east * east + north * north);
  return std::max(0.0, (-east * lx - north * ly + lz) / length);
}

HillShadePicture shadeHills(const ElevationModel& model, const HillShadeBox& box, unsigned threads,
                            const std::atomic<bool>* cancel, const HillShadeLight& light) {
  HillShadePicture picture;
  if (box.width <= 0 || box.height <= 0 || !(box.north > box.south) || !(box.east > box.west))
    return picture;
  const int w = box.width, h = box.height;
  const double degX = (box.east - box.west) / w;
  const double degY = (box.north - box.south) / h;
  // The heights at the pixels' centres and one pixel beyond each edge, so
  // that every pixel has neighbours on all four sides.
  const int gw = w + 2, gh = h + 2;
  std::vector<float> heights(size_t(gw) * size_t(gh));
  const double flat = hillShade(0, 0, light);
  picture.width = w;
  picture.height = h;
  picture.pixels.assign(size_t(w) * size_t(h), 0);

  std::atomic<int> nextBand{0};
  constexpr int kBandRows = 16;
  std::mutex countMutex;
  // First the heights, band by band, then the shading of the rows whose
  // neighbours are all known.
  for (int pass = 0; pass < 2; ++pass) {
    nextBand = 0;
    auto work = [&] {
      ElevationSampler sampler(model);
      size_t covered = 0;
      for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return;
        const int band = nextBand++;
        const int rows = pass == 0 ? gh : h;
        const int first = band * kBandRows;
        if (first >= rows) break;
        const int last = std::min(rows, first + kBandRows);
        for (int gy = first; gy < last; ++gy) {
          if (pass == 0) {
            const double lat = box.north - (gy - 0.5) * degY;
            for (int gx = 0; gx < gw; ++gx) {
              const double lon = box.west + (gx - 0.5) * degX;
              heights[size_t(gy) * size_t(gw) + size_t(gx)] = float(sampler.heightAt(lat, lon));
            }
            continue;
          }
          const int y = gy;
          const double lat = box.north - (y + 0.5) * degY;
          const double metresX = 2 * degX * kMetresPerDegree * std::cos(lat * kPi / 180);
          const double metresY = 2 * degY * kMetresPerDegree;
          const float* above = &heights[size_t(y) * size_t(gw)];
          const float* row = above + gw;
          const float* below = row + gw;
          uint32_t* out = &picture.pixels[size_t(y) * size_t(w)];
          for (int x = 0; x < w; ++x) {
            const float centre = row[x + 1];
            if (std::isnan(centre)) continue;
            ++covered;
            // A neighbour without data stands in by the centre.
            const auto at = [centre](float v) { return std::isnan(v) ? centre : v; };
            const double east = (double(at(row[x + 2])) - double(at(row[x]))) / metresX;
            const double north = (double(at(above[x + 1])) - double(at(below[x + 1]))) / metresY;
            out[x] = layerPixel(hillShade(east, north, light), flat);
          }
        }
      }
      if (pass == 1) {
        std::lock_guard<std::mutex> lock(countMutex);
        picture.covered += covered;
      }
    };
    runOnThreads(std::max(1u, threads), work);
    if (cancel && cancel->load()) return HillShadePicture{};
  }
  return picture;
}
