// SPDX-License-Identifier: GPL-3.0-or-later
// Web Mercator tile arithmetic: the tile of a point at a zoom level, the
// tiles covering a ground area, the zoom level for a ground resolution, and
// the ground square of a tile.
#pragma once

#include <tuple>
#include <vector>

// One tile: zoom level z (0..kMaxTileZoom) and column x, row y counted from
// the north-west corner (0..2^z-1), as the tile servers name them.
struct TileId {
  int z = 0;
  int x = 0;
  int y = 0;
  auto tie() const { return std::tie(z, x, y); }
  bool operator==(const TileId& o) const { return tie() == o.tie(); }
  bool operator!=(const TileId& o) const { return tie() != o.tie(); }
  bool operator<(const TileId& o) const { return tie() < o.tie(); }
};

constexpr int kMaxTileZoom = 22;
// The latitude where the square Web Mercator world ends.
constexpr double kMercatorMaxLat = 85.0511287798066;

// The tile holding (lat, lon) at zoom `z`; latitudes beyond kMercatorMaxLat
// are clamped, longitudes wrapped into -180..180.
TileId tileAt(double lat, double lon, int z);

// The tile's ground corners: north-west and south-east, degrees.
struct TileBounds {
  double north = 0, west = 0, south = 0, east = 0;
};
TileBounds tileBounds(const TileId& tile);

// The tiles at zoom `z` covering the area between the given latitudes and
// longitudes (west > east crosses the antimeridian), grown by `ring` tiles on
// every side, at most `limit` of them (the ones nearest the area's centre
// first, so a cut list keeps the middle). Rows stay inside the world;
// columns wrap around it.
std::vector<TileId> tilesOfArea(double south, double west, double north, double east, int z,
                                int ring, int limit);

// Ground metres per pixel of a 256-pixel tile at latitude `lat`, zoom `z`.
double tileResolution(double lat, int z);

// The zoom level whose tile resolution at latitude `lat` lies nearest to
// `metresPerPixel` (on a logarithmic scale, so a level is drawn between 0.7
// and 1.4 times its size), clamped to minZoom..maxZoom. An invalid
// resolution gives maxZoom.
int zoomForResolution(double metresPerPixel, double lat, int minZoom, int maxZoom);
