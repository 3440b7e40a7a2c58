// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <ostream>
#include <string>

#include "info/InfoCommands.h"
#include "map/OsmReader.h"
#include "map/PbfReader.h"

// Reads a map file and reports how many ways it holds, then counts per feature class and, on
// request, each way. The counts are gathered in one pass before anything is printed, so classes
// come out in enumerator order and ways in file order. A read failure is written to the report
// itself as an "error" line, with status 1.
int infoMap(const std::string& path, bool ways, std::ostream& out, std::ostream&) {
  // PBF extracts by their name, whole (no track to keep them near).
  const OsmReadResult result = readOsmMapFile(path, untranslated, nullptr);
  if (!result.ok()) {
    out << "error\t" << infoField(osmReadErrorText(result)) << "\n";
    return 1;
  }

  // The feature's value indexes `counts` unchecked, so no feature may have a value above
  // Building's.
  constexpr int kClasses = static_cast<int>(OsmFeature::Building) + 1;
  struct ClassCount {
    // The initialisers matter: without them the local array would start with indeterminate counts.
    std::size_t ways = 0, points = 0, named = 0;
  } counts[kClasses];
  for (const OsmWay& way : result.ways) {
    ClassCount& count = counts[static_cast<int>(way.feature)];
    ++count.ways;
    count.points += way.points.size();
    if (!way.name.empty()) ++count.named;
  }

  out << "ways\t" << result.ways.size() << "\n";
  for (int c = 0; c < kClasses; ++c) {
    if (counts[c].ways == 0) continue;
    out << "class\t" << osmFeatureName(static_cast<OsmFeature>(c)) << "\t" << counts[c].ways << "\t"
        << counts[c].points << "\t" << counts[c].named << "\n";
  }
  if (ways) {
    std::size_t index = 0;
    for (const OsmWay& way : result.ways) {
      out << "way\t" << index++ << "\t" << osmFeatureName(way.feature) << "\t" << way.points.size()
          << "\t" << way.area << "\t" << way.boundary << "\t" << way.bridge << "\t" << way.tunnel
          << "\t" << way.layer << "\t" << infoField(way.name) << "\n";
    }
  }
  return 0;
}
