// SPDX-License-Identifier: GPL-3.0-or-later
// The map fixtures read as the readers read them before their way points went
// to 32-bit fixed point and the PBF reader to two passes: every kept way in
// the same order with the same class, flags, layer and name, and every point
// within the fixed point's resolution. The expected files (osm/read-before/)
// were written by `osm-bench-ways --dump` of the build before the change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "map/OsmReader.h"
#include "map/PbfReader.h"

namespace {

struct DumpedWay {
  std::string header;  // class, flags, layer, point count and name, as dumped
  std::vector<std::pair<double, double>> points;
};

std::vector<DumpedWay> readDump(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<DumpedWay> ways;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("way ", 0) == 0) {
      ways.push_back({line, {}});
      continue;
    }
    std::istringstream numbers(line);
    double lat = 0, lon = 0;
    numbers >> lat >> lon;
    EXPECT_FALSE(ways.empty()) << line;
    if (!ways.empty()) ways.back().points.emplace_back(lat, lon);
  }
  return ways;
}

std::string header(const OsmWay& way) {
  char text[256];
  std::snprintf(text, sizeof text, "way %s area=%d boundary=%d bridge=%d tunnel=%d layer=%d points=%zu name=",
                osmFeatureName(way.feature), way.area, way.boundary, way.bridge, way.tunnel,
                way.layer, way.points.size());
  return text + way.name;
}

struct Case {
  const char* map;       // the file read
  const char* expected;  // its dump before, in osm/read-before/
};

const std::string kFixtures = TARNVIK_FIXTURES_DIR;
const std::string kHere = std::string(TARNVIK_TEST_DIR) + "/osm/";

}  // namespace

TEST(MapReadBefore, FixturesReadAsBefore) {
  const Case cases[] = {
      {"osm/kirchberg-iller.osm", "kirchberg-iller.ways"},
      {"osm/kirchberg-iller.osm.pbf", "kirchberg-iller.ways"},
      {"../fuzz/corpus/fuzz_pbf/kirchberg-iller-uncompressed.osm.pbf", "kirchberg-iller.ways"},
      {"osm/west-oakland.osm", "west-oakland.ways"},
      {"osm/west-oakland.osm.pbf", "west-oakland.ways"},
      {"../fuzz/corpus/fuzz_osm/generated.osm", "generated.ways"},
      {"@editor-single-quotes.osm", "editor-single-quotes.ways"},
      {"@service-answer.osm", "service-answer.ways"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    const std::string name = c.map;
    const std::string path = name[0] == '@' ? kHere + name.substr(1) : kFixtures + "/" + name;
    const OsmReadResult r = isOsmPbfPath(path) ? readOsmPbf(path) : readOsmMap(path);
    ASSERT_TRUE(r.ok()) << osmReadErrorText(r);
    const std::vector<DumpedWay> before = readDump(kHere + "read-before/" + c.expected);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(r.ways.size(), before.size());
    for (size_t w = 0; w < before.size(); ++w) {
      const OsmWay& way = r.ways[w];
      ASSERT_EQ(header(way), before[w].header) << "way " << w;
      for (size_t k = 0; k < way.points.size(); ++k) {
        // Half of 1e-7 degrees, and the dump's own rounding to 17 digits.
        EXPECT_NEAR(way.points[k].latitude, before[w].points[k].first, 0.5e-7 + 1e-12)
            << "way " << w << " point " << k;
        EXPECT_NEAR(way.points[k].longitude, before[w].points[k].second, 0.5e-7 + 1e-12)
            << "way " << w << " point " << k;
      }
    }
  }
}

// The fuzz seeds the PBF reader refuses are still refused, with the message
// they had.
TEST(MapReadBefore, RefusedExtractsStayRefused) {
  const struct {
    const char* map;
    const char* detail;
  } cases[] = {
      {"osm/kirchberg-iller-nul-in-key.osm.pbf", "NUL"},
      {"osm/position-overflow.osm.pbf", "beyond any coordinate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    const OsmReadResult r = readOsmPbf(kFixtures + "/" + c.map);
    EXPECT_EQ(r.status, OsmReadStatus::Invalid);
    EXPECT_NE(r.detail.find(c.detail), std::string::npos) << r.detail;
    EXPECT_TRUE(r.ways.empty());
  }
}
