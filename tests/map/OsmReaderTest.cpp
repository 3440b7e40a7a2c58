// SPDX-License-Identifier: GPL-3.0-or-later
// The OSM XML reader: attributes, numbers, the line scanner's rules, real
// extracts, the forms other writers use, and bad input.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "map/OsmReader.h"

namespace fs = std::filesystem;

namespace {

// Feeds a map from memory through the stream overload, so the cases need no files. No translator
// is passed, which is why messages are expected in plain English wherever this helper is used.
OsmReadResult readText(const std::string& text) {
  std::istringstream in(text);
  return readOsmMap(in);
}

// The folder comes from a macro that the build has to define as a string; without it the tests do
// not compile.
std::string fixture(const std::string& name) {
  return std::string(TARNVIK_FIXTURES_DIR) + "/osm/" + name;
}

// Differs from fixture() in the base folder alone, which is a second macro the build has to
// supply.
std::string localFile(const std::string& name) {
  return std::string(TARNVIK_TEST_DIR) + "/osm/" + name;
}

// Opened in binary mode so that line ends arrive just as they are stored. A file that cannot be
// opened yields an empty string and no error, so the callers assert that the map read from the
// text has ways.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Four nodes on a square, used by most cases below.
const char* const kNodes =
    "<osm version=\"0.6\">\n"
    " <node id=\"1\" lat=\"48.1000000\" lon=\"10.1000000\"/>\n"
    " <node id=\"2\" lat=\"48.2\" lon=\"10.1\"/>\n"
    " <node id=\"3\" lat=\"48.2\" lon=\"10.2\"/>\n"
    " <node id=\"4\" lat=\"48.1\" lon=\"10.2\"/>\n";

// Keys and values are written without escaping, so a case that needs "&" or "<" in a value passes
// the entity itself. The id is 100 in every call; two ways built here share it, and the reader is
// expected to return both.
std::string way(const std::vector<int>& refs,
                const std::vector<std::pair<std::string, std::string>>& tags) {
  std::string text = " <way id=\"100\">\n";
  for (int ref : refs) text += "  <nd ref=\"" + std::to_string(ref) + "\"/>\n";
  for (const auto& [k, v] : tags) text += "  <tag k=\"" + k + "\" v=\"" + v + "\"/>\n";
  return text + " </way>\n";
}

// Fields of one way in a form that compares and prints well.
std::string summary(const OsmWay& w) {
  // Flags print as 0 or 1 and the name comes last, so a name with blanks in it cannot be mistaken
  // for another field. Positions are not part of the text; tests that care about them compare the
  // points separately.
  std::ostringstream s;
  s << osmFeatureName(w.feature) << " points=" << w.points.size() << " area=" << w.area
    << " boundary=" << w.boundary << " bridge=" << w.bridge << " tunnel=" << w.tunnel
    << " layer=" << w.layer << " name=" << w.name;
  return s.str();
}

// The order of the ways is kept, so comparing two of these lists also tests that ways come out in
// file order.
std::vector<std::string> summaries(const OsmReadResult& r) {
  std::vector<std::string> out;
  for (const OsmWay& w : r.ways) out.push_back(summary(w));
  return out;
}

// ---------------------------------------------------------------------------
// Attributes and numbers
// ---------------------------------------------------------------------------

TEST(XmlAttribute, FindsWholeNamesAndDecodesValues) {
  // The result is an empty string both for a missing attribute and for an empty one. A name counts
  // when it starts the line or follows white space, and when "=" and a quote come directly after
  // it; the value then runs to the same kind of quote.
  struct Case {
    const char* line;
    const char* name;
    const char* expected;
  };
  // The search has to step over quoted values as units. In the row with v="see id='9'" a plain
  // text search for id= would return 9, although the tag has no such attribute.
  const Case cases[] = {
      {"<node id=\"42\" lat=\"1\"/>", "id", "42"},
      {"<node id='42' lat='1'/>", "id", "42"},
      {"<tag k=\"name\" v='a \"quoted\" word'/>", "v", "a \"quoted\" word"},
      {"<tag k='name' v=\"it's\"/>", "v", "it's"},
      {"id=\"7\"", "id", "7"},        // starts the line
      {"<x\tid=\"7\"/>", "id", "7"},  // after a tab
      {"<nd ref=\"7\"/>\r", "ref", "7"},
      // A longer name ending in the searched one is a different attribute.
      {"<node uid=\"1\" id=\"2\"/>", "id", "2"},
      {"<node uid=\"1\"/>", "id", ""},
      {"<node user=\"x\" changeset=\"5\"/>", "r", ""},
      {"<a xid=\"1\"/>", "id", ""},
      // Text inside a value is never taken for an attribute.
      {"<tag k=\"note\" v=\" id=&quot;9&quot;\" id=\"3\"/>", "id", "3"},
      {"<tag k=\"note\" v=\"see id='9'\"/>", "id", ""},
      // Not in the form name="value".
      {"<node id = \"1\"/>", "id", ""},
      {"<node id= \"1\"/>", "id", ""},
      {"<node id=1/>", "id", ""},
      {"<node id=\"1/>", "id", ""},
      {"<node id=\"1'/>", "id", ""},
      {"<node id=", "id", ""},
      {"", "id", ""},
      {"<node id=\"\" lat=\"1\"/>", "id", ""},
      {"<node id=\"1\" id=\"2\"/>", "id", "1"},  // the first one counts
      // Entities and character references.
      {"<tag v=\"Esther&apos;s &amp; Co\"/>", "v", "Esther's & Co"},
      {"<tag v=\"&lt;&gt;&quot;\"/>", "v", "<>\""},
      {"<tag v=\"Stra&#223;e\"/>", "v", "Straße"},
      {"<tag v=\"Stra&#xDF;e &#x1F6B2;\"/>", "v", "Straße \xF0\x9F\x9A\xB2"},
      {"<tag v=\"&#x20AC;&#8364;\"/>", "v", "€€"},
      {"<tag v=\"&amp;amp;\"/>", "v", "&amp;"},  // decoded once
      // What is not a known entity or an allowed character stays as written.
      {"<tag v=\"A & B\"/>", "v", "A & B"},
      {"<tag v=\"&nbsp;x\"/>", "v", "&nbsp;x"},
      {"<tag v=\"&#0;&#xD800;&#x110000;&#xFFFE;&#;&#x;&#12a;\"/>", "v",
       "&#0;&#xD800;&#x110000;&#xFFFE;&#;&#x;&#12a;"},
      {"<tag v=\"&#99999999999999999999;\"/>", "v", "&#99999999999999999999;"},
      {"<tag v=\"&amp\"/>", "v", "&amp"},
      {"<tag v=\"&#X41;\"/>", "v", "&#X41;"},  // XML writes a lower-case x
      {"<tag v=\"&#9;tab\"/>", "v", "\ttab"},
  };
  // The line and the searched name are both printed, because several rows use the same line form
  // with a different name.
  for (const Case& c : cases)
    EXPECT_EQ(xmlAttribute(c.line, c.name), c.expected) << c.line << " [" << c.name << "]";
}

// The whole text has to be a number: neither leading blanks nor trailing characters are accepted.
// Ids follow looser rules, shown further down, so the two conversions cannot be exchanged for each
// other.
TEST(XmlNumber, AcceptsTheWholeTextAsADoubleOrThrows) {
  const char* const good[] = {"37.8057878", "-122.2919937", "0",  "-0",  "1e-3",
                              "2.5E+2",     "10.",          ".5", "-.5", "0.123456789012345",
                              "1234567.5",  "1e300"};
  for (const char* text : good) {
    double expected = 0;
    // The expected value comes from std::from_chars, which ignores the locale, so a decimal comma
    // in the user's settings has no effect on it. Both sides must be the same double, hence the
    // exact comparison.
    std::from_chars(text, text + std::char_traits<char>::length(text), expected);
    EXPECT_EQ(xmlNumber(text), expected) << text;
  }
  // NaN, infinities and values beyond double are rejected too: they must not
  // reach the map.
  const char* const bad[] = {"",         " 1",    "+1",     "1 ",     "1,5",   "abc",  "1e",
                             "0x10",     "--1",   "nan",    "NAN",    "-nan",  "inf",  "-inf",
                             "infinity", "1e999", "-1e999", "1e-999", "12abc", "1.2.3"};
  // "1e-999" is among the rejected texts, so a value too small for a double is an error too and is
  // not rounded to zero.
  for (const char* text : bad) {
    // A try block is used because the message matters as well as the type: it has to repeat the
    // rejected text unchanged, including blanks as in " 1".
    try {
      xmlNumber(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Invalid XML number: ") + text);
    }
  }
}

// Stands in for a translation catalogue by putting a visible mark before the text. The static
// buffer keeps the returned pointer valid after the call, but the next call overwrites it, so
// whoever calls this twice must copy the first text before the second call.
const char* testTranslate(const char* text) {
  static std::string buffer;
  buffer = std::string("[de] ") + text;
  return buffer.c_str();
}

TEST(XmlNumber, LongTextsAreShortenedInTheMessage) {
  // In UTF-8 the "ß" takes bytes 64 and 65 here. A cut at exactly 64 bytes would leave half a
  // character in the message, so 63 bytes are kept.
  const std::string longText = std::string(63, '1') + "ß" + std::string(1000, 'x');
  try {
    xmlNumber(longText);
    FAIL();
  } catch (const std::invalid_argument& e) {
    // Cut before the two-byte character that would cross the 64th byte.
    EXPECT_EQ(std::string(e.what()), "Invalid XML number: " + std::string(63, '1') + "…");
  }
  // The same shortening has to hold on the way through the reader, or a damaged file could put
  // five million digits into an error message. These are single-byte digits, so the full 64 are
  // kept.
  const OsmReadResult r =
      readText("<osm>\n<node id=\"1\" lat=\"" + std::string(5000000, '9') + "x\" lon=\"1\"/>\n");
  EXPECT_EQ(r.status, OsmReadStatus::Invalid);
  EXPECT_EQ(r.detail, "Invalid XML number: " + std::string(64, '9') + "…");
}

TEST(XmlNumber, MessageGoesThroughTheTranslationHook) {
  try {
    // The mark stands before the fixed words and not before "x1": the rejected text is data and is
    // appended untranslated.
    xmlNumber("x1", testTranslate);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "[de] Invalid XML number: x1");
  }
}

// ---------------------------------------------------------------------------
// The line scanner's rules
// ---------------------------------------------------------------------------

TEST(OsmReader, WayRules) {
  using Tags = std::vector<std::pair<std::string, std::string>>;
  // A case gives the references and tags of a single way placed after the four nodes. References
  // 98 and 99 are never defined and stand for nodes missing from an extract.
  struct Case {
    const char* what;
    std::vector<int> refs;
    Tags tags;
    const char* expected;  // summary, or "" when the way is dropped
  };
  // Two counts must be kept apart. Whether a ring is closed depends on the references as written,
  // at least three with the first equal to the last; whether the way is kept depends on at least
  // two points being found. So 99, 1, 2, 99 is an area with two points, while 1, 1 is a way with
  // two points and no area.
  const Case cases[] = {
      {"two points",
       {1, 2},
       {{"highway", "residential"}},
       "LocalRoad points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name="},
      {"one resolvable node", {1, 99}, {{"highway", "residential"}}, ""},
      {"missing nodes are left out",
       {1, 98, 2, 99, 3},
       {{"highway", "primary"}},
       "PrimaryRoad points=3 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name="},
      {"no class", {1, 2}, {{"amenity", "bench"}}, ""},
      {"empty highway", {1, 2}, {{"highway", ""}}, ""},
      {"closed with two references",
       {1, 1},
       {{"building", "yes"}},
       "Building points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name="},
      {"closed with three references",
       {1, 2, 1},
       {{"building", "yes"}},
       "Building points=3 area=1 boundary=0 bridge=0 tunnel=0 layer=0 name="},
      {"closed with four references",
       {1, 2, 3, 1},
       {{"building", "yes"}},
       "Building points=4 area=1 boundary=0 bridge=0 tunnel=0 layer=0 name="},
      // Closed by references, even when the closing node is missing.
      {"closed, first node missing",
       {99, 1, 2, 99},
       {{"landuse", "grass"}},
       "Grass points=2 area=1 boundary=0 bridge=0 tunnel=0 layer=0 name="},
      {"open ring",
       {1, 2, 3, 4},
       {{"landuse", "forest"}},
       "Forest points=4 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name="},
      {"name",
       {1, 2},
       {{"highway", "service"}, {"name", "Hofweg"}},
       "ServiceRoad points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name=Hofweg"},
      {"name:de first",
       {1, 2},
       {{"name", "Munich"}, {"name:de", "München"}, {"highway", "path"}},
       "Path points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name=München"},
      {"empty name:de",
       {1, 2},
       {{"name:de", ""}, {"name", "Munich"}, {"highway", "path"}},
       "Path points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name=Munich"},
      {"repeated key keeps the last value",
       {1, 2},
       {{"highway", "footway"}, {"highway", "motorway"}, {"name", "A"}, {"name", "B"}},
       "Motorway points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name=B"},
      {"boundary flag on an area",
       {1, 2, 3, 1},
       {{"boundary", "administrative"}, {"landuse", "residential"}},
       "ResidentialArea points=4 area=1 boundary=1 bridge=0 tunnel=0 layer=0 name="},
      {"bridge yes",
       {1, 2},
       {{"highway", "primary"}, {"bridge", "yes"}},
       "PrimaryRoad points=2 area=0 boundary=0 bridge=1 tunnel=0 layer=0 name="},
      {"bridge viaduct",
       {1, 2},
       {{"railway", "rail"}, {"bridge", "viaduct"}},
       "Railway points=2 area=0 boundary=0 bridge=1 tunnel=0 layer=0 name="},
      {"bridge other",
       {1, 2},
       {{"highway", "primary"}, {"bridge", "aqueduct"}},
       "PrimaryRoad points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name="},
      {"bridge Yes",
       {1, 2},
       {{"highway", "primary"}, {"bridge", "Yes"}},
       "PrimaryRoad points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name="},
      {"tunnel yes",
       {1, 2},
       {{"waterway", "drain"}, {"tunnel", "yes"}},
       "Waterway points=2 area=0 boundary=0 bridge=0 tunnel=1 layer=0 name="},
      {"tunnel culvert",
       {1, 2},
       {{"waterway", "drain"}, {"tunnel", "culvert"}},
       "Waterway points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name="},
  };
  for (const Case& c : cases) {
    const OsmReadResult r = readText(std::string(kNodes) + way(c.refs, c.tags) + "</osm>\n");
    ASSERT_TRUE(r.ok()) << c.what;
    // An empty expectation means that the way is dropped and the read still succeeds; a way that
    // cannot be drawn is not an error.
    if (*c.expected == '\0') {
      EXPECT_TRUE(r.ways.empty()) << c.what;
    } else {
      ASSERT_EQ(r.ways.size(), 1u) << c.what;
      EXPECT_EQ(summary(r.ways[0]), c.expected) << c.what;
    }
  }
}

// Reading stops at the first character that does not belong to a decimal number, so "2;3" gives 2
// and "0x10" gives 0. The result is then held to -10 through 10.
TEST(OsmReader, LayerIsADecimalPrefixClamped) {
  struct Case {
    const char* text;
    int layer;
  };
  // The two longest texts do not fit any integer type. They must end at the limit of their own
  // sign, neither wrapping round nor falling back to 0.
  const Case cases[] = {{"5", 5},
                        {"-12", -10},
                        {"12", 10},
                        {"abc", 0},
                        {" 3", 3},
                        {"+2", 2},
                        {"-1", -1},
                        {"2;3", 2},
                        {"1.5", 1},
                        {"", 0},
                        {"0x10", 0},
                        {"99999999999999999999999", 10},
                        {"-99999999999999999999999", -10}};
  for (const Case& c : cases) {
    const OsmReadResult r =
        readText(std::string(kNodes) + way({1, 2}, {{"highway", "primary"}, {"layer", c.text}}));
    // The size is asserted first because the next line reads the first way.
    ASSERT_EQ(r.ways.size(), 1u) << c.text;
    EXPECT_EQ(r.ways[0].layer, c.layer) << "layer \"" << c.text << "\"";
  }
}

// The same text serves as latitude and longitude, so both take the same path through the
// conversion. Values beyond 90 or 180 degrees are not refused; they are held to the range of the
// storage.
TEST(OsmReader, PointsKeepTheWrittenCoordinates) {
  // Every coordinate must come out as the double nearest to what the file
  // says, whatever the number of decimals or the notation.
  const char* const texts[] = {"48.1000000",  "-122.2919937", "0",      "0.0000001",
                               "-0.0000001",  "179.9999999",  "-180",   "214.7483646",
                               "214.7483647", "-214.7483647", "500.25", "89.12345678",
                               "1e-3",        "4.8E1",        "10.",    ".5",
                               "-0",          "-0.0",         "0012.5"};
  std::string text = "<osm>\n";
  int id = 1;
  for (const char* t : texts) {
    // The ids count up from 1 in the order of the texts, so point i of the way belongs to text i.
    // After the loop id is one past the last one used, which the next loop takes as its end.
    text += "<node id=\"" + std::to_string(id++) + "\" lat=\"" + t + "\" lon=\"" + t + "\"/>\n";
  }
  text += "<way id=\"1\">\n";
  for (int i = 1; i < id; ++i) text += "<nd ref=\"" + std::to_string(i) + "\"/>\n";
  text += "<tag k=\"highway\" v=\"path\"/>\n</way>\n";
  const OsmReadResult r = readText(text);
  ASSERT_TRUE(r.ok()) << r.detail;
  ASSERT_EQ(r.ways.size(), 1u);
  ASSERT_EQ(r.ways[0].points.size(), std::size(texts));
  for (size_t i = 0; i < std::size(texts); ++i) {
    // Way points are held to 1e-7 degrees in 32 bits: the number to within
    // half of that, and beyond the range the nearest end of it.
    const double written = xmlNumber(texts[i]);
    // The largest 32-bit integer in steps of 1e-7 degrees is 214.7483647, and the range is
    // symmetric. The text "500.25" must therefore come out as 214.7483647.
    const double limit = 2147483647e-7;
    const double expected = std::max(-limit, std::min(limit, written));
    // Rounding to the nearest step is off by at most half a step: 89.12345678 is held as
    // 89.1234568, a difference of 2e-8. The 1e-13 covers floating point rounding. Beyond the range
    // the limit itself is expected, so there the tolerance is much tighter.
    const double tolerance = std::abs(written) > limit ? 1e-12 : 0.5e-7 + 1e-13;
    const OsmWayPoint& p = r.ways[0].points[i];
    EXPECT_NEAR(p.latitude, expected, tolerance) << texts[i];
    EXPECT_NEAR(p.longitude, expected, tolerance) << texts[i];
    // A zero has no sign in fixed point; any other coordinate keeps its sign.
    if (expected != 0) {
      // The smallest step, -0.0000001, must stay negative. "-0" and "-0.0" are left out by the
      // condition, as an integer zero cannot carry a sign.
      EXPECT_EQ(std::signbit(p.latitude), std::signbit(expected)) << texts[i];
    }
  }
}

// The rows pin what the reader does with elements in unusual places. An empty expected list means
// that the read succeeds without a way, which is different from a failed read.
TEST(OsmReader, ScannerRules) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> expected;
  };
  // The tag that most rows use to give a way a class. Without a class a way is dropped, so a row
  // that tested something else would pass for the wrong reason.
  const std::string road = "  <tag k=\"highway\" v=\"residential\"/>\n";
  // Nodes have to come before the ways that refer to them: the row with the way first ends with
  // nothing, although its nodes follow. Supporting the other order would mean holding back
  // references until the end of the file.
  const Case cases[] = {
      {"references before their nodes",
       "<osm>\n<way id=\"1\">\n<nd ref=\"1\"/>\n<nd ref=\"2\"/>\n" + road + "</way>\n" + kNodes,
       {}},
      {"a second way start discards the first",
       std::string(kNodes) + "<way id=\"1\">\n<nd ref=\"1\"/>\n<tag k=\"name\" v=\"Lost\"/>\n" +
           "<way id=\"2\">\n<nd ref=\"2\"/>\n<nd ref=\"3\"/>\n" + road + "</way>\n",
       {"LocalRoad points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name="}},
      {"tags of one way do not leak into the next",
       std::string(kNodes) +
           way({1, 2}, {{"highway", "primary"}, {"name", "A"}, {"layer", "3"}, {"bridge", "yes"}}) +
           way({2, 3}, {{"building", "yes"}}),
       {"PrimaryRoad points=2 area=0 boundary=0 bridge=1 tunnel=0 layer=3 name=A",
        "Building points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name="}},
      {"nd and tag lines outside a way are ignored",
       std::string(kNodes) + "<nd ref=\"1\"/>\n" + road + way({1, 2}, {{"landuse", "meadow"}}),
       {"Grass points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name="}},
      {"node lines inside a way are ignored",
       std::string(kNodes) + "<way id=\"1\">\n<nd ref=\"1\"/>\n<nd ref=\"5\"/>\n" +
           "<node id=\"5\" lat=\"1\" lon=\"1\"/>\n" + road + "</way>\n",
       {}},
      {"a repeated node id keeps the last position",
       std::string(kNodes) + "<node id=\"1\" lat=\"50\" lon=\"11\"/>\n" +
           way({1, 2}, {{"railway", "tram"}}),
       {"Railway points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name="}},
      {"node lines with a missing attribute are ignored",
       std::string(kNodes) + "<node id=\"5\" lat=\"1\"/>\n<node id=\"6\" lon=\"1\"/>\n" +
           "<node lat=\"1\" lon=\"1\"/>\n<node id=\"7\" lat=\"\" lon=\"1\"/>\n" +
           way({5, 6, 7, 1}, {{"highway", "path"}}),
       {}},
      {"an nd line without ref is ignored",
       std::string(kNodes) + "<way id=\"1\">\n<nd ref=\"1\"/>\n<nd/>\n<nd ref=\"\"/>\n" +
           "<nd ref=\"2\"/>\n" + road + "</way>\n",
       {"LocalRoad points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name="}},
      {"a tag without key is ignored, a tag without value is empty",
       std::string(kNodes) + "<way id=\"1\">\n<nd ref=\"1\"/>\n<nd ref=\"2\"/>\n" +
           "<tag v=\"primary\"/>\n<tag k=\"\" v=\"x\"/>\n<tag k=\"highway\"/>\n</way>\n",
       {}},
      {"an unfinished way at the end is dropped",
       std::string(kNodes) + "<way id=\"1\">\n<nd ref=\"1\"/>\n<nd ref=\"2\"/>\n" + road,
       {}},
      {"relations are ignored",
       std::string(kNodes) + "<relation id=\"9\">\n<member type=\"way\" ref=\"1\" role=\"\"/>\n" +
           "<tag k=\"highway\" v=\"primary\"/>\n</relation>\n" +
           way({3, 4}, {{"waterway", "river"}}),
       {"Waterway points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name="}},
      {"the uid attribute is not the id",
       "<osm>\n<node uid=\"1\" id=\"7\" lat=\"1\" lon=\"1\"/>\n<node uid=\"2\" id=\"8\" lat=\"2\" "
       "lon=\"2\"/>\n" +
           way({7, 8}, {{"highway", "path"}}),
       {"Path points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name="}},
      {"names keep their characters",
       std::string(kNodes) + way({1, 2}, {{"highway", "path"},
                                          {"name", "Esther&apos;s &amp; Stra&#223;e &lt;1&gt;"}}),
       {"Path points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name=Esther's & Straße <1>"}},
      {"the last line needs no line end",
       std::string(kNodes) + "<way id=\"1\">\n<nd ref=\"1\"/>\n<nd ref=\"2\"/>\n" + road + "</way>",
       {"LocalRoad points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name="}},
      {"an empty map", "<osm version=\"0.6\"/>\n", {}},
  };
  for (const Case& c : cases) {
    const OsmReadResult r = readText(c.text);
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.detail;
    // Whole lists are compared, so a surplus way fails just as a missing one does.
    EXPECT_EQ(summaries(r), c.expected) << c.what;
  }
}

// Node 2 is first given a position, then one with nine decimals, then one in whole degrees. A
// precise position kept elsewhere for the second must no longer be found once the third has
// replaced it.
TEST(OsmReader, RepeatedNodeTakesTheLastPosition) {
  const OsmReadResult r =
      readText(std::string(kNodes) + "<node id=\"1\" lat=\"50\" lon=\"11\"/>\n" +
               "<node id=\"2\" lat=\"50.123456789\" lon=\"11\"/>\n" +
               "<node id=\"2\" lat=\"51\" lon=\"12\"/>\n" + way({1, 2}, {{"railway", "tram"}}));
  ASSERT_EQ(r.ways.size(), 1u);
  // Whole degrees come back from the fixed-point form without rounding error, so exact comparison
  // is possible.
  EXPECT_EQ(r.ways[0].points[0].latitude, 50);
  EXPECT_EQ(r.ways[0].points[0].longitude, 11);
  EXPECT_EQ(r.ways[0].points[1].latitude, 51);
  EXPECT_EQ(r.ways[0].points[1].longitude, 12);
}

// A number that cannot be read makes the entire file invalid, in contrast to a missing attribute,
// which makes the reader pass over that one line.
TEST(OsmReader, MalformedNumbersFailTheWholeRead) {
  struct Case {
    std::string line;
    const char* detail;
  };
  // The two long negative and positive ids lie outside the signed 64-bit range; the shorter of
  // them is one below the smallest value. The rows for nd open a way first, because nd lines
  // outside a way are ignored and their number would never be read.
  const Case cases[] = {
      {"<node id=\"5\" lat=\"abc\" lon=\"1\"/>", "Invalid XML number: abc"},
      {"<node id=\"5\" lat=\"1\" lon=\"1,5\"/>", "Invalid XML number: 1,5"},
      {"<node id=\"5\" lat=\"nan\" lon=\"1\"/>", "Invalid XML number: nan"},
      {"<node id=\"5\" lat=\"1e999\" lon=\"1\"/>", "Invalid XML number: 1e999"},
      {"<node id=\"5\" lat=\"1\" lon=\"-inf\"/>", "Invalid XML number: -inf"},
      {"<node id=\"5\" lat=\" 1\" lon=\"1\"/>", "Invalid XML number:  1"},
      {"<node id=\"x5\" lat=\"1\" lon=\"1\"/>", "Invalid XML number: x5"},
      {"<node id=\"99999999999999999999\" lat=\"1\" lon=\"1\"/>",
       "Invalid XML number: 99999999999999999999"},
      {"<node id=\"-9223372036854775809\" lat=\"1\" lon=\"1\"/>",
       "Invalid XML number: -9223372036854775809"},
      {"<node id=\"+-5\" lat=\"1\" lon=\"1\"/>", "Invalid XML number: +-5"},
      {"<way id=\"1\">\n<nd ref=\"18446744073709551616\"/>",
       "Invalid XML number: 18446744073709551616"},
      {"<way id=\"1\">\n<nd ref=\"one\"/>", "Invalid XML number: one"},
  };
  for (const Case& c : cases) {
    // The bad line stands between two good ways. The first has already been read when the error
    // appears, and the result must be empty all the same, so a caller never gets part of a map.
    const OsmReadResult r = readText(std::string(kNodes) + way({1, 2}, {{"highway", "primary"}}) +
                                     c.line + "\n" + way({3, 4}, {{"highway", "primary"}}));
    EXPECT_EQ(r.status, OsmReadStatus::Invalid) << c.line;
    EXPECT_EQ(r.detail, c.detail) << c.line;
    EXPECT_TRUE(r.ways.empty()) << c.line;
    // The detail holds only the cause; the words in front of it are added when the text for the
    // user is built.
    EXPECT_EQ(osmReadErrorText(r), std::string("Invalid OSM map: ") + c.detail);
  }
}

// Ids are more lenient than coordinates: blanks and a plus sign may lead, and reading ends at the
// first character that is no digit, so " +17" is 17 and "18abc" is 18. Both ends of the signed
// 64-bit range are real ids, so a node table cannot use either as a mark for an empty slot without
// further care.
TEST(OsmReader, IdsReadAsSigned64BitWithLeadingSpaceAndTrailingText) {
  const OsmReadResult r = readText(
      "<osm>\n"
      "<node id=\"9223372036854775807\" lat=\"1\" lon=\"1\"/>\n"
      "<node id=\"-9223372036854775808\" lat=\"2\" lon=\"2\"/>\n"
      "<node id=\" +17\" lat=\"3\" lon=\"3\"/>\n"
      "<node id=\"18abc\" lat=\"4\" lon=\"4\"/>\n"
      "<node id=\"-5\" lat=\"5\" lon=\"5\"/>\n"
      "<way id=\"1\">\n"
      "<nd ref=\"9223372036854775807\"/>\n<nd ref=\"-9223372036854775808\"/>\n"
      "<nd ref=\"17\"/>\n<nd ref=\"18\"/>\n<nd ref=\" -5\"/>\n"
      "<tag k=\"highway\" v=\"path\"/>\n</way>\n");
  ASSERT_TRUE(r.ok()) << r.detail;
  ASSERT_EQ(r.ways.size(), 1u);
  ASSERT_EQ(r.ways[0].points.size(), 5u);
  // Each node's latitude is its place in the list, so the values 1 to 5 in order prove that every
  // reference found its own node.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.ways[0].points[i].latitude, i + 1);
}

// The mark appears twice in the first text because two separate phrases are translated: the cause
// while reading and the frame when the error text is built. The hook reuses its buffer, so the
// detail has to be a copy of the first phrase.
TEST(OsmReader, ErrorTextsGoThroughTheTranslationHook) {
  std::istringstream in("<osm>\n<node id=\"1\" lat=\"x\" lon=\"1\"/>\n");
  const OsmReadResult invalid = readOsmMap(in, testTranslate);
  EXPECT_EQ(osmReadErrorText(invalid, testTranslate),
            "[de] Invalid OSM map: [de] Invalid XML number: x");
  const OsmReadResult missing = readOsmMap("/nonexistent/dir/map.osm", testTranslate);
  EXPECT_EQ(missing.status, OsmReadStatus::CannotOpen);
  EXPECT_EQ(osmReadErrorText(missing, testTranslate),
            "[de] Could not open OSM map: /nonexistent/dir/map.osm");
  // A result that was never filled counts as success and has no error text.
  EXPECT_EQ(osmReadErrorText(OsmReadResult()), "");
}

TEST(OsmReader, FilesThatCannotBeRead) {
  const ScratchFolder scratch("tarnvik-osm");
  const fs::path& dir = scratch.dir;
  fs::create_directories(dir / "map.osm");
  // The empty path is treated like a missing file and must not end in an exception. With no reason
  // set, the error text stops after the path.
  for (const std::string& path : {(dir / "missing.osm").string(), std::string()}) {
    const OsmReadResult r = readOsmMap(path);
    EXPECT_EQ(r.status, OsmReadStatus::CannotOpen) << path;
    EXPECT_EQ(r.detail, path);
    EXPECT_EQ(osmReadErrorText(r), "Could not open OSM map: " + path);
  }
}

// Only regular files are read: a pipe is refused without waiting for a
// writer, a device without reading from it, a file past the limit unread.
TEST(OsmReader, OnlyRegularFilesWithinTheLimitAreRead) {
  // The process id in the name keeps test runs that go on at the same time out of each other's
  // folder.
  const fs::path dir = fs::temp_directory_path() / ("tarnvik-osm-kinds-" + std::to_string(::getpid()));
  fs::create_directories(dir / "folder.osm");
  const std::string fifo = (dir / "pipe.osm").string();
  // Opening a pipe for reading normally waits until some process opens it for writing. Nobody does
  // here, so a reader that opened it in the ordinary way would hang the test instead of failing
  // it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = (dir / "huge.osm").string();
  {
    // The temporary stream is closed at the end of this statement, so its bytes are in the file
    // before the size is changed.
    std::ofstream(huge, std::ios::binary) << "<osm>\n";
    fs::resize_file(huge, kMaxOsmFileSize + 1);  // sparse: no blocks on the disk
  }
  const std::string link = (dir / "link.osm").string();
  // The link has the name of a map and points to an endless device. The kind of file must be
  // judged by the target, not by the link or the extension.
  fs::create_symlink("/dev/zero", link);
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {link, "not a regular file"},
      {(dir / "folder.osm").string(), "not a regular file"},
      {huge, "the file is larger than 2 GB"},
  };
  for (const auto& c : cases) {
    // The translator is passed on purpose: the reason must still come back in English, as the next
    // comparison shows, and is translated only in osmReadErrorText.
    const OsmReadResult r = readOsmMap(c.path, testTranslate);
    EXPECT_EQ(r.status, OsmReadStatus::CannotOpen) << c.path;
    // Comparing the text would say little about a null pointer, so a missing reason ends the test
    // here with the path.
    ASSERT_NE(r.reason, nullptr) << c.path;
    EXPECT_STREQ(r.reason, c.reason);
    EXPECT_EQ(osmReadErrorText(r, testTranslate),
              "[de] Could not open OSM map: " + c.path + ": [de] " + c.reason);
  }
  // Removing the folder deletes the link itself and leaves the device it points to alone.
  fs::remove_all(dir);
}

// ---------------------------------------------------------------------------
// Real extracts and the forms other writers use
// ---------------------------------------------------------------------------

std::map<std::string, int> classCounts(const OsmReadResult& r) {
  // A missing key starts at zero, so the increment needs no preparation. Classes that do not occur
  // have no entry, which means that comparing with an expected map also fails on a class nobody
  // expected.
  std::map<std::string, int> counts;
  for (const OsmWay& w : r.ways) ++counts[osmFeatureName(w.feature)];
  return counts;
}

TEST(OsmReaderFixtures, WestOakland) {
  const OsmReadResult r = readOsmMap(fixture("west-oakland.osm"));
  ASSERT_TRUE(r.ok()) << r.detail;
  // The number of ways is the sum of the class counts below, 59. Asserting it first protects the
  // fixed indices used later in the test.
  ASSERT_EQ(r.ways.size(), 59u);
  const std::map<std::string, int> expected = {
      {"SecondaryRoad", 5}, {"LocalRoad", 12}, {"ServiceRoad", 6},     {"Path", 8},
      {"Railway", 2},       {"Grass", 1},      {"ResidentialArea", 1}, {"Parking", 1},
      {"Building", 23}};
  EXPECT_EQ(classCounts(r), expected);
  // Goss Street, the first way: its first node, as written in the file.
  EXPECT_EQ(summary(r.ways[0]),
            "LocalRoad points=8 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name=Goss Street");
  // The elevated railway: bridge and layer.
  EXPECT_EQ(
      summary(r.ways[8]),
      "Railway points=17 area=0 boundary=0 bridge=1 tunnel=0 layer=1 name=Bay Area Rapid Transit");
  // A name written with entities.
  EXPECT_EQ(r.ways[15].name, "Esther's Orbit Room");
  EXPECT_TRUE(r.ways[15].area);
  for (const OsmWay& w : r.ways) {
    EXPECT_GE(w.points.size(), 2u);
    // The extract covers a small area, so a loose box around its middle is enough to notice
    // swapped coordinates, a lost sign or a point left at zero.
    for (const OsmWayPoint& p : w.points) {
      EXPECT_NEAR(p.latitude, 37.81, 0.02);
      EXPECT_NEAR(p.longitude, -122.30, 0.02);
    }
  }
}

TEST(OsmReaderFixtures, KirchbergIller) {
  const OsmReadResult r = readOsmMap(fixture("kirchberg-iller.osm"));
  ASSERT_TRUE(r.ok()) << r.detail;
  ASSERT_EQ(r.ways.size(), 46u);
  const std::map<std::string, int> expected = {
      {"LocalRoad", 4}, {"ServiceRoad", 8}, {"Path", 2}, {"Building", 32}};
  // With 46 ways in all, the four classes must account for every one: 4 + 8 + 2 + 32.
  EXPECT_EQ(classCounts(r), expected);
  EXPECT_EQ(r.ways[0].name, "Goethestraße");
  EXPECT_EQ(r.ways[0].points.size(), 9u);
  EXPECT_EQ(r.ways[1].name, "Haydnstraße");
}

// The same map in the forms other tools write must read the same.
// `other` read well and holds the ways of `plain`, point for point.
void expectSameMap(const OsmReadResult& other, const OsmReadResult& plain) {
  // A failed ASSERT leaves only this helper and not the test that called it, so the caller goes on
  // with its next variant. The macro also requires the function to return void.
  ASSERT_TRUE(other.ok()) << other.detail;
  EXPECT_EQ(summaries(other), summaries(plain));
  ASSERT_EQ(other.ways.size(), plain.ways.size());
  for (size_t i = 0; i < plain.ways.size(); ++i) {
    ASSERT_EQ(other.ways[i].points.size(), plain.ways[i].points.size());
    for (size_t j = 0; j < plain.ways[i].points.size(); ++j) {
      // Both sides were read from the same digits, so the positions must agree exactly and no
      // tolerance is given.
      EXPECT_EQ(other.ways[i].points[j].latitude, plain.ways[i].points[j].latitude);
      EXPECT_EQ(other.ways[i].points[j].longitude, plain.ways[i].points[j].longitude);
    }
  }
}

TEST(OsmReaderFixtures, LineEndsAndByteOrderMark) {
  for (const char* name : {"west-oakland.osm", "kirchberg-iller.osm"}) {
    const std::string lf = fileText(fixture(name));
    // The carriage return is put before each line feed, which gives the line ends of Windows files
    // without a second set of fixtures.
    std::string crlf;
    for (char c : lf) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    const OsmReadResult plain = readText(lf);
    // Two empty maps would be equal as well. This makes sure that the comparison has something to
    // compare.
    ASSERT_FALSE(plain.ways.empty());
    // The byte order mark stands before the XML declaration or root element, so it must be skipped
    // before the reader looks for the root.
    for (const std::string& variant : {crlf, "\xEF\xBB\xBF" + lf, "\xEF\xBB\xBF" + crlf}) {
      SCOPED_TRACE(name);
      expectSameMap(readText(variant), plain);
    }
  }
}

// The same map with its line breaks anywhere: all on one line, several
// elements per line, every attribute on a line of its own, and broken at
// random places between attributes.
TEST(OsmReaderFixtures, AnyLineLayoutReadsTheSame) {
  // The fixed seed makes the broken layout the same in every run, so a failure can be repeated.
  std::mt19937 random(14);
  for (const std::string& path :
       {fixture("west-oakland.osm"), fixture("kirchberg-iller.osm"),
        localFile("service-answer.osm"), localFile("editor-single-quotes.osm")}) {
    SCOPED_TRACE(path);
    const std::string text = fileText(path);
    const OsmReadResult plain = readText(text);
    ASSERT_TRUE(plain.ok()) << plain.detail;
    ASSERT_FALSE(plain.ways.empty());
    // Four layouts are built in one pass: no line ends, every second one kept, a break before each
    // attribute, and breaks before some of the attributes.
    std::string oneLine, pairs, attributes, broken;
    int breaks = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      // Line feeds are handled apart from the other characters, so none of them reaches the
      // one-line text. The assertion after the loop confirms it.
      if (c == '\n') {
        // Every second line end kept: two elements per line.
        if (++breaks % 2 == 0) pairs += '\n';
        continue;
      }
      oneLine += c;
      pairs += c;
      // A blank between attributes (before a name and "=") becomes a line
      // break, or for `broken` a CR LF and tabs now and then.
      const bool beforeAttribute = c == ' ' && i + 1 < text.size() && std::isalpha(
                                       static_cast<unsigned char>(text[i + 1])) &&
                                   text.find('=', i) < text.find_first_of(" >", i + 1);
      attributes += beforeAttribute ? '\n' : c;
      // The random number is drawn only at a blank before an attribute, and a break follows in
      // about one of three cases. It is a CR LF with a tab, so white space of several characters
      // between attributes is covered too.
      broken += beforeAttribute && random() % 3 == 0 ? std::string("\r\n\t") : std::string(1, c);
    }
    ASSERT_EQ(oneLine.find('\n'), std::string::npos);
    for (const std::string& variant : {oneLine, pairs, attributes, broken}) {
      expectSameMap(readText(variant), plain);
    }
  }
}

// One-line maps larger than the reader's buffer, with elements, comments and
// values cut at every kind of place by the buffer's edge.
TEST(OsmReaderFixtures, LongOneLineMapsAcrossTheReadBuffer) {
  // The padding shifts everything after the root element by a few bytes, so in each round a
  // different place in the text falls on the edge of the read buffer.
  for (size_t pad : {0, 1, 7, 100, 4099}) {
    std::string text = "<?xml version=\"1.0\"?><!-- written on one line --><osm version=\"0.6\">";
    text += std::string(pad, ' ');
    const int kNodesCount = 30000;  // about 1.5 MB
    for (int i = 1; i <= kNodesCount; ++i) {
      // Latitude and longitude follow from the id: node 81 lies at 1.5 and 81.25. The expected
      // position can thus be worked out later without storing it.
      text += "<node id=\"" + std::to_string(i) + "\" lat=\"" + std::to_string(i % 80) +
              ".5\" lon=\"" + std::to_string(i % 170) + ".25\"/>";
      // A comment with markup in it, now and then: it is no node.
      if (i % 997 == 0) text += "<!-- <node id=\"1\" lat=\"0\" lon=\"0\"/> -->";
    }
    text += "<way id=\"1\">";
    // Every seventh node is referenced: 1, 8, 15 and so on. For 30000 nodes that makes 4286
    // points, the quotient rounded up.
    for (int i = 1; i <= kNodesCount; i += 7) text += "<nd ref=\"" + std::to_string(i) + "\"/>";
    text += "<tag k=\"highway\" v=\"path\"/><tag k=\"name\" v=\"a > b\"/></way>";
    text += "<way id=\"2\"/><way id=\"3\"><nd ref=\"1\"/><nd ref=\"2\"/>"
            "<tag k=\"building\" v=\"yes\"/></way></osm>";
    // Three ways are written and two are expected, as the self-closed one has no references. The
    // name "a > b" tests that a bracket inside quotes does not end its element.
    const OsmReadResult r = readText(text);
    ASSERT_TRUE(r.ok()) << r.detail;
    ASSERT_EQ(r.ways.size(), 2u) << pad;
    EXPECT_EQ(r.ways[0].name, "a > b");
    ASSERT_EQ(r.ways[0].points.size(), static_cast<size_t>((kNodesCount + 6) / 7));
    for (size_t k = 0; k < r.ways[0].points.size(); ++k) {
      // The inverse of the step above: point k belongs to id 1 + 7k, so point 2 must be node 15.
      // Halves and quarters are exact in binary, which allows the exact comparison.
      const int id = 1 + 7 * static_cast<int>(k);
      ASSERT_EQ(r.ways[0].points[k].latitude, id % 80 + 0.5) << id;
      ASSERT_EQ(r.ways[0].points[k].longitude, id % 170 + 0.25) << id;
    }
    EXPECT_EQ(summary(r.ways[1]),
              "Building points=2 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name=");
    // The comments contain a node with id 1 at latitude 0. Had the reader taken it for an element,
    // this point would be at 0 and not at 1.5.
    EXPECT_EQ(r.ways[1].points[0].latitude, 1.5);
  }
}

// What has no <osm> root element is no map, and says so; the viewer keeps the
// map it shows.
TEST(OsmReaderBadInput, FilesWithoutAnOsmRootAreInvalid) {
  const std::string gpx =
      "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><trk><trkseg>"
      "<trkpt lat=\"48\" lon=\"11\"/></trkseg></trk></gpx>\n";
  // The length is given explicitly because the text starts with zero bytes; without it the string
  // would end before its first character. The node after the header is valid by itself and must
  // still not turn the data into a map.
  const std::string pbf = std::string("\0\0\0\x0e\n\tOSMHeader\x18\xb2\x01\x10\x80", 20) +
                          "<node id=\"1\" lat=\"1\" lon=\"1\"/>";
  // The root has to be the first element. An <osm> after plain text or within another root does
  // not count, nor do nodes without a root.
  const struct {
    const char* what;
    std::string text;
  } bad[] = {
      {"a GPX file", gpx},
      {"a PBF file", pbf},
      {"text", "hello world\n<osm>\n"},
      {"an empty file", ""},
      {"white space", " \n\t\r\n"},
      {"a byte order mark only", "\xEF\xBB\xBF"},
      {"an HTML page", "<!DOCTYPE html>\n<html><body><osm></osm></body></html>"},
      {"another root first", "<osmChange version=\"0.6\"><create>" + std::string(kNodes) +
                                 way({1, 2}, {{"highway", "path"}}) + "</create></osmChange>"},
      {"nodes without the frame", "<node id=\"1\" lat=\"1\" lon=\"1\"/>\n"},
  };
  // All rows end with the same detail, so a user who picks the wrong kind of file gets one clear
  // message whatever the content was.
  for (const auto& c : bad) {
    const OsmReadResult r = readText(c.text);
    EXPECT_EQ(r.status, OsmReadStatus::Invalid) << c.what;
    EXPECT_EQ(r.detail, "the file has no <osm> root element") << c.what;
    EXPECT_EQ(osmReadErrorText(r), "Invalid OSM map: the file has no <osm> root element");
  }
  std::istringstream in("<gpx/>");
  EXPECT_EQ(osmReadErrorText(readOsmMap(in, testTranslate), testTranslate),
            "[de] Invalid OSM map: [de] the file has no <osm> root element");
  // Declaration, comments and document type may come before the root. The last row never closes
  // it, so a missing </osm> is no error.
  const struct {
    const char* what;
    std::string text;
  } good[] = {
      {"the root alone", "<osm/>"},
      {"with a byte order mark, declaration, comment and document type",
       "\xEF\xBB\xBF<?xml version='1.0'?>\r\n<!-- map -->\n<!DOCTYPE osm>\n<osm\n version='0.6'>\n</osm>"},
      {"root with attributes on further lines", "\n\n<osm\r\n\tversion=\"0.6\"\n>"},
  };
  for (const auto& c : good) {
    const OsmReadResult r = readText(c.text);
    EXPECT_TRUE(r.ok()) << c.what << ": " << r.detail;
    EXPECT_TRUE(r.ways.empty()) << c.what;
  }
}

// An editor's file: single quotes, negative ids of new objects, attributes in
// another order, entities in names.
TEST(OsmReaderFixtures, EditorFile) {
  // The expected layer of -1 and the tunnel flag of the third way show that single-quoted tags
  // reach the same rules as double-quoted ones.
  const OsmReadResult r = readOsmMap(localFile("editor-single-quotes.osm"));
  ASSERT_TRUE(r.ok()) << r.detail;
  const std::vector<std::string> expected = {
      "LocalRoad points=3 area=0 boundary=0 bridge=0 tunnel=0 layer=0 name=Mühlweg",
      "Building points=5 area=1 boundary=0 bridge=0 tunnel=0 layer=0 name=Müller & Söhne",
      "Waterway points=2 area=0 boundary=0 bridge=0 tunnel=1 layer=-1 name=Mühlbach",
  };
  EXPECT_EQ(summaries(r), expected);
  ASSERT_EQ(r.ways.size(), 3u);
  // Coordinates with up to seven decimals come back as the very double their text stands for. The
  // point further down has eight, so it is held to half a step only.
  EXPECT_EQ(r.ways[0].points[0].latitude, 48.1361);
  EXPECT_EQ(r.ways[0].points[0].longitude, 10.069);
  EXPECT_NEAR(r.ways[0].points[2].latitude, 48.13631234, 0.5e-7);  // to the fixed point's 1e-7
}

// Overpass and osmium write every node on one line, with its tags below it
// when it has any, and the ways after the nodes.
TEST(OsmReaderFixtures, ServiceAndToolFile) {
  // The boundary in this file is flagged as an area although its class is a line class: the area
  // flag describes the shape of the way, not how its class is drawn.
  const OsmReadResult r = readOsmMap(localFile("service-answer.osm"));
  ASSERT_TRUE(r.ok()) << r.detail;
  const std::vector<std::string> expected = {
      "Motorway points=3 area=0 boundary=0 bridge=1 tunnel=0 layer=1 name=A 7",
      "WaterArea points=4 area=1 boundary=0 bridge=0 tunnel=0 layer=0 name=Badesee",
      "Boundary points=4 area=1 boundary=1 bridge=0 tunnel=0 layer=0 name=Gemeinde",
  };
  EXPECT_EQ(summaries(r), expected);
}

// ---------------------------------------------------------------------------
// Bad input: an error text or a clean result, never a crash
// ---------------------------------------------------------------------------

TEST(OsmReaderBadInput, VeryLongLines) {
  // Ten megabytes are far more than any sensible line, so the value has to grow across many reads
  // before its closing quote is found.
  const std::string junk(10 * 1024 * 1024, 'x');
  const std::string longName(10 * 1024 * 1024, 'n');
  // Long lines between good ones, one of them a way's name.
  const std::string text = std::string(kNodes) + junk + "\n" + "<node id=\"9\" note=\"" + junk +
                           "\" lat=\"48.3\" lon=\"10.3\"/>\n" +
                           way({1, 9}, {{"highway", "path"}, {"name", longName}}) + junk;
  const OsmReadResult r = readText(text);
  // Only the beginning of the detail is printed, to keep a failure readable. The name is compared
  // by size further down for the same effect.
  ASSERT_TRUE(r.ok()) << r.detail.substr(0, 100);
  ASSERT_EQ(r.ways.size(), 1u);
  EXPECT_EQ(r.ways[0].points.size(), 2u);
  EXPECT_EQ(r.ways[0].points[1].latitude, 48.3);
  EXPECT_EQ(r.ways[0].name.size(), longName.size());

  // Long values full of "&" that never end an entity, and of entities.
  std::string amps(10 * 1024 * 1024, '&');
  // One piece decodes to "&", "ß" and the unchanged "&#;", six bytes in UTF-8. Sixteen bytes are
  // therefore two whole pieces and the first four bytes of the third.
  std::string entities;
  while (entities.size() < 10 * 1024 * 1024) entities += "&amp;&#223;&#;";
  const OsmReadResult named =
      readText(std::string(kNodes) +
               way({1, 2}, {{"highway", "path"}, {"name", amps}, {"name:de", entities}}));
  ASSERT_EQ(named.ways.size(), 1u);
  EXPECT_EQ(named.ways[0].name.substr(0, 16), "&ß&#;&ß&#;&ß&");
  // No "&" here is ever followed by a semicolon, so the text must come back unchanged. A decoder
  // that searched to the end of the value from every "&" would need some 5e13 steps, so the search
  // has to be bounded.
  EXPECT_EQ(xmlAttribute("<tag v=\"" + amps + "\"/>", "v"), amps);

  // A long line of quotes, equals signs and angle brackets.
  std::string odd;
  while (odd.size() < 10 * 1024 * 1024) odd += "<node =\"<way = '<nd id=\"<tag k='";
  // Only success is asked for, as the line mixes quotes and brackets in a way that has no
  // meaningful result. The second call puts the same text inside an open way, where nd and tag
  // elements are looked at.
  EXPECT_TRUE(readText("<osm>\n" + odd + "\n" + kNodes).ok());
  EXPECT_TRUE(readText(std::string(kNodes) + "<way id=\"1\">\n" + odd).ok());
}

TEST(OsmReaderBadInput, BinaryGarbage) {
  // The generator's sequence is fixed by the C++ standard, so this seed gives the same bytes on
  // every platform.
  std::mt19937 random(20240601);
  for (int round = 0; round < 20; ++round) {
    std::string text(256 * 1024, '\0');
    for (char& c : text) c = static_cast<char>(random() & 0xFF);
    // Sprinkle in the markers the scanner looks for, so that garbage reaches
    // every rule.
    const char* const pieces[] = {"<node ", "<way ",  "<nd ",    "<tag ", "</way>",
                                  " id=\"", " lat='", " ref=\"", " k=\"", " v='",
                                  "\"",     "'",      "\n",      "&#",    "&amp;"};
    for (int i = 0; i < 4000; ++i) {
      const char* piece = pieces[random() % std::size(pieces)];
      // Each piece replaces as many bytes as it has, so the length of the text stays constant. The
      // longest has six, so keeping eight free at the end is enough for all of them.
      text.replace(random() % (text.size() - 8), std::strlen(piece), piece);
    }
    const OsmReadResult r = readText(text);
    EXPECT_TRUE(r.ok() || r.status == OsmReadStatus::Invalid);
    // Whatever comes back must keep the promises that drawing code can build on: at least two
    // points and a real class.
    for (const OsmWay& w : r.ways) {
      EXPECT_GE(w.points.size(), 2u);
      EXPECT_NE(w.feature, OsmFeature::None);
    }
  }
}

// Every thousandth reference names node 77, which does not exist, and the others repeat node 2.
// Equal points in a row are kept, so 1000000 - 1000 + 1 remain. The way starts at node 2 and ends
// at node 1 and is therefore not closed.
TEST(OsmReaderBadInput, WayWithAMillionReferences) {
  std::string text = kNodes;
  text += "<way id=\"1\">\n";
  for (int i = 0; i < 1000000; ++i)
    text += i % 1000 == 999 ? "<nd ref=\"77\"/>\n" : "<nd ref=\"2\"/>\n";
  text += "<nd ref=\"1\"/>\n<tag k=\"highway\" v=\"track\"/>\n</way>\n";
  const OsmReadResult r = readText(text);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.ways.size(), 1u);
  EXPECT_EQ(r.ways[0].points.size(), 1000000u - 1000u + 1u);
  EXPECT_FALSE(r.ways[0].area);
}

TEST(OsmReaderBadInput, ManyNodesGrowTheTable) {
  // Enough nodes to make the table grow several times, with ids that collide
  // in the low bits and negative ids.
  std::string text = "<osm>\n";
  const int kCount = 300000;
  for (int i = 0; i < kCount; ++i) {
    // The shift leaves the low twenty bits zero in all ids, so a table that used them directly as
    // its index would put every node in one place. The cast comes before the shift because the
    // largest id, about 3.1e11, does not fit in 32 bits.
    const long long id = (i % 2 ? -1LL : 1LL) * (static_cast<long long>(i) << 20);
    text += "<node id=\"" + std::to_string(id) + "\" lat=\"" + std::to_string(i % 90) +
            ".5\" lon=\"" + std::to_string(i % 180) + ".25\"/>\n";
  }
  text += "<way id=\"1\">\n";
  // The step is odd, so the chosen numbers alternate between even and odd and references to
  // positive and negative ids are both covered.
  for (int i = 0; i < kCount; i += 997) {
    const long long id = (i % 2 ? -1LL : 1LL) * (static_cast<long long>(i) << 20);
    text += "<nd ref=\"" + std::to_string(id) + "\"/>\n";
  }
  // 12345 is no multiple of 2^20 and so was never defined. It must be left out without a point of
  // its own.
  text += "<nd ref=\"12345\"/>\n<tag k=\"highway\" v=\"track\"/>\n</way>\n";
  const OsmReadResult r = readText(text);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.ways.size(), 1u);
  size_t k = 0;
  for (int i = 0; i < kCount; i += 997, ++k) {
    ASSERT_LT(k, r.ways[0].points.size());
    EXPECT_EQ(r.ways[0].points[k].latitude, i % 90 + 0.5) << i;
    EXPECT_EQ(r.ways[0].points[k].longitude, i % 180 + 0.25) << i;
  }
  // The loop proves that the expected points are there; this line proves that nothing follows
  // them.
  EXPECT_EQ(k, r.ways[0].points.size());
}

// Node ids come in many orders: ascending with small and huge gaps (several
// blocks of the dense table), ascending and then not (the table changes its
// form mid-way), and positions that need the exact side store.
TEST(OsmReaderBadInput, NodeIdOrders) {
  // An order is just a list of ids; positions are derived from the index in the list, so a
  // repeated id has a different position each time.
  struct Order {
    const char* what;
    std::vector<int64_t> ids;
  };
  std::vector<Order> orders;
  {
    Order o{"ascending, gaps up to 2^40", {}};
    int64_t id = -5000000000LL;
    for (int i = 0; i < 40000; ++i) {
      // Every 5000th id jumps by 2^40, eight times in all, and the ones between rise by 1 to 7.
      // The first jump comes at once, so the ids are positive although the start value is not.
      id += i % 5000 == 0 ? (int64_t(1) << 40) : 1 + i % 7;
      o.ids.push_back(id);
    }
    orders.push_back(o);
  }
  {
    Order o{"ascending, then one step back", {}};
    // The ids 1000, 1003, 1006 and so on leave gaps of two. Then 1003 repeats an existing id and
    // 1001 falls into a gap, so the table has to cope with both a replacement and an insertion.
    // The rising run after that shows that it still accepts new ids at the end.
    for (int i = 0; i < 30000; ++i) o.ids.push_back(1000 + 3 * i);
    o.ids.push_back(1003);  // defined before: the later position counts
    o.ids.push_back(1001);
    for (int i = 0; i < 5000; ++i) o.ids.push_back(2000000 + i);
    orders.push_back(o);
  }
  {
    Order o{"descending", {}};
    for (int i = 0; i < 20000; ++i) o.ids.push_back(900000 - 2 * i);
    orders.push_back(o);
  }
  {
    Order o{"the largest ids", {}};
    // The smallest and largest values sit next to -1, 0 and 1, where an overflowing difference
    // between two ids or a reserved value would show.
    o.ids = {std::numeric_limits<int64_t>::min(), -1, 0, 1, std::numeric_limits<int64_t>::max() - 1,
             std::numeric_limits<int64_t>::max()};
    orders.push_back(o);
  }
  for (const Order& o : orders) {
    SCOPED_TRACE(o.what);
    // Every 7th position needs more than seven decimals.
    auto latitude = [](size_t i) {
      return i % 7 == 0 ? std::to_string(i % 80) + ".123456789" : std::to_string(i % 80) + ".5";
    };
    std::string text = "<osm>\n";
    for (size_t i = 0; i < o.ids.size(); ++i)
      text += "<node id=\"" + std::to_string(o.ids[i]) + "\" lat=\"" + latitude(i) + "\" lon=\"" +
              std::to_string(i % 170) + "\"/>\n";
    // References in file order, then in a scrambled order, with ids that
    // were never defined in between.
    std::vector<size_t> order;
    for (size_t i = 0; i < o.ids.size(); ++i) order.push_back(i);
    std::mt19937 random(7);
    std::vector<size_t> scrambled = order;
    std::shuffle(scrambled.begin(), scrambled.end(), random);
    // Each id is referenced twice, first in the order of definition and then at random, so lookups
    // that profit from rising ids and those that do not are both used.
    order.insert(order.end(), scrambled.begin(), scrambled.end());
    text += "<way id=\"1\">\n";
    for (size_t i : order) {
      text += "<nd ref=\"" + std::to_string(o.ids[i]) + "\"/>\n";
      // The bound keeps the addition of 2 from overflowing for the largest ids. The same condition
      // is repeated where the expected points are built; the two must stay equal or the lists no
      // longer match.
      if (o.ids[i] < std::numeric_limits<int64_t>::max() - 2)
        text += "<nd ref=\"" + std::to_string(o.ids[i] + 2) + "\"/>\n";  // defined or not
    }
    text += "<tag k=\"highway\" v=\"path\"/>\n</way>\n";
    const OsmReadResult r = readText(text);
    ASSERT_TRUE(r.ok()) << r.detail;
    ASSERT_EQ(r.ways.size(), 1u);

    // The expected points: the last position of each id, missing ids left out.
    std::map<int64_t, size_t> last;
    // A later index overwrites an earlier one. In the second order id 1003 is defined at index 1
    // and again at 30000, so its latitude must be 0.5 and not 1.5.
    for (size_t i = 0; i < o.ids.size(); ++i) last[o.ids[i]] = i;
    std::vector<size_t> expected;
    for (size_t i : order) {
      expected.push_back(last[o.ids[i]]);
      if (o.ids[i] < std::numeric_limits<int64_t>::max() - 2) {
        // find() is used because the subscript would add a missing id with index 0 and make it
        // look defined.
        const auto found = last.find(o.ids[i] + 2);
        if (found != last.end()) expected.push_back(found->second);
      }
    }
    const std::vector<OsmWayPoint>& points = r.ways[0].points;
    ASSERT_EQ(points.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      // Positions with nine decimals may be off by half a step. Longitudes are whole degrees and
      // are compared exactly.
      ASSERT_NEAR(points[k].latitude, xmlNumber(latitude(expected[k])), 0.5e-7) << k;
      ASSERT_EQ(points[k].longitude, static_cast<double>(expected[k] % 170)) << k;
    }
  }
}

// ---------------------------------------------------------------------------
// Texts and default map files
// ---------------------------------------------------------------------------

TEST(OsmMapTexts, InfoAndStatus) {
  // The folder is cut off and the file name alone is shown. A count of 0 takes the plural form.
  EXPECT_EQ(osmMapInfoText("/home/a/Touren/harz.osm", 1234), "harz.osm  |  1234 map ways");
  EXPECT_EQ(osmMapLoadedText("harz.osm", 0), "harz.osm  |  0 map ways loaded");
  // One way is one way, in the singular the catalog gives.
  EXPECT_EQ(osmMapInfoText("harz.osm", 1), "harz.osm  |  1 map way");
  EXPECT_EQ(osmMapLoadedText("harz.osm", 1), "harz.osm  |  1 map way loaded");
  // Has the shape of a gettext plural lookup: both English forms and the count go in, and the
  // pattern to use comes out.
  const PluralTranslator plural = [](const char* singular, const char* many, unsigned long n) {
    return n == 1 ? singular : many;
  };
  EXPECT_EQ(osmMapLoadedText("/x/y.osm", 3, plural), "y.osm  |  3 map ways loaded");
  // The count goes where the translation has it; a translation without it is kept as it is.
  const PluralTranslator german = [](const char*, const char*, unsigned long n) {
    return n == 1 ? "%lu Kartenweg geladen" : "geladen: %lu Kartenwege";
  };
  EXPECT_EQ(osmMapLoadedText("y.osm", 1, german), "y.osm  |  1 Kartenweg geladen");
  EXPECT_EQ(osmMapLoadedText("y.osm", 7, german), "y.osm  |  geladen: 7 Kartenwege");
  // A pattern without a place for the number must not be read as if it had one; the result simply
  // lacks the count.
  const PluralTranslator faulty = [](const char*, const char*, unsigned long) { return "Wege"; };
  EXPECT_EQ(osmMapInfoText("y.osm", 7, faulty), "y.osm  |  Wege");
}

// The order is the priority, since the first existing candidate is opened. With a program folder,
// two places in it go before the relative ones and one goes after them.
TEST(OsmDefaultMap, CandidatesInOrder) {
  const std::vector<std::string> plain = {"data.osm", "data/data.osm", "../../data.osm", "map.osm",
                                          "../../map.osm"};
  EXPECT_EQ(osmDefaultMapCandidates(""), plain);
  const std::vector<std::string> withDir = {"/opt/tarnvik/bin/data/data.osm",
                                            "/opt/tarnvik/bin/data.osm",
                                            "data.osm",
                                            "data/data.osm",
                                            "../../data.osm",
                                            "map.osm",
                                            "../../map.osm",
                                            "/opt/tarnvik/bin/../../data.osm"};
  // The folder may be given with or without its final slash and must yield the same list. The ".."
  // parts are left as they are and not resolved.
  EXPECT_EQ(osmDefaultMapCandidates("/opt/tarnvik/bin/"), withDir);
  EXPECT_EQ(osmDefaultMapCandidates("/opt/tarnvik/bin"), withDir);
}

TEST(OsmDefaultMap, FirstExistingRegularFile) {
  const ScratchFolder scratch("tarnvik-default");
  const fs::path& dir = scratch.dir;
  // It exists and comes before b.osm in the first call, so a mere existence test would return it.
  fs::create_directories(dir / "a.osm");  // a directory, not a map
  std::ofstream(dir / "b.osm") << "<osm/>\n";
  std::ofstream(dir / "c.osm") << "<osm/>\n";
  const std::string a = (dir / "a.osm").string(), b = (dir / "b.osm").string(),
                    c = (dir / "c.osm").string(), none = (dir / "none.osm").string();
  EXPECT_EQ(firstExistingOsmMap({none, a, b, c}), b);
  // The order of the list decides, not the alphabet: both files exist and the one named first is
  // returned.
  EXPECT_EQ(firstExistingOsmMap({c, b}), c);
  EXPECT_EQ(firstExistingOsmMap({none, a}), "");
  // An empty text means that there is no default map, and an empty list is answered in the same
  // way.
  EXPECT_EQ(firstExistingOsmMap({}), "");
}

}  // namespace
