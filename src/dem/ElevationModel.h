// SPDX-License-Identifier: GPL-3.0-or-later
// The elevation model: the HGT tiles of one folder, each read when a height
// inside it is first asked for and kept (memory-mapped, or unpacked from its
// zip archive within a memory budget). Files that are no tiles are refused
// with a message naming them; the other tiles still serve. Safe to use from
// several threads at once.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dem/HgtTile.h"

// The folder the programs read elevation files from unless told another:
// $XDG_DATA_HOME/tarnvik/dem, else ~/.local/share/tarnvik/dem; empty when
// neither variable is set.
std::string defaultElevationFolder();

class ElevationModel {
 public:
  // Reads the folder's file names (not their contents); a folder that does
  // not exist gives a model without tiles.
  explicit ElevationModel(std::string folder,
                          size_t unpackedBudget = size_t(256) << 20);
  ElevationModel(const ElevationModel&) = delete;
  ElevationModel& operator=(const ElevationModel&) = delete;

  const std::string& folder() const { return mFolder; }
  // The number of tile files found (refused ones included until read).
  size_t tileFileCount() const { return mFiles.size(); }
  // True when the folder has a file for the tile `id`.
  bool hasTileFile(HgtTileId id) const { return mFiles.count(id) > 0; }

  // The tile `id`, read now if it was not yet; null when the folder has none
  // or its file was refused.
  std::shared_ptr<const HgtTile> tile(HgtTileId id) const;

  // The height at a position, NaN where the model has none (no tile, a void,
  // or the tile refused). A position on a tile's edge is served by either tile.
  double heightAt(double lat, double lon) const;

  // The messages of the files refused so far, each naming its file.
  std::vector<std::string> problems() const;

  // The tiles that cover the box from (south, west) to (north, east).
  static std::vector<HgtTileId> tilesCovering(double south, double west, double north,
                                              double east);
  // The names ("N47E011") of the tiles of the box the folder lacks.
  std::vector<std::string> missingTiles(double south, double west, double north,
                                        double east) const;

 private:
  struct TileFile {
    std::string path;
    bool zipped = false;
  };
  struct Slot {
    std::shared_ptr<const HgtTile> tile;
    bool tried = false;       // read once, successfully or not
    unsigned long used = 0;   // for the budget of unpacked tiles
  };

  // The tile holding (lat, lon) with the edge rule of heightAt, or null.
  std::shared_ptr<const HgtTile> tileAt(double lat, double lon) const;

  std::string mFolder;
  size_t mBudget;
  std::map<HgtTileId, TileFile> mFiles;  // fixed after the constructor
  mutable std::mutex mMutex;             // guards what follows
  mutable std::map<HgtTileId, Slot> mSlots;
  mutable std::vector<std::string> mProblems;
  mutable unsigned long mUseCount = 0;
  friend class ElevationSampler;
};

// Heights from one model for one thread: keeps the tile of its last position,
// so a run of nearby positions asks the model's lock once per tile.
class ElevationSampler {
 public:
  explicit ElevationSampler(const ElevationModel& model) : mModel(model) {}
  double heightAt(double lat, double lon);

 private:
  const ElevationModel& mModel;
  std::shared_ptr<const HgtTile> mTile;
};
