// SPDX-License-Identifier: GPL-3.0-or-later
#include "tiles/MbTiles.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include <sqlite3.h>

namespace {

// The columns of a table or view of the database; empty when there is none.
std::set<std::string> columnsOf(sqlite3* db, const std::string& table) {
  std::set<std::string> columns;
  sqlite3_stmt* stmt = nullptr;
  const std::string sql = "PRAGMA table_info(" + table + ")";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return columns;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    // Column 1 of a table_info row is the column's name.
    const unsigned char* name = sqlite3_column_text(stmt, 1);
    if (name) columns.insert(reinterpret_cast<const char*>(name));
  }
  sqlite3_finalize(stmt);
  return columns;
}

bool hasAll(const std::set<std::string>& columns, std::initializer_list<const char*> names) {
  return std::all_of(names.begin(), names.end(),
                     [&](const char* n) { return columns.count(n) > 0; });
}

}  // namespace

std::unique_ptr<MbTiles> MbTiles::open(const std::string& path, std::string& error) {
  // The object owns the handle from here on, so each early return below closes it through the
  // destructor. SQLite can hand out a handle even when opening fails; it carries the message and
  // still has to be closed.
  std::unique_ptr<MbTiles> file(new MbTiles());
  // Read-only, and never a new database where none was.
  if (sqlite3_open_v2(path.c_str(), &file->mDb, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    error = path + ": cannot be opened as an MBTiles file (" +
            (file->mDb ? sqlite3_errmsg(file->mDb) : "out of memory") + ")";
    return nullptr;
  }
  // While another process locks the database, a query retries for up to 2000 ms before it fails as
  // busy.
  sqlite3_busy_timeout(file->mDb, 2000);
  // Reading the schema is the first access: a file that is not SQLite fails here.
  sqlite3_stmt* probe = nullptr;
  // count(*) yields one row even for an empty schema, so getting no row means that the file could
  // not be read as a database.
  if (sqlite3_prepare_v2(file->mDb, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr) !=
          SQLITE_OK ||
      sqlite3_step(probe) != SQLITE_ROW) {
    error = path + ": not an MBTiles file (not an SQLite database)";
    sqlite3_finalize(probe);
    return nullptr;
  }
  sqlite3_finalize(probe);
  if (!hasAll(columnsOf(file->mDb, "tiles"), {"zoom_level", "tile_column", "tile_row", "tile_data"}) ||
      !hasAll(columnsOf(file->mDb, "metadata"), {"name", "value"})) {
    error = path + ": not an MBTiles file (it has no tiles table with zoom_level, tile_column, "
                   "tile_row and tile_data, or no metadata table with name and value)";
    return nullptr;
  }
  sqlite3_stmt* meta = nullptr;
  if (sqlite3_prepare_v2(file->mDb, "SELECT name, value FROM metadata", -1, &meta, nullptr) ==
      SQLITE_OK) {
    while (sqlite3_step(meta) == SQLITE_ROW) {
      const char* key = reinterpret_cast<const char*>(sqlite3_column_text(meta, 0));
      const char* value = reinterpret_cast<const char*>(sqlite3_column_text(meta, 1));
      // Either column may be NULL, and a std::string cannot be built from a null pointer.
      if (!key || !value) continue;
      const std::string k = key;
      if (k == "name") file->mName = value;
      else if (k == "format") file->mFormat = value;
      else if (k == "attribution") file->mAttribution = value;
      else if (k == "minzoom") file->mMinZoom = std::clamp(std::atoi(value), 0, kMaxTileZoom);
      else if (k == "maxzoom") file->mMaxZoom = std::clamp(std::atoi(value), 0, kMaxTileZoom);
    }
  }
  sqlite3_finalize(meta);
  // Keeps mMinZoom <= mMaxZoom: a file that says minzoom 14 and maxzoom 3 is taken as 3 to 14.
  if (file->mMinZoom > file->mMaxZoom) std::swap(file->mMinZoom, file->mMaxZoom);
  // A file that names no format passes; one that says "pbf" is refused.
  if (!file->mFormat.empty() && file->mFormat != "png" && file->mFormat != "jpg" &&
      file->mFormat != "jpeg" && file->mFormat != "webp") {
    error = path + ": MBTiles of " + file->mFormat + " tiles cannot be shown (only PNG, JPEG and "
                   "WebP)";
    return nullptr;
  }
  // Prepared once and reused by each tile() call, which only binds new numbers.
  if (sqlite3_prepare_v2(file->mDb,
                         "SELECT tile_data FROM tiles WHERE zoom_level = ?1 AND tile_column = ?2 "
                         "AND tile_row = ?3",
                         -1, &file->mQuery, nullptr) != SQLITE_OK) {
    error = path + ": not an MBTiles file (" + sqlite3_errmsg(file->mDb) + ")";
    return nullptr;
  }
  return file;
}

MbTiles::~MbTiles() {
  // The statement goes first, since sqlite3_close() refuses to close a connection that still has
  // one. Both calls accept null, as after an early return of open().
  sqlite3_finalize(mQuery);
  sqlite3_close(mDb);
}

std::optional<std::string> MbTiles::tile(const TileId& tile) const {
  // Checked before the shift below, which needs a count that is not negative.
  if (tile.z < 0 || tile.z > kMaxTileZoom) return std::nullopt;
  // Tiles per side at this zoom: 8 at zoom 3, so x and y run from 0 to 7.
  const long n = 1L << tile.z;
  if (tile.x < 0 || tile.x >= n || tile.y < 0 || tile.y >= n) return std::nullopt;
  // Held until the bytes are copied, because bindings, cursor and result all belong to the one
  // shared statement.
  std::lock_guard<std::mutex> lock(mMutex);
  sqlite3_reset(mQuery);
  sqlite3_bind_int(mQuery, 1, tile.z);
  sqlite3_bind_int(mQuery, 2, tile.x);
  // Turns the row from the north into one from the south: at zoom 3, y = 0 asks for row 7 and y =
  // 7 for row 0.
  sqlite3_bind_int64(mQuery, 3, n - 1 - tile.y);
  std::optional<std::string> bytes;
  if (sqlite3_step(mQuery) == SQLITE_ROW) {
    const void* data = sqlite3_column_blob(mQuery, 0);
    const int size = sqlite3_column_bytes(mQuery, 0);
    // Copied, as SQLite's blob pointer is valid only until the statement is stepped or reset. An
    // empty blob counts as no tile.
    if (data && size > 0) bytes = std::string(static_cast<const char*>(data), size);
  }
  // Ends the read, so that no lock on the database stays between calls.
  sqlite3_reset(mQuery);
  return bytes;
}
