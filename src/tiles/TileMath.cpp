// SPDX-License-Identifier: GPL-3.0-or-later
#include "tiles/TileMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// WGS 84 equatorial radius, the sphere of Web Mercator.
constexpr double kEarthRadius = 6378137.0;

// Fractional column: -180 gives 0 and +180 gives n, one past the last column.
double lonToX(double lon, int n) { return (lon + 180.0) / 360.0 * n; }

double latToY(double lat, int n) {
  // The formula runs to infinity towards the poles; clamped, the result stays within 0..n, with
  // the equator at n / 2.
  lat = std::clamp(lat, -kMercatorMaxLat, kMercatorMaxLat);
  const double r = lat * kPi / 180.0;
  return (1.0 - std::log(std::tan(r) + 1.0 / std::cos(r)) / kPi) / 2.0 * n;
}

// Inverse of latToY(): y = 0 gives about 85.05 and y = n / 2 gives 0.
double yToLat(double y, int n) {
  const double m = kPi * (1.0 - 2.0 * y / n);
  return std::atan(std::sinh(m)) * 180.0 / kPi;
}

double wrapLon(double lon) {
  if (!std::isfinite(lon)) return 0;
  // fmod keeps the sign, hence the correction: -190 becomes -10, then 350, then 170. The result
  // lies in -180..180 with +180 itself mapped to -180.
  lon = std::fmod(lon + 180.0, 360.0);
  if (lon < 0) lon += 360.0;
  return lon - 180.0;
}

}  // namespace

TileId tileAt(double lat, double lon, int z) {
  z = std::clamp(z, 0, kMaxTileZoom);
  const int n = 1 << z;
  if (!std::isfinite(lat)) lat = 0;
  TileId tile;
  tile.z = z;
  tile.x = std::clamp(static_cast<int>(std::floor(lonToX(wrapLon(lon), n))), 0, n - 1);
  // The southern limit computes to about n, which the clamp puts back into the last row.
  tile.y = std::clamp(static_cast<int>(std::floor(latToY(lat, n))), 0, n - 1);
  return tile;
}

TileBounds tileBounds(const TileId& tile) {
  // The zoom is not clamped here, so tile.z must already be within 0..kMaxTileZoom.
  const int n = 1 << tile.z;
  TileBounds b;
  b.west = tile.x * 360.0 / n - 180.0;
  b.east = (tile.x + 1) * 360.0 / n - 180.0;
  b.north = yToLat(tile.y, n);
  b.south = yToLat(tile.y + 1, n);
  return b;
}

std::vector<TileId> tilesOfArea(double south, double west, double north, double east, int z,
                                int ring, int limit) {
  std::vector<TileId> tiles;
  z = std::clamp(z, 0, kMaxTileZoom);
  ring = std::max(ring, 0);
  if (limit <= 0) return tiles;
  const long n = 1L << z;
  const TileId nw = tileAt(std::max(north, south), west, z);
  const TileId se = tileAt(std::min(north, south), east, z);
  long x0 = nw.x, x1 = se.x;
  // Across the antimeridian, or an area as wide as the world.
  if (x1 < x0) x1 += n;
  // Needed because +180 wraps to -180: for the whole world both corners fall in column 0, leaving
  // one column.
  if (east - west >= 360.0) {
    x0 = 0;
    x1 = n - 1;
  }
  x0 -= ring;
  x1 += ring;
  // At zoom 1 a ring widens columns 0..1 to -1..2, which would list each column twice.
  if (x1 - x0 + 1 > n) {
    x0 = 0;
    x1 = n - 1;
  }
  const long y0 = std::max(0L, static_cast<long>(nw.y) - ring);
  const long y1 = std::min(n - 1, static_cast<long>(se.y) + ring);
  const double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
  struct Near { double d; TileId t; };
  std::vector<Near> all;
  for (long y = y0; y <= y1; ++y) {
    for (long x = x0; x <= x1; ++x) {
      const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      // Columns may lie outside 0..n-1 until here: with n = 8, -1 becomes 7 and 8 becomes 0.
      all.push_back({d, TileId{z, static_cast<int>(((x % n) + n) % n), static_cast<int>(y)}});
      // Areas far larger than any limit are not listed in full.
      if (all.size() > static_cast<size_t>(limit) * 64 + 4096) break;
    }
  }
  // Squared distances order the same as real ones, and ties keep their row order.
  std::stable_sort(all.begin(), all.end(), [](const Near& a, const Near& b) { return a.d < b.d; });
  for (const Near& near : all) {
    if (static_cast<int>(tiles.size()) >= limit) break;
    tiles.push_back(near.t);
  }
  return tiles;
}

double tileResolution(double lat, int z) {
  lat = std::clamp(lat, -kMercatorMaxLat, kMercatorMaxLat);
  return 2.0 * kPi * kEarthRadius * std::cos(lat * kPi / 180.0) / (256.0 * std::ldexp(1.0, z));
}

int zoomForResolution(double metresPerPixel, double lat, int minZoom, int maxZoom) {
  // Written as a negation so that NaN is caught too.
  if (!(metresPerPixel > 0) || !std::isfinite(metresPerPixel)) return maxZoom;
  const double z0 = tileResolution(lat, 0);
  // Each level halves the resolution. At the equator, 10 m per pixel gives log2(156543 / 10) =
  // 13.93, so zoom 14.
  const int z = static_cast<int>(std::lround(std::log2(z0 / metresPerPixel)));
  return std::clamp(z, minZoom, maxZoom);
}
