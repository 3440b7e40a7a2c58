// SPDX-License-Identifier: GPL-3.0-or-later
// The GPX reader on fixture files beside this test and on texts made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <mxml.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/GpxElements.h"
#include "LogCapture.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"

namespace {

// Runs the GPX reader on fixture files, short texts and generated stress inputs, and checks the
// documents, refusals and log records that come out. Most tests go through readFile or readText,
// which take ownership of the result, and then reach into it with pointAt; a few hand Mini-XML
// trees straight to the walkers. Routes and waypoints are stored as tracks as well, so one index
// runs over tracks, then routes, then waypoints. Refused input gives null, while damaged input may
// give a partial document.
std::string fixture(const char* name) { return std::string(TARNVIK_TEST_DIR) + "/data/" + name; }

// Binary mode and the stream buffer keep every byte, NUL bytes included. A file that cannot be
// opened gives an empty string.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A scratch file that is removed again.
class TempFile {
 public:
  // mkstemp creates the file under a unique name, and its descriptor is closed because the content
  // goes in through a stream. That stream is a temporary that closes at the end of its statement,
  // so the bytes are in the file before path() can be used.
  explicit TempFile(const std::string& content) {
    char name[] = "/tmp/tarnvik-gpx-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    mPath = name;
    std::ofstream(mPath, std::ios::binary) << content;
  }
  ~TempFile() { std::remove(mPath.c_str()); }
  // Two copies would both remove the same file, the first while the second still needs it.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return mPath; }

 private:
  std::string mPath;
};

std::unique_ptr<Gpx> readFile(const std::string& path) {
  return std::unique_ptr<Gpx>(analyzeXmlFile(path.c_str()));
}

std::unique_ptr<Gpx> readText(const std::string& text) {
  return std::unique_ptr<Gpx>(analyzeXmlBuf(text.c_str()));
}

// Throws on a bad index, so a missing point fails the one test with an exception instead of
// crashing the whole run through a null pointer. The reference is borrowed from the document.
const WayPoint& pointAt(const Gpx& gpx, long track, long point) {
  const Track* t = gpx.getTrack(track);
  if (!t) throw std::out_of_range("track");
  const WayPoint* p = t->getWayPoint(point);
  if (!p) throw std::out_of_range("point");
  return *p;
}

// Quietens the reader's records for the tests that do not look at them.
class GpxReader : public testing::Test {
 protected:
  // Lives as long as the test body. Tests that check records open a second capture of their own
  // inside it.
  LogCapture mLog;
};

// ---------------------------------------------------------------------------
// Documents
// ---------------------------------------------------------------------------

TEST_F(GpxReader, TracksThenRoutesThenWaypoints) {
  // Two tracks, one route and three waypoints give six entries. A waypoint becomes a track of one
  // point whose name is "WP: " and its own name, cut to "WP:" when it has none.
  const auto gpx = readFile(fixture("mixed.gpx"));
  ASSERT_TRUE(gpx);
  EXPECT_EQ(gpx->getCreator(), "Fixture Writer 2.0");
  EXPECT_EQ(gpx->getVersion(), "1.1");

  const struct {
    const char* name;
    int number;
    size_t points;
  } tracks[] = {
      {"Morning ride", 7, 3},  // trimmed name and number, two segments
      {"", 0, 3},              // no name of its own; "x12" is no number
      {"Way home", 3, 2},      // the route
      {"WP: Summit", 0, 1},
      {"WP:", 0, 1},           // a waypoint without a name
      {"WP: Hut & Co", 0, 1},  // a name in a CDATA section
  };
  // An assertion rather than an expectation, because the loop below dereferences a track for every
  // row of the table.
  ASSERT_EQ(gpx->getTrackCount(), std::size(tracks));
  for (size_t i = 0; i < std::size(tracks); ++i) {
    const Track* track = gpx->getTrack(static_cast<long>(i));
    EXPECT_EQ(track->getTrackName(), tracks[i].name) << i;
    EXPECT_EQ(track->getTrackNumber(), tracks[i].number) << i;
    EXPECT_EQ(track->getWayPointCount(), tracks[i].points) << i;
  }
}

TEST_F(GpxReader, SegmentsOfATrackFollowEachOther) {
  const auto gpx = readFile(fixture("mixed.gpx"));
  ASSERT_TRUE(gpx);
  const struct {
    long track, point;
    double lat, lon, ele;
    const char* time;
    long second;
  } points[] = {
      {0, 0, 47.100, 8.200, 400.0, "2023-05-01T07:00:00Z", 1682924400},
      {0, 1, 47.101, 8.201, 401.5, "2023-05-01T07:00:10Z", 1682924410},
      {0, 2, 47.110, 8.210, 410.0, "2023-05-01T07:05:00Z", 1682924700},  // second segment
      {1, 0, 47.200, 8.300, 450.0, "", 0},
      {1, 2, 47.202, 8.302, 452.0, "", 0},
      {2, 0, 47.200, 8.400, 500.0, "2023-05-01T10:00:00Z", 1682935200},  // a route point's time
      {2, 1, 47.210, 8.410, 505.5, "", 0},
  };
  for (const auto& p : points) {
    const WayPoint& point = pointAt(*gpx, p.track, p.point);
    EXPECT_DOUBLE_EQ(point.getLatitude(), p.lat) << p.track << "/" << p.point;
    EXPECT_DOUBLE_EQ(point.getLongitude(), p.lon) << p.track << "/" << p.point;
    EXPECT_DOUBLE_EQ(point.getElevation(), p.ele) << p.track << "/" << p.point;
    EXPECT_EQ(point.getTime(), p.time) << p.track << "/" << p.point;
    EXPECT_EQ(point.getSecond(), p.second) << p.track << "/" << p.point;
  }
}

TEST_F(GpxReader, WaypointKeepsNameCommentDescriptionEleAndTime) {
  const auto gpx = readFile(fixture("mixed.gpx"));
  ASSERT_TRUE(gpx);
  const WayPoint& summit = pointAt(*gpx, 3, 0);
  EXPECT_EQ(summit.getName(), "Summit");
  EXPECT_EQ(summit.getComment(), "Cairn on the top");
  EXPECT_EQ(summit.getDescription(), "View to the Alps");
  EXPECT_DOUBLE_EQ(summit.getLatitude(), 47.25);
  EXPECT_DOUBLE_EQ(summit.getLongitude(), 8.55);
  EXPECT_DOUBLE_EQ(summit.getElevation(), 1098.5);
  EXPECT_EQ(summit.getTime(), "2023-05-01T09:00:00Z");
  // Two hours after the first track point: 1682924400 + 7200.
  EXPECT_EQ(summit.getSecond(), 1682931600);
  EXPECT_TRUE(summit.hasTime());
  // A missing elevation reads as 0, and a missing name as empty.
  const WayPoint& bare = pointAt(*gpx, 4, 0);  // neither ele nor time
  EXPECT_EQ(bare.getName(), "");
  EXPECT_EQ(bare.getElevation(), 0);
  EXPECT_FALSE(bare.hasTime());
  EXPECT_EQ(pointAt(*gpx, 5, 0).getName(), "Hut & Co");
}

// Each trkseg starts a segment of its track; a route is one segment.
TEST_F(GpxReader, SegmentStartsAreRecorded) {
  const auto mixed = readFile(fixture("mixed.gpx"));
  const auto gaps = readFile(fixture("two-segments.gpx"));
  // Four segments, of which the first and third are empty. The points are numbered 0, 1 and 2, so
  // the filled segments start at 0 and 2.
  const auto empty = readText(
      "<?xml version=\"1.0\"?><gpx><trk><trkseg></trkseg><trkseg><trkpt lat=\"1\" lon=\"1\"/>"
      "<trkpt lat=\"2\" lon=\"2\"/></trkseg><trkseg></trkseg><trkseg><trkpt lat=\"3\" "
      "lon=\"3\"/></trkseg></trk></gpx>");
  ASSERT_TRUE(mixed && gaps && empty);
  // The starts are point indexes within the track. mixed.gpx has two points in the first segment
  // of track 0 and one in that of track 1, hence {0, 2} and {0, 1}.
  const struct {
    const Track* track;
    std::vector<size_t> starts;
  } cases[] = {
      {mixed->getTrack(0), {0, 2}},
      {mixed->getTrack(1), {0, 1}},
      {mixed->getTrack(2), {0}},     // the route
      {mixed->getTrack(3), {0}},     // a waypoint
      {gaps->getTrack(0), {0, 3}},
      {empty->getTrack(0), {0, 2}},  // empty segments start nothing
  };
  for (size_t c = 0; c < std::size(cases); ++c) {
    const Track& track = *cases[c].track;
    std::vector<size_t> starts;
    for (size_t s = 0; s < track.getSegmentCount(); ++s) starts.push_back(track.getSegmentStart(s));
    EXPECT_EQ(starts, cases[c].starts) << c;
    for (size_t i = 0; i < track.getWayPointCount(); ++i) {
      // continuesSegment has to be the exact opposite of the list of starts for every point. Point
      // 0 is a start as well and continues nothing.
      const bool start = std::find(starts.begin(), starts.end(), i) != starts.end();
      EXPECT_EQ(track.continuesSegment(i), !start) << c << "/" << i;
    }
  }
}

// Points without a time, or with one that does not parse, have no time.
TEST_F(GpxReader, PointsKnowWhetherTheyHaveATime) {
  const auto gpx = readFile(fixture("partial-times.gpx"));
  ASSERT_TRUE(gpx);
  const bool timed[] = {false, true, true, false, true, true, false};
  const Track& track = *gpx->getTrack(0);
  ASSERT_EQ(track.getWayPointCount(), std::size(timed));
  for (size_t i = 0; i < std::size(timed); ++i)
    EXPECT_EQ(track.getWayPoint(static_cast<long>(i))->hasTime(), timed[i]) << i;
  EXPECT_EQ(track.getWayPoint(3)->getTime(), "yesterday noon");  // the text stays
  // An unreadable time gives -1 and a missing one 0. Since 0 is also the epoch's own second,
  // hasTime cannot be told from the seconds; the document below shows the difference.
  EXPECT_EQ(track.getWayPoint(3)->getSecond(), -1);
  EXPECT_EQ(track.getWayPoint(0)->getSecond(), 0);
  // 1970-01-01T00:00:00Z is a time like any other.
  const auto epoch = readText(
      "<?xml version=\"1.0\"?><gpx><trk><trkseg><trkpt lat=\"1\" lon=\"1\">\n"
      "<time>1970-01-01T00:00:00Z</time></trkpt></trkseg></trk></gpx>");
  ASSERT_TRUE(epoch);
  EXPECT_TRUE(pointAt(*epoch, 0, 0).hasTime());
  EXPECT_EQ(pointAt(*epoch, 0, 0).getSecond(), 0);
}

// A file in another encoding than UTF-8 is read in the encoding it declares
// (or its byte order mark shows), and its texts come out in UTF-8.
TEST_F(GpxReader, DeclaredEncodingsAreHonoured) {
  // The expected names are UTF-8 bytes: C3 BC is the u umlaut, E2 80 93 the en dash, E2 82 AC the
  // euro sign. The literal with the euro sign is split before the "5" because that digit would
  // otherwise be read as part of the hex escape.
  const struct {
    const char* file;
    const char* track;
    const char* waypoint;
  } cases[] = {
      {"latin1.gpx", "M\xc3\xbcnchen - Gr\xc3\xbcnwald", "WP: Marienplatz M\xc3\xbcnchen"},
      {"windows-1252.gpx", "M\xc3\xbcnchen \xe2\x80\x93 Gr\xc3\xbcnwald",
       "WP: Caf\xc3\xa9 \xe2\x82\xac" "5 Marienplatz M\xc3\xbcnchen"},
      {"utf16.gpx", "M\xc3\xbcnchen \xe2\x80\x93 Gr\xc3\xbcnwald", "WP: Marienplatz M\xc3\xbcnchen"},
  };
  for (const auto& c : cases) {
    const auto gpx = readFile(fixture(c.file));
    ASSERT_TRUE(gpx) << c.file;
    ASSERT_EQ(gpx->getTrackCount(), 2u) << c.file;
    EXPECT_EQ(gpx->getTrack(0)->getTrackName(), c.track) << c.file;
    EXPECT_EQ(gpx->getTrack(1)->getTrackName(), c.waypoint) << c.file;
    EXPECT_DOUBLE_EQ(pointAt(*gpx, 1, 0).getElevation(), 519) << c.file;
    EXPECT_EQ(gpx->getTrack(0)->getWayPointCount(), 2u) << c.file;
  }
  // The text variant, for the 8-bit encodings (UTF-16 holds NUL bytes).
  const auto fromText = readText(readAll(fixture("latin1.gpx")));
  ASSERT_TRUE(fromText);
  EXPECT_EQ(fromText->getTrack(0)->getTrackName(), "M\xc3\xbcnchen - Gr\xc3\xbcnwald");

  // Each text puts raw bytes above 0x7F in a name, so the result shows which decoding was used.
  // Byte A4, for example, is the euro sign in ISO-8859-15 but the general currency sign in
  // ISO-8859-1, so mixing up the two would show.
  const struct {
    const char* text;
    const char* name;
  } texts[] = {
      // A byte windows-1252 leaves undefined becomes U+FFFD; the rest stays.
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<gpx><wpt lat=\"1\" lon=\"1\">\n"
       "<name>a\x81\xe4</name></wpt></gpx>",
       "WP: a\xef\xbf\xbd\xc3\xa4"},
      // UTF-8 as declared, and an encoding nobody knows: read as they are.
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<gpx><wpt lat=\"1\" lon=\"1\">\n"
       "<name>\xc3\xa4</name></wpt></gpx>",
       "WP: \xc3\xa4"},
      {"<?xml version=\"1.0\" encoding=\"x-no-such-code\"?>\n<gpx><wpt lat=\"1\" lon=\"1\">\n"
       "<name>\xc3\xa4</name></wpt></gpx>",
       "WP: \xc3\xa4"},
      // UTF-16 declared by an 8-bit text (no byte order mark): read as UTF-8.
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<gpx><wpt lat=\"1\" lon=\"1\">\n"
       "<name>\xc3\xa4</name></wpt></gpx>",
       "WP: \xc3\xa4"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\n<gpx><wpt lat=\"1\" lon=\"1\">\n"
       "<name>\xa4</name></wpt></gpx>",
       "WP: \xe2\x82\xac"},  // the euro sign of Latin-9
  };
  for (const auto& t : texts) {
    const auto gpx = readText(t.text);
    ASSERT_TRUE(gpx) << t.name;
    EXPECT_EQ(gpx->getTrack(0)->getTrackName(), t.name);
  }
}

TEST_F(GpxReader, BoundsInsideMetadataAreFound) {
  const auto gpx = readFile(fixture("mixed.gpx"));
  ASSERT_TRUE(gpx);
  EXPECT_DOUBLE_EQ(gpx->getMinLatitude(), 47.1);
  EXPECT_DOUBLE_EQ(gpx->getMinLongitude(), 8.2);
  EXPECT_DOUBLE_EQ(gpx->getMaxLatitude(), 47.3);
  EXPECT_DOUBLE_EQ(gpx->getMaxLongitude(), 8.6);
}

TEST_F(GpxReader, FileAndTextGiveTheSameDocument) {
  const auto fromFile = readFile(fixture("mixed.gpx"));
  const auto fromText = readText(readAll(fixture("mixed.gpx")));
  ASSERT_TRUE(fromFile);
  ASSERT_TRUE(fromText);
  // Both counts are asserted before they serve as loop limits for the two documents.
  ASSERT_EQ(fromFile->getTrackCount(), fromText->getTrackCount());
  for (long t = 0; t < static_cast<long>(fromFile->getTrackCount()); ++t) {
    const Track* a = fromFile->getTrack(t);
    const Track* b = fromText->getTrack(t);
    EXPECT_EQ(a->getTrackName(), b->getTrackName());
    ASSERT_EQ(a->getWayPointCount(), b->getWayPointCount());
    for (long p = 0; p < static_cast<long>(a->getWayPointCount()); ++p) {
      // Compared exactly, without tolerance: both ways in read the same digits and must convert
      // them to the same double.
      EXPECT_EQ(a->getWayPoint(p)->getLatitude(), b->getWayPoint(p)->getLatitude());
      EXPECT_EQ(a->getWayPoint(p)->getTime(), b->getWayPoint(p)->getTime());
    }
  }
}

// Whatever comes first, a declaration, a comment or the gpx element itself,
// a well-formed document is read.
TEST_F(GpxReader, DocumentsWithoutDeclarationAreRead) {
  const struct {
    const char* file;
    const char* version;
    const char* name;
    double elevation;
  } cases[] = {
      {"no-declaration.gpx", "1.0", "Bare", 1200},
      {"leading-comment.gpx", "1.1", "Commented", 0},
  };
  for (const auto& c : cases) {
    const auto gpx = readFile(fixture(c.file));
    ASSERT_TRUE(gpx) << c.file;
    EXPECT_EQ(gpx->getCreator(), "Minimal") << c.file;
    EXPECT_EQ(gpx->getVersion(), c.version) << c.file;
    ASSERT_EQ(gpx->getTrackCount(), 1u) << c.file;
    EXPECT_EQ(gpx->getTrack(0)->getTrackName(), c.name) << c.file;
    EXPECT_EQ(pointAt(*gpx, 0, 0).getElevation(), c.elevation) << c.file;
    // The same bytes must also be accepted as a text in memory.
    EXPECT_TRUE(readText(readAll(fixture(c.file)))) << c.file;
  }
}

// A device's file with its namespaces and extensions, which are passed over.
TEST_F(GpxReader, DeviceFileWithExtensions) {
  const auto gpx = readFile(fixture("extensions.gpx"));
  ASSERT_TRUE(gpx);
  EXPECT_EQ(gpx->getCreator(), "Device 800");
  ASSERT_EQ(gpx->getTrackCount(), 1u);
  EXPECT_EQ(gpx->getTrack(0)->getTrackName(), "Lunch run");
  ASSERT_EQ(gpx->getTrack(0)->getWayPointCount(), 2u);
  EXPECT_DOUBLE_EQ(pointAt(*gpx, 0, 0).getElevation(), 408.2);
  EXPECT_EQ(pointAt(*gpx, 0, 0).getSecond(), 1682924889);
  // Elements in any order after the extensions.
  EXPECT_DOUBLE_EQ(pointAt(*gpx, 0, 1).getLatitude(), 47.377);
  EXPECT_DOUBLE_EQ(pointAt(*gpx, 0, 1).getElevation(), 408.6);
  EXPECT_EQ(pointAt(*gpx, 0, 1).getSecond(), 1682924890);
}

// Sensor data as devices write it: TrackPointExtension under the prefixes
// "gpxtpx:" and "ns3:" and under none (its own default namespace), power
// directly in the extensions, and points now and then without any.
TEST_F(GpxReader, SensorValuesFromThePointExtensions) {
  const auto gpx = readFile(fixture("sensors.gpx"));
  ASSERT_TRUE(gpx);
  const Track& track = *gpx->getTrack(0);
  ASSERT_EQ(track.getWayPointCount(), 90u);
  EXPECT_TRUE(track.hasHeartRate());
  EXPECT_TRUE(track.hasCadence());
  EXPECT_TRUE(track.hasPower());
  EXPECT_TRUE(track.hasTemperature());
  // Each row names a point, a kind of sensor and its value. The rows at 0, 30 and 61 cover the
  // three ways of writing the extension, and 60 is a point without any.
  const struct {
    size_t point;
    Sensor sensor;
    double value;  // NAN: none
  } cases[] = {
      {0, Sensor::HeartRate, 110},    {0, Sensor::Cadence, 70},
      {0, Sensor::Power, 150},        {0, Sensor::Temperature, 14.5},
      {30, Sensor::HeartRate, 115},   {30, Sensor::Temperature, 15.5},  // ns3:
      {30, Sensor::Power, 150},       {61, Sensor::HeartRate, 127},     // no prefix
      {61, Sensor::Cadence, 73},      {61, Sensor::Power, 163},
      {61, Sensor::Temperature, NAN}, {60, Sensor::HeartRate, NAN},     // no extensions
      {60, Sensor::Power, NAN},
  };
  for (const auto& c : cases) {
    double value = -1;
    const bool has = track.getSensorValue(c.sensor, c.point, value);
    // NAN equals nothing, not even itself, so the "none" rows are recognised with isnan, and a
    // value is compared only where one was found.
    EXPECT_EQ(has, !std::isnan(c.value)) << c.point << " " << sensorSlot(c.sensor);
    if (has) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.point << " " << sensorSlot(c.sensor);
    }
  }
  // Counts the points that hold a value, not all 90: six have no heart rate and thirty no
  // temperature.
  EXPECT_EQ(track.getSensorValueCount(Sensor::HeartRate), 84u);
  EXPECT_EQ(track.getSensorValueCount(Sensor::Temperature), 60u);

  // The first readable value of a kind counts; values out of reason, water
  // temperatures and other elements are passed over; a track without sensor
  // data stores none, and points without ele are marked.
  const auto text = readText(
      "<?xml version=\"1.0\"?>\n<gpx><trk><trkseg>"
      "<trkpt lat=\"1\" lon=\"2\"><ele>5</ele><extensions><x:hr>0</x:hr><x:hr>abc</x:hr>"
      "<x:hr>88</x:hr><x:hr>99</x:hr><x:wtemp>4</x:wtemp><x:cad>-3</x:cad>"
      "<gpxdata:power>9000</gpxdata:power><pwr:PowerExtension><pwr:PowerInWatts>310"
      "</pwr:PowerInWatts></pwr:PowerExtension><x:depth>3</x:depth></extensions></trkpt>"
      "<trkpt lat=\"1\" lon=\"2.001\"/></trkseg></trk>"
      "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"><ele>7</ele></trkpt></trkseg></trk></gpx>");
  ASSERT_TRUE(text);
  const Track& odd = *text->getTrack(0);
  double value = 0;
  // Traced through the first point: heart rate 0 and "abc" are passed over, 88 is taken and 99
  // comes too late. A power of 9000 is out of reason, so the nested 310 counts. The cadence of -3
  // is dropped, and wtemp does not count as a temperature.
  EXPECT_TRUE(odd.getSensorValue(Sensor::HeartRate, 0, value));
  EXPECT_EQ(value, 88);
  EXPECT_TRUE(odd.getSensorValue(Sensor::Power, 0, value));
  EXPECT_EQ(value, 310);
  EXPECT_FALSE(odd.hasCadence());
  EXPECT_FALSE(odd.hasTemperature());
  EXPECT_TRUE(odd.hasElevation(0));
  EXPECT_FALSE(odd.hasElevation(1));
  // True although the second point has no ele, so a gap does not take the elevations from the
  // whole track.
  EXPECT_TRUE(odd.hasElevations());
  const Track& plain = *text->getTrack(1);
  for (Sensor sensor : kSensors) EXPECT_FALSE(plain.hasSensor(sensor));
  EXPECT_TRUE(plain.hasElevations());
}

// Missing attributes read as empty strings and missing bounds as 0, never as an error. The single
// waypoint still makes a track.
TEST_F(GpxReader, HeaderWithoutCreatorOrVersionIsEmpty) {
  const auto gpx = readText("<gpx><wpt lat=\"1\" lon=\"2\"/></gpx>");
  ASSERT_TRUE(gpx);
  EXPECT_EQ(gpx->getCreator(), "");
  EXPECT_EQ(gpx->getVersion(), "");
  EXPECT_EQ(gpx->getMinLatitude(), 0);
  EXPECT_EQ(gpx->getTrackCount(), 1u);
}

// The checks go past the damaged spots to the points and the waypoint, since a repair that lost
// later elements could still get the first name right.
TEST_F(GpxReader, TidyRepairsWhatItCan) {
  const auto gpx = readFile(fixture("repairs.gpx"));
  ASSERT_TRUE(gpx);
  ASSERT_EQ(gpx->getTrackCount(), 2u);
  // A bare "&" and "<" in text, an HTML entity, and the missing end of the file.
  EXPECT_EQ(gpx->getTrack(0)->getTrackName(), "Lake & back");
  ASSERT_EQ(gpx->getTrack(0)->getWayPointCount(), 3u);
  EXPECT_EQ(pointAt(*gpx, 0, 1).getSecond(), 1682924889);
  EXPECT_EQ(pointAt(*gpx, 0, 2).getElevation(), 430);
  EXPECT_EQ(gpx->getTrack(1)->getTrackName(), "WP: Caf\xc3\xa9 <Ost>");
  EXPECT_EQ(pointAt(*gpx, 1, 0).getDescription(), "Bread & butter, 2 < 3");
}

// ---------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------

TEST_F(GpxReader, TimeStampsKeepTheirTextAndGiveUtcSeconds) {
  const auto gpx = readFile(fixture("times.gpx"));
  ASSERT_TRUE(gpx);
  // Offsets are taken off to reach UTC: 09:08:09+02:00 is 07:08:09Z, and 01:38:09-05:30 is
  // 01:38:09 plus 5:30, again 07:08:09Z. The fraction .250 is dropped. The year 2040 gives
  // 2208988800, above the 2147483647 that 32 signed bits can hold.
  const struct {
    const char* time;
    long second;
  } expected[] = {
      {"2023-05-01T07:08:09Z", 1682924889},
      {"2023-05-01T07:08:09.250Z", 1682924889},
      {"2023-05-01T09:08:09+02:00", 1682924889},
      {"2023-05-01T01:38:09-05:30", 1682924889},
      {"2023-05-01T09:08:09+0200", 1682924889},
      {"2040-01-01T00:00:00Z", 2208988800L},
      {"not a date", -1},
      {"", 0},  // no time element
      {"", 0},  // an empty time element
  };
  ASSERT_EQ(gpx->getTrack(0)->getWayPointCount(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const WayPoint& point = pointAt(*gpx, 0, static_cast<long>(i));
    EXPECT_EQ(point.getTime(), expected[i].time) << i;
    EXPECT_EQ(point.getSecond(), expected[i].second) << i;
  }
}

// Points whose coordinates are missing or no decimal number ("12abc") or lie nowhere
// on earth ("1e308", "nan", "1e999") are left out; a height that is no
// finite decimal number, or one no receiver reports, is no height.
TEST_F(GpxReader, CoordinatesAndElevationsAreConvertedLikeNumbers) {
  const auto gpx = readFile(fixture("numbers.gpx"));
  ASSERT_TRUE(gpx);
  const struct {
    double lat, lon, ele;
    bool hasEle;
  } expected[] = {
      {5, 4, 0, false},       // " 5", "+4", "abc"
      {-90, 180, 0, false},   // the very edge of the map, "-1e308"
  };  // and the point with a lat and no lon is left out too
  ASSERT_EQ(gpx->getTrack(0)->getWayPointCount(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const WayPoint& point = pointAt(*gpx, 0, static_cast<long>(i));
    EXPECT_EQ(point.getLatitude(), expected[i].lat) << i;
    EXPECT_EQ(point.getLongitude(), expected[i].lon) << i;
    EXPECT_EQ(point.getElevation(), expected[i].ele) << i;
    EXPECT_EQ(gpx->getTrack(0)->hasElevation(i), expected[i].hasEle) << i;
    EXPECT_TRUE(std::isfinite(point.getLatitude()) && std::isfinite(point.getLongitude()) &&
                std::isfinite(point.getElevation()))
        << i;
  }
}

// The decimal form with blanks around it and an exponent; nothing else.
TEST(readGpxDecimal, DecimalNumbersOnly) {
  const struct {
    const char* text;
    bool read;
    double value;
  } cases[] = {
      {"47.3769", true, 47.3769}, {"-8.5", true, -8.5},    {"+47.0015", true, 47.0015},
      {" 11.0", true, 11},        {"\t5 \n", true, 5},     {".5", true, 0.5},
      {"3.", true, 3},            {"-.5", true, -0.5},     {"1e3", true, 1000},
      {"1E-2", true, 0.01},       {"+4.7e+1", true, 47},   {"1e308", true, 1e308},
      {"1e-400", true, 0},        {"00012", true, 12},
      {"", false, 0},             {"  ", false, 0},        {"abc", false, 0},
      {"12abc", false, 0},        {"3.5 m", false, 0},     {"5,5", false, 0},
      {"0x10", false, 0},         {"0x1p3", false, 0},     {"-", false, 0},
      {"+", false, 0},            {".", false, 0},         {"1e", false, 0},
      {"1e+", false, 0},          {"1.2.3", false, 0},     {"+-1", false, 0},
      {"--1", false, 0},          {"1 2", false, 0},       {"nan", false, 0},
      {"NaN", false, 0},          {"inf", false, 0},       {"-inf", false, 0},
      {"-infinity", false, 0},    {"1e309", false, 0},     {"-1e999", false, 0},
      {"1e99999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    double value = -123;
    EXPECT_EQ(readGpxDecimal(c.text, value), c.read) << '"' << c.text << '"';
    EXPECT_EQ(value, c.read ? c.value : -123) << '"' << c.text << '"';
  }
  double value = 0;
  EXPECT_FALSE(readGpxDecimal(nullptr, value));
  ASSERT_TRUE(readGpxDecimal("-0", value));
  EXPECT_TRUE(std::signbit(value));
  ASSERT_TRUE(readGpxDecimal("-1e-999", value));
  EXPECT_TRUE(std::signbit(value));
  EXPECT_EQ(value, 0);
}

// Every value comes out as the C library's strtod rounds it, bit for bit:
// decimals of 1 to 17 digits with the point anywhere (or none), signs and
// blanks around them, as coordinates and heights are written and beyond
// (the short forms take one division, the others the full conversion).
TEST(readGpxDecimal, RoundsAsStrtod) {
  std::mt19937_64 random(37);
  const char* const around[] = {"", " ", "\t", "\n "};
  for (int n = 0; n < 200000; ++n) {
    const int digits = 1 + static_cast<int>(random() % 17);
    const int point = static_cast<int>(random() % (digits + 1));  // digits before it
    std::string text = around[random() % 4];
    const unsigned sign = random() % 3;
    if (sign == 1) text += '-';
    if (sign == 2) text += '+';
    for (int d = 0; d < digits; ++d) {
      if (d == point && d > 0) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    text += around[random() % 4];
    const double expected = std::strtod(text.c_str(), nullptr);
    double value = -123;
    ASSERT_TRUE(readGpxDecimal(text.c_str(), value)) << '"' << text << '"';
    ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0)
        << '"' << text << "\": " << value << ", strtod " << expected;
  }
}

// ---------------------------------------------------------------------------
// Tree walkers on trees made without Tidy, where an element can be the very
// first child of its parent.
// ---------------------------------------------------------------------------

struct TreeDelete {
  // Mini-XML trees must be freed by the library's own function, which takes the children along.
  // unique_ptr does not call the deleter for a null tree.
  void operator()(mxml_node_t* node) const { mxmlDelete(node); }
};
using Tree = std::unique_ptr<mxml_node_t, TreeDelete>;

Tree compactTree(const char* text) {
  // The opaque callback keeps each text as one string; by default Mini-XML would split "a b" into
  // two word nodes. A text that cannot be parsed gives an empty Tree, which the callers assert
  // against.
  return Tree(mxmlLoadString(nullptr, text, MXML_OPAQUE_CALLBACK));
}

TEST_F(GpxReader, FirstChildElementsAreFound) {
  const Tree tree = compactTree(
      "<trkseg><trkpt lat=\"1\" lon=\"2\"><ele>310</ele><time>2023-05-01T07:08:09Z</time></trkpt>"
      "<trkpt lat=\"3\" lon=\"4\"><time>2023-05-01T07:08:10Z</time><ele>320</ele></trkpt>"
      "</trkseg>");
  ASSERT_TRUE(tree);
  Track track;
  analyzeTrackPoints(&track, tree.get());
  ASSERT_EQ(track.getWayPointCount(), 2u);
  EXPECT_EQ(track.getWayPoint(0)->getElevation(), 310);
  EXPECT_EQ(track.getWayPoint(0)->getSecond(), 1682924889);
  EXPECT_EQ(track.getWayPoint(1)->getElevation(), 320);
  EXPECT_EQ(track.getWayPoint(1)->getSecond(), 1682924890);

  const Tree doc = compactTree(
      "<gpx><trk><name>First</name><number>4</number><trkseg/></trk>"
      "<rte><number>5</number><name>Second</name></rte>"
      "<wpt lat=\"1\" lon=\"1\"><name>Well</name><cmt>c</cmt><desc>d</desc></wpt></gpx>");
  ASSERT_TRUE(doc);
  Gpx gpx;
  analyzeTracks(&gpx, doc.get());
  analyzeRoutes(&gpx, doc.get());
  analyzeWaypoints(&gpx, doc.get());
  ASSERT_EQ(gpx.getTrackCount(), 3u);
  EXPECT_EQ(gpx.getTrack(0)->getTrackName(), "First");
  EXPECT_EQ(gpx.getTrack(0)->getTrackNumber(), 4);
  EXPECT_EQ(gpx.getTrack(1)->getTrackName(), "Second");
  EXPECT_EQ(gpx.getTrack(1)->getTrackNumber(), 5);
  EXPECT_EQ(gpx.getTrack(2)->getTrackName(), "WP: Well");
  EXPECT_EQ(pointAt(gpx, 2, 0).getComment(), "c");
  EXPECT_EQ(pointAt(gpx, 2, 0).getDescription(), "d");
}

TEST_F(GpxReader, TrackNameComesFromItsOwnChildrenOnly) {
  const Tree doc = compactTree(
      "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"1\"><name>Point</name><number>9</number>"
      "</trkpt></trkseg></trk>"
      "<rte><rtept lat=\"1\" lon=\"1\"><name>Corner</name></rtept></rte></gpx>");
  ASSERT_TRUE(doc);
  Gpx gpx;
  analyzeTracks(&gpx, doc.get());
  analyzeRoutes(&gpx, doc.get());
  ASSERT_EQ(gpx.getTrackCount(), 2u);
  EXPECT_EQ(gpx.getTrack(0)->getTrackName(), "");
  EXPECT_EQ(gpx.getTrack(0)->getTrackNumber(), 0);
  EXPECT_EQ(gpx.getTrack(1)->getTrackName(), "");
}

TEST_F(GpxReader, TreeWhoseRootIsTheGpxElement) {
  const Tree root = compactTree("<gpx creator=\"c\"><trk><name>T</name></trk></gpx>");
  ASSERT_TRUE(root);
  const std::unique_ptr<Gpx> gpx(analyzeGpxTree(root.get()));
  ASSERT_TRUE(gpx);
  EXPECT_EQ(gpx->getCreator(), "c");
  ASSERT_EQ(gpx->getTrackCount(), 1u);
  EXPECT_EQ(gpx->getTrack(0)->getTrackName(), "T");
  EXPECT_EQ(analyzeGpxTree(nullptr), nullptr);
  EXPECT_EQ(loadXmlTree(nullptr), nullptr);
  EXPECT_EQ(loadXmlTree("<gpx><trk></gpx>"), nullptr);  // not well-formed
}

TEST_F(GpxReader, WalkersAddNothingForMissingElements) {
  const Tree doc = compactTree("<gpx><metadata/></gpx>");
  ASSERT_TRUE(doc);
  Gpx gpx;
  analyzeTracks(&gpx, doc.get());
  analyzeRoutes(&gpx, doc.get());
  analyzeWaypoints(&gpx, doc.get());
  analyzeTracks(&gpx, nullptr);
  analyzeTracks(nullptr, doc.get());
  EXPECT_EQ(gpx.getTrackCount(), 0u);
  Track track;
  analyzeTrackSegments(&track, doc.get());
  analyzeRoutePoints(&track, doc.get());
  EXPECT_EQ(track.getWayPointCount(), 0u);
}

// ---------------------------------------------------------------------------
// Debug records
// ---------------------------------------------------------------------------

TEST(GpxReaderLog, ReadingReportsWhatWasFound) {
  // The same records whichever way the file is read (mixed.gpx is read
  // directly), the cleaning path's own records besides.
  const std::string path = fixture("mixed.gpx");
  const struct {
    Gpx* (*read)(const char*);
    std::vector<std::string> own;
  } readers[] = {
      {&analyzeXmlFile, {"info: Read directly\n"}},
      {&analyzeXmlFileCleaned,
       {"info: tidyme\n", "info: tidyParseFile: ", "info: tidyme - end\n"}},
  };
  for (const auto& reader : readers) {
    LogCapture log;
    const std::unique_ptr<Gpx> gpx(reader.read(path.c_str()));
    ASSERT_TRUE(gpx);
    const std::string text = log.text();
    std::vector<std::string> expected = {
        "info: Loading XML/GPX file \"" + path + "\"\n",
        "info: Found boundaries in GPX-header\n",
        "info: Found track: \"Morning ride\" (7)\n",
        "info: Found track-segment for track \"Morning ride\"\n",
        "info: Found 2 trackpoint(s) in the current track-segment\n",
        "info: 2 track-segment(s) for track \"Morning ride\"\n",
        "info: Got 2 track(s) from the XML-data\n",
        "info: Found route: \"Way home\" (3)\n",
        "info: Found 2 routepoint(s) in the current route\n",
        "info: Got 1 route(s) from the XML-data\n",
        "info: Name: Summit\n",
        "info: Cmt: Cairn on the top\n",
        "info: Desc: View to the Alps\n",
    };
    expected.insert(expected.end(), reader.own.begin(), reader.own.end());
    for (const std::string& record : expected) {
      EXPECT_NE(text.find(record), std::string::npos) << record;
    }
  }
}

TEST(GpxReaderLog, OnlyTheFileVariantReportsAMissingGpxElement) {
  const std::string text = readAll(fixture("not-gpx.xml"));
  {
    LogCapture log;
    EXPECT_EQ(analyzeXmlFile(fixture("not-gpx.xml").c_str()), nullptr);
    EXPECT_NE(log.text().find("error: No <gpx> tag found!\n"), std::string::npos);
  }
  {
    LogCapture log;
    EXPECT_EQ(analyzeXmlBuf(text.c_str()), nullptr);
    EXPECT_NE(log.text().find("info: Loading XML/GPX buffer\n"), std::string::npos);
    EXPECT_EQ(log.text().find("error:"), std::string::npos);
  }
}

// ---------------------------------------------------------------------------
// Bad input: a null result or a clean document, never a crash or a hang.
// ---------------------------------------------------------------------------

TEST_F(GpxReader, UnreadableFilesGiveNull) {
  TempFile empty("");
  TempFile blank("   \n\t\n");
  TempFile unfinished("<?xml version=\"1.0\" encoding=\"UT");
  for (const std::string& path : {fixture("no-such-file.gpx"), empty.path(), blank.path(),
                                  unfinished.path(),
                                  std::string(TARNVIK_TEST_DIR), fixture("not-gpx.xml")}) {
    EXPECT_EQ(readFile(path), nullptr) << path;
  }
  EXPECT_EQ(analyzeXmlFile(nullptr), nullptr);
  EXPECT_EQ(analyzeXmlBuf(nullptr), nullptr);
  for (const char* text : {"", "plain words", "{\"type\": \"json\"}", "<", "</gpx>",
                           "<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UT",
                           "<?xml version=\"1.0\" ?", "<?xml version=\"  <gpx>  <trk>"}) {
    EXPECT_EQ(readText(text), nullptr) << text;
  }
  // Tidy closes what was opened: an empty document.
  const auto opened = readText("<gpx");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->getTrackCount(), 0u);
}

// Every point a partly read document holds is one of the original's.
void expectPointsFromMixed(const Gpx& gpx, size_t cut) {
  // Six tracks and at most three points per track are what the whole of mixed.gpx gives, so a
  // partial reading can reach these limits but not pass them.
  ASSERT_LE(gpx.getTrackCount(), 6u) << cut;
  for (long t = 0; t < static_cast<long>(gpx.getTrackCount()); ++t) {
    const Track* track = gpx.getTrack(t);
    ASSERT_LE(track->getWayPointCount(), 3u) << cut;
    for (long p = 0; p < static_cast<long>(track->getWayPointCount()); ++p) {
      const double lat = track->getWayPoint(p)->getLatitude();
      // 0 is allowed because a missing or unreadable latitude is converted to 0.
      EXPECT_TRUE(lat == 0 || (lat >= 47.1 && lat <= 47.3)) << cut << ": " << lat;
    }
  }
}

TEST_F(GpxReader, TruncatedDocumentsAreReadAsFarAsTheyGo) {
  const std::string whole = readAll(fixture("mixed.gpx"));
  ASSERT_GT(whole.size(), 1000u);
  size_t readable = 0;
  // Steps of 7 bytes put the cuts in all sorts of places: inside tags, attribute values, texts and
  // end tags. Null is a valid answer for a cut, so those rounds are passed over.
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    const std::string part = whole.substr(0, cut);
    const auto gpx = readText(part);
    if (!gpx) continue;
    ++readable;
    expectPointsFromMixed(*gpx, cut);
  }
  // Cut after the first waypoint, a document with its waypoint comes out.
  const size_t afterSummit = whole.find("</wpt>") + 6;
  const auto gpx = readText(whole.substr(0, afterSummit));
  ASSERT_TRUE(gpx);
  // The first waypoint stands before the tracks in the file, so it is the only entry here; in the
  // whole document the same waypoint has index 3, behind the tracks and the route.
  ASSERT_EQ(gpx->getTrackCount(), 1u);
  EXPECT_EQ(gpx->getTrack(0)->getTrackName(), "WP: Summit");
  // Without this the loop could pass with every cut giving null and no point ever checked.
  EXPECT_GT(readable, 0u);
}

TEST_F(GpxReader, BinaryGarbageGivesNullOrACleanDocument) {
  // The fixed seed makes each run use the same bytes, so a failure can be repeated.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  const std::string head = readAll(fixture("mixed.gpx")).substr(0, 400);
  for (int round = 0; round < 40; ++round) {
    // The sizes grow from 2000 bytes in round 0 to 3950 in round 39.
    std::string garbage(2000 + round * 50, '\0');
    for (char& c : garbage) c = static_cast<char>(byte(random));
    // Half the rounds start like a real document, then turn to garbage.
    if (round % 2) garbage = head + garbage;
    TempFile file(garbage);
    const auto fromFile = readFile(file.path());
    if (fromFile) expectPointsFromMixed(*fromFile, static_cast<size_t>(round));
    // The text variant would stop at the first NUL, early in random bytes, so the NULs are taken
    // out and the whole text is read.
    garbage.erase(std::remove(garbage.begin(), garbage.end(), '\0'), garbage.end());
    const auto fromText = readText(garbage);
    if (fromText) expectPointsFromMixed(*fromText, static_cast<size_t>(round));
  }
}

// Reserves the full length first, since some callers ask for 100000 pieces or more.
std::string repeat(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Deep nesting would overflow Tidy's recursive parser; such texts are
// refused, whatever the lexical trick, while plausible depths are read.
TEST_F(GpxReader, DeepNestingIsRefused) {
  const size_t deep = 100000;
  const std::string point = "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>";
  // Each text hides its depth from a simple count of tags. The "/>" in quotes closes nothing, a
  // double quote may stand inside single quotes, and </b> does not close an <a>. End tags inside a
  // comment, a CDATA section or a processing instruction do not count, and in <a x=y/> the slash
  // belongs to the unquoted value. Every one of them therefore adds a level per repetition.
  const std::string refused[] = {
      "<gpx>" + point + repeat("<a>", deep) + "x" + repeat("</a>", deep) + "</gpx>",
      "<gpx>" + point + repeat("<a>", deep),
      "<gpx>" + point + repeat("<a x=\"/>\">", deep) + "</gpx>",
      "<gpx>" + point + repeat("<a x='a\"b'>", deep) + "</gpx>",
      "<gpx>" + point + repeat("<a></b>", deep) + "</gpx>",
      "<gpx>" + point + repeat("<a><!-- </a> -->", deep) + "</gpx>",
      "<gpx>" + point + repeat("<a><![CDATA[</a>]]>", deep) + "</gpx>",
      "<gpx>" + point + repeat("<a x=y/>", deep) + "</gpx>",
      "<gpx>" + point + repeat("<a><?pi ></a> ?>", deep) + "</gpx>",
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    // The guard must hold on both ways in, so each text is tried from memory and from a file.
    EXPECT_EQ(readText(refused[i]), nullptr) << i;
    TempFile file(refused[i]);
    EXPECT_EQ(readFile(file.path()), nullptr) << i;
  }

  const size_t plausible = 200;
  // The counterparts that must be read. Here the many tags add no depth: <a/> closes itself, the
  // <b> stands in a quoted value, and the others are inside comments or processing instructions.
  // Only the first text really nests, 200 levels on top of the gpx element.
  const std::string read[] = {
      "<gpx>" + point + repeat("<a>", plausible) + repeat("</a>", plausible) + "</gpx>",
      "<gpx>" + point + repeat("<a/>", deep) + "</gpx>",
      "<gpx>" + point + repeat("<a x=\"<b>\"></a>", deep / 10) + "</gpx>",
      "<gpx>" + point + "<!-- " + repeat("<a>", deep) + " -->" + "</gpx>",
      "<gpx>" + point + repeat("<!DOCTYPE x><?pi <a> ?>", deep / 10) + "</gpx>",
  };
  for (size_t i = 0; i < std::size(read); ++i) {
    const auto gpx = readText(read[i]);
    ASSERT_TRUE(gpx) << i;
    EXPECT_EQ(gpx->getTrackCount(), 1u) << i;
  }
}

// A text in UTF-16 with its byte order mark, from UTF-8 text that is ASCII
// apart from the code units given as "\x01" markers: each "\x01" becomes
// `unit`.
std::string utf16(const std::string& ascii, bool little, unsigned unit = 0) {
  // The mark is U+FEFF in the chosen byte order: FF FE for little endian, FE FF for big endian.
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (const char c : ascii) {
    // Going through unsigned char keeps a byte above 0x7F from turning into a huge unit by sign
    // extension.
    const unsigned u = c == '\x01' ? unit : static_cast<unsigned char>(c);
    // The unit 0x2200 splits into low 00 and high 22, and 0x22 is the code of the double quote.
    // Little endian writes 00 22, an ordinary "e" (0x65) becomes 65 00.
    const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
    out += little ? low : high;
    out += little ? high : low;
  }
  return out;
}

// Tidy drops control characters wherever they stand and decodes UTF-16, so
// the nesting it sees can be far deeper than the bytes show; the guard
// measures that nesting, and what it refuses is reported.
TEST_F(GpxReader, NestingIsMeasuredAsTidyWillSeeIt) {
  const size_t deep = 100000;
  const std::string declaration = "<?xml version=\"1.0\"?>";
  const std::string point = "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>";
  const std::string nested = declaration + "<gpx>" + point + repeat("<e>", deep) + "</gpx>";
  struct Case {
    const char* what;
    std::string text;
    bool asText;  // also given as a text in memory (no NUL inside)
  };
  const Case refused[] = {
      {"control character after <", "<gpx>" + repeat("<\x01" "e>", deep) + "</gpx>", true},
      {"control characters in names", "<gpx>" + repeat("<e\x02\x7f>", deep) + "</gpx>", true},
      {"NUL after <", "<gpx>" + repeat(std::string("<\0e>", 4), deep) + "</gpx>", false},
      {"UTF-16 little endian", utf16(nested, true), false},
      {"UTF-16 big endian", utf16(nested, false), false},
      // U+2200 is a quote in its low byte: a guard reading bytes would take
      // every later level for a quoted value.
      {"UTF-16 unit that looks like a quote",
       utf16("<gpx>" + repeat("<e a=\x01>", deep) + "</gpx>", true, 0x2200), false},
  };
  for (const Case& c : refused) {
    TempFile file(c.text);
    GpxRefusal refusal = GpxRefusal::None;
    LogCapture log;
    EXPECT_EQ(analyzeXmlFile(file.path().c_str(), refusal), nullptr) << c.what;
    EXPECT_EQ(refusal, GpxRefusal::TooDeep) << c.what;
    EXPECT_NE(log.text().find("error: Not read: elements nested more than 256 levels deep"),
              std::string::npos)
        << c.what;
    if (c.asText) {
      EXPECT_EQ(readText(c.text), nullptr) << c.what;
    }
  }
  // A UTF-16 document of plausible depth is read.
  const std::string small = declaration + "<gpx>" + point + "</gpx>";
  for (const bool little : {true, false}) {
    TempFile file(utf16(small, little));
    const auto gpx = readFile(file.path());
    ASSERT_TRUE(gpx) << little;
    ASSERT_EQ(gpx->getTrackCount(), 1u);
    EXPECT_EQ(pointAt(*gpx, 0, 0).getLongitude(), 2);
  }
}

// Tidy's work on an element grows with the square of its attributes, its
// work on "&" and on indentation is large for their size: many attributes,
// start tags of megabytes, texts made of "&" and deep nesting with many
// elements inside are refused at once, before Tidy sees them.
TEST_F(GpxReader, ElementsWithTooManyAttributesOrTooLongAreRefused) {
  // n attributes a0, a1, ..., each followed by `rest` (a value, a blank).
  auto attributes = [](size_t n, const std::string& rest) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += "a" + std::to_string(i) + rest;
    return out;
  };
  const std::string head = "<?xml version=\"1.0\"?><gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\" ";
  const std::string tail = "/></trkseg></trk></gpx>";
  const struct {
    const char* what;
    std::string text;
    GpxRefusal refusal;
  } cases[] = {
      {"100000 attributes", head + attributes(100000, "=\"1\" ") + tail,
       GpxRefusal::TooManyAttributes},
      {"101 attributes", head + attributes(99, "=\"1\" ") + tail,
       GpxRefusal::TooManyAttributes},
      {"attributes without values", head + attributes(100000, " ") + tail,
       GpxRefusal::TooManyAttributes},
      {"attributes without blanks", head + attributes(100000, "=\"1\"") + tail,
       GpxRefusal::TooManyAttributes},
      {"a value of 2 MB", head + "x=\"" + std::string(2 << 20, 'v') + "\"" + tail,
       GpxRefusal::ElementTooLong},
      {"an unquoted value of 2 MB", head + "x=" + std::string(2 << 20, 'v') + tail,
       GpxRefusal::ElementTooLong},
      {"100 attributes", head + attributes(98, "=\"1\" ") + tail, GpxRefusal::None},
      {"a value of 1000 kB", head + "x=\"" + std::string(1000 << 10, 'v') + "\"" + tail,
       GpxRefusal::None},
      {"3 MB of \"&\"", head + tail + "<!-- x -->" + std::string(3 << 20, '&'),
       GpxRefusal::TooManyAmpersands},
      {"a million \"&amp;\" in a value", head + "x=\"" + repeat("&amp;", 1 << 20) + "\"" + tail,
       GpxRefusal::ElementTooLong},
      {"one \"&amp;\" in 20 bytes", head + tail + repeat("<a>x&amp;yyyyyyyyyy</a>", 200000),
       GpxRefusal::None},
      {"three million \"&\" in values",
       head + tail + repeat("<a b=\"&&&\"/>", 1 << 20), GpxRefusal::TooManyAmpersands},
      {"250 levels of 400000 siblings",
       head + tail + repeat("<a>", 250) + repeat("<b>x</b>", 400000) + repeat("</a>", 250),
       GpxRefusal::TooMuchIndentation},
      {"60 levels of 750000 empty elements",
       head + tail + repeat("<a>", 60) + repeat("<b/>", 750000) + repeat("</a>", 60),
       GpxRefusal::TooMuchIndentation},
      {"250 levels of 1000 siblings",
       head + tail + repeat("<a>", 250) + repeat("<b>x</b>", 1000) + repeat("</a>", 250),
       GpxRefusal::None},
      {"100000 attributes in a comment",
       head + tail + "<!-- <a " + attributes(100000, "=\"1\" ") + "> -->", GpxRefusal::None},
  };
  for (const auto& c : cases) {
    TempFile file(c.text);
    GpxRefusal refusal = GpxRefusal::CannotRead;
    const std::unique_ptr<Gpx> gpx(analyzeXmlFile(file.path().c_str(), refusal));
    EXPECT_EQ(refusal, c.refusal) << c.what;
    EXPECT_EQ(readText(c.text) != nullptr, c.refusal == GpxRefusal::None) << c.what;
    if (c.refusal != GpxRefusal::None) continue;
    ASSERT_TRUE(gpx) << c.what;
    EXPECT_EQ(gpx->getTrack(0)->getWayPointCount(), 1u) << c.what;
  }
}

// Only regular files are read: a pipe is refused without waiting for a
// writer, a device without reading it, a file past the size limit without
// reading it.
TEST_F(GpxReader, OnlyRegularFilesOfSaneSizeAreRead) {
  char dirName[] = "/tmp/tarnvik-gpx-dir-XXXXXX";
  ASSERT_NE(mkdtemp(dirName), nullptr);
  const std::string dir = dirName;
  const std::string fifo = dir + "/track.gpx";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string sparse = dir + "/huge.gpx";
  const std::string beyond = dir + "/beyond.gpx";
  for (const auto& [path, size] : {std::pair{sparse, (512ll << 20) + 1},  // 512 MB and a byte
                                   std::pair{beyond, (4ll << 30) + 1}}) {  // 4 GB and a byte
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);  // no blocks
    close(fd);
  }
  const struct {
    std::string path;
    GpxRefusal refusal;
    const char* text;
  } cases[] = {
      {fifo, GpxRefusal::NotRegularFile, "not a regular file"},
      {"/dev/zero", GpxRefusal::NotRegularFile, "not a regular file"},
      {dir, GpxRefusal::NotRegularFile, "not a regular file"},
      // Not GPX, and past what the cleaning way takes.
      {sparse, GpxRefusal::TooLarge, "the file is larger than 512 MB"},
      {beyond, GpxRefusal::TooLarge, "the file is larger than 512 MB"},
      {dir + "/missing.gpx", GpxRefusal::CannotRead, "the file cannot be read"},
  };
  for (const auto& c : cases) {
    GpxRefusal refusal = GpxRefusal::None;
    LogCapture log;
    EXPECT_EQ(analyzeXmlFile(c.path.c_str(), refusal), nullptr) << c.path;
    EXPECT_EQ(refusal, c.refusal) << c.path;
    EXPECT_STREQ(gpxRefusalText(refusal), c.text);
    EXPECT_NE(log.text().find(std::string("error: Not read: ") + c.text), std::string::npos)
        << log.text();
    EXPECT_EQ(std::string(std::unique_ptr<char[]>(tidyFile(c.path.c_str())).get()), "");
  }
  std::remove(fifo.c_str());
  std::remove(sparse.c_str());
  std::remove(beyond.c_str());
  rmdir(dir.c_str());
}

// A well-formed file beyond what the cleaning way takes is read directly, as
// it streams: two points with 520 MB of line breaks and blanks between them.
TEST_F(GpxReader, WellFormedFilesBeyondTheCleaningLimitAreRead) {
  char dirName[] = "/tmp/tarnvik-gpx-big-XXXXXX";
  ASSERT_NE(mkdtemp(dirName), nullptr);
  const std::string path = std::string(dirName) + "/big.gpx";
  {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    ASSERT_TRUE(file);
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\"><trk><trkseg>"
               "<trkpt lat=\"47.5\" lon=\"8.25\"><time>2023-05-01T07:08:09Z</time></trkpt>",
               file.get());
    std::string blanks(1 << 20, ' ');
    for (size_t i = 0; i < blanks.size(); i += 80) blanks[i] = '\n';
    for (int i = 0; i < 520; ++i)
      ASSERT_EQ(std::fwrite(blanks.data(), 1, blanks.size(), file.get()), blanks.size());
    std::fputs("<trkpt lat=\"47.75\" lon=\"8.5\"><time>2023-05-01T07:08:19Z</time></trkpt>"
               "</trkseg></trk></gpx>\n",
               file.get());
  }
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_GT(static_cast<long long>(info.st_size), 512ll << 20);
  LogCapture log;
  GpxRefusal refusal = GpxRefusal::TooLarge;
  const std::unique_ptr<Gpx> gpx(analyzeXmlFile(path.c_str(), refusal));
  std::remove(path.c_str());
  rmdir(dirName);
  ASSERT_TRUE(gpx) << log.text();
  EXPECT_EQ(refusal, GpxRefusal::None);
  EXPECT_NE(log.text().find("Read directly"), std::string::npos) << log.text();
  ASSERT_EQ(gpx->getTrackCount(), 1u);
  const Track& track = *gpx->getTrack(0);
  ASSERT_EQ(track.getWayPointCount(), 2u);
  EXPECT_EQ(track.getWayPoint(1)->getLatitude(), 47.75);
  EXPECT_EQ(track.getWayPoint(1)->getSecond() - track.getWayPoint(0)->getSecond(), 10);
}

// Coordinates beyond +-90 and +-180 degrees, or beyond any number, make a
// point that lies nowhere: it is left out and counted, in tracks, routes and
// waypoints alike, and so is a bound of the header.
TEST_F(GpxReader, PointsOutOfRangeAreLeftOutAndCounted) {
  LogCapture log;
  const auto gpx = readText(
      "<?xml version=\"1.0\"?>\n<gpx>\n"
      "<metadata><bounds minlat=\"-91\" minlon=\"-180\" maxlat=\"1e308\" maxlon=\"2\"/></metadata>\n"
      "<trk><name>t</name><trkseg>\n"
      "<trkpt lat=\"1e308\" lon=\"2\"/>\n"
      "<trkpt lat=\"90\" lon=\"-180\"/>\n"
      "<trkpt lat=\"90.0000001\" lon=\"0\"/>\n"
      "<trkpt lat=\"0\" lon=\"-180.5\"/>\n"
      "<trkpt lat=\"1e-400\" lon=\"-0.0000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000001\"/>\n"
      "<trkpt lat=\"" + std::string(400, '9') + "\" lon=\"0\"/>\n"
      "<trkpt lat=\"-1e400\" lon=\"0\"/>\n"
      "<trkpt lat=\"nan\" lon=\"0\"/>\n"
      "<trkpt lat=\"0\" lon=\"-inf\"/>\n"
      "<trkpt lat=\"-45.5\" lon=\"179.25\"/>\n"
      "</trkseg></trk>\n"
      "<rte><rtept lat=\"100\" lon=\"0\"/><rtept lat=\"1\" lon=\"1\"/></rte>\n"
      "<wpt lat=\"0\" lon=\"720\"><name>far</name></wpt>\n"
      "<wpt lat=\"3\" lon=\"4\"><name>near</name></wpt>\n"
      "</gpx>\n");
  ASSERT_TRUE(gpx);
  ASSERT_EQ(gpx->getTrackCount(), 3u);  // track, route, the near waypoint
  const Track* track = gpx->getTrack(0);
  // Of the ten points in the segment seven are skipped: 1e308, 90.0000001, -180.5, the 400 nines,
  // -1e400, nan and -inf. The exact edge of 90 and -180, the underflowing values and -45.5 remain,
  // now numbered 0 to 2.
  ASSERT_EQ(track->getWayPointCount(), 3u);
  EXPECT_EQ(pointAt(*gpx, 0, 0).getLatitude(), 90);
  EXPECT_EQ(pointAt(*gpx, 0, 0).getLongitude(), -180);
  EXPECT_EQ(pointAt(*gpx, 0, 1).getLatitude(), 0);  // underflow is 0 degrees
  EXPECT_LT(std::fabs(pointAt(*gpx, 0, 1).getLongitude()), 1e-300);
  EXPECT_EQ(pointAt(*gpx, 0, 2).getLatitude(), -45.5);
  // The point at latitude 100 is gone, but the route keeps its other one. The waypoint at
  // longitude 720 has no point left and so makes no track.
  EXPECT_EQ(gpx->getTrack(1)->getWayPointCount(), 1u);
  EXPECT_EQ(gpx->getTrack(2)->getTrackName(), "WP: near");
  // Each bound is judged alone: minlat -91 and maxlat 1e308 fall back to 0, while minlon and
  // maxlon of the same element are kept.
  EXPECT_EQ(gpx->getMinLatitude(), 0);  // left out
  EXPECT_EQ(gpx->getMinLongitude(), -180);
  EXPECT_EQ(gpx->getMaxLatitude(), 0);  // left out
  EXPECT_EQ(gpx->getMaxLongitude(), 2);
  const std::string text = log.text();
  EXPECT_NE(text.find("warn: Skipped 7 point(s) with coordinates out of range"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Found 3 trackpoint(s) in the current track-segment\n"), std::string::npos);
  // A count of its own beside the 7 of the track segment: skipped points are reported per group
  // and not as one total.
  EXPECT_NE(text.find("warn: Skipped 1 point(s) with coordinates out of range"),
            std::string::npos);
}

TEST_F(GpxReader, TidyOutputIsATerminatedText) {
  for (const char* text : {"", "<gpx/>", "garbage"}) {
    const std::unique_ptr<char[]> cleaned(tidyBuf(text));
    ASSERT_TRUE(cleaned);
    EXPECT_LT(std::strlen(cleaned.get()), 100u);
  }
  const std::unique_ptr<char[]> missing(tidyFile(fixture("no-such-file.gpx").c_str()));
  ASSERT_TRUE(missing);
  EXPECT_EQ(std::string(missing.get()).find('<'), std::string::npos);
  const std::unique_ptr<char[]> cleaned(tidyFile(fixture("no-declaration.gpx").c_str()));
  // Tidy indents the compact file, one element per line.
  EXPECT_NE(std::string(cleaned.get()).find("\n  <trk>\n    <name>Bare</name>\n"),
            std::string::npos)
      << cleaned.get();
}

#if defined(__SANITIZE_ADDRESS__)
#define TARNVIK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNVIK_SANITIZED 1
#endif
#endif

// A 200 MB file of 1.6 million points loads whole.
TEST_F(GpxReader, LargeFileLoads) {
#ifdef TARNVIK_SANITIZED
  // Ends the test here, so the large file is not even written.
  GTEST_SKIP() << "too slow under the sanitizers; run in the plain build";
#endif
  const long points = 1600000;
  char name[] = "/tmp/tarnvik-large-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  FILE* out = fdopen(fd, "w");
  ASSERT_NE(out, nullptr);
  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"big\">\n"
             "  <trk>\n    <name>Long</name>\n    <trkseg>\n", out);
  // Point i lies i millionths of a degree from 46 and 7 and is i seconds after midnight on May 1.
  // The last, i = 1599999, falls on day 1 + 1599999 / 86400 = 19, so the month never overflows.
  for (long i = 0; i < points; ++i) {
    std::fprintf(out,
                 "      <trkpt lat=\"%.8f\" lon=\"%.8f\">\n        <ele>%.1f</ele>\n"
                 "        <time>2023-05-%02ldT%02ld:%02ld:%02ldZ</time>\n      </trkpt>\n",
                 46.0 + i * 1e-6, 7.0 + i * 1e-6, 400.0 + i % 1000, 1 + i / 86400,
                 i / 3600 % 24, i / 60 % 60, i % 60);
  }
  std::fputs("    </trkseg>\n  </trk>\n</gpx>\n", out);
  std::fclose(out);

  const auto gpx = readFile(name);
  // Removed before the first assertion, so a failure does not leave the large file behind.
  std::remove(name);
  ASSERT_TRUE(gpx);
  ASSERT_EQ(gpx->getTrackCount(), 1u);
  const Track* track = gpx->getTrack(0);
  ASSERT_EQ(track->getWayPointCount(), static_cast<size_t>(points));
  const WayPoint* last = track->getWayPoint(points - 1);
  // Eight decimals are written, which rounds by at most 5e-9 degrees; the tolerance of 1e-8 covers
  // that.
  EXPECT_NEAR(last->getLatitude(), 46.0 + (points - 1) * 1e-6, 1e-8);
  // One second per point, so the distance in time also shows that none was lost or moved across
  // the day changes.
  EXPECT_EQ(last->getSecond() - track->getWayPoint(0)->getSecond(), points - 1);
}

}  // namespace

// Tidy sets the process locale when it creates a document; the reader puts it
// back, so a translated program stays translated after reading a file.
TEST_F(GpxReader, ProcessLocaleIsKept) {
  // A mixed locale, as the viewer sets it for its messages.
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  ASSERT_NE(std::setlocale(LC_MESSAGES, "C.UTF-8"), nullptr) << "part of every Debian system";
  const std::string expected = std::setlocale(LC_ALL, nullptr);
  std::unique_ptr<Gpx> gpx(
      analyzeXmlBuf("<gpx version=\"1.1\"><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>"));
  ASSERT_NE(gpx, nullptr);
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), expected);
  std::setlocale(LC_ALL, "C");
}
