// SPDX-License-Identifier: GPL-3.0-or-later
// A tile background in the track canvas's view. A tile is a square of ground;
// the view's orthographic projection (turned, tilted, rotated to follow the
// direction) maps the ground plane affinely, so each tile becomes a
// parallelogram, which cairo paints with an affine matrix. The layer keeps
// decoded tiles in a bounded memory cache, says which tiles the view wants
// (at the zoom level of the ground resolution of the view, and one ring
// around it), stands a coarser tile in for one that has not come, and draws
// a light grid where there is none.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "tiles/TileFetcher.h"
#include "tiles/TileMath.h"
#include "tiles/TileSource.h"
#include "view/ViewProjection.h"

// The tiles of one view: the zoom level, the ones on the canvas and those
// wanted from the fetcher (the canvas's and one ring around them that the
// layer does not hold).
struct TilePlan {
  int zoom = -1;  // -1: nothing to draw (a ground seen edge-on, no source)
  std::vector<TileId> visible;
  std::vector<TileId> wanted;
};

class TileLayer {
 public:
  // Decoded tiles kept at most; 256 px tiles take 256 KB each.
  explicit TileLayer(size_t memoryTiles = 384);
  ~TileLayer();
  TileLayer(const TileLayer&) = delete;
  TileLayer& operator=(const TileLayer&) = delete;

  // The source drawn; a change of source forgets the decoded tiles.
  void setSource(const TileSource& source);
  const TileSource& source() const { return mSource; }

  // Keeps the tiles that came (decoded on the fetcher's workers, else here
  // as PNG); the number added. Tiles of another source are dropped, ones
  // without an image counted.
  int add(std::vector<FetchedTile> tiles);
  // Changes each time tiles are added or the source changes.
  std::uint64_t revision() const { return mRevision; }
  int undecodable() const { return mUndecodable; }
  size_t held() const { return mTiles.size(); }

  // The tiles of the view of `projector` (its ground level is the tiles'
  // plane); at most kMaxTiles visible.
  TilePlan plan(const ViewProjector& projector) const;
  // Paints the plan's tiles; the number drawn as a grid for want of a tile.
  int draw(cairo_t* cr, const ViewProjector& projector, const TilePlan& plan);

  static constexpr int kMaxTiles = 160;

 private:
  struct Held {
    cairo_surface_t* surface;
    std::list<TileId>::iterator use;
  };
  cairo_surface_t* find(const TileId& tile);

  TileSource mSource;
  size_t mCapacity;
  std::map<TileId, Held> mTiles;
  std::list<TileId> mUse;  // most recently used first
  std::uint64_t mRevision = 0;
  int mUndecodable = 0;
};

// The ground-to-canvas map of a view: canvas position of degrees east and
// north of the view's centre, at its ground level. Exact, since the
// projection is linear in latitude and longitude.
struct GroundAffine {
  double x0 = 0, y0 = 0;      // the centre
  double xLon = 0, yLon = 0;  // per degree east
  double xLat = 0, yLat = 0;  // per degree north
  static GroundAffine of(const ViewProjector& projector);
  void at(double dLon, double dLat, double& x, double& y) const {
    x = x0 + xLon * dLon + xLat * dLat;
    y = y0 + yLon * dLon + yLat * dLat;
  }
};
