// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the OSM XML reader: any input gives a clean map or an error
// text, and every kept way keeps the reader's promises.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "FuzzFile.h"
#include "MapResultCheck.h"
#include "map/OsmReader.h"

namespace {

void check(bool condition) { fuzzCheck(condition); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::istringstream in(text);
  const OsmReadResult result = readOsmMap(in);
  // The file path reads the same bytes the same way.
  static FuzzFile file;
  const OsmReadResult fromFile = readOsmMap(file.hold(data, size));
  check(fromFile.status == result.status && fromFile.ways.size() == result.ways.size());
  checkMapResult(result);
  if (!result.ok()) check(!result.detail.empty());

  // The attribute and number helpers on the first line.
  const std::string line = text.substr(0, text.find('\n'));
  for (const char* name : {"id", "lat", "k", "v"}) {
    const std::string value = xmlAttribute(line, name);
    check(value.size() <= line.size());
    try {
      check(std::isfinite(xmlNumber(value)));
    } catch (const std::invalid_argument&) {
    }
  }
  return 0;
}
