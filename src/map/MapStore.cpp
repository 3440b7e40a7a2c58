// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/MapStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// 64-bit FNV-1a: short, stable across runs and machines, and enough to tell
// apart the few thousand tracks of one user.
std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  // Bytes are read as unsigned: where plain char is signed, a byte above 127 would be
  // sign-extended, change the hash and so lose the maps already cached under the old names.
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Compares whole path components, so "/media/usb" and "/media" itself lie below "/media", while
// "/mediaplayer" does not. Purely textual: both paths should be absolute and normalized first.
bool below(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

bool absoluteValue(const char* value) { return value && *value == '/'; }

}  // namespace

fs::path mapCacheFolder(const char* xdgCacheHome, const char* home) {
  // A relative XDG_CACHE_HOME is invalid and ignored.
  if (absoluteValue(xdgCacheHome)) return fs::path(xdgCacheHome) / "tarnvik" / "maps";
  if (absoluteValue(home)) return fs::path(home) / ".cache" / "tarnvik" / "maps";
  // An empty path turns the cache off: mapPlaces then sets no cached place, and
  // keepMapCacheWithinLimit returns at once.
  return fs::path();
}

fs::path mapCacheFolder() {
  return mapCacheFolder(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
}

std::string mapCacheName(const fs::path& gpx, const MapBox& box) {
  std::error_code error;
  fs::path absolute = fs::absolute(gpx, error);
  if (error) absolute = gpx;
  // Normalizing gives "/a/./b.gpx" and "/a/b.gpx" the same name; symbolic links are not resolved.
  // Changing the hashed text in any way orphans the maps already in the cache.
  const std::uint64_t hash = fnv1a(absolute.lexically_normal().string() + "\n" + mapBoxText(box));
  char digits[17];
  std::snprintf(digits, sizeof(digits), "%016llx", static_cast<unsigned long long>(hash));
  return gpx.stem().string() + "-" + digits + ".osm";
}

bool mapFolderWritable(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return false;
  fs::path absolute = fs::absolute(folder, error);
  if (error) return false;
  // Normalized before the prefix tests, so that "/home/../media/usb" is recognised as lying below
  // "/media".
  absolute = absolute.lexically_normal();
  if (below(absolute, "/media") || below(absolute, "/run/media")) return false;
  // Creating a file in a folder needs search permission as well as write permission.
  return ::access(absolute.c_str(), W_OK | X_OK) == 0;
}

fs::path MapPlaces::existing() const {
  std::error_code error;
  // The error is ignored on purpose: a file that cannot be examined counts as absent, and the next
  // place is tried.
  if (fs::is_regular_file(beside, error)) return beside;
  if (!cached.empty() && fs::is_regular_file(cached, error)) return cached;
  return fs::path();
}

fs::path MapPlaces::destination() const {
  // Without a cached place `beside` is returned unchecked, so the caller must still expect the
  // write to fail.
  if (cached.empty() || mapFolderWritable(beside.parent_path())) return beside;
  return cached;
}

bool prepareMapFolder(const fs::path& destination, std::error_code& error) {
  error.clear();
  const fs::path folder = destination.parent_path();
  if (folder.empty() || fs::is_directory(folder, error)) return true;
  fs::path partial;
  // Walks down from the root: for "/home/u/.cache" it tries "/", "/home", "/home/u" and
  // "/home/u/.cache", creating what is missing.
  for (const fs::path& part : folder) {
    partial /= part;
    if (fs::is_directory(partial, error)) continue;
    // EEXIST is accepted because another process may create the folder between the test and this
    // call.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      error = std::error_code(errno, std::generic_category());
      return false;
    }
  }
  // Testing a missing folder can leave a "not found" error behind, which must not reach the caller
  // along with a true result.
  error.clear();
  return true;
}

MapPlaces mapPlaces(const fs::path& gpx, const std::optional<MapBox>& box,
                    const fs::path& cacheFolder) {
  MapPlaces places;
  places.beside = fs::path(gpx).replace_extension(".osm");
  if (box && !cacheFolder.empty()) places.cached = cacheFolder / mapCacheName(gpx, *box);
  return places;
}

std::uintmax_t mapCacheLimit(const char* megabytes) {
  if (!megabytes || !*megabytes) return kDefaultMapCacheLimit;
  std::uintmax_t value = 0;
  for (const char* c = megabytes; *c; ++c) {
    // A sign, blank or decimal point also ends here, so "-5" and "1.5" give the default.
    if (*c < '0' || *c > '9') return kDefaultMapCacheLimit;
    // Beyond some 18 million terabytes the limit is no limit.
    if (value > UINTMAX_MAX / 10 / 1000000) return UINTMAX_MAX;
    // With a 64-bit type, value is at most 1844674407370 before this step and 18446744073709 after
    // it, so neither this line nor the final multiplication can overflow.
    value = value * 10 + static_cast<std::uintmax_t>(*c - '0');
  }
  if (value > UINTMAX_MAX / 1000000) return UINTMAX_MAX;
  return value * 1000000;
}

std::uintmax_t mapCacheLimit() { return mapCacheLimit(std::getenv("TARNVIK_MAP_CACHE_MB")); }

std::vector<fs::path> keepMapCacheWithinLimit(const fs::path& folder, std::uintmax_t limit,
                                              const fs::path& opened,
                                              const std::vector<fs::path>& inUse) {
  std::vector<fs::path> removed;
  if (folder.empty()) return removed;
  std::error_code error;
  // Paths compared as the same file whatever their spelling.
  const auto same = [](const fs::path& a, const fs::path& b) {
    std::error_code sameError;
    // Yields false when the comparison fails, so a path whose file is gone protects nothing.
    return !a.empty() && !b.empty() && fs::equivalent(a, b, sameError);
  };
  if (!opened.empty() && fs::is_regular_file(opened, error) &&
      fs::equivalent(opened.parent_path().empty() ? fs::path(".") : opened.parent_path(), folder,
                     error)) {
    // Must run before the folder is scanned, so that the sort sees the new time. It also happens
    // when the total is within the limit, since later calls rely on the order of use.
    fs::last_write_time(opened, fs::file_time_type::clock::now(), error);
  }
  struct Map {
    fs::file_time_type used;
    fs::path path;
    std::uintmax_t size;
  };
  std::vector<Map> maps;
  std::uintmax_t total = 0;
  fs::directory_iterator entries(folder, error);
  if (error) return removed;
  for (const fs::directory_entry& entry : entries) {
    std::error_code entryError;
    if (entry.path().extension() != ".osm" || !entry.is_regular_file(entryError)) continue;
    const std::uintmax_t size = entry.file_size(entryError);
    // A file that vanishes during the scan is skipped and does not stop the clean-up.
    if (entryError) continue;
    const fs::file_time_type used = entry.last_write_time(entryError);
    if (entryError) continue;
    maps.push_back({used, entry.path(), size});
    total += size;
  }
  if (total <= limit) return removed;
  std::sort(maps.begin(), maps.end(), [](const Map& a, const Map& b) {
    // The path breaks ties, so maps with equal times are removed in a fixed order.
    return std::tie(a.used, a.path) < std::tie(b.used, b.path);
  });
  // With a limit of 100 and sizes 50, 40 and 30, oldest first, the total of 120 falls to 70 after
  // one removal and the loop stops.
  for (const Map& map : maps) {
    if (total <= limit) break;
    // A protected map still counts in the total, so others may go in its place and the folder can
    // stay above the limit.
    if (same(map.path, opened) ||
        std::any_of(inUse.begin(), inUse.end(), [&](const fs::path& p) { return same(map.path, p); }))
      continue;
    std::error_code removeError;
    // Only a real removal lowers the total; after a failure the next oldest map is tried.
    if (fs::remove(map.path, removeError)) {
      total -= map.size;
      removed.push_back(map.path);
    }
  }
  return removed;
}
