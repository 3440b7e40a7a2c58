/*
 * Works out the paths of a track's map file, and touches the disk only to test files and folders
 * or to create folders. mapPlaces builds both candidate paths without checking that they exist;
 * existing() and destination() query the file system on each call, so their answers follow its
 * current state. Folders are made only by prepareMapFolder, which has to run on the chosen
 * destination before a file is written into a cache folder that does not exist yet.
 */
#include "map/MapStore.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// 64-bit FNV-1a: short, stable across runs and machines, and enough to tell
// apart the few thousand tracks of one user.
std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Compares whole path components, so "/mediafiles" is not below "/media", while a path equal to
// `root` counts as below it. Both paths should be normalized first, since ".." is compared as
// plain text.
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
  return fs::path();
}

fs::path mapCacheFolder() {
  return mapCacheFolder(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
}

std::string mapCacheName(const fs::path& gpx, const MapBox& box) {
  std::error_code error;
  fs::path absolute = fs::absolute(gpx, error);
  if (error) absolute = gpx;
  // Normalizing first gives "/a/b/../walk.gpx" and "/a/walk.gpx" the same hash, and so the same
  // cached map.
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
  absolute = absolute.lexically_normal();
  if (below(absolute, "/media") || below(absolute, "/run/media")) return false;
  // Creating a file in a folder needs search permission as well as write permission.
  return ::access(absolute.c_str(), W_OK | X_OK) == 0;
}

fs::path MapPlaces::existing() const {
  std::error_code error;
  if (fs::is_regular_file(beside, error)) return beside;
  if (!cached.empty() && fs::is_regular_file(cached, error)) return cached;
  return fs::path();
}

fs::path MapPlaces::destination() const {
  if (cached.empty() || mapFolderWritable(beside.parent_path())) return beside;
  return cached;
}

bool prepareMapFolder(const fs::path& destination, std::error_code& error) {
  error.clear();
  const fs::path folder = destination.parent_path();
  if (folder.empty() || fs::is_directory(folder, error)) return true;
  fs::path partial;
  for (const fs::path& part : folder) {
    partial /= part;
    if (fs::is_directory(partial, error)) continue;
    // EEXIST is accepted because another process may create the same folder between the test above
    // and this call.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      error = std::error_code(errno, std::generic_category());
      return false;
    }
  }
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
