// SPDX-License-Identifier: GPL-3.0-or-later
// The disk cache of downloaded tiles: <root>/<source>/<z>/<x>/<y> holds a
// tile's bytes and <y>.meta beside it when the tile expires and the server's
// ETag and Last-Modified for revalidation. A tile is kept at least as long
// as the server's Cache-Control or Expires say, a week when they say
// nothing; an expired tile is still shown until the server answers. The
// cache is kept within a size limit, tiles used longest ago leaving first
// (reading a tile renews its modification time).
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

#include "tiles/TileMath.h"

// How long a tile is kept when the server says nothing: a week.
constexpr std::time_t kDefaultTileLifetime = 7 * 24 * 3600;

// What a server said about a tile's freshness.
struct TileHeaders {
  std::string cacheControl;  // the Cache-Control header's value
  std::string expires;       // Expires
  std::string etag;          // ETag
  std::string lastModified;  // Last-Modified
};

// When a tile fetched at `now` with `headers` expires: max-age (or
// s-maxage) of Cache-Control, else Expires, else now + kDefaultTileLifetime.
// no-cache, no-store and max-age=0 give `now` (revalidated every time it is
// wanted; kept meanwhile).
std::time_t tileExpiry(const TileHeaders& headers, std::time_t now);

struct CachedTile {
  bool found = false;
  bool fresh = false;  // not expired at the time asked
  std::string bytes;
  std::string etag;
  std::string lastModified;
};

class TileCache {
 public:
  explicit TileCache(std::filesystem::path root);

  // $XDG_CACHE_HOME/tarnvik/tiles when the variable holds an absolute path,
  // else $HOME/.cache/tarnvik/tiles; empty when neither is usable.
  static std::filesystem::path defaultRoot(const char* xdgCacheHome, const char* home);

  const std::filesystem::path& root() const { return mRoot; }
  std::filesystem::path tilePath(const std::string& source, const TileId& tile) const;

  // The cached tile of `source` (its name), `fresh` judged at `now`. A found
  // tile's modification time becomes now (it was used).
  CachedTile read(const std::string& source, const TileId& tile, std::time_t now) const;
  // Stores a tile fetched at `now`; false when it cannot be written. The
  // file is written beside and renamed, so a reader never sees half a tile.
  bool store(const std::string& source, const TileId& tile, const std::string& bytes,
             const TileHeaders& headers, std::time_t now) const;
  // After the server said the cached tile is still good (304): its new
  // expiry and validators (the old ones kept where the answer has none).
  bool renew(const std::string& source, const TileId& tile, const TileHeaders& headers,
             std::time_t now) const;

  // The bytes of all tiles.
  std::uintmax_t size() const;
  // Removes the tiles used longest ago until the rest is at most `limit`
  // bytes; the number removed.
  int keepWithinLimit(std::uintmax_t limit) const;

 private:
  std::filesystem::path mRoot;
};
