// SPDX-License-Identifier: GPL-3.0-or-later
// An MBTiles file: an SQLite database of raster tiles, opened read-only. Its
// rows count from the south (TMS order); tile() takes the servers' rows from
// the north like every other source. A file that is not SQLite, or whose
// tables are not those of MBTiles, is refused with a message saying so.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tiles/TileMath.h"

struct sqlite3;
struct sqlite3_stmt;

class MbTiles {
 public:
  // The opened file, or null with `error` set to a message for the user.
  static std::unique_ptr<MbTiles> open(const std::string& path, std::string& error);
  ~MbTiles();
  MbTiles(const MbTiles&) = delete;
  MbTiles& operator=(const MbTiles&) = delete;

  // From the metadata table (empty or the defaults where it says nothing).
  const std::string& name() const { return mName; }
  const std::string& format() const { return mFormat; }  // "png", "jpg", "webp"
  const std::string& attribution() const { return mAttribution; }
  int minZoom() const { return mMinZoom; }
  int maxZoom() const { return mMaxZoom; }

  // The bytes of `tile` (row from the north); none when the file has no such
  // tile or cannot be read. Safe from several threads.
  std::optional<std::string> tile(const TileId& tile) const;

 private:
  MbTiles() = default;

  sqlite3* mDb = nullptr;
  sqlite3_stmt* mQuery = nullptr;
  mutable std::mutex mMutex;  // one statement, shared
  std::string mName, mFormat, mAttribution;
  int mMinZoom = 0;
  int mMaxZoom = kMaxTileZoom;
};
