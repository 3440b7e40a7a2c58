// SPDX-License-Identifier: GPL-3.0-or-later
// What every map reader promises of a result, for the fuzz targets of the OSM
// XML and the PBF reader: a check that fails stops the fuzzer on the input.
#pragma once

#include <cmath>

#include "map/OsmReader.h"

inline void fuzzCheck(bool condition) {
  if (!condition) __builtin_trap();
}

// A map that was read keeps only drawable ways (a class, two points or more, a
// layer from -10 to 10, finite positions); one that was not has no ways and
// an error text.
inline void checkMapResult(const OsmReadResult& result) {
  if (result.ok()) {
    for (const OsmWay& way : result.ways) {
      fuzzCheck(way.feature != OsmFeature::None);
      fuzzCheck(way.points.size() >= 2);
      fuzzCheck(way.layer >= -10 && way.layer <= 10);
      for (const OsmWayPoint& p : way.points)
        fuzzCheck(std::isfinite(p.latitude) && std::isfinite(p.longitude));
    }
  } else {
    fuzzCheck(result.ways.empty());
    fuzzCheck(!osmReadErrorText(result).empty());
  }
}
