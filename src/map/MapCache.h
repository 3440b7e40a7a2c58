// The cached picture of the map: the ways and labels rendered once into an
// image three times the canvas size in each direction, painted every frame
// shifted by the pan, and rebuilt only when something that changes the picture
// changes.
#pragma once

#include <cairo.h>

#include <atomic>
#include <cstddef>
#include <limits>
#include <vector>

#include "map/OsmMap.h"
#include "view/ViewProjection.h"

class Track;

// Everything the cached picture depends on, as it was at build time (or is now).
struct MapCacheKey {
  const Track* track = nullptr;  // identity, not content
  int width = 0;                 // canvas width W, pixels
  int height = 0;                // canvas height H, pixels
  ViewState view;                // the whole view, pan included
  size_t revision = std::numeric_limits<size_t>::max();  // map revision
};

// The key of the current frame.
MapCacheKey mapCacheKey(const Track* track, const ViewState& view, int width, int height,
                        size_t revision);

// True when the cached picture cannot be reused: there is none, or the track,
// canvas size or map revision changed, or the view changed in anything but its
// pan (a NaN counts as changed), or the pan drifted more than 0.8 of the canvas
// size (or is not a number) from the build-time pan.
bool mapCacheNeedsRebuild(bool hasCache, const MapCacheKey& built, const MapCacheKey& current);

// Threads that draw the cached picture's bands at once: the processor's cores,
// at most 16.
unsigned mapDrawingThreads();

// Renders the picture into a new ARGB32 surface of 3W x 3H, canvas
// coordinates mapped into its middle third: the geometry, then the labels. The
// caller owns the surface (check its status: a canvas too large for cairo
// gives a surface in an error state).
cairo_surface_t* buildMapCacheSurface(const std::vector<OsmWay>& ways, const Track& track,
                                      const ViewState& view, int width, int height);

// The same with the projector of the view (null: nothing drawn) and its zoom;
// reads nothing but `ways` and `projector`, so it may run on any thread. When
// `cancelled` turns true it stops early and the picture is incomplete.
cairo_surface_t* buildMapCacheSurface(const std::vector<OsmWay>& ways,
                                      const ViewProjector* projector, double zoom, int width,
                                      int height, const std::atomic<bool>* cancelled = nullptr);

// Paints `surface`, built for `built`, onto `cr` with the pan difference of
// `current`. Paints nothing for a null or failed surface or a non-finite
// offset, so the canvas context never picks up an error state. `cr` keeps its
// state (source included).
void paintMapCacheSurface(cairo_t* cr, cairo_surface_t* surface, const MapCacheKey& built,
                          double panX, double panY);

// Owns the cached surface and its key.
class MapCache {
 public:
  MapCache() = default;
  ~MapCache();
  MapCache(const MapCache&) = delete;
  MapCache& operator=(const MapCache&) = delete;

  // Draws the map of `ways` for `track` (which must have a point) onto `cr`, a
  // canvas of width x height: rebuilds the picture first when the key says so.
  // Returns true when it rebuilt.
  bool draw(cairo_t* cr, const std::vector<OsmWay>& ways, const Track& track, const ViewState& view,
            int width, int height, size_t revision);

  // Releases the surface; the next draw rebuilds.
  void destroy();

  cairo_surface_t* surface() const { return mSurface; }  // null when none
  const MapCacheKey& key() const { return mKey; }        // of the current surface
  unsigned long rebuildCount() const { return mRebuilds; }

 private:
  cairo_surface_t* mSurface = nullptr;  // owned, (3W) x (3H) ARGB32
  MapCacheKey mKey;
  unsigned long mRebuilds = 0;  // rebuilds since construction
};
