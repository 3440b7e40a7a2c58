// SPDX-License-Identifier: GPL-3.0-or-later
// The OpenStreetMap PBF reader: regional extracts in the binary format, read
// through libosmium into the same map records and classes as the XML reader,
// optionally keeping only the ways near a track.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "map/OsmMap.h"
#include "map/OsmReader.h"
#include "translation.h"

class Track;

// The ground near a set of points: grid cells of about `radius` metres that
// hold a point or a stretch between two consecutive points, and their eight
// neighbours, so every place within `radius` of the line through the points
// is near (and some places up to three cells away).
class MapNearArea {
 public:
  // `points` as latitude, longitude pairs in line order; `radius` in metres.
  MapNearArea(const std::vector<OsmPoint>& points, double radiusMetres);

  bool empty() const { return mCells.empty(); }
  // True when the position lies in a near cell.
  bool contains(double latitude, double longitude) const;
  // True when a point of `way`, or a place on one of its segments, is near.
  bool touches(const OsmWay& way) const;
  // The latitude/longitude box of all near cells.
  double south() const { return mSouth; }
  double north() const { return mNorth; }
  double west() const { return mWest; }
  double east() const { return mEast; }

 private:
  int64_t key(int64_t row, int64_t column) const { return row * 4000003 + column; }
  int64_t row(double latitude) const;
  int64_t column(double longitude) const;
  void mark(double latitude, double longitude);

  double mCellLat = 1, mCellLon = 1;  // cell size, degrees
  std::unordered_set<int64_t> mCells;
  double mSouth = 0, mNorth = 0, mWest = 0, mEast = 0;
};

// True when `path` names a PBF file (ends in ".pbf", any case).
bool isOsmPbfPath(const std::string& path);

// Reads the PBF file at `path`. Ways are classified and described like the XML
// reader's (classifyOsmWay, describeOsmWay); references to nodes the file does
// not hold lose those points, and ways left with fewer than 2 are dropped.
// With `near` set, only the ways that touch it are kept. A file that cannot be
// opened gives CannotOpen; one that is not a valid PBF file Invalid, its detail
// the library's message (osmReadErrorText puts "Invalid OSM map: " before it).
OsmReadResult readOsmPbf(const std::string& path, const MapNearArea* near = nullptr);

// An extract is read whole unless its declared box (or, without one, its file
// size in MB) exceeds this many times the ground around the track.
constexpr double kExtractMuchLarger = 16;
// Everything within this distance of the track is kept from a large extract:
// a quarter of the track's box diagonal, at least 3 km.
double extractNearRadiusMetres(double trackDiagonalMetres);

// Reads the map at `path` with the reader its name asks for: PBF for a
// ".pbf" file, else OSM XML. For a PBF extract much larger than the ground
// around `track` (see kExtractMuchLarger), only the ways near the track are
// kept. `track` may be null (the whole file is read).
OsmReadResult readOsmMapFile(const std::string& path, Translator translate, const Track* track);

// The latitude/longitude box that a PBF file's header declares; false when
// the file has none or cannot be read.
bool osmPbfHeaderBox(const std::string& path, double& south, double& west, double& north,
                     double& east);
