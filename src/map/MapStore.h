// SPDX-License-Identifier: GPL-3.0-or-later
// Where a track's map is looked for and stored: the OSM file beside the GPX
// file, and the user's cache folder for tracks whose folder cannot be written
// (a mounted device, a shared read-only folder, a system folder).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "map/MapDownload.h"

// The cache folder of downloaded maps: $XDG_CACHE_HOME/tarnvik/maps when the
// variable holds an absolute path, else $HOME/.cache/tarnvik/maps; empty when
// neither is usable. The arguments are the values of the two variables (null
// when unset).
std::filesystem::path mapCacheFolder(const char* xdgCacheHome, const char* home);
// The same from this process's environment.
std::filesystem::path mapCacheFolder();

// The name of a track's map in the cache folder: the GPX file's stem, a dash,
// 16 hexadecimal digits of a hash of the GPX file's absolute path and the
// box's text, and ".osm" ("walk-0123456789abcdef.osm"). Another file of the
// same name elsewhere, or another area, gets another name.
std::string mapCacheName(const std::filesystem::path& gpx, const MapBox& box);

// True when the map may be written into `folder`: it is a directory that this
// process may write, and it does not lie on a removable device (below
// /media/ or /run/media/, where the desktop mounts them).
bool mapFolderWritable(const std::filesystem::path& folder);

// The places of one GPX file's map.
struct MapPlaces {
  std::filesystem::path beside;  // <folder>/<stem>.osm
  std::filesystem::path cached;  // <cache folder>/<mapCacheName>; empty without box or cache
  // Where an existing map is read from: `beside` when it is a regular file,
  // else `cached` when that is one; empty when there is none.
  std::filesystem::path existing() const;
  // Where a downloaded map is stored: `beside` when its folder may be written
  // (mapFolderWritable) or when there is no cached place, else `cached`.
  std::filesystem::path destination() const;
};

// Creates the missing folders above `destination` with mode 0700 (the cache
// folder is private to its user). False with `error` set when one cannot be
// made.
bool prepareMapFolder(const std::filesystem::path& destination, std::error_code& error);

// The places of the map of `gpx` for the track area `box` (none: no cached
// place), with the cache folder `cacheFolder`.
MapPlaces mapPlaces(const std::filesystem::path& gpx, const std::optional<MapBox>& box,
                    const std::filesystem::path& cacheFolder);

// The size limit of the cache folder's maps without a setting: 1 GB.
constexpr std::uintmax_t kDefaultMapCacheLimit = 1000ull * 1000 * 1000;

// The size limit of the cache folder's maps from the value of
// TARNVIK_MAP_CACHE_MB (null when unset): a whole number of megabytes
// (1 MB = 1000000 bytes), 0 keeping no map but those in use; unset, empty or
// anything else: kDefaultMapCacheLimit.
std::uintmax_t mapCacheLimit(const char* megabytes);
// The same from this process's environment.
std::uintmax_t mapCacheLimit();

// Keeps the maps of the cache folder `folder` (its regular files ending in
// ".osm"; the ".part" files of downloads under way are not counted) within
// `limit` bytes together: removes the maps used longest ago first (by their
// modification time, which `opened` gets anew), never `opened` nor any of
// `inUse`, until the rest fits. `opened` is the map being read now (anywhere:
// outside the folder it is only kept). Returns the maps removed, oldest
// first; a folder that is missing or cannot be read removes nothing.
std::vector<std::filesystem::path> keepMapCacheWithinLimit(
    const std::filesystem::path& folder, std::uintmax_t limit,
    const std::filesystem::path& opened, const std::vector<std::filesystem::path>& inUse);
