// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the PBF reader: any input gives a clean map or an error
// text, never a read outside the file's blocks, and every kept way keeps the
// reader's promises.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzFile.h"
#include "MapResultCheck.h"
#include "map/PbfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFile file;
  const std::string& path = file.hold(data, size);
  checkMapResult(readOsmPbf(path));
  double south = 0, west = 0, north = 0, east = 0;
  if (osmPbfHeaderBox(path, south, west, north, east)) {
    fuzzCheck(std::isfinite(south) && std::isfinite(west) && std::isfinite(north) &&
              std::isfinite(east));
  }
  return 0;
}
