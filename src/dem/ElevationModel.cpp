// SPDX-License-Identifier: GPL-3.0-or-later
#include "dem/ElevationModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

// Finds the elevation tiles of a folder by their file names and answers heights from them, loading
// a tile when it is first needed. The constructor fills mFiles, which later calls read without a
// lock; loaded tiles, refusals and use counts live behind mMutex. A height request finds the tile
// for its position, loads it if necessary and lets the tile interpolate. Tiles are handed out as
// shared pointers, so one dropped from its slot lives on while a caller still holds it.
std::string defaultElevationFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data == '/') return std::string(data) + "/tarnvik/dem";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/share/tarnvik/dem";
  return {};
}

ElevationModel::ElevationModel(std::string folder, size_t unpackedBudget)
    : mFolder(std::move(folder)), mBudget(unpackedBudget) {
  if (mFolder.empty()) return;
  std::error_code ec;
  std::vector<std::filesystem::path> paths;
  // The error code replaces exceptions: a folder that cannot be opened gives an empty list, and a
  // failure on the way ends the listing with the names found so far.
  for (std::filesystem::directory_iterator it(mFolder, ec), end; !ec && it != end;
       it.increment(ec))
    paths.push_back(it->path());
  // Directory order is unspecified; sorting makes the choice between duplicates and the order of
  // the messages repeatable.
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    const std::string name = path.filename().string();
    HgtTileId id;
    bool zipped = false;
    if (!parseHgtFileName(name, id, zipped)) {
      std::string lower = name;
      for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
      const bool looksLikeTile = lower.size() >= 4 && (lower.compare(lower.size() - 4, 4, ".hgt") == 0 ||
                                 (lower.size() >= 8 && lower.compare(lower.size() - 8, 8, ".hgt.zip") == 0));
      // Only names with a tile's ending earn a message; other files in the folder are passed over
      // silently.
      if (looksLikeTile)
        mProblems.push_back(name + ": not an HGT tile's name (such as N47E011.hgt)");
      continue;
    }
    // Names that differ in case can give the same id. N47E011.hgt.zip sorts before n47e011.hgt and
    // is replaced by it, whereas a plain file already entered is kept.
    auto found = mFiles.find(id);
    // A plain tile is read in place; it wins over the same tile zipped.
    if (found != mFiles.end() && !found->second.zipped) continue;
    mFiles[id] = TileFile{path.string(), zipped};
  }
}

std::shared_ptr<const HgtTile> ElevationModel::tile(HgtTileId id) const {
  const auto file = mFiles.find(id);
  if (file == mFiles.end()) return nullptr;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    Slot& slot = mSlots[id];
    // A refused file has tried set and a null tile, so it is neither read nor reported a second
    // time.
    if (slot.tried) {
      slot.used = ++mUseCount;
      return slot.tile;
    }
  }
  // Read outside the lock: other threads go on with the tiles they have. Two
  // threads may read the same tile at once; the first to finish keeps it.
  std::string error;
  std::shared_ptr<const HgtTile> read = HgtTile::load(file->second.path, id, file->second.zipped, error);
  std::lock_guard<std::mutex> lock(mMutex);
  Slot& slot = mSlots[id];
  // Another thread may have finished the same tile during the read; its copy is returned and this
  // one is dropped, so the budget counts the tile once.
  if (slot.tried) return slot.tile;
  slot.tried = true;
  slot.tile = read;
  slot.used = ++mUseCount;
  if (!read) {
    mProblems.push_back(error);
    return nullptr;
  }
  // Unpacked tiles past the budget let their least recently used go (a
  // sampler holding one keeps it until it moves on); they are read again
  // when asked for.
  size_t owned = 0;
  for (const auto& [key, other] : mSlots)
    if (other.tile) owned += other.tile->ownedBytes();
  // With the default budget of 268,435,456 bytes, ten unpacked tiles of 25,934,402 bytes fit and
  // an eleventh pushes one out. The tile just read is exempt, so the loop ends through the null
  // test even if that tile alone is over the budget.
  while (owned > mBudget) {
    Slot* oldest = nullptr;
    for (auto& [key, other] : mSlots)
      if (other.tile && other.tile->ownedBytes() > 0 && &other != &slot &&
          (!oldest || other.used < oldest->used))
        oldest = &other;
    if (!oldest) break;
    owned -= oldest->tile->ownedBytes();
    oldest->tile.reset();
    // Clearing tried is what lets a later request load the tile again.
    oldest->tried = false;
  }
  return read;
}

std::shared_ptr<const HgtTile> ElevationModel::tileAt(double lat, double lon) const {
  // Written as a negated range so that NaN, which fails every comparison, is refused as well.
  if (!(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180)) return nullptr;
  const int south = int(std::floor(lat));
  const int west = int(std::floor(lon));
  // On a tile's south or west edge the neighbour beyond shares the samples.
  const bool onRow = double(south) == lat;
  const bool onColumn = double(west) == lon;
  // Latitude 47.0 tries the tile of row 47 and then that of row 46. The same step serves latitude
  // 90 and longitude 180, where no tile begins. A tile that was refused also lets the search go on
  // to the neighbour.
  for (int dLat = 0; dLat <= (onRow ? 1 : 0); ++dLat)
    for (int dLon = 0; dLon <= (onColumn ? 1 : 0); ++dLon) {
      const HgtTileId id{south - dLat, west - dLon};
      if (!hasTileFile(id)) continue;
      if (auto found = tile(id)) return found;
    }
  return nullptr;
}

double ElevationModel::heightAt(double lat, double lon) const {
  const auto found = tileAt(lat, lon);
  return found ? found->heightAt(lat, lon) : std::numeric_limits<double>::quiet_NaN();
}

std::vector<std::string> ElevationModel::problems() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mProblems;
}

std::vector<HgtTileId> ElevationModel::tilesCovering(double south, double west, double north,
                                                     double east) {
  std::vector<HgtTileId> tiles;
  // A NaN bound gives an empty list, and so does a box whose west lies east of its east, such as
  // one across the 180th meridian.
  if (!(south <= north && west <= east)) return tiles;
  const int lat0 = std::max(-90, int(std::floor(south)));
  // The ceiling less one keeps a box that ends on a whole degree out of the next tile: 47.2 to
  // 48.0 needs row 47 only. For a box from 47 to 47 this gives 46, which the max in the loop
  // raises back to 47.
  const int lat1 = std::min(89, int(std::ceil(north)) - 1);
  const int lon0 = std::max(-180, int(std::floor(west)));
  const int lon1 = std::min(179, int(std::ceil(east)) - 1);
  for (int lat = lat0; lat <= std::max(lat0, lat1) && lat <= 89; ++lat)
    for (int lon = lon0; lon <= std::max(lon0, lon1) && lon <= 179; ++lon)
      tiles.push_back({lat, lon});
  return tiles;
}

std::vector<std::string> ElevationModel::missingTiles(double south, double west, double north,
                                                      double east) const {
  std::vector<std::string> names;
  for (const HgtTileId& id : tilesCovering(south, west, north, east))
    if (!hasTileFile(id)) names.push_back(hgtTileName(id));
  return names;
}

double ElevationSampler::heightAt(double lat, double lon) {
  if (mTile) {
    const HgtTileId id = mTile->id();
    // The comparisons are strict, so a position on an edge goes back to the model and follows its
    // edge rule whatever tile was held before.
    if (lat > id.lat && lat < id.lat + 1 && lon > id.lon && lon < id.lon + 1)
      return mTile->heightAt(lat, lon);
  }
  mTile = mModel.tileAt(lat, lon);
  return mTile ? mTile->heightAt(lat, lon) : std::numeric_limits<double>::quiet_NaN();
}
