// SPDX-License-Identifier: GPL-3.0-or-later
// The area a map download asks for: a box around a compact track, or a
// corridor along the line of a long one, with a margin that grows with the
// track's size. Plain arithmetic on latitude/longitude points.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "map/OsmMap.h"

class Track;

// Ground distances use a sphere's degree of latitude.
constexpr double kMapMetresPerDegree = 111320;

// A latitude/longitude box, degrees. A box across the antimeridian has its
// west edge east of its east edge (west 179.99, east -179.99).
struct MapBox {
  double south = 0, west = 0, north = 0, east = 0;
};

// The box around all points of `track` with a margin of mapMarginMetres of
// the track's diagonal on every side (250 m to 3 km), clamped to +-90 and
// +-180; empty without points. A track across the antimeridian gets the short
// box across it.
std::optional<MapBox> mapDownloadBox(const Track& track);
// "south,west,north,east", each with exactly 7 decimals and a "." whatever the
// locale.
std::string mapBoxText(const MapBox& box);

// The finite points of `track` in order.
std::vector<OsmPoint> trackLinePoints(const Track& track);

// Metres along the line through `points`.
double lineLengthMetres(const std::vector<OsmPoint>& points);
// Metres of the diagonal of the points' latitude/longitude box.
double boxDiagonalMetres(const std::vector<OsmPoint>& points);

// The margin around a track whose box has a diagonal of `diagonalMetres`: 15 %
// of it, at least 250 m and at most 3 km, so a walk gets its streets and a
// long ride its valley.
double mapMarginMetres(double diagonalMetres);
// The corridor's half width along a track of that diagonal: 2 % of it, at
// least 300 m and at most 1 km (a corridor runs the whole length, so it stays
// narrow where a box margin may grow).
double mapCorridorRadiusMetres(double diagonalMetres);

// The points of a line kept by the Douglas-Peucker simplification with the
// given tolerance (metres, measured on a plane through the line's mean
// latitude); the first and the last point always stay.
std::vector<OsmPoint> simplifyLine(const std::vector<OsmPoint>& points, double toleranceMetres);

// A corridor: the simplified line and the radius around it that holds every
// place within the wanted radius of the real line.
struct MapCorridor {
  std::vector<OsmPoint> line;
  double radiusMetres = 0;  // the wanted radius plus the simplification's tolerance
  double toleranceMetres = 0;
};

// The most points a corridor line sends; about 20 bytes each in the query.
constexpr size_t kMaxCorridorPoints = 250;

// The corridor of `radiusMetres` around `points`: simplified with a tolerance
// of an eighth of the radius, grown by half again until the line has at most
// kMaxCorridorPoints points.
MapCorridor mapCorridor(const std::vector<OsmPoint>& points, double radiusMetres);

// Square kilometres of ground within `radius` of a line of `lengthMetres`.
double corridorAreaKm2(double lengthMetres, double radiusMetres);

// The largest corridor that is downloaded, square kilometres: about the
// ground of the largest box at mid latitudes, spread along the track.
constexpr double kMaxCorridorAreaKm2 = 400;

// The Overpass QL "around" filter of a corridor:
// "around:R,lat,lon,lat,lon,..." with R in whole metres (rounded up) and the
// positions with 6 decimals and "." whatever the locale.
std::string overpassAroundFilter(const MapCorridor& corridor);
