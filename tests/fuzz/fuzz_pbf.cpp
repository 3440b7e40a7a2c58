// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the PBF reader: any input gives a clean map or an error
// text, never a read outside the file's blocks, and every kept way keeps the
// reader's promises.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzFile.h"
#include "map/PbfReader.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFile file;
  const std::string& path = file.hold(data, size);
  const OsmReadResult result = readOsmPbf(path);
  if (result.ok()) {
    for (const OsmWay& way : result.ways) {
      check(way.feature != OsmFeature::None);
      check(way.points.size() >= 2);
      check(way.layer >= -10 && way.layer <= 10);
      for (const OsmPoint& p : way.points)
        check(std::isfinite(p.latitude) && std::isfinite(p.longitude));
    }
  } else {
    check(result.ways.empty());
    check(!osmReadErrorText(result).empty());
  }
  double south = 0, west = 0, north = 0, east = 0;
  if (osmPbfHeaderBox(path, south, west, north, east)) {
    check(std::isfinite(south) && std::isfinite(west) && std::isfinite(north) &&
          std::isfinite(east));
  }
  return 0;
}
