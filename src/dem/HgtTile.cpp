// SPDX-License-Identifier: GPL-3.0-or-later
#include "dem/HgtTile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "dem/detail/HgtZip.h"

namespace {

// Turns an elevation file into a read-only grid of heights and interpolates between its samples.
// The file name gives the tile's south-west corner; the content is either unpacked from a zip
// archive into memory or mapped straight from a plain file. Both ways end in adopt, which derives
// the grid's side from the size and checks the samples before a tile is handed out. A failed load
// returns null and leaves the reason in the error text.
std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the text is lowered, so the tail has to be given in lower case.
bool endsWithNoCase(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i]) return false;
  return true;
}

// The samples per side of a tile of `size` bytes, 0 for no tile's size.
int sideOfSize(size_t size) {
  // An HGT file has no header, so its size alone tells the grid: 1201 by 1201 samples of two bytes
  // make 2,884,802 bytes.
  if (size == HgtTile::kBytes3) return 1201;
  if (size == HgtTile::kBytes1) return 3601;
  return 0;
}

std::string sizeProblem(const std::string& name, size_t size) {
  // Meant for sizes that sideOfSize has refused; a valid size would get a wrong description here.
  const char* what = size < HgtTile::kBytes3 ? "truncated"
                     : size < HgtTile::kBytes1 ? "not an HGT tile's size"
                                                : "oversized";
  return name + ": " + std::to_string(size) + " bytes, " + what + " (an HGT tile has " +
         std::to_string(HgtTile::kBytes3) + " or " + std::to_string(HgtTile::kBytes1) + ")";
}

}  // namespace

std::string hgtTileName(HgtTileId id) {
  // The clamps bound the digits, so the text is always seven characters and fits the buffer:
  // latitude -5 and longitude 11 give S05E011.
  const int lat = std::clamp(std::abs(id.lat), 0, 99);
  const int lon = std::clamp(std::abs(id.lon), 0, 999);
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d%c%03d", id.lat < 0 ? 'S' : 'N', lat,
                id.lon < 0 ? 'W' : 'E', lon);
  return text;
}

// Accepts a bare name or a path, in either letter case. The id is written only on success, but
// zipped may already have been set when the result is false.
bool parseHgtFileName(const std::string& fileName, HgtTileId& id, bool& zipped) {
  const std::string name = baseName(fileName);
  size_t stem;
  if (endsWithNoCase(name, ".hgt.zip")) {
    zipped = true;
    stem = name.size() - 8;
  } else if (endsWithNoCase(name, ".hgt")) {
    zipped = false;
    stem = name.size() - 4;
  } else {
    return false;
  }
  // Exactly seven characters, as in N47E011, must stand before the ending; the fixed indexes below
  // rely on it.
  if (stem != 7) return false;
  const char ns = char(std::toupper(static_cast<unsigned char>(name[0])));
  const char ew = char(std::toupper(static_cast<unsigned char>(name[3])));
  if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W')) return false;
  for (size_t i : {1, 2, 4, 5, 6})
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  const int lat = (name[1] - '0') * 10 + (name[2] - '0');
  const int lon = (name[4] - '0') * 100 + (name[5] - '0') * 10 + (name[6] - '0');
  // The south-west corners run from S90 to N89 and from W180 to E179.
  if (ns == 'N' ? lat > 89 : (lat > 90 || lat == 0)) return false;
  // Zero is accepted only as N00 and E000, so S00 or W000 cannot become a second name for the same
  // corner.
  if (ew == 'E' ? lon > 179 : (lon > 180 || lon == 0)) return false;
  id.lat = ns == 'N' ? lat : -lat;
  id.lon = ew == 'E' ? lon : -lon;
  return true;
}

HgtTile::~HgtTile() {
  // Only a mapped tile has something to release here; unpacked bytes go with their vector.
  if (mMapped) munmap(mMapped, mMappedSize);
}

// The caller must have set mData to at least size bytes, because the samples are read here.
std::shared_ptr<const HgtTile> HgtTile::adopt(std::shared_ptr<HgtTile> tile, size_t size,
                                              const std::string& name, std::string& error) {
  tile->mSide = sideOfSize(size);
  if (tile->mSide == 0) {
    error = sizeProblem(name, size);
    return nullptr;
  }
  // A renamed archive could happen to have a tile's size, so its signature is tested to give a
  // clearer message than a bad sample would.
  if (size >= 4 && std::memcmp(tile->mData, "PK\3\4", 4) == 0) {
    error = name + ": a zip archive, not an HGT tile (name it .hgt.zip)";
    return nullptr;
  }
  // Every sample must be a height on Earth or a void: a file of another kind
  // or of the wrong byte order fails here rather than drawing nonsense.
  const int side = tile->mSide;
  // The check visits the whole grid, so loading a mapped tile reads the entire file once.
  for (int row = 0; row < side; ++row)
    for (int column = 0; column < side; ++column) {
      const int value = tile->sample(row, column);
      if (value != kVoid && (value < kLowest || value > kHighest)) {
        error = name + ": not an HGT tile (sample " + std::to_string(value) + " m at row " +
                std::to_string(row) + ", column " + std::to_string(column) + ")";
        return nullptr;
      }
    }
  return tile;
}

std::shared_ptr<const HgtTile> HgtTile::fromBytes(std::vector<unsigned char> bytes, HgtTileId id,
                                                  const std::string& name, std::string& error) {
  std::shared_ptr<HgtTile> tile(new HgtTile);
  tile->mId = id;
  tile->mOwned = std::move(bytes);
  // Taken after the move, so that it points into the vector the tile itself owns.
  tile->mData = tile->mOwned.data();
  // Read before the call below, which moves the tile pointer away.
  const size_t size = tile->mOwned.size();
  return adopt(std::move(tile), size, name, error);
}

std::shared_ptr<const HgtTile> HgtTile::load(const std::string& path, HgtTileId id, bool zipped,
                                             std::string& error) {
  const std::string name = baseName(path);
  if (zipped) {
    std::vector<unsigned char> bytes;
    if (!unpackHgtZip(path, name, bytes, error)) return nullptr;
    return fromBytes(std::move(bytes), id, name, error);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = name + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  // The check is made on the open descriptor, so it concerns the very file that gets mapped, and
  // it keeps directories and devices out.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = name + ": not a regular file";
    return nullptr;
  }
  const size_t size = size_t(info.st_size);
  // Refusing a wrong size before mapping also keeps out an empty file, which mmap does not accept.
  if (sideOfSize(size) == 0) {
    ::close(fd);
    error = sizeProblem(name, size);
    return nullptr;
  }
  // The mapping stays valid after the descriptor is closed, so a tile holds no open file.
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) {
    error = name + ": " + std::strerror(errno);
    return nullptr;
  }
  std::shared_ptr<HgtTile> tile(new HgtTile);
  tile->mId = id;
  // Once this is set the destructor unmaps the file, also when adopt refuses the tile.
  tile->mMapped = mapped;
  tile->mMappedSize = size;
  tile->mData = static_cast<const unsigned char*>(mapped);
  return adopt(std::move(tile), size, name, error);
}

double HgtTile::heightAt(double lat, double lon) const {
  const int last = mSide - 1;
  // A position within a millionth of a sample of a row or column is on it:
  // the degrees of a sample's place do not give its index back exactly.
  const auto onGrid = [last](double at) {
    const double nearest = std::round(at);
    // The clamp gives a position outside the tile the value at its nearest edge and keeps the
    // indexes below in range.
    return std::clamp(std::fabs(at - nearest) < 1e-6 ? nearest : at, 0.0, double(last));
  };
  // Row 0 is the northern edge, so y grows southwards. In a tile at latitude 47 with 1201 rows,
  // latitude 47.75 gives (48 - 47.75) * 1200 = 300.
  const double y = onGrid((double(mId.lat) + 1.0 - lat) * last);
  const double x = onGrid((lon - double(mId.lon)) * last);
  // On the southern edge y is 1200; the row is held at 1199 and fy becomes 1, so row + 1 still
  // exists and takes the full weight. The column works the same way.
  const int row = std::min(int(y), last - 1);
  const int column = std::min(int(x), last - 1);
  const double fy = y - row;
  const double fx = x - column;
  const int corners[4] = {sample(row, column), sample(row, column + 1), sample(row + 1, column),
                          sample(row + 1, column + 1)};
  const double weights[4] = {(1 - fy) * (1 - fx), (1 - fy) * fx, fy * (1 - fx), fy * fx};
  double sum = 0, weight = 0;
  for (int i = 0; i < 4; ++i) {
    // Voids are left out and the rest is rescaled by the weight that remains. Midway between 100,
    // 200 and two voids, the sum is 75 and the weight 0.5, which gives 150.
    if (corners[i] == kVoid || weights[i] <= 0) continue;
    sum += weights[i] * corners[i];
    weight += weights[i];
  }
  // No weight remains when each corner that counts is a void, for instance at a position exactly
  // on a void sample; the height is then NaN.
  return weight > 0 ? sum / weight : std::numeric_limits<double>::quiet_NaN();
}
