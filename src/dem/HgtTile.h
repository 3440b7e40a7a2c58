// SPDX-License-Identifier: GPL-3.0-or-later
// One SRTM HGT tile: the heights of one degree of latitude by one of
// longitude, 1201 x 1201 (3 arc-seconds) or 3601 x 3601 (1 arc-second)
// big-endian signed 16-bit samples in metres, row 0 along the north edge,
// column 0 along the west edge; neighbouring tiles repeat their shared edge.
// -32768 marks a sample without data (a void).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A tile's place: the latitude and longitude of its south-west corner.
struct HgtTileId {
  int lat = 0;  // -90 .. 89
  int lon = 0;  // -180 .. 179

  bool operator==(const HgtTileId& o) const { return lat == o.lat && lon == o.lon; }
  bool operator<(const HgtTileId& o) const { return lat != o.lat ? lat < o.lat : lon < o.lon; }
};

// "N47E011", "S01W072": the name of the tile `id`.
std::string hgtTileName(HgtTileId id);

// The tile a file name stands for: "N47E011.hgt" or "N47E011.hgt.zip" (letters
// in either case); false when the name is no tile's. `zipped` says which.
bool parseHgtFileName(const std::string& fileName, HgtTileId& id, bool& zipped);

class HgtTile {
 public:
  static constexpr int kVoid = -32768;
  // The file sizes of the two resolutions.
  static constexpr size_t kBytes3 = size_t(1201) * 1201 * 2;
  static constexpr size_t kBytes1 = size_t(3601) * 3601 * 2;
  // The lowest and highest sample a tile may hold (voids aside); a file with
  // others is no HGT tile (or one of the wrong byte order).
  static constexpr int kLowest = -1000;
  static constexpr int kHighest = 9000;

  ~HgtTile();
  HgtTile(const HgtTile&) = delete;
  HgtTile& operator=(const HgtTile&) = delete;

  // Reads the tile `id` from `path` (memory-mapped, or unpacked from a zip
  // archive when `zipped`); null with a message naming the file when it is
  // truncated, oversized, not an HGT tile or unreadable.
  static std::shared_ptr<const HgtTile> load(const std::string& path, HgtTileId id, bool zipped,
                                             std::string& error);
  // A tile from the file's bytes (big-endian samples); null with a message
  // naming `name` when they are not a tile's.
  static std::shared_ptr<const HgtTile> fromBytes(std::vector<unsigned char> bytes, HgtTileId id,
                                                  const std::string& name, std::string& error);

  HgtTileId id() const { return mId; }
  // 1201 or 3601.
  int samplesPerSide() const { return mSide; }
  // The bytes this tile keeps in memory of its own (0 when memory-mapped).
  size_t ownedBytes() const { return mOwned.size(); }

  // The sample at `row` (from the north edge) and `column` (from the west
  // edge), kVoid for none; both from 0 to samplesPerSide() - 1.
  int sample(int row, int column) const {
    const unsigned char* p = mData + (size_t(row) * size_t(mSide) + size_t(column)) * 2;
    return int16_t(uint16_t((p[0] << 8) | p[1]));
  }

  // The height at a position inside the tile (edges included), interpolated
  // bilinearly between the four samples around it; voids among them are left
  // out and the others weighted again. NaN when all four that count are voids.
  double heightAt(double lat, double lon) const;

 private:
  HgtTile() = default;
  static std::shared_ptr<const HgtTile> adopt(std::shared_ptr<HgtTile> tile, size_t size,
                                              const std::string& name, std::string& error);

  HgtTileId mId;
  int mSide = 0;
  const unsigned char* mData = nullptr;
  void* mMapped = nullptr;  // the mapping when memory-mapped
  size_t mMappedSize = 0;
  std::vector<unsigned char> mOwned;  // the bytes when unpacked
};
