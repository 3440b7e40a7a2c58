// SPDX-License-Identifier: GPL-3.0-or-later
// The map download: area, query and settings, and the whole download against
// a real HTTP server on loopback (overpass_server.py beside this file).

#include "map/MapDownload.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <gtest/gtest.h>


#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <locale>
#include <sstream>
#include <string>
#include <regex>
#include <set>
#include <system_error>
#include <vector>

#include "MapTestSupport.h"
#include "ScratchFolder.h"
#include "map/OsmReader.h"
#include "tarnvik_version.h"

namespace fs = std::filesystem;
using maptest::makeTrack;

namespace {

// libcurl's global set-up, which the program's entry point does for a run.
class CurlEnvironment : public ::testing::Environment {
 public:
  // A failed ASSERT in an environment's SetUp makes GoogleTest skip all tests, so no download runs
  // on a libcurl that was not initialised.
  void SetUp() override { ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK); }
  void TearDown() override { curl_global_cleanup(); }
};
// Initialising this at namespace scope registers the environment before main runs, and so before
// the tests start. GoogleTest takes ownership and deletes the object, so nothing here may free it.
const auto* const kCurl = ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

// A file that does not exist gives an empty string, the same as an empty file. lastRequest relies
// on that for an answer that was never asked for. Binary mode keeps the bytes as they are for
// exact comparisons.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An existing file is cut to nothing first, so passing an empty text makes an empty file. The data
// is on disk when the stream closes at the end of the function.
void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The test server as a child process on a port of its own choosing.
class OverpassServer {
 public:
  // Starts the script and waits until it has printed its port, so a test can connect as soon as
  // the object exists. On any failure mPort stays 0 and running() reports it; nothing is thrown.
  // The log folder exists by then, because members are initialised before this body.
  OverpassServer() {
    int out[2];
    if (pipe(out) != 0) return;
    // The strings are built before the fork, so that the child only has to move descriptors and
    // call exec.
    const std::string script = std::string(TARNVIK_TEST_DIR) + "/overpass_server.py";
    const std::string logDir = mLog.dir.string();
    mPid = fork();
    if (mPid == 0) {
      // The write end of the pipe becomes the script's standard output. After the copy both
      // original descriptors are surplus in the child and are closed.
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execlp("python3", "python3", script.c_str(), "--log-dir", logDir.c_str(),
             static_cast<char*>(nullptr));
      // Reached only when exec fails. _exit skips the exit handlers and the buffered output that
      // the child inherited from the test process, which exit would run and flush a second time.
      _exit(127);
    }
    // The parent must give up its copy of the write end. While it stayed open, a script that died
    // early would never bring end of file, and the loop below would sit out its whole timeout.
    close(out[1]);
    std::string line;
    pollfd wait{out[0], POLLIN, 0};
    char c;
    // One byte at a time stops the reading right after the newline. The 10 seconds hold for each
    // wait and not for the line as a whole; a timeout, an error or end of file ends the loop with
    // what has arrived.
    while (line.find('\n') == std::string::npos && poll(&wait, 1, 10000) > 0 &&
           read(out[0], &c, 1) == 1) {
      line += c;
    }
    // From here on nobody reads the script's standard output, so the port line is all it can
    // usefully print there.
    close(out[0]);
    // For "PORT 40123" the offset of 5 steps over the word and its space, and atoi stops at the
    // newline: 40123. Any other first line leaves the port at 0.
    if (line.rfind("PORT ", 0) == 0) mPort = std::atoi(line.c_str() + 5);
  }
  ~OverpassServer() {
    // The check matters: mPid is -1 when the pipe or the fork failed, and kill with -1 would
    // signal every process this user may signal.
    if (mPid > 0) {
      kill(mPid, SIGTERM);
      // Waiting reaps the child, so no zombie stays behind. It also means the server has ended
      // before mLog, a member, is destroyed after this body.
      waitpid(mPid, nullptr, 0);
    }
  }
  bool running() const { return mPort > 0; }
  // The first part of the path names the wanted answer, for example /gzip/api/interpreter, and the
  // same name is used to look up the recorded request.
  std::string url(const std::string& answer) const {
    return "http://127.0.0.1:" + std::to_string(mPort) + "/" + answer + "/api/interpreter";
  }
  // The last request for `answer`: method, lower-case headers and body; empty
  // when none came.
  struct Request {
    std::string method, body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Names are compared as they stand, so callers pass them in lower case. The first match
    // counts, and a header that was not sent gives the same empty string as one without a value.
    std::string header(const std::string& name) const {
      for (const auto& [k, v] : headers) {
        if (k == name) return v;
      }
      return "";
    }
  };
  // Reads the record the server wrote into the log folder: the method on the first line, then one
  // "name: value" line per header, a blank line, and the body. Without the blank line the request
  // comes back with an empty method, which tests take as the sign that nothing was sent.
  Request lastRequest(const std::string& answer) const {
    Request request;
    const std::string text = readFile(mLog.dir / (answer + ".request"));
    // Only the first blank line separates head and body, so a body with blank lines of its own
    // stays whole.
    const size_t end = text.find("\n\n");
    if (end == std::string::npos) return request;
    std::istringstream head(text.substr(0, end));
    std::getline(head, request.method);
    for (std::string line; std::getline(head, line);) {
      // The first ": " splits the line, so a value may contain the same two characters again.
      // Lines without it are passed over.
      const size_t colon = line.find(": ");
      if (colon != std::string::npos)
        request.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    request.body = text.substr(end + 2);
    return request;
  }
  // The server lives for the whole suite and so do its records. A test that asserts on a request,
  // or on the lack of one, has to clear the record of earlier tests first. Removing a record that
  // does not exist is no error.
  void forget(const std::string& answer) const { fs::remove(mLog.dir / (answer + ".request")); }

 private:
  ScratchFolder mLog{"tarnvik-download-log"};
  pid_t mPid = -1;
  int mPort = 0;
};

// A port on loopback where nothing listens.
int closedPort() {
  // The port is left at zero, which makes the kernel pick a free one at bind; getsockname then
  // tells which. The socket never listens, so a connection to that port is refused at once instead
  // of timing out.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

// Tests compare the stored map with this text byte for byte, so it has to change together with the
// script. The literal is broken after \x9F on purpose: a hex escape takes every hex digit that
// follows, and the "e" of the street name would otherwise become part of it.
std::string osmAnswer() {
  // The "good" answer of overpass_server.py.
  return std::string(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<osm version=\"0.6\" generator=\"Overpass API 0.7.62\">\n"
      "<meta osm_base=\"2024-06-01T12:00:00Z\"/>\n"
      "  <node id=\"1\" lat=\"48.0001000\" lon=\"11.0001000\"/>\n"
      "  <node id=\"2\" lat=\"48.0009000\" lon=\"11.0009000\"/>\n"
      "  <way id=\"10\">\n"
      "    <nd ref=\"1\"/>\n"
      "    <nd ref=\"2\"/>\n"
      "    <tag k=\"highway\" v=\"primary\"/>\n"
      "    <tag k=\"name\" v=\"Hauptstra\xC3\x9F"
      "e\"/>\n"
      "  </way>\n"
      "</osm>\n");
}

}  // namespace

// --- Area, query and texts ---------------------------------------------------

// The margins grow with the track: 15 % of its box's diagonal, 250 m to 3 km,
// the longitude margin stretched by 1 / cos(latitude). The texts were worked
// out by a script of their own (the short longitude span, the margins, the
// clamps), not taken from this code.
TEST(MapDownloadArea, BoxHasMarginsAndClamps) {
  // For the single point at 48 N the least margin of 250 m is 0.0022458 degrees of latitude, and
  // divided by cos(48) it is 0.0033563 of longitude. At 89.9999 N the expected longitude margin is
  // just 100 times the latitude margin, far less than 1 / cos would give, so the stretch has an
  // upper bound there. Latitude stops at 90, and a single point near 180 is cut off at 180 instead
  // of wrapping round.
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> points;
    const char* text;
    bool tooLarge;
  } cases[] = {
      {"one point", {{48, 11}}, "47.9977542,10.9966437,48.0022458,11.0033563", false},
      {"0.1 x 0.1 degrees",
       {{48, 11}, {48.1, 11.1}, {48.05, 11.02}},
       "47.9819571,10.9730092,48.1180429,11.1269908",
       true},
      {"south-west", {{-33.9, -70.6}}, "-33.9022458,-70.6027057,-33.8977542,-70.5972943", false},
      {"at the pole", {{89.9999, 0}}, "89.9976542,-0.2245778,90.0000000,0.2245778", false},
      {"at the antimeridian",
       {{0, 179.9998}},
       "-0.0022458,179.9975542,0.0022458,180.0000000",
       false},
      // Across the antimeridian: the short box, its west edge east of its
      // east edge as the query language writes such a box.
      {"across the antimeridian",
       {{0, 179.9}, {0.01, -179.9}},
       "-0.0269493,179.8730507,0.0369493,-179.8730507",
       false},
      {"600 m across the antimeridian",
       {{-16.8, 179.9972}, {-16.8, -180}, {-16.8001, -179.9972}},
       "-16.8023458,179.9948541,-16.7977542,-179.9948541",
       false},
      {"along the antimeridian",
       {{0, 180}, {0.01, -180}},
       "-0.0022458,179.9977542,0.0122458,-179.9977542",
       false},
      {"a long ride",
       {{48, 11}, {48.3, 11.3}},
       "47.9730507,10.9596073,48.3269493,11.3403927",
       true},
  };
  for (const Case& c : cases) {
    const auto track = makeTrack(c.points);
    const std::optional<MapBox> box = mapDownloadBox(*track);
    ASSERT_TRUE(box) << c.what;
    // Seven decimals of a degree are about a centimetre on the ground, so comparing the texts pins
    // the arithmetic closely without a tolerance.
    EXPECT_EQ(mapBoxText(*box), c.text) << c.what;
    // The size counts with the margins on. The 0.1 x 0.1 degree track covers 0.01 square degrees
    // by itself, but its box is 0.1360858 x 0.1539816, about 0.021, and so over the limit.
    EXPECT_EQ(mapBoxTooLarge(*box), c.tooLarge) << c.what;
  }
  const auto empty = makeTrack({});
  // A track without points has no box at all, not an empty one, so callers have to test the
  // optional first.
  EXPECT_FALSE(mapDownloadBox(*empty));
}

TEST(MapDownloadArea, WidthAcrossTheAntimeridian) {
  // The order is south, west, north, east. Here east minus west is -359.8, and a full turn added
  // gives 0.2. The second box crosses the zero meridian, where the plain difference is already
  // right.
  EXPECT_NEAR(mapBoxWidth({0, 179.9, 1, -179.9}), 0.2, 1e-9);
  EXPECT_NEAR(mapBoxWidth({0, -0.1, 1, 0.1}), 0.2, 1e-9);
  // With a plain east minus west the width would be negative, and so would the area, which no
  // upper limit would ever catch. The second box is there to show that a wide one is still
  // refused.
  EXPECT_FALSE(mapBoxTooLarge({0, 179.95, 0.1, -179.95}));  // 0.1 x 0.1
  EXPECT_TRUE(mapBoxTooLarge({0, 179.8, 0.1, -179.8}));     // 0.1 x 0.4
}

TEST(MapDownloadArea, LimitIsTwoHundredthsOfASquareDegree) {
  // The product can be compared exactly: 0.125 is a power of two, so multiplying by it adds no
  // rounding error, and a box right on the limit is still allowed.
  EXPECT_FALSE(mapBoxTooLarge({0, 0, 0.125, 0.16}));  // exactly 0.02
  EXPECT_TRUE(mapBoxTooLarge({0, 0, 0.125, 0.1600001}));
  EXPECT_FALSE(mapBoxTooLarge({47.9995, 10.9995, 48.0005, 11.0005}));
  // Every comparison with NaN is false, so a check written as "area > limit" would let this box
  // through. The test demands that a box without a usable size counts as too large.
  EXPECT_TRUE(mapBoxTooLarge({NAN, 0, 1, 1}));
}

namespace {
// The number format of a German locale: decimal comma, dots between thousands.
struct GermanNumbers : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The string holds the number 3 as a character code, meaning groups of three digits. The digit
  // "3" would mean groups of 51.
  std::string do_grouping() const override { return "\3"; }
};
}  // namespace

TEST(MapDownloadArea, BoxTextIgnoresTheLocale) {
  // The locale takes ownership of the facet, so the bare new needs no delete. The call returns the
  // locale that was in force, which is kept to be restored at the end.
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new GermanNumbers));
  // A stream takes the global locale when it is constructed, so the probe has to come after the
  // change.
  std::ostringstream probe;
  probe << std::fixed << 1234.5;
  EXPECT_EQ(probe.str(), "1.234,500000");  // the global locale is in force
  // 1234.5 is no longitude; it is there because only a number of four digits or more would show a
  // thousands separator.
  EXPECT_EQ(mapBoxText({-1.5, 2.25, 3.125, 1234.5}),
            "-1.5000000,2.2500000,3.1250000,1234.5000000");
  // The global locale belongs to the whole process. The checks above are EXPECTs, which carry on
  // after a failure, so this line is reached and later tests get their usual number format.
  std::locale::global(previous);
}

TEST(MapDownloadQuery, AsksForEveryClassifiedWayAndItsNodes) {
  const MapBox box{47.9995, 10.9995, 48.0005, 11.0005};
  // The box is repeated behind each of the nine filters, since a filter without it would not be
  // bound to the area. The closing part of the query adds the nodes of the ways found: a way holds
  // only references to nodes, and without them it would have no coordinates.
  const std::string b = "(47.9995000,10.9995000,48.0005000,11.0005000);";
  EXPECT_EQ(overpassQuery(box),
            "[out:xml][timeout:60];(way[highway]" + b + "way[railway]" + b + "way[waterway]" + b +
                "way[natural~\"^(water|bay|wood|grassland)$\"]" + b +
                "way[landuse~\"^(reservoir|basin|forest|orchard|vineyard|grass|meadow|"
                "residential|industrial|commercial|retail|construction)$\"]" +
                b + "way[leisure~\"^(park|garden|recreation_ground)$\"]" + b + "way[building]" +
                b + "way[amenity~\"^(parking)$\"]" + b + "way[boundary]" + b +
                ");(._;>;);out body;");
  // Across the antimeridian the box keeps its form (west > east).
  EXPECT_NE(overpassQuery({-0.0005, 179.99, 0.0005, -179.99})
                .find("way[highway](-0.0005000,179.9900000,0.0005000,-179.9900000);"),
            std::string::npos);
}

namespace {

// The way filters of a query as (key, values) pairs; values empty for a filter
// on the key alone. Read from the text with a pattern of its own.
std::vector<std::pair<std::string, std::vector<std::string>>> queryFilters(
    const std::string& query) {
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;
  // Group 1 is the key and group 2 the optional list of values. The pattern wants the opening
  // bracket of the box right after the filter and "way[" before it, so it fits box queries and
  // finds nothing in a corridor query, which writes "way.near[".
  const std::regex filter(R"re(way\[([a-z_]+)(?:~"\^\(([a-z_|]+)\)\$")?\]\()re");
  for (auto it = std::sregex_iterator(query.begin(), query.end(), filter);
       it != std::sregex_iterator(); ++it) {
    std::vector<std::string> values;
    // For a filter on the key alone group 2 is empty and the loop adds nothing. So way[building]
    // gives ("building", {}) and way[amenity~"^(parking)$"] gives ("amenity", {"parking"}).
    std::stringstream list((*it)[2].str());
    for (std::string value; std::getline(list, value, '|');) values.push_back(value);
    filters.emplace_back((*it)[1].str(), values);
  }
  return filters;
}

bool queryAsksFor(const std::string& query, const std::string& key, const std::string& value) {
  for (const auto& [k, values] : queryFilters(query)) {
    if (k != key) continue;
    // An empty list stands for any value of the key. The loop goes on after a mismatch, so a key
    // that appears in two filters is still found.
    if (values.empty() || std::find(values.begin(), values.end(), value) != values.end())
      return true;
  }
  return false;
}

}  // namespace

// What the download brings and what the reader keeps must match: every tag
// the classifier gives a class is asked for, and every filter of the query
// brings ways of some class.
TEST(MapDownloadQuery, BringsEveryClassTheReaderKeeps) {
  const std::string query = overpassQuery({47.9995, 10.9995, 48.0005, 11.0005});
  // Tags of every class of the legend and beyond, and tags of no class.
  const std::pair<const char*, const char*> tags[] = {
      {"highway", "motorway"},  {"highway", "primary"},     {"highway", "tertiary"},
      {"highway", "residential"}, {"highway", "service"},   {"highway", "footway"},
      {"railway", "rail"},      {"railway", "tram"},        {"waterway", "stream"},
      {"natural", "water"},     {"natural", "bay"},         {"natural", "wood"},
      {"natural", "grassland"}, {"natural", "scrub"},       {"natural", "peak"},
      {"landuse", "reservoir"}, {"landuse", "basin"},       {"landuse", "forest"},
      {"landuse", "orchard"},   {"landuse", "vineyard"},    {"landuse", "grass"},
      {"landuse", "meadow"},    {"landuse", "residential"}, {"landuse", "industrial"},
      {"landuse", "commercial"}, {"landuse", "retail"},     {"landuse", "construction"},
      {"landuse", "farmland"},  {"landuse", "cemetery"},    {"building", "yes"},
      {"building", "house"},    {"amenity", "parking"},     {"amenity", "school"},
      {"leisure", "park"},      {"leisure", "garden"},      {"leisure", "recreation_ground"},
      {"leisure", "pitch"},     {"boundary", "administrative"}, {"boundary", "protected_area"},
      {"shop", "bakery"},       {"power", "line"},
  };
  int classified = 0;
  for (const auto& [key, value] : tags) {
    OsmTags one;
    one[key] = value;
    const bool kept = classifyOsmWay(one) != OsmFeature::None;
    classified += kept;
    // The comparison works in both directions. A tag that is kept but not asked for would be a
    // class that never shows on a downloaded map; one that is asked for but not kept would be data
    // fetched for nothing.
    EXPECT_EQ(queryAsksFor(query, key, value), kept) << key << "=" << value;
  }
  // Guards against passing emptily: if the classifier gave None for everything and the query asked
  // for nothing, the loop above would agree with itself. The query's filters cover 33 of the 41
  // pairs in the table.
  EXPECT_GT(classified, 30);
  // Every class of the legend comes with the download.
  std::set<OsmFeature> features;
  for (const auto& [key, value] : tags) {
    OsmTags one;
    one[key] = value;
    if (queryAsksFor(query, key, value)) features.insert(classifyOsmWay(one));
  }
  // Runs over the enumerators by number from Motorway to Building. A class added between them
  // fails here until the table above holds a tag for it that the query asks for.
  for (int f = static_cast<int>(OsmFeature::Motorway); f <= static_cast<int>(OsmFeature::Building);
       ++f)
    EXPECT_EQ(features.count(static_cast<OsmFeature>(f)), 1u) << osmFeatureName(static_cast<OsmFeature>(f));
}

TEST(MapDownloadAnswer, IsAnOsmDocumentWithoutRemarkAndWithItsEnd) {
  // The check sees the beginning and the end of an answer as two separate pieces. A remark can
  // stand in either, so both places are tried, and the closing tag is what tells a whole answer
  // from one cut off in the middle.
  struct Case {
    const char* head;
    const char* tail;
    bool ok;
  } cases[] = {
      {"<?xml?>\n<osm version=\"0.6\">", "</way>\n</osm>\n", true},
      {"<osm>", "</osm>", true},
      {"<html><body>busy</body></html>", "</html>", false},
      {"<osm><remark> runtime error: Query timed out </remark>", "</osm>", false},
      {"<osm>", "<remark> runtime error: out of memory </remark>\n</osm>", false},
      {"<osm version=\"0.6\">", "  <node id=\"1\" lat=\"48.0", false},  // cut off
      {"", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isCompleteOsmAnswer(c.head, c.tail), c.ok) << c.head;
}

TEST(MapDownloadWrite, CallbackReportsABrokenStream) {
  char data[] = "<osm>";
  std::ostringstream good;
  // libcurl passes the length as two factors, and the callback has to answer with their product.
  // Both 1 x 5 and 5 x 1 are tried, so that using only one of them would show.
  EXPECT_EQ(writeDownloadedMap(data, 1, 5, &good), 5u);
  EXPECT_EQ(writeDownloadedMap(data, 5, 1, &good), 5u);
  EXPECT_EQ(good.str(), "<osm><osm>");
  std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  // Any count other than the 5 bytes offered tells libcurl to abort the transfer with a write
  // error. A stream that has already failed and no stream at all both have to lead there.
  EXPECT_EQ(writeDownloadedMap(data, 1, 5, &broken), 0u);
  EXPECT_EQ(writeDownloadedMap(data, 1, 5, nullptr), 0u);
}

namespace {
// Stands in for the program's translation: texts are looked up by their exact wording, with
// trailing blanks and newlines, and unknown ones come back unchanged. What it returns is either a
// literal or the caller's own pointer, so there is nothing to free.
const char* toGerman(const char* id) {
  const std::string text = id;
  if (text == "Could not create the OSM map.\n\n") return "Die OSM-Karte fehlt.\n\n";
  if (text == "OSM map unavailable") return "Keine OSM-Karte";
  if (text == "Download failed: ") return "Download fehlgeschlagen: ";
  if (text == "OSM download failed: ") return "OSM-Download fehlgeschlagen: ";
  return id;
}
}  // namespace

TEST(MapDownloadTexts, ErrorMessageAndTitleAreTranslated) {
  EXPECT_EQ(mapDownloadErrorMessage("Download failed: HTTP 500"),
            "Could not create the OSM map.\n\nDownload failed: HTTP 500");
  // Only the sentence in front goes through the translation. The reason is appended as given,
  // because it has been translated already when the download made it.
  EXPECT_EQ(mapDownloadErrorMessage("x", toGerman), "Die OSM-Karte fehlt.\n\nx");
  EXPECT_EQ(mapDownloadErrorTitle(), "OSM map unavailable");
  EXPECT_EQ(mapDownloadErrorTitle(toGerman), "Keine OSM-Karte");
}

TEST(MapDownloadSettingsTest, EnvironmentChoosesServerAndTestTimeouts) {
  EXPECT_EQ(mapDownloadUserAgent(),
            "Tarnvik/" + std::string(TARNVIK_VERSION_STRING).substr(8) + " (GPX map download)");
  // A search backwards from position 0 can match only at the start, so this is a test for a
  // prefix. It ties the version to a leading 0 and has to change with the first release that
  // starts with another digit.
  EXPECT_EQ(mapDownloadUserAgent().rfind("Tarnvik/0", 0), 0u);

  // Settings in the developer's own environment would otherwise hide the defaults that are checked
  // next.
  unsetenv("TARNVIK_OVERPASS_URL");
  unsetenv("TARNVIK_TEST_CONNECT_TIMEOUT_MS");
  unsetenv("TARNVIK_TEST_TOTAL_TIMEOUT_MS");
  MapDownloadSettings settings = mapDownloadSettings();
  EXPECT_EQ(settings.endpoint, TARNVIK_DEFAULT_OVERPASS_URL);
  EXPECT_EQ(settings.userAgent, mapDownloadUserAgent());
  EXPECT_EQ(settings.connectTimeoutMs, 10000);
  EXPECT_EQ(settings.totalTimeoutMs, 60000);

  setenv("TARNVIK_OVERPASS_URL", "http://127.0.0.1:9/api/interpreter", 1);
  setenv("TARNVIK_TEST_CONNECT_TIMEOUT_MS", "250", 1);
  setenv("TARNVIK_TEST_TOTAL_TIMEOUT_MS", "1500", 1);
  // The environment is read again on each call. Values remembered from the first call would fail
  // here.
  settings = mapDownloadSettings();
  EXPECT_EQ(settings.endpoint, "http://127.0.0.1:9/api/interpreter");
  EXPECT_EQ(settings.connectTimeoutMs, 250);
  EXPECT_EQ(settings.totalTimeoutMs, 1500);

  // The list covers an empty value, text, a negative number, zero, digits with something behind
  // them and a number too large for 64 bits. Each has to fall back to the default instead of
  // giving a cut-off or zero timeout.
  for (const char* bad : {"", "abc", "-5", "0", "10x", "99999999999999999999"}) {
    setenv("TARNVIK_TEST_TOTAL_TIMEOUT_MS", bad, 1);
    EXPECT_EQ(mapDownloadSettings().totalTimeoutMs, 60000) << bad;
  }
  // Set but empty counts as not set, so the default address is used and not an empty one.
  setenv("TARNVIK_OVERPASS_URL", "", 1);
  EXPECT_EQ(mapDownloadSettings().endpoint, TARNVIK_DEFAULT_OVERPASS_URL);
  // The variables belong to the process, and later tests that read the settings would pick them
  // up.
  unsetenv("TARNVIK_OVERPASS_URL");
  unsetenv("TARNVIK_TEST_CONNECT_TIMEOUT_MS");
  unsetenv("TARNVIK_TEST_TOTAL_TIMEOUT_MS");
}

// --- Downloads against the loopback server --------------------------------

class MapDownloadServer : public ::testing::Test {
 protected:
  // One child process serves all tests of the suite. What it has recorded therefore outlives a
  // single test, unlike the scratch folder, which is new for each test along with the fixture
  // object.
  static void SetUpTestSuite() { server = new OverpassServer(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, so a server that did not start
    // shows as this one message and not as a row of failed transfers.
    ASSERT_TRUE(server->running()) << "the test server did not start";
    ASSERT_FALSE(scratch.dir.empty());
    destination = scratch.dir / "ride.osm";
    partial = scratch.dir / "ride.osm.part";
  }

  // The total time is generous by default so that a slow machine does not fail a good transfer.
  // Tests that are meant to run into the timeout pass a short one.
  MapDownloadSettings settingsFor(const std::string& answer, long totalMs = 20000) const {
    MapDownloadSettings settings;
    settings.endpoint = server->url(answer);
    settings.userAgent = mapDownloadUserAgent();
    settings.connectTimeoutMs = 5000;
    settings.totalTimeoutMs = totalMs;
    return settings;
  }

  // A null `which` selects the fixture's own track. The case of no track at all can therefore not
  // be tested through this helper; that test calls downloadOsmMap directly.
  MapDownloadResult download(const MapDownloadSettings& settings, const Track* which = nullptr) {
    MapDownloadHooks hooks;
    // The texts are collected in order and never cleared here, so a test that downloads several
    // times and compares them has to empty the list itself.
    hooks.status = [this](const std::string& text) { statuses.push_back(text); };
    hooks.log = &log;
    return downloadOsmMap(which ? which : track.get(), destination,
                          (scratch.dir / "ride.gpx").string(), settings, hooks);
  }

  // The files beside the GPX file, by name.
  std::vector<std::string> files() const {
    // Lists one level only, with links and folders by name and without following them. The order
    // of a directory iterator is not defined, hence the sort before any comparison.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch.dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static OverpassServer* server;
  ScratchFolder scratch{"tarnvik-download"};
  fs::path destination, partial;
  // About 134 m from corner to corner, so the least margin applies and the download asks for a
  // plain box, not a corridor.
  std::unique_ptr<Track> track = makeTrack({{48.0, 11.0}, {48.001, 11.001}});
  std::vector<std::string> statuses;
  std::ostringstream log;
};

OverpassServer* MapDownloadServer::server = nullptr;

TEST_F(MapDownloadServer, GoodAnswersAreStoredAsTheMap) {
  struct Case {
    const char* answer;
    const char* what;
  } cases[] = {
      {"good", "plain answer"},
      {"gzip", "gzip-compressed answer, decoded"},
      {"redirect", "answer after a redirect, the query posted again"},
  };
  for (const Case& c : cases) {
    for (bool existing : {false, true}) {
      // The second round starts with a map already in place and expects the same result, which
      // shows that the new map replaces the old one completely.
      if (existing) writeFile(destination, "old map");
      // The status texts and the log are compared as a whole below, so what the previous round
      // left would make them differ.
      statuses.clear();
      log.str("");
      const MapDownloadResult result = download(settingsFor(c.answer));
      EXPECT_TRUE(result.ok()) << c.what << ": " << result.reason;
      EXPECT_EQ(result.reason, "");
      // After the redirect this is the status of the final answer, not that of the redirect
      // itself.
      EXPECT_EQ(result.httpStatus, 200);
      EXPECT_EQ(readFile(destination), osmAnswer()) << c.what;
      // The map is the only file left, so the temporary file has gone from beside it.
      EXPECT_EQ(files(), std::vector<std::string>{"ride.osm"}) << c.what;
      EXPECT_EQ(statuses, std::vector<std::string>{"Downloading OSM map for ride.gpx"});
      EXPECT_EQ(log.str(), "OSM map downloaded to \"" + destination.string() + "\"\n");
      fs::remove(destination);
    }
  }
}

// The loopback server answers the query as an interpreter would, from a small
// world of ways: what arrives is every class the legend shows, and only that.
TEST_F(MapDownloadServer, AnswerToTheQueryHoldsEveryClassOfTheArea) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> track;
    std::vector<std::string> classes;  // of the ways read from the download
  } cases[] = {
      {"around Munich",
       {{48.0, 11.0}, {48.001, 11.001}},
       {"Boundary", "Building", "Grass", "Grass", "LocalRoad", "Parking"}},
      {"across the antimeridian",
       {{-16.8, 179.9997}, {-16.8001, -179.9993}},
       {"Building", "Path"}},
  };
  for (const Case& c : cases) {
    const auto ride = makeTrack(c.track);
    const MapDownloadResult result = download(settingsFor("query"), ride.get());
    ASSERT_TRUE(result.ok()) << c.what << ": " << result.reason;
    const OsmReadResult map = readOsmMap(destination.string());
    ASSERT_TRUE(map.ok()) << c.what << ": " << map.detail;
    std::vector<std::string> classes;
    // Each way adds one entry, so duplicates count: "Grass" twice in the expected list means two
    // ways of that class.
    for (const OsmWay& way : map.ways) classes.push_back(osmFeatureName(way.feature));
    std::sort(classes.begin(), classes.end());
    EXPECT_EQ(classes, c.classes) << c.what;
    fs::remove(destination);
  }
}

// A ride of `kilometres` eastwards along 48.2 N from 11 E, winding 670 m
// north and south every 3 km or so, one point every 10 m or so.
std::unique_ptr<Track> rideEast(double kilometres) {
  std::vector<std::pair<double, double>> points;
  const int n = static_cast<int>(kilometres * 100);
  // Kilometres along the parallel become degrees of longitude. At 48.2 N a degree is about 74.2
  // km, so 100 km are about 1.35 degrees, laid out in 10000 steps.
  const double degrees = kilometres * 1000 / (111320 * std::cos(48.2 * M_PI / 180));
  for (int i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    points.push_back({48.2 + 0.006 * std::sin(t * kilometres * 2), 11.0 + degrees * t});
  }
  return makeTrack(points);
}

TEST(MapDownloadArea, CompactTracksGetTheirBoxLongOnesACorridor) {
  struct Case {
    const char* what;
    std::unique_ptr<Track> track;
    bool corridor;
    bool tooLarge;
  } cases[] = {
      {"one point", makeTrack({{48, 11}}), false, false},
      {"a loop round a village", nullptr, false, false},
      {"a 10 km walk along a valley", rideEast(10), true, false},
      {"a 100 km ride", rideEast(100), true, false},
      {"650 km", makeTrack({{48, 11}, {52, 18}}), true, true},
      {"across the antimeridian", makeTrack({{0, 179.9}, {0.01, -179.9}}), false, false},
  };
  {
    // Fills the second entry of the table, which was left null because its points come from a
    // loop. The index has to follow if entries are moved, since the checks below dereference each
    // track.
    std::vector<std::pair<double, double>> loop;
    for (int i = 0; i <= 400; ++i) {
      const double a = 2 * M_PI * i / 400;
      loop.push_back({48.1 + 0.004 * std::sin(a), 10.2 + 0.006 * std::cos(a)});
    }
    cases[1].track = makeTrack(loop);
  }
  for (const Case& c : cases) {
    const std::optional<MapDownloadArea> area = mapDownloadArea(*c.track);
    ASSERT_TRUE(area) << c.what;
    // The size limit alone does not decide the form. The 10 km walk would have a box of about
    // 0.039 x 0.176 degrees, 0.007 square degrees and well below the limit, and still gets a
    // corridor.
    EXPECT_EQ(area->corridor, c.corridor) << c.what;
    EXPECT_EQ(mapDownloadAreaTooLarge(*area), c.tooLarge) << c.what;
    const std::string query = overpassAreaQuery(*area);
    if (c.corridor) {
      // A corridor query first collects the ways around the line into the set "near", and the
      // class filters then pick from that set. The box is still part of the area but must not
      // appear in the text.
      EXPECT_EQ(query.rfind("[out:xml][timeout:60];way(around:", 0), 0u) << c.what;
      EXPECT_NE(query.find("->.near;(way.near[highway];way.near[railway];"), std::string::npos);
      EXPECT_EQ(query.find("(" + mapBoxText(area->box) + ")"), std::string::npos);
    } else {
      EXPECT_EQ(query, overpassQuery(area->box)) << c.what;
    }
  }
  EXPECT_FALSE(mapDownloadArea(*makeTrack({})));
}

TEST(MapDownloadArea, CorridorQueryOfA100KmRideStaysSmall) {
  const auto ride = rideEast(100);
  const std::optional<MapDownloadArea> area = mapDownloadArea(*ride);
  ASSERT_TRUE(area && area->corridor);
  // Its box would be four times the allowed area; the corridor is 1 km and a
  // bit each side of the ride.
  EXPECT_GT((area->box.north - area->box.south) * mapBoxWidth(area->box), 4 * kMaxMapDownloadArea);
  // The simplified line may stray from the ride by the tolerance. Adding it to the 1 km radius
  // keeps everything within 1 km of the real ride inside the corridor.
  EXPECT_NEAR(area->along.radiusMetres, 1000 + area->along.toleranceMetres, 1e-9);
  // A straight 100 km with 1 km on each side already covers 200 square kilometres, so a lost
  // radius or a lost stretch of the line would fall below this floor.
  EXPECT_GT(area->corridorKm2, 190);
  EXPECT_LT(area->corridorKm2, kMaxCorridorAreaKm2);
  const std::string query = overpassAreaQuery(*area);
  // The line is sent once, the nine class filters after it.
  EXPECT_EQ(query.find("around:"), query.rfind("around:"));
  EXPECT_LT(query.size(), 6000u) << query.size();
  CURL* curl = curl_easy_init();
  char* escaped = curl_easy_escape(curl, query.c_str(), static_cast<int>(query.size()));
  // Escaping turns each bracket, comma, semicolon and quote into three bytes, so the body is
  // longer than the query and gets a higher limit.
  EXPECT_LT(std::strlen(escaped), 9000u);  // the POST body
  std::cerr << "corridor query of a 100 km ride: " << area->along.line.size() << " points, "
            << query.size() << " bytes, " << std::strlen(escaped) << " bytes escaped, "
            << area->corridorKm2 << " km2\n";
  // The escaped text was allocated by libcurl and has to go back through curl_free, not free or
  // delete.
  curl_free(escaped);
  curl_easy_cleanup(curl);
}

// The loopback server evaluates the corridor as an interpreter would: ways
// within the radius of the line arrive, a road 5.5 km off does not.
TEST_F(MapDownloadServer, CorridorAnswerHoldsTheWaysAlongTheRide) {
  // Three points on one parallel over a full degree of longitude, about 74 km: long enough that
  // the area becomes a corridor.
  const auto ride = makeTrack({{48.2, 11.0}, {48.2, 11.5}, {48.2, 12.0}});
  const std::optional<MapDownloadArea> area = mapDownloadArea(*ride);
  ASSERT_TRUE(area && area->corridor);
  const MapDownloadResult result = download(settingsFor("query"), ride.get());
  ASSERT_TRUE(result.ok()) << result.reason;
  const OsmReadResult map = readOsmMap(destination.string());
  ASSERT_TRUE(map.ok()) << map.detail;
  std::vector<std::string> names;
  for (const OsmWay& way : map.ways) names.push_back(way.name + "/" + osmFeatureName(way.feature));
  std::sort(names.begin(), names.end());
  // A way without a name starts with the slash, which sorts before the letters, so the forest
  // comes first.
  EXPECT_EQ(names, (std::vector<std::string>{"/Forest", "Dorfstrasse/LocalRoad"}));
}

TEST_F(MapDownloadServer, RequestIsTheEscapedQueryPostedWithOurUserAgent) {
  // The record of an earlier test with the same answer would otherwise be taken for this request.
  server->forget("good");
  ASSERT_TRUE(download(settingsFor("good")).ok());
  const OverpassServer::Request request = server->lastRequest("good");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.header("user-agent"), mapDownloadUserAgent());
  EXPECT_NE(request.header("accept-encoding").find("gzip"), std::string::npos);
  ASSERT_EQ(request.body.rfind("data=", 0), 0u);
  const std::string escaped = request.body.substr(5);
  // Only the characters that need no escaping in a URL may appear, plus the percent sign of the
  // escapes. A blank sent as "+" would fail here as well.
  for (char c : escaped) {
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
                c == '~' || c == '%')
        << "unescaped '" << c << "'";
  }
  int length = 0;
  char* decoded =
      curl_easy_unescape(nullptr, escaped.c_str(), static_cast<int>(escaped.size()), &length);
  ASSERT_NE(decoded, nullptr);
  // Undoing the escapes has to give the box query for the fixture's track exactly, so nothing was
  // lost or added on the way.
  EXPECT_EQ(std::string(decoded, static_cast<size_t>(length)),
            overpassQuery(*mapDownloadBox(*track)));
  curl_free(decoded);

  // After the redirect the query arrives at the new place as a POST as well.
  server->forget("moved");
  ASSERT_TRUE(download(settingsFor("redirect")).ok());
  // libcurl by default turns a POST into a GET on the common redirects, and the query would be
  // lost. The method and the body at the new address show that it was posted again.
  EXPECT_EQ(server->lastRequest("moved").method, "POST");
  EXPECT_EQ(server->lastRequest("moved").body, request.body);
}

TEST_F(MapDownloadServer, BadAnswersLeaveNoFileAndKeepAnExistingMap) {
  // The texts are taken from libcurl at run time, because their wording can differ between its
  // releases.
  const std::string partialFile = curl_easy_strerror(CURLE_PARTIAL_FILE);
  const std::string timedOut = curl_easy_strerror(CURLE_OPERATION_TIMEDOUT);
  // The reason is the technical detail (a good status with a bad answer
  // says what was wrong with it); the explanation names the cause in words.
  struct Case {
    std::string answer;
    std::string reason;
    MapDownloadError error;
    // The two answers that never finish get 1 second instead of 20. Each is run with and without
    // an existing map, so together they take about 4 seconds.
    long totalMs;
    std::string explanation;
  } cases[] = {
      {"error500", "Download failed: HTTP 500", MapDownloadError::BadAnswer, 20000,
       "The map server failed (HTTP 500); try again later."},
      {"remark",
       "Download failed: HTTP 200, remark: runtime error: Query timed out in \"query\" at line 1 "
       "after 61 seconds.",
       MapDownloadError::BadAnswer, 20000, "The map server gave up: the query took too long."},
      {"remark-end",
       "Download failed: HTTP 200, remark: runtime error: Query ran out of memory in \"recurse\" "
       "at line 1.",
       MapDownloadError::BadAnswer, 20000,
       "The map server gave up: the query needed too much memory."},
      {"empty", "Download failed: HTTP 200, empty answer", MapDownloadError::BadAnswer, 20000,
       "The map server sent an empty answer."},
      {"not-osm", "Download failed: HTTP 200, no OSM document", MapDownloadError::BadAnswer, 20000,
       "The map server's answer is not an OpenStreetMap map."},
      {"cut-close", "Download failed: HTTP 200, answer cut off before </osm>",
       MapDownloadError::BadAnswer, 20000, "The map server's answer was cut off."},
      {"nowhere", "Download failed: HTTP 404", MapDownloadError::BadAnswer, 20000,
       "The map server refused the request."},
      {"cut", "Download failed: " + partialFile, MapDownloadError::TransferFailed, 20000,
       "The connection to the map server broke off."},
      {"silent", "Download failed: " + timedOut, MapDownloadError::TransferFailed, 1000,
       "The map server did not answer in time."},
      {"stall", "Download failed: " + timedOut, MapDownloadError::TransferFailed, 1000,
       "The map server did not answer in time."},
      {"redirect-ftp",
       std::string("Download failed: ") + curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL),
       MapDownloadError::TransferFailed, 20000, "The address of the map server cannot be used."},
  };
  for (const Case& c : cases) {
    for (bool existing : {false, true}) {
      if (existing) writeFile(destination, "old map");
      log.str("");
      const MapDownloadResult result = download(settingsFor(c.answer, c.totalMs));
      EXPECT_EQ(result.error, c.error) << c.answer;
      EXPECT_EQ(result.reason, c.reason) << c.answer;
      EXPECT_EQ(result.explanation, c.explanation) << c.answer;
      // 17 is the length of "Download failed: ". What follows it is joined to the log's own
      // prefix, so "Download failed: HTTP 500" is logged as "OSM download failed: HTTP 500".
      EXPECT_EQ(log.str(), "OSM download failed: " + c.reason.substr(17) + "\n") << c.answer;
      if (existing) {
        // An answer is checked before it takes the place of the map, so an old map survives each
        // kind of failure listed above.
        EXPECT_EQ(readFile(destination), "old map") << c.answer;
        EXPECT_EQ(files(), std::vector<std::string>{"ride.osm"}) << c.answer;
        fs::remove(destination);
      } else {
        EXPECT_EQ(files(), std::vector<std::string>{}) << c.answer;
      }
    }
  }
}

TEST_F(MapDownloadServer, ServerThatIsNotThereFailsFast) {
  MapDownloadSettings settings = settingsFor("good");
  settings.endpoint = "http://127.0.0.1:" + std::to_string(closedPort()) + "/api/interpreter";
  const MapDownloadResult result = download(settings);
  EXPECT_EQ(result.error, MapDownloadError::TransferFailed);
  EXPECT_EQ(result.reason,
            std::string("Download failed: ") + curl_easy_strerror(CURLE_COULDNT_CONNECT));
  EXPECT_EQ(result.explanation, "The map server could not be reached.");
  // No answer came, so there is no HTTP status; 0 stands for that.
  EXPECT_EQ(result.httpStatus, 0);
  EXPECT_EQ(files(), std::vector<std::string>{});
}

// What downloads killed before they ended left beside the map (an empty file,
// the start of an answer) goes when the next download of that map starts;
// files of other names and maps, links, a file of other content and the file
// of a download still running (it holds a lock on it) stay.
TEST_F(MapDownloadServer, StaleTemporaryFilesOfTheMapAreRemoved) {
  // The names that may be removed are the plain ".part" and those with six lower-case letters or
  // digits before it, and only if the file is empty or begins like a map. "c0ffee" fits by name
  // and is kept for its content alone.
  writeFile(scratch.dir / "ride.osm.part", "");
  writeFile(scratch.dir / "ride.osm.k9x2q0.part", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<os");
  writeFile(scratch.dir / "ride.osm.c0ffee.part", "someone else's");
  // Each name fails on one point: another map, upper-case letters, three characters instead of
  // six, foreign content, a link, a locked file, another ending. "target" is what the link points
  // to.
  const std::vector<std::string> kept = {"other.osm.part",       "ride.osm.ABCDEF.part",
                                         "ride.osm.abc.part",    "ride.osm.c0ffee.part",
                                         "ride.osm.link01.part", "ride.osm.runnin.part",
                                         "ride.osm.partial",     "target"};
  // Two names are passed over: the link is created below and needs its name free, and writing an
  // empty text over the "c0ffee" file would take away the content that protects it.
  for (const std::string& name : kept) {
    if (name != "ride.osm.link01.part" && name != "ride.osm.c0ffee.part")
      writeFile(scratch.dir / name, "");
  }
  // The link leads to an empty file, so following it would make it look like a leftover. That it
  // is a link is the only thing that keeps it.
  fs::create_symlink(scratch.dir / "target", scratch.dir / "ride.osm.link01.part");
  const int running = ::open((scratch.dir / "ride.osm.runnin.part").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(running, 0);
  // A lock by flock belongs to the opened file, not to the process. So the lock held here also
  // stops a second open in this same process, and one process can play both downloads.
  ASSERT_EQ(::flock(running, LOCK_EX), 0);

  // The descriptor has to stay open during this call, because closing it drops the lock and the
  // empty file would then be one to remove.
  const MapDownloadResult result = download(settingsFor("good"));
  ::close(running);
  ASSERT_TRUE(result.ok()) << result.reason;
  std::vector<std::string> expected = kept;
  expected.push_back("ride.osm");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files(), expected);
}

TEST_F(MapDownloadServer, OnlyHttpAndHttpsAreSpoken) {
  MapDownloadSettings settings = settingsFor("good");
  // libcurl can read local files through this scheme, and without a limit on the protocols a file
  // of this machine could be taken for the server's answer.
  settings.endpoint = "file:///etc/hostname";
  const MapDownloadResult result = download(settings);
  EXPECT_EQ(result.error, MapDownloadError::TransferFailed);
  EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(MapDownloadServer, UnwritableDirectoryIsReportedBeforeAnyTransfer) {
  // A regular file where the directory should be: no one, root included, can
  // create a file below it.
  const fs::path notADirectory = scratch.dir / "plain-file";
  writeFile(notADirectory, "x");
  // Changes the member that download() passes on, so the helper now aims below a regular file.
  destination = notADirectory / "ride.osm";
  server->forget("good");
  const MapDownloadResult result = download(settingsFor("good"));
  EXPECT_EQ(result.error, MapDownloadError::CannotCreateFile);
  // The message names the map the user expects, not the temporary file that could not be made.
  EXPECT_EQ(result.reason, "The file could not be created:\n" + destination.string());
  // The status text comes only after the file has been created, so the user is not told of a
  // download that never began.
  EXPECT_TRUE(statuses.empty());
  EXPECT_EQ(server->lastRequest("good").method, "");  // nothing was sent
  EXPECT_EQ(files(), std::vector<std::string>{"plain-file"});
}

// Keeps the files this process writes below `bytes` for its lifetime, so that
// writing past that fails as on a full disk (EFBIG instead of SIGXFSZ).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // This comes before the limit is lowered: by default the signal ends the process, and only
    // when it is ignored does the write return an error.
    mOldHandler = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &mOld);
    // Starts from the old values and lowers only the soft limit. The hard limit has to stay, since
    // a process without privileges could not raise it again.
    rlimit limit = mOld;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit goes back first and the signal handler second, so there is no moment with the low
    // limit and the signal active.
    setrlimit(RLIMIT_FSIZE, &mOld);
    signal(SIGXFSZ, mOldHandler);
  }
  // A copy would put the old limit back a second time, at a moment of its own.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit mOld{};
  sighandler_t mOldHandler;
};

TEST_F(MapDownloadServer, FullDiskIsAWriteErrorWhateverTheAnswersSize) {
  const std::string writeError = curl_easy_strerror(CURLE_WRITE_ERROR);
  // The small answer fits the stream's buffer and fails only when the file is
  // closed; the big one fails while it arrives.
  for (const char* answer : {"good", "big"}) {
    writeFile(destination, "old map");
    MapDownloadResult result;
    {
      // The limit holds for the whole process, so the inner block confines it to the download. The
      // old map is written before it, and reports from the checks come after it. The server was
      // started earlier as a process of its own and keeps its own limit.
      const FileSizeLimit full(100);
      result = download(settingsFor(answer));
    }
    EXPECT_EQ(result.error, MapDownloadError::TransferFailed) << answer;
    // Both answers have to end with the same reason, although the small one fails after libcurl
    // has already finished without an error.
    EXPECT_EQ(result.reason, "Download failed: " + writeError) << answer;
    EXPECT_EQ(readFile(destination), "old map") << answer;
    EXPECT_EQ(files(), std::vector<std::string>{"ride.osm"}) << answer;
  }
}

// Whatever lies at the temporary file's name (a link to another file, a
// dangling link, a file of someone else's) stays as it was: the answer goes
// into a file of its own, and a failed download touches nothing either.
TEST_F(MapDownloadServer, TemporaryFileNeverFollowsALinkOrReplacesAFile) {
  const fs::path victim = scratch.dir / "victim.txt";
  const fs::path absent = scratch.dir / "absent.txt";
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::vector<std::string> after;  // besides ride.osm
  };
  // In each case the planted entry is expected to be there afterwards, after good and failed
  // downloads alike. The regular file's text is neither empty nor the start of a map, so the
  // removal of leftovers does not apply to it.
  const std::vector<Case> cases = {
      {"link to a file", [&] { fs::create_symlink(victim, partial); },
       {"ride.osm.part", "victim.txt"}},
      {"dangling link", [&] { fs::create_symlink(absent, partial); },
       {"ride.osm.part", "victim.txt"}},
      {"regular file", [&] { writeFile(partial, "someone else's"); },
       {"ride.osm.part", "victim.txt"}},
  };
  for (const Case& c : cases) {
    for (const char* answer : {"good", "error500"}) {
      // Creating a link fails if the name is taken, so every round starts from an empty folder.
      fs::remove_all(scratch.dir);
      fs::create_directories(scratch.dir);
      writeFile(victim, "precious");
      c.plant();
      const MapDownloadResult result = download(settingsFor(answer));
      EXPECT_EQ(result.ok(), std::string(answer) == "good") << c.what << " " << answer;
      EXPECT_EQ(readFile(victim), "precious") << c.what << " " << answer;
      // Opening a dangling link for writing would create the file it points to, so this file
      // appearing would mean the link was followed.
      EXPECT_FALSE(fs::exists(absent)) << c.what << " " << answer;
      std::vector<std::string> expected = c.after;
      if (result.ok()) expected.push_back("ride.osm");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(files(), expected) << c.what << " " << answer;
      if (fs::is_symlink(partial)) {
        // Checks that the link still leads to the same place. A link replaced by another one would
        // pass the test for its mere presence.
        EXPECT_EQ(fs::read_symlink(partial), c.what == std::string("dangling link") ? absent : victim);
      } else {
        EXPECT_EQ(readFile(partial), "someone else's") << c.what;
      }
      if (result.ok()) {
        EXPECT_EQ(readFile(destination).substr(0, 5), "<?xml") << c.what;
      }
    }
  }
}

// A link where the map will be is replaced by the map, not followed.
TEST_F(MapDownloadServer, MapFileThatIsALinkIsReplacedNotFollowed) {
  const fs::path elsewhere = scratch.dir / "elsewhere.osm";
  fs::create_symlink(elsewhere, destination);  // dangling: the caller downloads
  const MapDownloadResult result = download(settingsFor("good"));
  ASSERT_TRUE(result.ok()) << result.reason;
  // Renaming a file onto a link replaces the link itself, whereas opening the map's path for
  // writing would have gone through to the other file.
  EXPECT_FALSE(fs::is_symlink(destination));
  EXPECT_TRUE(fs::is_regular_file(destination));
  EXPECT_FALSE(fs::exists(elsewhere));
  EXPECT_EQ(files(), std::vector<std::string>{"ride.osm"});
}

// A compressed answer that expands past the limit, and one that announces a
// size past it, are stopped and leave no file behind.
TEST_F(MapDownloadServer, AnswersPastTheSizeLimitAreStopped) {
  struct Case {
    const char* answer;
    // Given in bytes: 4 << 20 is 4194304, which the message calls 4 MB.
    unsigned long long limit;
    const char* reason;
  };
  const Case cases[] = {
      {"bomb", 4ull << 20, "Download failed: the answer is larger than 4 MB"},
      {"huge", kMaxMapDownloadSize, "Download failed: the answer is larger than 256 MB"},
  };
  for (const Case& c : cases) {
    writeFile(destination, "old map");
    // The log is compared as a whole, so each case has to start with an empty one.
    log.str("");
    MapDownloadSettings settings = settingsFor(c.answer);
    settings.maxAnswerBytes = c.limit;
    const MapDownloadResult result = download(settings);
    EXPECT_EQ(result.error, MapDownloadError::AnswerTooLarge) << c.answer;
    EXPECT_EQ(result.reason, c.reason) << c.answer;
    EXPECT_EQ(log.str(), "OSM download failed: " + result.reason.substr(17) + "\n") << c.answer;
    EXPECT_EQ(readFile(destination), "old map") << c.answer;
    EXPECT_EQ(files(), std::vector<std::string>{"ride.osm"}) << c.answer;
  }
  // Below the limit the same answer is stored (it is an OSM start, no map).
  MapDownloadSettings roomy = settingsFor("bomb");
  roomy.maxAnswerBytes = 64ull << 20;
  const MapDownloadResult stored = download(roomy);
  // With 64 MB allowed the same answer arrives completely and is refused only for its content.
  // That shows it was the limit, and nothing else in the answer, that stopped it above.
  EXPECT_EQ(stored.error, MapDownloadError::BadAnswer);
  EXPECT_EQ(stored.httpStatus, 200);
}

TEST_F(MapDownloadServer, FailedRenameRemovesTheDownload) {
  // The destination is a directory, which a file cannot replace.
  fs::create_directory(destination);
  // With a file inside it the directory cannot be replaced as an empty one might be, and the file
  // shows afterwards whether anything was touched.
  writeFile(destination / "keep", "kept");
  const MapDownloadResult result = download(settingsFor("good"));
  EXPECT_EQ(result.error, MapDownloadError::SaveFailed);
  EXPECT_EQ(result.reason,
            "The downloaded map could not be saved: " + std::system_category().message(EISDIR));
  // The one entry is the directory itself, so the finished temporary file has been removed after
  // the failed rename.
  EXPECT_EQ(files(), std::vector<std::string>{"ride.osm"});
  EXPECT_EQ(readFile(destination / "keep"), "kept");
}

TEST_F(MapDownloadServer, TracksWithoutPointsOrTooLargeAreRefusedUntouched) {
  // The last check expects an empty record, which is only meaningful if earlier requests for this
  // answer are cleared first.
  server->forget("good");
  const auto empty = makeTrack({});
  // 650 km from Bavaria to Silesia: too large for a box and for a corridor.
  const auto large = makeTrack({{48, 11}, {52, 18}});
  struct Case {
    const Track* track;
    bool useNull;
    MapDownloadError error;
    const char* reason;
  } cases[] = {
      {nullptr, true, MapDownloadError::NoWaypoints, "The selected track contains no track points."},
      {empty.get(), false, MapDownloadError::NoWaypoints,
       "The selected track contains no track points."},
      {large.get(), false, MapDownloadError::AreaTooLarge,
       "The track area is too large for the automatic download."},
  };
  for (const Case& c : cases) {
    // The hooks stay unset here, so the refusals also have to work without a status function, a
    // log or a translation.
    MapDownloadHooks hooks;
    const MapDownloadResult result = downloadOsmMap(c.useNull ? nullptr : c.track, destination,
                                                    "ride.gpx", settingsFor("good"), hooks);
    // The refusals come from the track alone, before a file is made or a connection opened, as the
    // two checks after the loop confirm.
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.reason, c.reason);
  }
  EXPECT_EQ(files(), std::vector<std::string>{});
  EXPECT_EQ(server->lastRequest("good").method, "");
}

TEST_F(MapDownloadServer, ReasonsAndLogGoThroughTheTranslation) {
  MapDownloadHooks hooks;
  hooks.translate = toGerman;
  hooks.log = &log;
  const MapDownloadResult result =
      downloadOsmMap(track.get(), destination, "ride.gpx", settingsFor("error500"), hooks);
  // Only the fixed prefix is translated; the technical detail behind it stays as it is.
  EXPECT_EQ(result.reason, "Download fehlgeschlagen: HTTP 500");
  // The log has a prefix of its own that is looked up separately, so it is not the translated
  // reason with something put in front.
  EXPECT_EQ(log.str(), "OSM-Download fehlgeschlagen: HTTP 500\n");
  EXPECT_EQ(mapDownloadErrorMessage(result.reason, toGerman),
            "Die OSM-Karte fehlt.\n\nDownload fehlgeschlagen: HTTP 500");
}
