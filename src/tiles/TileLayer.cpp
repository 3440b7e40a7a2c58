// SPDX-License-Identifier: GPL-3.0-or-later
#include "tiles/TileLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tiles/TileCheck.h"

namespace {

constexpr double kMetresPerDegree = 111320;

}  // namespace

GroundAffine GroundAffine::of(const ViewProjector& p) {
  GroundAffine a;
  const double lat = p.centerLatitude(), lon = p.centerLongitude(), h = p.groundElevation();
  double x, y;
  p.project(lat, lon, h, a.x0, a.y0);
  p.project(lat, lon + 1, h, x, y);
  a.xLon = x - a.x0;
  a.yLon = y - a.y0;
  p.project(lat + 1, lon, h, x, y);
  a.xLat = x - a.x0;
  a.yLat = y - a.y0;
  return a;
}

TileLayer::TileLayer(size_t memoryTiles) : mCapacity(std::max<size_t>(memoryTiles, 16)) {}

TileLayer::~TileLayer() {
  for (auto& [id, held] : mTiles) cairo_surface_destroy(held.surface);
}

void TileLayer::setSource(const TileSource& source) {
  if (source == mSource) return;
  mSource = source;
  for (auto& [id, held] : mTiles) cairo_surface_destroy(held.surface);
  mTiles.clear();
  mUse.clear();
  ++mRevision;
}

int TileLayer::add(std::vector<FetchedTile> tiles) {
  int added = 0;
  for (FetchedTile& tile : tiles) {
    if (tile.source != mSource.name) continue;
    cairo_surface_t* surface =
        tile.image ? cairo_surface_reference(tile.image.get()) : decodePngTile(tile.bytes);
    if (!surface) {
      ++mUndecodable;
      continue;
    }
    auto old = mTiles.find(tile.tile);
    if (old != mTiles.end()) {
      cairo_surface_destroy(old->second.surface);
      mUse.erase(old->second.use);
      mTiles.erase(old);
    }
    mUse.push_front(tile.tile);
    mTiles[tile.tile] = Held{surface, mUse.begin()};
    while (mTiles.size() > mCapacity) {
      auto last = mTiles.find(mUse.back());
      cairo_surface_destroy(last->second.surface);
      mTiles.erase(last);
      mUse.pop_back();
    }
    ++added;
  }
  if (added) ++mRevision;
  return added;
}

cairo_surface_t* TileLayer::find(const TileId& tile) {
  auto it = mTiles.find(tile);
  if (it == mTiles.end()) return nullptr;
  mUse.splice(mUse.begin(), mUse, it->second.use);
  return it->second.surface;
}

TilePlan TileLayer::plan(const ViewProjector& projector) const {
  TilePlan plan;
  if (mSource.name.empty()) return plan;
  const GroundAffine a = GroundAffine::of(projector);
  const double det = a.xLon * a.yLat - a.xLat * a.yLon;
  // A ground seen (almost) edge-on shows no tiles: it covers next to no
  // area of the canvas for its length.
  const double longest = std::max(std::hypot(a.xLon, a.yLon), std::hypot(a.xLat, a.yLat));
  if (!std::isfinite(det) || !(std::fabs(det) > 1e-3 * longest * longest)) return plan;
  // The canvas's corners on the ground, degrees from the centre.
  double minLon = 1e300, maxLon = -1e300, minLat = 1e300, maxLat = -1e300;
  const double w = projector.width(), h = projector.height();
  for (const auto& [cx, cy] : {std::pair{0.0, 0.0}, {w, 0.0}, {0.0, h}, {w, h}}) {
    const double dx = cx - a.x0, dy = cy - a.y0;
    const double dLon = (a.yLat * dx - a.xLat * dy) / det;
    const double dLat = (-a.yLon * dx + a.xLon * dy) / det;
    minLon = std::min(minLon, dLon);
    maxLon = std::max(maxLon, dLon);
    minLat = std::min(minLat, dLat);
    maxLat = std::max(maxLat, dLat);
  }
  const double lat = projector.centerLatitude(), lon = projector.centerLongitude();
  const double south = std::max(-kMercatorMaxLat, lat + minLat);
  const double north = std::min(kMercatorMaxLat, lat + maxLat);
  if (south >= north) return plan;
  // Degrees east wrapped into -180..180; the whole world when the canvas
  // shows more than its width.
  auto wrap = [](double l) { return l - 360.0 * std::floor((l + 180.0) / 360.0); };
  const bool world = maxLon - minLon >= 360;
  const double west = world ? -180 : wrap(lon + minLon);
  const double east = world ? 180 : wrap(lon + maxLon);
  // The finest ground resolution of the view: the largest stretch of the
  // ground-to-canvas map (its larger singular value), in pixels per metre.
  const double east1 = kMetresPerDegree * std::max(0.01, std::cos(lat * 3.14159265358979 / 180));
  const double m00 = a.xLon / east1, m10 = a.yLon / east1;
  const double m01 = a.xLat / kMetresPerDegree, m11 = a.yLat / kMetresPerDegree;
  const double s = m00 * m00 + m01 * m01 + m10 * m10 + m11 * m11;
  const double d = m00 * m11 - m01 * m10;
  const double largest = std::sqrt((s + std::sqrt(std::max(0.0, s * s - 4 * d * d))) / 2);
  int zoom = zoomForResolution(1.0 / largest, lat, mSource.minZoom, mSource.maxZoom);
  // Coarser until the canvas takes at most kMaxTiles (a strong tilt shows
  // much ground).
  for (; zoom >= mSource.minZoom; --zoom) {
    plan.visible = tilesOfArea(south, west, north, east, zoom, 0, kMaxTiles + 1);
    if (static_cast<int>(plan.visible.size()) <= kMaxTiles) break;
  }
  if (static_cast<int>(plan.visible.size()) > kMaxTiles) plan.visible.resize(kMaxTiles);
  zoom = std::max(zoom, mSource.minZoom);
  plan.zoom = zoom;
  // Wanted: the canvas's tiles, then the ring's, none that is held.
  for (const TileId& t : plan.visible) {
    if (!mTiles.count(t)) plan.wanted.push_back(t);
  }
  for (const TileId& t : tilesOfArea(south, west, north, east, zoom, 1, kMaxTiles * 2)) {
    if (!mTiles.count(t) &&
        std::find(plan.visible.begin(), plan.visible.end(), t) == plan.visible.end())
      plan.wanted.push_back(t);
  }
  return plan;
}

namespace {

// The canvas matrix that puts a `width` x `height` image on `tile`'s ground.
cairo_matrix_t tileMatrix(const GroundAffine& a, const ViewProjector& p, const TileId& tile,
                          int width, int height) {
  const TileBounds b = tileBounds(tile);
  const double west = p.eastOffset(b.west);
  const double east = west + (b.east - b.west);
  const double north = b.north - p.centerLatitude(), south = b.south - p.centerLatitude();
  double x0, y0, x1, y1, x2, y2;
  a.at(west, north, x0, y0);
  a.at(east, north, x1, y1);
  a.at(west, south, x2, y2);
  cairo_matrix_t m;
  cairo_matrix_init(&m, (x1 - x0) / width, (y1 - y0) / width, (x2 - x0) / height,
                    (y2 - y0) / height, x0, y0);
  return m;
}

}  // namespace

int TileLayer::draw(cairo_t* cr, const ViewProjector& projector, const TilePlan& plan) {
  if (plan.zoom < 0) return 0;
  const GroundAffine a = GroundAffine::of(projector);
  int missing = 0;
  cairo_save(cr);
  // Neighbouring tiles share their edges exactly; without antialiasing the
  // canvas pixels fall to one of them, so no seam shows between.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  for (const TileId& tile : plan.visible) {
    cairo_surface_t* image = find(tile);
    TileId shown = tile;
    // A coarser tile held stands in, cut to this tile's square.
    for (int up = 1; !image && up <= 6 && tile.z - up >= 0; ++up) {
      shown = TileId{tile.z - up, tile.x >> up, tile.y >> up};
      image = find(shown);
    }
    cairo_save(cr);
    const cairo_matrix_t own = tileMatrix(a, projector, tile, 256, 256);
    cairo_transform(cr, &own);
    cairo_rectangle(cr, 0, 0, 256, 256);
    if (image) {
      cairo_clip(cr);
      cairo_identity_matrix(cr);
      const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
      const cairo_matrix_t m = tileMatrix(a, projector, shown, w, h);
      cairo_transform(cr, &m);
      cairo_set_source_surface(cr, image, 0, 0);
      cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_rectangle(cr, 0, 0, w, h);
      cairo_fill(cr);
    } else {
      ++missing;
      cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
      cairo_fill_preserve(cr);
      cairo_identity_matrix(cr);
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
      cairo_set_source_rgb(cr, 0.84, 0.84, 0.84);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    }
    cairo_restore(cr);
  }
  cairo_restore(cr);
  return missing;
}
