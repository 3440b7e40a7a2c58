#include "map/MapCache.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "map/MapRenderer.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"

unsigned mapDrawingThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, 16u);
}

MapCacheKey mapCacheKey(const Track* track, const ViewState& view, int width, int height,
                        size_t revision) {
  MapCacheKey key;
  key.track = track;
  key.width = width;
  key.height = height;
  key.view = view;
  key.revision = revision;
  return key;
}

bool mapCacheNeedsRebuild(bool hasCache, const MapCacheKey& built, const MapCacheKey& current) {
  if (!hasCache) return true;
  if (current.track != built.track) return true;
  if (current.width != built.width || current.height != built.height) return true;
  if (current.revision != built.revision) return true;
  // The picture moves with the pan: the rest of the view must be the same.
  ViewState unpanned = built.view;
  unpanned.panX = current.view.panX;
  unpanned.panY = current.view.panY;
  if (unpanned != current.view) return true;
  // Written as "not within" so that a pan that is not a number rebuilds too.
  if (!(std::abs(current.view.panX - built.view.panX) <= 0.8 * current.width)) return true;
  if (!(std::abs(current.view.panY - built.view.panY) <= 0.8 * current.height)) return true;
  return false;
}

cairo_surface_t* buildMapCacheSurface(const std::vector<OsmWay>& ways, const Track& track,
                                      const ViewState& view, int width, int height) {
  if (track.getWayPointCount() == 0) return buildMapCacheSurface(ways, nullptr, 0, width, height);
  const ViewProjector projector(view, trackProjectionBounds(track), std::max(0, width),
                                std::max(0, height), trackGroundElevation(track));
  return buildMapCacheSurface(ways, &projector, view.zoom, width, height);
}

cairo_surface_t* buildMapCacheSurface(const std::vector<OsmWay>& ways,
                                      const ViewProjector* projector, double zoom, int width,
                                      int height, const std::atomic<bool>* cancelled) {
  const int w = std::max(0, width);
  const int h = std::max(0, height);
  // A new image surface starts fully transparent, so there is nothing to clear.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3 * w, 3 * h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || w == 0 || h == 0 ||
      projector == nullptr) {
    return surface;
  }
  renderMapInBands(surface, w, h, ways, *projector, zoom, mapDrawingThreads(), cancelled);
  return surface;
}

void paintMapCacheSurface(cairo_t* cr, cairo_surface_t* surface, const MapCacheKey& built,
                          double panX, double panY) {
  if (surface == nullptr || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return;
  const double x = panX - built.view.panX - built.width;
  const double y = panY - built.view.panY - built.height;
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  cairo_save(cr);
  cairo_set_source_surface(cr, surface, x, y);
  cairo_paint(cr);
  cairo_restore(cr);  // drops the source, so the old picture is not kept alive by `cr`
}

MapCache::~MapCache() { destroy(); }

void MapCache::destroy() {
  if (mSurface != nullptr) cairo_surface_destroy(mSurface);
  mSurface = nullptr;
}

bool MapCache::draw(cairo_t* cr, const std::vector<OsmWay>& ways, const Track& track,
                    const ViewState& view, int width, int height, size_t revision) {
  const MapCacheKey current = mapCacheKey(&track, view, width, height, revision);
  const bool rebuild = mapCacheNeedsRebuild(mSurface != nullptr, mKey, current);
  if (rebuild) {
    destroy();
    mSurface = buildMapCacheSurface(ways, track, view, width, height);
    mKey = current;
    ++mRebuilds;
  }
  paintMapCacheSurface(cr, mSurface, mKey, view.panX, view.panY);
  return rebuild;
}
