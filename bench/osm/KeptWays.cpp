// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the number of kept ways of a map and the bytes they hold: the way
// records, their point arrays and the heap part of their names, as read by the
// viewer's reader. The benchmark compares the reader's peak memory with it.
//
// Usage: osm-bench-ways MAP.osm
#include <cstdio>
#include <string>

#include "map/OsmReader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: osm-bench-ways MAP.osm\n");
    return 2;
  }
  const OsmReadResult result = readOsmMap(argv[1]);
  if (!result.ok()) {
    std::fprintf(stderr, "%s\n", osmReadErrorText(result).c_str());
    return 1;
  }
  const std::string empty;
  size_t bytes = result.ways.capacity() * sizeof(OsmWay);
  size_t points = 0;
  for (const OsmWay& way : result.ways) {
    bytes += way.points.capacity() * sizeof(OsmPoint);
    points += way.points.size();
    if (way.name.capacity() > empty.capacity()) bytes += way.name.capacity() + 1;
  }
  std::printf("ways\t%zu\npoints\t%zu\nbytes\t%zu\n", result.ways.size(), points, bytes);
  return 0;
}
