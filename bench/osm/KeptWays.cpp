// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the number of kept ways of a map and the bytes they hold: the way
// records, their point arrays and the heap part of their names, as read by the
// viewer's reader. The benchmark compares the reader's peak memory with it.
// With --dump, prints every kept way instead: one line of its class, flags,
// layer and name, then one line per point (latitude, longitude), so that two
// builds' readings of a map can be compared.
//
// Usage: osm-bench-ways [--dump] MAP.osm|MAP.osm.pbf
#include <cstdio>
#include <cstring>
#include <string>

#include "map/OsmReader.h"
#include "map/PbfReader.h"

int main(int argc, char** argv) {
  const bool dump = argc == 3 && std::strcmp(argv[1], "--dump") == 0;
  if (argc != 2 && !dump) {
    std::fprintf(stderr, "Usage: osm-bench-ways [--dump] MAP.osm|MAP.osm.pbf\n");
    return 2;
  }
  const std::string path = argv[argc - 1];
  const OsmReadResult result = isOsmPbfPath(path) ? readOsmPbf(path) : readOsmMap(path);
  if (!result.ok()) {
    std::fprintf(stderr, "%s\n", osmReadErrorText(result).c_str());
    return 1;
  }
  if (dump) {
    for (const OsmWay& way : result.ways) {
      std::printf("way %s area=%d boundary=%d bridge=%d tunnel=%d layer=%d points=%zu name=%s\n",
                  osmFeatureName(way.feature), way.area, way.boundary, way.bridge, way.tunnel,
                  way.layer, way.points.size(), way.name.c_str());
      for (const auto& p : way.points) {
        std::printf("%.17g %.17g\n", static_cast<double>(p.latitude),
                    static_cast<double>(p.longitude));
      }
    }
    return 0;
  }
  const std::string empty;
  size_t bytes = result.ways.capacity() * sizeof(OsmWay);
  size_t points = 0;
  for (const OsmWay& way : result.ways) {
    bytes += way.points.capacity() * sizeof(way.points[0]);
    points += way.points.size();
    if (way.name.capacity() > empty.capacity()) bytes += way.name.capacity() + 1;
  }
  std::printf("ways\t%zu\npoints\t%zu\nbytes\t%zu\n", result.ways.size(), points, bytes);
  return 0;
}
