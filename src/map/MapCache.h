// SPDX-License-Identifier: GPL-3.0-or-later
// The cached picture of the map: the ways and labels rendered once into an
// image three times the canvas size in each direction, painted every frame
// shifted by the pan, and rebuilt only when something that changes the picture
// changes.
#pragma once

#include <cairo.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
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
  // Pixels per degree of latitude of the view's projection (zoom and canvas
  // size included; ViewProjector::scale), 0 when not known. Not compared by
  // mapCacheNeedsRebuild: it follows from the rest.
  double scale = 0;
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

// How a kept picture built for `built` stands in for the view of `current`
// while the picture of `current` is built: the transformation from picture
// pixels to canvas pixels, or nothing when it shows another track or map (or
// a view that is not a number). A change of zoom or canvas size scales it
// about the point the projection is about (the canvas centre moved by the
// pan; by the keys' `scale`, else by the zoom, and a size change needs both
// scales), a turn about the view axis (rotation, angle Z) turns it about that
// point, all exact for the ground plane; a change of tilt (angles X and Y) is
// left as it was, a few degrees off for the moment the new picture takes.
std::optional<cairo_matrix_t> mapCacheStandIn(const MapCacheKey& built,
                                              const MapCacheKey& current);

// Whether the picture built for `built` stands in for `current` well enough
// that a view still moving need not wait for its own: mapCacheStandIn gives a
// transformation, the picture then covers the whole canvas and is scaled by at
// most a factor of two either way, and the tilt (angles X and Y) differs by at
// most kMapStandInTilt degrees.
constexpr int kMapStandInTilt = 10;
bool mapCacheStandInServes(const MapCacheKey& built, const MapCacheKey& current);

// Owns the cached surface and its key, and builds new pictures either at once
// (draw) or on a worker thread (drawAsync), one build at a time.
class MapCache {
 public:
  MapCache();
  // Stops the builds that run and waits a moment (at most a second) for
  // their threads; one that takes longer is left to end on its own, holding
  // everything it reads.
  ~MapCache();
  MapCache(const MapCache&) = delete;
  MapCache& operator=(const MapCache&) = delete;

  // Draws the map of `ways` for `track` (which must have a point) onto `cr`, a
  // canvas of width x height: rebuilds the picture first when the key says so.
  // Returns true when it rebuilt. A build on the worker is stopped first.
  bool draw(cairo_t* cr, const std::vector<OsmWay>& ways, const Track& track, const ViewState& view,
            int width, int height, size_t revision);

  // What drawAsync painted.
  enum class Shown { Picture, StandIn, Nothing };

  // Paints the map as draw does, but never builds on the calling thread:
  // when the kept picture does not fit the view, a build of the right one is
  // asked for and the kept picture painted as mapCacheStandIn says meanwhile
  // (nothing when it cannot stand in). The build holds its own reference to
  // `ways` (null counts as no ways) and reads nothing of `track`, so the
  // caller may replace or drop its map at any time. A request replaces the
  // one waiting and cancels the build running unless that builds a picture
  // that fits; a kept picture that fits again cancels both.
  Shown drawAsync(cairo_t* cr, std::shared_ptr<const std::vector<OsmWay>> ways,
                  const Track& track, const ViewState& view, int width, int height,
                  size_t revision);
  // The same with the track's bounds (trackProjectionBounds) as the caller
  // keeps them, so that a frame makes no pass over the track's points.
  Shown drawAsync(cairo_t* cr, std::shared_ptr<const std::vector<OsmWay>> ways,
                  const Track& track, const ProjectionBounds& bounds, const ViewState& view,
                  int width, int height, size_t revision);

  // While the view moves, a picture for which the kept one stands in well
  // (mapCacheStandInServes) is built only once the view has rested `ms`
  // milliseconds, and a build underway whose picture will serve as well is
  // let end: a moving view then costs no builds that are cancelled frame
  // after frame. The first change after a rest (one wheel step, one key) is
  // built at once: only the changes that follow it within `ms` wait. `clock` gives the time in milliseconds. 0, the default:
  // every picture is asked for at once.
  void setSettleTime(double ms, std::function<double()> clock);
  // When the request that waits for the view to rest is due (on the clock of
  // setSettleTime), while no build runs: the owner's loop must come round to
  // collect() then. Nothing when no request waits for its time.
  std::optional<double> waitsUntil() const;

  // Called on the worker thread whenever a build ends (done or cancelled),
  // so that the owner's loop comes round to collect(). Never called once the
  // cache is destroyed (the destructor waits for a call underway, so keep it
  // short: a wake-up of the owner's loop).
  void setBuildEndedCallback(std::function<void()> callback);

  // On the owner's thread, once a frame before drawing: takes a build that
  // has ended (its picture is kept when it was not cancelled) and starts the
  // request waiting once its time has come. True when a new picture is kept:
  // the canvas must be drawn again.
  bool collect();

  // Cancels the build that runs and forgets the request waiting, without
  // waiting for the build: its thread stops at its next band, drops what it
  // holds (its ways among them) and is joined by a later collect() once it
  // has finished. The kept picture stays.
  void stopBuilding();

  // Waits until no build runs or waits, collecting each and starting a
  // request that waits for the view to rest at once, and until the threads
  // of stopped builds have finished (for tests and callers that need the
  // picture now). True when a picture was kept.
  bool finishBuilding();

  // A build runs or waits (a stopped build that has not finished does not count).
  bool building() const { return mBuild.has_value() || mPending.has_value(); }

  // Releases the surface; the next draw rebuilds.
  void destroy();

  cairo_surface_t* surface() const { return mSurface; }  // null when none
  const MapCacheKey& key() const { return mKey; }        // of the current surface
  // Pictures kept since construction, built at once or on the worker.
  unsigned long rebuildCount() const { return mRebuilds; }
  // Builds started on the worker since construction.
  unsigned long buildsStarted() const { return mBuildsStarted; }

 private:
  struct Request {
    MapCacheKey key;
    std::shared_ptr<const std::vector<OsmWay>> ways;  // never null
    std::optional<ViewProjector> projector;  // none: a track without points
    int width = 0, height = 0;
    double notBefore = 0;  // ms on mClock: started no earlier
  };
  struct Build;
  struct Link;
  // A build's shared state and the thread that runs it.
  struct Worker {
    std::shared_ptr<Build> build;
    std::thread thread;
  };

  void start(Request request);
  bool collect(bool now);
  void retire(Worker worker);
  void reapFinished();
  double clockNow() const { return mClock ? mClock() : 0; }
  void adopt(cairo_surface_t* surface, const MapCacheKey& key);

  cairo_surface_t* mSurface = nullptr;  // owned, (3W) x (3H) ARGB32
  MapCacheKey mKey;
  unsigned long mRebuilds = 0;  // pictures kept since construction
  unsigned long mBuildsStarted = 0;
  std::optional<Worker> mBuild;     // the build on the worker, until collected
  std::optional<Request> mPending;  // waits for the running build to end or its time
  // Threads of builds that were stopped or collected but may still run: joined
  // once they have finished, never waited for (but by finishBuilding).
  std::vector<Worker> mRetired;
  std::shared_ptr<Link> mLink;  // the ended callback, shared with the threads
  double mSettleMs = 0;
  std::function<double()> mClock;
  // When the last request for another picture was made (ms on mClock): a
  // change within the settle time of it is part of a movement.
  double mLastChange = -std::numeric_limits<double>::infinity();
};
