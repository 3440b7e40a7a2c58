// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/MapCache.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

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

namespace {

// The canvas size and the view are the same but for the pan (a NaN counts as
// different).
bool onlyPanned(const MapCacheKey& built, const MapCacheKey& current) {
  ViewState unpanned = built.view;
  unpanned.panX = current.view.panX;
  unpanned.panY = current.view.panY;
  return current.width == built.width && current.height == built.height &&
         unpanned == current.view;
}

}  // namespace

bool mapCacheNeedsRebuild(bool hasCache, const MapCacheKey& built, const MapCacheKey& current) {
  if (!hasCache) return true;
  if (current.track != built.track) return true;
  if (current.revision != built.revision) return true;
  // The picture moves with the pan: the rest of the view must be the same.
  if (!onlyPanned(built, current)) return true;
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
  // The new surface's pages are faulted in here, on one thread, by writing
  // the zeros they hold anyway. Left to the band threads, the first writes of
  // all of them into the same fresh mapping contend for the kernel's page
  // table locks, which on a virtual machine cost many times the drawing.
  cairo_surface_flush(surface);
  std::memset(cairo_image_surface_get_data(surface), 0,
              static_cast<size_t>(cairo_image_surface_get_stride(surface)) *
                  static_cast<size_t>(cairo_image_surface_get_height(surface)));
  cairo_surface_mark_dirty(surface);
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

std::optional<cairo_matrix_t> mapCacheStandIn(const MapCacheKey& built,
                                              const MapCacheKey& current) {
  if (current.track != built.track || current.revision != built.revision) return std::nullopt;
  const bool resized = current.width != built.width || current.height != built.height;
  const bool scalesKnown = built.scale > 0 && current.scale > 0;
  if (resized && !scalesKnown) return std::nullopt;
  const ViewState& a = built.view;
  const ViewState& b = current.view;
  // The ground plane's canvas position is centre + pan + scale x R(turn) x q,
  // so a point of the picture moves to centre' + pan' + (scale' / scale) x
  // R(turn' - turn) x (p - centre - pan).
  const double scale = scalesKnown ? current.scale / built.scale : b.zoom / a.zoom;
  const double turn = (b.rotation + gpsmath::kPi * b.angleZ / 180) -
                      (a.rotation + gpsmath::kPi * a.angleZ / 180);
  if (!std::isfinite(scale) || !(scale > 0) || !std::isfinite(turn) ||
      !std::isfinite(a.panX + a.panY + b.panX + b.panY)) {
    return std::nullopt;
  }
  cairo_matrix_t matrix;
  cairo_matrix_init_translate(&matrix, current.width / 2.0 + b.panX, current.height / 2.0 + b.panY);
  cairo_matrix_scale(&matrix, scale, scale);
  cairo_matrix_rotate(&matrix, turn);
  // Picture pixel (u, v) is canvas point (u - W, v - H) of the built view.
  cairo_matrix_translate(&matrix, -1.5 * built.width - a.panX, -1.5 * built.height - a.panY);
  return matrix;
}

bool mapCacheStandInServes(const MapCacheKey& built, const MapCacheKey& current) {
  const std::optional<cairo_matrix_t> standIn = mapCacheStandIn(built, current);
  if (!standIn) return false;
  const auto tiltOff = [](int from, int to) {
    const int d = ((to - from) % 360 + 360) % 360;
    return std::min(d, 360 - d) > kMapStandInTilt;
  };
  if (tiltOff(built.view.angleX, current.view.angleX) ||
      tiltOff(built.view.angleY, current.view.angleY)) {
    return false;
  }
  // The matrix scales and turns evenly: its determinant is the scale squared.
  const double scale = std::sqrt(std::fabs(standIn->xx * standIn->yy - standIn->xy * standIn->yx));
  if (!(scale >= 0.5 && scale <= 2)) return false;
  // Every corner of the canvas shows a pixel of the picture.
  cairo_matrix_t back = *standIn;
  if (cairo_matrix_invert(&back) != CAIRO_STATUS_SUCCESS) return false;
  const double pictureW = 3.0 * built.width, pictureH = 3.0 * built.height;
  for (const auto& [cx, cy] : {std::pair{0.0, 0.0}, std::pair{1.0, 0.0}, std::pair{0.0, 1.0},
                               std::pair{1.0, 1.0}}) {
    double u = cx * current.width, v = cy * current.height;
    cairo_matrix_transform_point(&back, &u, &v);
    if (!(u >= 0 && u <= pictureW && v >= 0 && v <= pictureH)) return false;
  }
  return true;
}

// The state a build shares with its worker thread. Whoever lets it go last
// (the cache, or a thread that was left to end on its own) frees it.
struct MapCache::Build {
  MapCacheKey key;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> ended{false};     // `surface` is written: the picture may be taken
  std::atomic<bool> finished{false};  // the thread holds nothing more: joining it is at once
  cairo_surface_t* surface = nullptr;  // written by the worker before `ended`, null once taken
  ~Build() {
    if (surface != nullptr) cairo_surface_destroy(surface);
  }
};

// What the cache and its threads share beyond a build: the ended callback,
// which the cache's destructor clears (so that no thread calls it once the
// cache is gone), and the signal of a thread that has finished.
struct MapCache::Link {
  std::mutex mutex;
  std::condition_variable finished;
  std::function<void()> buildEnded;  // called with `mutex` held
};

MapCache::MapCache() : mLink(std::make_shared<Link>()) {}

MapCache::~MapCache() {
  stopBuilding();
  {
    const std::lock_guard<std::mutex> lock(mLink->mutex);
    mLink->buildEnded = nullptr;
  }
  // Cancelled builds stop at their next band; a moment is enough for all but
  // a band of a very heavy map. A thread still running then is left to end
  // on its own: it holds its ways, its build and the link, and nothing of
  // the cache.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  {
    std::unique_lock<std::mutex> lock(mLink->mutex);
    mLink->finished.wait_until(lock, deadline, [this] {
      return std::all_of(mRetired.begin(), mRetired.end(), [](const Worker& worker) {
        return worker.build->finished.load(std::memory_order_acquire);
      });
    });
  }
  for (Worker& worker : mRetired) {
    if (worker.build->finished.load(std::memory_order_acquire)) {
      worker.thread.join();
    } else {
      worker.thread.detach();
    }
  }
  destroy();
}

void MapCache::setBuildEndedCallback(std::function<void()> callback) {
  const std::lock_guard<std::mutex> lock(mLink->mutex);
  mLink->buildEnded = std::move(callback);
}

void MapCache::destroy() {
  if (mSurface != nullptr) cairo_surface_destroy(mSurface);
  mSurface = nullptr;
}

void MapCache::adopt(cairo_surface_t* surface, const MapCacheKey& key) {
  destroy();
  mSurface = surface;
  mKey = key;
  ++mRebuilds;
}

bool MapCache::draw(cairo_t* cr, const std::vector<OsmWay>& ways, const Track& track,
                    const ViewState& view, int width, int height, size_t revision) {
  stopBuilding();
  const MapCacheKey current = mapCacheKey(&track, view, width, height, revision);
  const bool rebuild = mapCacheNeedsRebuild(mSurface != nullptr, mKey, current);
  if (rebuild) adopt(buildMapCacheSurface(ways, track, view, width, height), current);
  paintMapCacheSurface(cr, mSurface, mKey, view.panX, view.panY);
  return rebuild;
}

MapCache::Shown MapCache::drawAsync(cairo_t* cr, std::shared_ptr<const std::vector<OsmWay>> ways,
                                    const Track& track, const ViewState& view, int width,
                                    int height, size_t revision) {
  return drawAsync(cr, std::move(ways), track, trackProjectionBounds(track), view, width, height,
                   revision);
}

MapCache::Shown MapCache::drawAsync(cairo_t* cr, std::shared_ptr<const std::vector<OsmWay>> ways,
                                    const Track& track, const ProjectionBounds& bounds,
                                    const ViewState& view, int width, int height,
                                    size_t revision) {
  MapCacheKey current = mapCacheKey(&track, view, width, height, revision);
  std::optional<ViewProjector> projector;
  if (track.getWayPointCount() > 0) {
    projector.emplace(view, bounds, std::max(0, width), std::max(0, height),
                      trackGroundElevation(track));
    current.scale = projector->scale();
  }
  if (!mapCacheNeedsRebuild(mSurface != nullptr, mKey, current)) {
    // The kept picture fits (again): what is built or waits is not needed.
    mPending.reset();
    if (mBuild) mBuild->build->cancelled.store(true, std::memory_order_relaxed);
    paintMapCacheSurface(cr, mSurface, mKey, view.panX, view.panY);
    return Shown::Picture;
  }
  const bool running = mBuild && !mBuild->build->cancelled.load(std::memory_order_relaxed);
  const bool underway = running && !mapCacheNeedsRebuild(true, mBuild->build->key, current);
  if (underway) {
    mPending.reset();
  } else if (!mPending || mapCacheNeedsRebuild(true, mPending->key, current)) {
    // (A request that waits already for this picture keeps its time.)
    Request request;
    request.key = current;
    request.ways = ways ? std::move(ways) : std::make_shared<const std::vector<OsmWay>>();
    request.width = std::max(0, width);
    request.height = std::max(0, height);
    request.projector = projector;
    const double now = clockNow();
    request.notBefore = now;
    const bool settling = mSettleMs > 0;
    // A change soon after the last one is part of a movement; the first
    // after a rest is one step, whose picture is wanted at once.
    const bool moving = now - mLastChange < mSettleMs;
    mLastChange = now;
    // The view may still be zooming or turning: while a picture stands in
    // well, the new one waits until the view has rested. (A pan needs no
    // wait: a build for it stays useful while the pan moves on.)
    if (settling && moving && !onlyPanned(mKey, current) && mSurface != nullptr &&
        mapCacheStandInServes(mKey, current)) {
      request.notBefore = now + mSettleMs;
    }
    if (mBuild) {
      // A build whose picture will stand in as well is let end; any other
      // stops at its next band.
      if (!(settling && running && mapCacheStandInServes(mBuild->build->key, current))) {
        mBuild->build->cancelled.store(true, std::memory_order_relaxed);
      }
      mPending = std::move(request);  // started when the running build has ended
    } else if (request.notBefore > now) {
      mPending = std::move(request);
    } else {
      mPending.reset();
      start(std::move(request));
    }
  }
  if (mSurface == nullptr || cairo_surface_status(mSurface) != CAIRO_STATUS_SUCCESS) {
    return Shown::Nothing;
  }
  const std::optional<cairo_matrix_t> standIn = mapCacheStandIn(mKey, current);
  if (!standIn) return Shown::Nothing;
  cairo_save(cr);
  cairo_transform(cr, &*standIn);
  cairo_set_source_surface(cr, mSurface, 0, 0);
  // A moment's approximation: the cheap filter, also when it shrinks.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_paint(cr);
  cairo_restore(cr);
  return Shown::StandIn;
}

void MapCache::start(Request request) {
  reapFinished();
  auto build = std::make_shared<Build>();
  build->key = request.key;
  Worker worker;
  worker.build = build;
  try {
    worker.thread = std::thread([build, request = std::move(request), link = mLink]() mutable {
      cairo_surface_t* surface = nullptr;
      try {
        surface = buildMapCacheSurface(*request.ways,
                                       request.projector ? &*request.projector : nullptr,
                                       request.key.view.zoom, request.width, request.height,
                                       &build->cancelled);
      } catch (const std::exception&) {
        // No memory for the picture: the build ends without one.
      }
      build->surface = surface;
      build->ended.store(true, std::memory_order_release);
      {
        const std::lock_guard<std::mutex> lock(link->mutex);
        if (link->buildEnded) link->buildEnded();
      }
      // The ways go here when the owner has let them go meanwhile (freeing
      // a big map takes a while, off the owner's thread).
      request.ways.reset();
      {
        const std::lock_guard<std::mutex> lock(link->mutex);
        build->finished.store(true, std::memory_order_release);
      }
      link->finished.notify_all();
    });
  } catch (const std::system_error&) {
    return;  // no thread to be had: asked for again by the next frame
  }
  mBuild = std::move(worker);
  ++mBuildsStarted;
}

void MapCache::retire(Worker worker) {
  if (!worker.thread.joinable()) return;  // joined already (finishBuilding)
  if (worker.build->finished.load(std::memory_order_acquire)) {
    worker.thread.join();
  } else {
    mRetired.push_back(std::move(worker));
  }
}

void MapCache::reapFinished() {
  const auto finished = [](Worker& worker) {
    if (!worker.build->finished.load(std::memory_order_acquire)) return false;
    worker.thread.join();
    return true;
  };
  mRetired.erase(std::remove_if(mRetired.begin(), mRetired.end(), finished), mRetired.end());
}

void MapCache::setSettleTime(double ms, std::function<double()> clock) {
  mSettleMs = std::isfinite(ms) ? std::max(0.0, ms) : 0.0;
  mClock = std::move(clock);
}

std::optional<double> MapCache::waitsUntil() const {
  if (mBuild || !mPending) return std::nullopt;
  return mPending->notBefore;
}

bool MapCache::collect() { return collect(false); }

bool MapCache::collect(bool now) {
  reapFinished();
  bool kept = false;
  if (mBuild && mBuild->build->ended.load(std::memory_order_acquire)) {
    Build& build = *mBuild->build;
    cairo_surface_t* surface = build.surface;
    if (!build.cancelled.load(std::memory_order_relaxed) && surface != nullptr &&
        cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      build.surface = nullptr;  // the cache's now
      adopt(surface, build.key);
      kept = true;
    }
    // Its thread is about to finish: joined then, not waited for here.
    Worker worker = std::move(*mBuild);
    mBuild.reset();
    retire(std::move(worker));
  }
  if (!mBuild && mPending && (now || mPending->notBefore <= clockNow())) {
    Request request = std::move(*mPending);
    mPending.reset();
    start(std::move(request));
  }
  return kept;
}

void MapCache::stopBuilding() {
  mPending.reset();
  if (!mBuild) return;
  mBuild->build->cancelled.store(true, std::memory_order_relaxed);
  Worker worker = std::move(*mBuild);
  mBuild.reset();
  retire(std::move(worker));
}

bool MapCache::finishBuilding() {
  bool kept = false;
  while (mBuild || mPending) {
    if (mBuild) mBuild->thread.join();
    kept = collect(true) || kept;
  }
  for (Worker& worker : mRetired) worker.thread.join();
  mRetired.clear();
  return kept;
}
