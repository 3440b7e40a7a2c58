// SPDX-License-Identifier: GPL-3.0-or-later
// The PBF reader: the same ways as the XML reader from the same extract, the
// filter that keeps the ways near a track, and bad files.
#include "map/PbfReader.h"

#include <osmium/builder/attr.hpp>
#include <osmium/io/pbf_output.hpp>
#include <osmium/io/writer.hpp>
#include <osmium/io/reader.hpp>
#include <osmium/memory/buffer.hpp>
#include <protozero/pbf_writer.hpp>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "MapTestSupport.h"
#include "map/OsmReader.h"

namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name) {
  return std::string(TARNVIK_FIXTURES_DIR) + "/osm/" + name;
}

// PBF keeps positions in steps of 1e-7 degrees, as the XML writes them.
constexpr double kStep = 1e-7;

void expectSameWays(const std::vector<OsmWay>& xml, const std::vector<OsmWay>& pbf,
                    const std::string& what) {
  ASSERT_EQ(xml.size(), pbf.size()) << what;
  for (size_t i = 0; i < xml.size(); ++i) {
    const OsmWay &a = xml[i], &b = pbf[i];
    EXPECT_EQ(a.name, b.name) << what << " way " << i;
    EXPECT_EQ(a.feature, b.feature) << what << " way " << i;
    EXPECT_EQ(a.area, b.area) << what << " way " << i;
    EXPECT_EQ(a.boundary, b.boundary) << what << " way " << i;
    EXPECT_EQ(a.bridge, b.bridge) << what << " way " << i;
    EXPECT_EQ(a.tunnel, b.tunnel) << what << " way " << i;
    EXPECT_EQ(a.layer, b.layer) << what << " way " << i;
    ASSERT_EQ(a.points.size(), b.points.size()) << what << " way " << i;
    for (size_t k = 0; k < a.points.size(); ++k) {
      EXPECT_NEAR(a.points[k].latitude, b.points[k].latitude, kStep / 2) << what << " " << i;
      EXPECT_NEAR(a.points[k].longitude, b.points[k].longitude, kStep / 2) << what << " " << i;
    }
  }
}

// An uncompressed PBF file of one data block, built field by field so that
// its strings, indices and tag lists can be anything.
struct HandMadeBlock {
  std::vector<std::string> strings;       // the string table; 0 is ""
  std::vector<int32_t> denseKeysValues;   // of the two dense nodes, 1 and 2
  std::vector<uint32_t> wayKeys, wayValues;  // of the way through them
};

std::string pbfBlob(const char* type, const std::string& block) {
  std::string blob, header, out;
  protozero::pbf_writer(blob).add_bytes(1, block);  // Blob.raw
  protozero::pbf_writer headerWriter(header);
  headerWriter.add_string(1, type);
  headerWriter.add_int32(3, static_cast<int32_t>(blob.size()));
  const uint32_t size = static_cast<uint32_t>(header.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(size >> shift));
  return out + header + blob;
}

std::string handMadePbf(const HandMadeBlock& made) {
  std::string headerBlock;
  {
    protozero::pbf_writer header(headerBlock);
    header.add_string(4, "OsmSchema-V0.6");  // required features
    header.add_string(4, "DenseNodes");
  }
  std::string block, table, group, dense, way;
  {
    protozero::pbf_writer writer(table);
    for (const std::string& text : made.strings) writer.add_bytes(1, text);
  }
  {
    protozero::pbf_writer writer(dense);
    const std::vector<int64_t> ids{1, 1}, lats{481360000, 10000}, lons{100690000, 10000};
    writer.add_packed_sint64(1, ids.begin(), ids.end());  // delta coded
    writer.add_packed_sint64(8, lats.begin(), lats.end());
    writer.add_packed_sint64(9, lons.begin(), lons.end());
    writer.add_packed_int32(10, made.denseKeysValues.begin(), made.denseKeysValues.end());
  }
  {
    protozero::pbf_writer writer(way);
    const std::vector<int64_t> refs{1, 1};
    writer.add_int64(1, 10);
    writer.add_packed_uint32(2, made.wayKeys.begin(), made.wayKeys.end());
    writer.add_packed_uint32(3, made.wayValues.begin(), made.wayValues.end());
    writer.add_packed_sint64(8, refs.begin(), refs.end());
  }
  {
    protozero::pbf_writer writer(group);
    writer.add_message(2, dense);
    writer.add_message(3, way);
  }
  {
    protozero::pbf_writer writer(block);
    writer.add_message(1, table);
    writer.add_message(2, group);
  }
  return pbfBlob("OSMHeader", headerBlock) + pbfBlob("OSMData", block);
}

}  // namespace

TEST(PbfReader, ExtractGivesTheWaysOfItsXmlForm) {
  // Both fixtures were converted by osmium cat; every kept way, its class,
  // flags, name and points must match what the XML reader keeps.
  for (const char* name : {"west-oakland", "kirchberg-iller"}) {
    const OsmReadResult xml = readOsmMap(fixture(std::string(name) + ".osm"));
    const OsmReadResult pbf = readOsmPbf(fixture(std::string(name) + ".osm.pbf"));
    ASSERT_TRUE(xml.ok()) << name;
    ASSERT_TRUE(pbf.ok()) << name << ": " << pbf.detail;
    EXPECT_GT(xml.ways.size(), 20u) << name;
    expectSameWays(xml.ways, pbf.ways, name);
  }
}

TEST(PbfReader, HeaderBoxIsTheExtractsBounds) {
  double south = 0, west = 0, north = 0, east = 0;
  ASSERT_TRUE(osmPbfHeaderBox(fixture("kirchberg-iller.osm.pbf"), south, west, north, east));
  // The <bounds> element of the XML form.
  EXPECT_NEAR(south, 48.135, kStep);
  EXPECT_NEAR(west, 10.068, kStep);
  EXPECT_NEAR(north, 48.137, kStep);
  EXPECT_NEAR(east, 10.071, kStep);
}

TEST(PbfReader, NearAreaKeepsOnlyTheWaysNearTheTrack) {
  const OsmReadResult all = readOsmPbf(fixture("west-oakland.osm.pbf"));
  ASSERT_TRUE(all.ok());
  // A short track from the first point of one way, 80 m to the north-east;
  // 60 m around it is near.
  const OsmWayPoint& first = all.ways[all.ways.size() / 3].points.front();
  const OsmPoint start{first.latitude, first.longitude};
  const double north = start.latitude;
  const std::vector<OsmPoint> track = {start,
                                       {start.latitude + 0.0005, start.longitude + 0.0007}};
  const double radius = 60;
  const MapNearArea near(track, radius);
  const OsmReadResult kept = readOsmPbf(fixture("west-oakland.osm.pbf"), &near);
  ASSERT_TRUE(kept.ok());
  EXPECT_LT(kept.ways.size(), all.ways.size() / 2);
  EXPECT_GT(kept.ways.size(), 0u);
  // Worked out independently: a way whose nearest point or segment sample is
  // within the radius of the track's line must be kept; one farther than four
  // radii (beyond any neighbouring cell) must not.
  const double metresPerDegree = 111320, cosLat = std::cos(north * M_PI / 180);
  auto distanceToTrack = [&](const OsmPoint& p) {
    const double ax = track[0].longitude * cosLat, ay = track[0].latitude;
    const double bx = track[1].longitude * cosLat, by = track[1].latitude;
    const double px = p.longitude * cosLat, py = p.latitude;
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(ax + t * dx - px, ay + t * dy - py) * metresPerDegree;
  };
  size_t mustKeep = 0, keptOfThose = 0;
  for (const OsmWay& way : all.ways) {
    double nearest = INFINITY;
    for (const OsmWayPoint& p : way.points) {
      nearest = std::min(nearest, distanceToTrack({p.latitude, p.longitude}));
    }
    bool isKept = false;
    for (const OsmWay& k : kept.ways) isKept |= k.points.size() == way.points.size() &&
                                                 k.points.front().latitude == way.points.front().latitude &&
                                                 k.points.front().longitude == way.points.front().longitude;
    if (nearest <= radius) {
      ++mustKeep;
      keptOfThose += isKept;
    }
    if (nearest > 4 * radius) {
      // A long segment may still cross the near cells between far points.
      bool longSegment = false;
      for (size_t i = 1; i < way.points.size(); ++i) {
        longSegment |= std::hypot((way.points[i].longitude - way.points[i - 1].longitude) * cosLat,
                                  way.points[i].latitude - way.points[i - 1].latitude) *
                           metresPerDegree > 2 * radius;
      }
      if (!longSegment) {
        EXPECT_FALSE(isKept) << way.name << " at " << nearest << " m";
      }
    }
  }
  EXPECT_GT(mustKeep, 0u);
  EXPECT_EQ(keptOfThose, mustKeep);
}

TEST(PbfReader, NearAreaFindsSegmentsThatCrossItWithoutAPointInside) {
  // A track along 48.0 N; a way from far south to far north crossing it with
  // only its two end points, and a way that stays 2 km away.
  const MapNearArea near({{48.0, 11.0}, {48.0, 11.02}}, 200);
  OsmWay crossing;
  crossing.points = {{47.9, 11.01}, {48.1, 11.01}};
  OsmWay away;
  away.points = {{48.02, 11.0}, {48.02, 11.02}};
  EXPECT_TRUE(near.touches(crossing));
  EXPECT_FALSE(near.touches(away));
  // Points on the track's line between its two points are near; 100 m off it
  // still, 2 km not.
  EXPECT_TRUE(near.contains(48.0, 11.013));
  EXPECT_TRUE(near.contains(48.0009, 11.005));
  EXPECT_FALSE(near.contains(48.018, 11.005));
  EXPECT_FALSE(MapNearArea({}, 100).touches(crossing));
}

TEST(PbfReader, BadFilesAreReportedAndNeverThrow) {
  const fs::path dir = fs::temp_directory_path() / "tarnvik-pbf-test";
  fs::create_directories(dir);
  const std::string missing = (dir / "missing.osm.pbf").string();
  fs::remove(missing);
  const OsmReadResult none = readOsmPbf(missing);
  EXPECT_EQ(none.status, OsmReadStatus::CannotOpen);
  EXPECT_EQ(osmReadErrorText(none), "Could not open OSM map: " + missing);
  // A folder and a pipe are refused at once (the pipe is never waited for).
  const std::string folder = (dir / "folder.osm.pbf").string();
  fs::create_directories(folder);
  const std::string pipe = (dir / "pipe.osm.pbf").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {folder, pipe}) {
    const OsmReadResult refused = readOsmPbf(path);
    EXPECT_EQ(refused.status, OsmReadStatus::CannotOpen) << path;
    ASSERT_NE(refused.reason, nullptr) << path;
    EXPECT_STREQ(refused.reason, "not a regular file") << path;
  }

  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"xml.osm.pbf", "<?xml version='1.0'?><osm></osm>\n"},
      {"empty.osm.pbf", ""},
      {"garbage.osm.pbf", std::string("\x00\x00\x00\x0d\x0a\x09OSMHeader\x18\xff\xff\xff\x7f", 20)},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / c.name).string();
    std::ofstream(path, std::ios::binary) << c.bytes;
    const OsmReadResult r = readOsmPbf(path);
    if (c.bytes.empty()) {
      // An empty file holds no ways: an empty map, as an empty XML map is.
      EXPECT_TRUE(r.ok() || r.status == OsmReadStatus::Invalid) << c.name;
      EXPECT_TRUE(r.ways.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(r.status, OsmReadStatus::Invalid) << c.name;
    EXPECT_TRUE(r.ways.empty()) << c.name;
    EXPECT_EQ(osmReadErrorText(r).rfind("Invalid OSM map: ", 0), 0u) << c.name;
    EXPECT_GT(osmReadErrorText(r).size(), std::string("Invalid OSM map: ").size()) << c.name;
  }
  fs::remove_all(dir);
}

TEST(PbfReader, StringsIndicesAndTagPairsAreCheckedBeforeTheyAreUsed) {
  // A NUL inside a string of a block's table shifts the NUL-separated tags
  // libosmium builds, whose walk then runs past the object: such a file, and
  // one whose tags name strings the table lacks or do not pair, is refused
  // with what is wrong.
  const fs::path dir = fs::temp_directory_path() / "tarnvik-pbf-strings-test";
  fs::create_directories(dir);
  const std::vector<std::string> strings{"", "highway", "residential", "name", "Dorfstrasse"};
  struct Case {
    const char* name;
    HandMadeBlock block;
    const char* detail;  // empty: read, one way named "Dorfstrasse"
  } cases[] = {
      {"good", {strings, {3, 4, 0, 0}, {1, 3}, {2, 4}}, ""},
      {"NUL in a way's key", {{"", std::string("high\0way", 8), "residential"}, {0, 0}, {1}, {2}},
       "a tag key holds a NUL byte (string 1 of the table)"},
      {"NUL in a way's value", {{"", "highway", std::string("resi\0dential", 12)}, {0, 0}, {1}, {2}},
       "a tag value holds a NUL byte (string 2 of the table)"},
      {"NUL at a dense node value's end",
       {{"", "highway", "residential", "name", std::string("Dorf\0", 5)}, {3, 4, 0, 0}, {1}, {2}},
       "a tag value holds a NUL byte (string 4 of the table)"},
      {"way key past the table", {strings, {0, 0}, {1, 5}, {2, 4}},
       "a tag key names string 5 of a table of 5"},
      {"dense value past the table", {strings, {3, 77, 0, 0}, {1}, {2}},
       "a tag value names string 77 of a table of 5"},
      {"negative dense key", {strings, {-3, 4, 0, 0}, {1}, {2}}, "a node's tag names string -3"},
      {"way with more keys than values", {strings, {0, 0}, {1, 3}, {2}},
       "a way has 2 tag keys but 1 values"},
      {"dense key without its value", {strings, {0, 3}, {1}, {2}},
       "a node's last tag key has no value"},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / "made.osm.pbf").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << handMadePbf(c.block);
    const OsmReadResult r = readOsmPbf(path);
    if (std::string(c.detail).empty()) {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.detail;
      ASSERT_EQ(r.ways.size(), 1u) << c.name;
      EXPECT_EQ(r.ways[0].name, "Dorfstrasse") << c.name;
      continue;
    }
    EXPECT_EQ(r.status, OsmReadStatus::Invalid) << c.name;
    EXPECT_TRUE(r.ways.empty()) << c.name;
    EXPECT_NE(r.detail.find(std::string("data block 1: ") + c.detail), std::string::npos)
        << c.name << ": " << r.detail;
  }

  // The real extract with "addr:housenumber" turned into "addr:ho\0senumber"
  // (uncompressed, as osmium cat writes it with pbf_compression=none).
  const OsmReadResult mutant = readOsmPbf(fixture("kirchberg-iller-nul-in-key.osm.pbf"));
  EXPECT_EQ(mutant.status, OsmReadStatus::Invalid);
  EXPECT_NE(mutant.detail.find("a tag key holds a NUL byte"), std::string::npos) << mutant.detail;

  // A dense node whose latitude, times the block's granularity, overflows the
  // arithmetic libosmium does unchecked (an input the PBF fuzz target made):
  // refused before libosmium decodes it.
  const OsmReadResult far = readOsmPbf(fixture("position-overflow.osm.pbf"));
  EXPECT_EQ(far.status, OsmReadStatus::Invalid);
  EXPECT_NE(far.detail.find("lies beyond any coordinate"), std::string::npos) << far.detail;

  // The same checks when libosmium hands the blocks over from its input
  // queue (a file in memory) rather than the open file.
  for (const char* name : {"kirchberg-iller-nul-in-key.osm.pbf", "kirchberg-iller.osm.pbf"}) {
    std::string bytes(fs::file_size(fixture(name)), '\0');
    std::ifstream(fixture(name), std::ios::binary).read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    const bool mutated = std::string(name).find("nul") != std::string::npos;
    size_t ways = 0;
    try {
      osmium::io::Reader reader{osmium::io::File{bytes.data(), bytes.size(), "pbf"},
                                osmium::osm_entity_bits::way};
      while (osmium::memory::Buffer buffer = reader.read()) {
        ways += static_cast<size_t>(std::distance(buffer.begin(), buffer.end()));
      }
      reader.close();
      EXPECT_FALSE(mutated) << name;
      EXPECT_GT(ways, 40u) << name;
    } catch (const osmium::pbf_error& error) {
      EXPECT_TRUE(mutated) << name << ": " << error.what();
      EXPECT_NE(std::string(error.what()).find("NUL byte"), std::string::npos) << error.what();
    }
  }
  fs::remove_all(dir);
}

TEST(PbfReader, PbfPathsAreKnownByTheirEnding) {
  struct Case {
    const char* path;
    bool pbf;
  } cases[] = {{"a.osm.pbf", true}, {"A.OSM.PBF", true}, {"x.pbf", true},
               {"a.osm", false},    {"pbf", false},      {"a.pbf.osm", false}};
  for (const Case& c : cases) EXPECT_EQ(isOsmPbfPath(c.path), c.pbf) << c.path;
}

TEST(PbfReader, MapFilesAreReadByTheirNameAndSmallExtractsWhole) {
  // A track in the middle of the Oakland extract: the extract is no larger
  // than the track's surroundings, so every way is kept, as readOsmPbf alone
  // keeps them; the XML form goes to the XML reader.
  const auto track = maptest::makeTrack({{37.807, -122.300}, {37.808, -122.299}});
  const OsmReadResult whole = readOsmPbf(fixture("west-oakland.osm.pbf"));
  const OsmReadResult viaName = readOsmMapFile(fixture("west-oakland.osm.pbf"), untranslated,
                                               track.get());
  ASSERT_TRUE(viaName.ok()) << viaName.detail;
  EXPECT_EQ(viaName.ways.size(), whole.ways.size());
  const OsmReadResult xml = readOsmMapFile(fixture("west-oakland.osm"), untranslated, track.get());
  ASSERT_TRUE(xml.ok());
  expectSameWays(xml.ways, viaName.ways, "by name");
  // No track: read whole as well.
  EXPECT_EQ(readOsmMapFile(fixture("west-oakland.osm.pbf"), untranslated, nullptr).ways.size(),
            whole.ways.size());
  EXPECT_EQ(extractNearRadiusMetres(1000), 3000);
  EXPECT_EQ(extractNearRadiusMetres(40000), 10000);
}

// An extract of 0.6 x 0.6 degrees (about 45 x 67 km), written with libosmium
// and declaring its box: a named street every 0.01 degrees north to south.
// A 2 km track in its south-west corner keeps only the streets near it.
TEST(PbfReader, LargeExtractKeepsOnlyTheWaysNearTheTrack) {
  const fs::path dir = fs::temp_directory_path() / "tarnvik-pbf-large";
  fs::create_directories(dir);
  const std::string path = (dir / "region.osm.pbf").string();
  {
    using namespace osmium::builder::attr;
    osmium::io::Header header;
    header.add_box(osmium::Box{osmium::Location{11.0, 48.0}, osmium::Location{11.6, 48.6}});
    osmium::io::Writer writer{osmium::io::File{path, "pbf"}, header, osmium::io::overwrite::allow};
    osmium::memory::Buffer buffer{1 << 20, osmium::memory::Buffer::auto_grow::yes};
    for (int column = 0; column < 61; ++column) {
      for (int row = 0; row < 2; ++row) {
        osmium::builder::add_node(buffer, _id(1 + column * 2 + row),
                                  _location(11.0 + column * 0.01, 48.0 + row * 0.6));
      }
    }
    std::vector<std::string> names;
    for (int column = 0; column < 61; ++column) names.push_back("Strasse " + std::to_string(column));
    for (int column = 0; column < 61; ++column) {
      osmium::builder::add_way(buffer, _id(1000 + column),
                               _nodes({osmium::object_id_type(1 + column * 2),
                                       osmium::object_id_type(2 + column * 2)}),
                               _tag("highway", "residential"), _tag("name", names[column].c_str()));
    }
    writer(std::move(buffer));
    writer.close();
  }
  const OsmReadResult whole = readOsmPbf(path);
  ASSERT_TRUE(whole.ok()) << whole.detail;
  EXPECT_EQ(whole.ways.size(), 61u);
  // Along 48.3 N from 11.005 E to 11.03 E, about 1.9 km: near is within 3 km,
  // that is 0.04 degrees of longitude, of it, so the streets from 11.00 to
  // 11.07 E (and at most one cell more) stay.
  const auto track = maptest::makeTrack({{48.3, 11.005}, {48.3, 11.03}});
  const OsmReadResult near = readOsmMapFile(path, untranslated, track.get());
  ASSERT_TRUE(near.ok()) << near.detail;
  std::vector<std::string> kept;
  for (const OsmWay& way : near.ways) kept.push_back(way.name);
  for (int column = 0; column <= 7; ++column) {
    EXPECT_NE(std::find(kept.begin(), kept.end(), "Strasse " + std::to_string(column)), kept.end())
        << column;
  }
  EXPECT_LE(kept.size(), 14u);
  EXPECT_GE(kept.size(), 8u);
  fs::remove_all(dir);
}

// The positions the ways need are looked up among the needed ids whatever
// order the nodes come in: ascending with small and huge gaps, negative ids,
// descending, scrambled, an id given twice (its last position counts), and
// references to nodes the extract lacks (their points are left out).
TEST(PbfReader, NodesInAnyOrderGiveTheWaysTheirPositions) {
  const fs::path dir = fs::temp_directory_path() / "tarnvik-pbf-orders";
  fs::create_directories(dir);
  const std::string path = (dir / "orders.osm.pbf").string();
  struct Order {
    const char* what;
    std::vector<osmium::object_id_type> ids;
  };
  std::vector<Order> orders;
  {
    Order o{"ascending, gaps from 1 to 2^40", {}};
    osmium::object_id_type id = -5;
    for (int i = 0; i < 300; ++i) {
      o.ids.push_back(id);
      id += i % 50 == 0 ? (osmium::object_id_type{1} << 40) : 1 + i % 3;
    }
    orders.push_back(o);
    std::reverse(o.ids.begin(), o.ids.end());
    o.what = "descending";
    orders.push_back(o);
    for (size_t i = 0; i < o.ids.size(); ++i) std::swap(o.ids[i], o.ids[(i * 7919) % o.ids.size()]);
    o.what = "scrambled";
    orders.push_back(o);
  }
  for (const Order& o : orders) {
    SCOPED_TRACE(o.what);
    std::map<osmium::object_id_type, std::pair<double, double>> last;  // what the file says
    {
      using namespace osmium::builder::attr;
      osmium::io::Writer writer{osmium::io::File{path, "pbf"}, osmium::io::overwrite::allow};
      osmium::memory::Buffer buffer{1 << 20, osmium::memory::Buffer::auto_grow::yes};
      auto node = [&](osmium::object_id_type id, size_t i) {
        const double lat = 48.0 + static_cast<double>(i) * 1e-4, lon = 11.0 + static_cast<double>(i % 97) * 1e-3;
        osmium::builder::add_node(buffer, _id(id), _location(lon, lat));
        last[id] = {osmium::Location{lon, lat}.lat(), osmium::Location{lon, lat}.lon()};
      };
      for (size_t i = 0; i < o.ids.size(); ++i) node(o.ids[i], i);
      node(o.ids[10], 400);  // given again: this position counts
      // One way over every node in file order, one over every third from the
      // end, each with a reference to a node that is not in the file.
      std::vector<osmium::object_id_type> all = o.ids, third;
      all.insert(all.begin() + 5, 999999999);
      for (size_t i = o.ids.size(); i-- > 0;) {
        if (i % 3 == 0) third.push_back(o.ids[i]);
      }
      third.push_back(-999999);
      osmium::builder::add_way(buffer, _id(1), _nodes(all), _tag("highway", "path"));
      osmium::builder::add_way(buffer, _id(2), _nodes(third), _tag("highway", "track"));
      writer(std::move(buffer));
      writer.close();
    }
    const OsmReadResult r = readOsmPbf(path);
    ASSERT_TRUE(r.ok()) << r.detail;
    ASSERT_EQ(r.ways.size(), 2u);
    std::vector<osmium::object_id_type> third;
    for (size_t i = o.ids.size(); i-- > 0;) {
      if (i % 3 == 0) third.push_back(o.ids[i]);
    }
    const std::vector<osmium::object_id_type>* refs[] = {&o.ids, &third};
    for (size_t w = 0; w < 2; ++w) {
      ASSERT_EQ(r.ways[w].points.size(), refs[w]->size()) << w;
      for (size_t k = 0; k < refs[w]->size(); ++k) {
        const auto& expected = last.at((*refs[w])[k]);
        ASSERT_EQ(r.ways[w].points[k].latitude, expected.first) << w << " " << k;
        ASSERT_EQ(r.ways[w].points[k].longitude, expected.second) << w << " " << k;
      }
    }
  }
  fs::remove_all(dir);
}
