// SPDX-License-Identifier: GPL-3.0-or-later
// Fetches the tiles a view wants on worker threads of its own, politely: a
// User-Agent naming the program, at most two connections to any host, only
// the tiles last asked for (the view and one ring around it; a new wish
// drops what the old one still had waiting), the disk cache first and its
// stale tiles revalidated with If-None-Match / If-Modified-Since. Nothing of
// it blocks the caller: want() only hands over the list, take() only
// collects what has come. Tiles that are no image (an error page, a
// truncated or a giant picture) are left out and counted.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tiles/TileCache.h"
#include "tiles/TileCheck.h"
#include "tiles/TileSource.h"

class MbTiles;

struct FetchedTile {
  std::string source;  // the source's name
  TileId tile;
  std::string bytes;  // a checked image
  bool stale = false;  // from the cache, expired, the server not reached
  // The image decoded on the worker (null when it could not be, or no
  // decoder knows its format).
  std::shared_ptr<cairo_surface_t> image;
};

struct TileFetchCounts {
  int fetched = 0;       // downloaded and stored
  int fromCache = 0;     // fresh in the cache, or confirmed by a 304
  int revalidated = 0;   // of those, 304 answers
  int refused = 0;       // broken tiles: not an image, truncated, too large, error pages
  int failed = 0;        // HTTP errors and unreachable servers
  bool offline = false;  // the last network attempt found no server
};

class TileFetcher {
 public:
  // `cache` may have an empty root (nothing kept). `woken` is called on a
  // worker thread each time a tile has come (to wake the window's loop).
  // `cacheLimit` (empty: none) gives the cache's size limit in bytes; a
  // worker keeps the cache within it before its first tile and after every
  // kTrimEvery tiles stored.
  TileFetcher(TileCache cache, std::string userAgent, std::function<void()> woken = {},
              int workers = 4, std::function<std::uintmax_t()> cacheLimit = {});
  // Drops what waits, cuts transfers under way short and joins the workers.
  ~TileFetcher();
  TileFetcher(const TileFetcher&) = delete;
  TileFetcher& operator=(const TileFetcher&) = delete;

  // The tiles wanted now from `source`, most important first; replaces every
  // earlier wish. Tiles under way are not asked twice, and a tile that failed
  // is not asked again for kRetrySeconds (or until forget()).
  void want(const TileSource& source, const std::vector<TileId>& tiles);
  // The tiles that came since the last call.
  std::vector<FetchedTile> take();
  TileFetchCounts counts() const;
  // True while tiles wait or are under way.
  bool busy() const;
  // Forgets the failures: every tile may be asked anew (after a change of
  // source, or when the network came back).
  void forget();

  // Connections to one host at most.
  // Decodes the tiles of other formats than PNG (on the workers); set before
  // the first want().
  void setDecoder(TileDecoder decoder);

  static constexpr int kConnectionsPerHost = 2;
  static constexpr int kRetrySeconds = 60;
  static constexpr int kTrimEvery = 64;

 private:
  struct Job {
    TileSource source;
    TileId tile;
    std::string host;
  };
  void run();
  void fetch(const Job& job, void* curl);
  void deliver(FetchedTile tile);
  void failed(const Job& job);
  std::shared_ptr<MbTiles> mbtiles(const std::string& path);

  const TileCache mCache;
  const std::string mUserAgent;
  const std::function<void()> mWoken;
  const std::function<std::uintmax_t()> mCacheLimit;
  TileDecoder mDecoder;
  int mStoredSinceTrim = -1;  // -1: never trimmed
  mutable std::mutex mMutex;
  std::condition_variable mWake;
  std::deque<Job> mQueue;
  std::map<std::string, int> mActive;  // connections per host
  // Per source: the tiles queued or under way, and when tiles failed.
  std::map<std::string, std::vector<TileId>> mAsked;
  std::map<std::pair<std::string, TileId>, std::time_t> mFailedAt;
  std::map<std::string, std::shared_ptr<MbTiles>> mFiles;
  std::vector<FetchedTile> mDone;
  TileFetchCounts mCounts;
  int mRunning = 0;
  std::atomic<bool> mStopping{false};
  std::vector<std::thread> mWorkers;
};
