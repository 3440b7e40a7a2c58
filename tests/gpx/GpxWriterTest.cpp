// SPDX-License-Identifier: GPL-3.0-or-later
// The GPX writer: an unchanged document written byte for byte as read, an
// edited one with only what the edit changed written anew, and a document
// without its file's bytes written from its model.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gpx/Gpx.h"
#include "gpx/GpxDirectReader.h"
#include "gpx/GpxWriter.h"
#include "gpx/Track.h"
#include "gpx/TrackEdit.h"
#include "gpx/WayPoint.h"

namespace {

// Each point starts with its own newline and indentation, so the points can be joined in any order
// or number and still give well-laid-out text. Each also carries a different child (hdop, sat, an
// extension), so a point that was rebuilt, swapped or stripped would fail a byte comparison.
const std::string kPoint0 =
    "\n      <trkpt lat=\"47.1000000\" lon=\"8.1000000\"><ele>400.0</ele>"
    "<time>2024-05-01T07:00:00.250Z</time><hdop>0.9</hdop></trkpt>";
const std::string kPoint1 =
    "\n      <trkpt lat=\"47.1001000\" lon=\"8.1001000\"><ele>401.0</ele>"
    "<time>2024-05-01T07:00:10Z</time><sat>7</sat></trkpt>";
const std::string kPoint2 =
    "\n      <trkpt lat=\"47.1002000\" lon=\"8.1002000\"><ele>402.0</ele>"
    "<time>2024-05-01T07:00:20Z</time><extensions><x:power>200</x:power></extensions></trkpt>";
// This track differs from the first on purpose: it has no name, its points are self-closing and
// its coordinates have one decimal. Adding a name, opening the elements or padding the numbers
// would all show in the comparison.
const std::string kSecondTrack =
    "\n  <trk>\n    <trkseg>\n      <trkpt lat=\"47.2\" lon=\"8.2\"/>"
    "\n      <trkpt lat=\"47.3\" lon=\"8.3\"/>\n    </trkseg>\n  </trk>";
// Unlike the points, this text has no leading newline; fixture() puts the line break and two
// spaces before it.
const std::string kWaypoint =
    "<wpt lat=\"47.5000000\" lon=\"8.5000000\"><name>Tower</name><sym>Flag</sym></wpt>";

// Builds both the input and the expected outputs, so a test states only the part that an edit
// should change. `name` and `second` bring their own leading newline, so passing "" leaves no
// blank line behind. `second` is placed right after the first </trk> and can hold no track, one or
// several.
std::string fixture(const std::string& points = kPoint0 + kPoint1 + kPoint2,
                    const std::string& name = "\n    <name>Ride</name>",
                    const std::string& second = kSecondTrack,
                    const std::string& waypoint = kWaypoint) {
  // The comment, the metadata extension and x:colour lie outside what the edits address and must
  // come through each of them unchanged. The waypoint stands before the tracks here, although the
  // document that is read lists it after them.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- kept comment -->\n"
         "<gpx version=\"1.1\" creator=\"Unit\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
         "xmlns:x=\"urn:example:x\">\n"
         "  <metadata><name>Day</name><x:weather>sunny</x:weather></metadata>\n  " +
         waypoint + "\n  <trk>" + name + "\n    <x:colour>red</x:colour>\n    <trkseg>" + points +
         "\n    </trkseg>\n  </trk>" + second + "\n</gpx>\n";
}

// The status check is not fatal, so callers assert the pointer themselves before using it. The
// move is explicit because a member of a local object is not moved implicitly on return.
std::unique_ptr<Gpx> read(const std::string& text) {
  GpxDirectResult result = readGpxDirectText(text.data(), text.size());
  EXPECT_EQ(result.status, GpxDirectStatus::Read);
  return std::move(result.gpx);
}

// What `first` and `last` mean depends on the kind. Crop keeps both ends, so 1 and 2 keep points 1
// and 2; a split at 2 makes point 2 the first of the new part. Reverse, JoinNext and Rename are
// used here without them, and for Rename the caller sets `name` afterwards.
TrackEdit edit(TrackEditKind kind, int track, size_t first = 0, size_t last = 0) {
  TrackEdit e;
  e.kind = kind;
  e.track = track;
  e.first = first;
  e.last = last;
  return e;
}

TEST(GpxWriter, AnUnchangedDocumentIsWrittenAsItWasRead) {
  const std::string text = fixture();
  const std::unique_ptr<Gpx> gpx = read(text);
  ASSERT_TRUE(gpx);
  ASSERT_EQ(gpx->getTrackCount(), 3u);  // two tracks, then the waypoint
  EXPECT_EQ(writeGpxText(*gpx, &text), text);
}

// All cases start from the same document, so the expected texts hold only if applyTrackEdit leaves
// the document it is given as it was.
TEST(GpxWriter, AnEditRewritesOnlyWhatItChanged) {
  const std::string text = fixture();
  const std::unique_ptr<Gpx> gpx = read(text);
  ASSERT_TRUE(gpx);
  // The new names hold &, < and >, which have to appear escaped in the file: "Ride & back" becomes
  // "Ride &amp; back".
  TrackEdit renameTrack = edit(TrackEditKind::Rename, 0);
  renameTrack.name = "Ride & back";
  // Index 2 is the waypoint, since waypoints are counted after the tracks.
  TrackEdit renameWaypoint = edit(TrackEditKind::Rename, 2);
  renameWaypoint.name = "Old <tower>";
  // Track 1 has no name element to replace, so the writer has to insert one as the first child of
  // <trk>, on its own line and indented like its siblings.
  TrackEdit nameless = edit(TrackEditKind::Rename, 1);
  nameless.name = "Second";
  // Splitting track 0 at point 2 leaves points 0 and 1 in place and moves point 2 to a new track.
  // That track goes directly after the first one, repeats its x:colour and takes its name with "
  // (2)" appended.
  const std::string splitTrack =
      "\n  <trk>\n    <name>Ride (2)</name>\n    <x:colour>red</x:colour>\n    <trkseg>" +
      kPoint2 + "\n    </trkseg>\n  </trk>";
  // In the join case the segment of track 1 moves into track 0 as a second <trkseg>, and the
  // emptied <trk> disappears, hence the empty `second`.
  const struct {
    const char* what;
    TrackEdit edit;
    std::string expected;
  } cases[] = {
      {"delete the middle point", edit(TrackEditKind::DeletePoint, 0, 1),
       fixture(kPoint0 + kPoint2)},
      {"crop", edit(TrackEditKind::Crop, 0, 1, 2), fixture(kPoint1 + kPoint2)},
      {"reverse", edit(TrackEditKind::Reverse, 0), fixture(kPoint2 + kPoint1 + kPoint0)},
      {"split into segments", edit(TrackEditKind::SplitSegment, 0, 2),
       fixture(kPoint0 + kPoint1 + "\n    </trkseg>\n    <trkseg>" + kPoint2)},
      {"split into tracks", edit(TrackEditKind::SplitTrack, 0, 2),
       fixture(kPoint0 + kPoint1, "\n    <name>Ride</name>", splitTrack + kSecondTrack)},
      {"join the next track", edit(TrackEditKind::JoinNext, 0),
       fixture(kPoint0 + kPoint1 + kPoint2 +
                   "\n    </trkseg>\n    <trkseg>\n      <trkpt lat=\"47.2\" lon=\"8.2\"/>"
                   "\n      <trkpt lat=\"47.3\" lon=\"8.3\"/>",
               "\n    <name>Ride</name>", "")},
      {"rename the track", renameTrack,
       fixture(kPoint0 + kPoint1 + kPoint2, "\n    <name>Ride &amp; back</name>")},
      {"rename a track without a name", nameless,
       fixture(kPoint0 + kPoint1 + kPoint2, "\n    <name>Ride</name>",
               "\n  <trk>\n    <name>Second</name>\n    <trkseg>"
               "\n      <trkpt lat=\"47.2\" lon=\"8.2\"/>"
               "\n      <trkpt lat=\"47.3\" lon=\"8.3\"/>\n    </trkseg>\n  </trk>")},
      {"rename the waypoint", renameWaypoint,
       fixture(kPoint0 + kPoint1 + kPoint2, "\n    <name>Ride</name>", kSecondTrack,
               "<wpt lat=\"47.5000000\" lon=\"8.5000000\"><name>Old &lt;tower&gt;</name>"
               "<sym>Flag</sym></wpt>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<Gpx> edited = applyTrackEdit(*gpx, c.edit);
    ASSERT_TRUE(edited);
    EXPECT_EQ(writeGpxText(*edited, &text), c.expected);
  }
  // Deleting a waypoint's one point removes its element with its line.
  const std::unique_ptr<Gpx> noWaypoint = applyTrackEdit(*gpx, edit(TrackEditKind::DeletePoint, 2));
  ASSERT_TRUE(noWaypoint);
  std::string expected = fixture();
  // The 3 counts the newline and two spaces that fixture() puts before the waypoint. Were the text
  // not found, erase would throw, because npos lies past the end of the string.
  expected.erase(expected.find("\n  " + kWaypoint), 3 + kWaypoint.size());
  EXPECT_EQ(writeGpxText(*noWaypoint, &text), expected);
}

TEST(GpxWriter, WithoutTheFilesBytesTheModelIsWrittenAndReadsBackTheSame) {
  // One line holding a waypoint, a route and a track of two segments, with an escaped creator, a
  // negative longitude and height, and sensor values. The last point has no height, so a missing
  // value is covered too.
  const std::string text =
      "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"A &amp; B\" "
      "xmlns=\"http://www.topografix.com/GPX/1/1\" "
      "xmlns:t=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">"
      "<wpt lat=\"1.5\" lon=\"2.5\"><ele>7</ele><name>W</name><cmt>c</cmt><desc>d</desc></wpt>"
      "<rte><name>R</name><rtept lat=\"3\" lon=\"4\"/><rtept lat=\"3.1\" lon=\"4.1\"/></rte>"
      "<trk><name>T</name><number>4</number><trkseg>"
      "<trkpt lat=\"47.123456789\" lon=\"-8.000000001\"><ele>-3.25</ele>"
      "<time>2024-05-01T07:00:00.125Z</time><extensions><t:TrackPointExtension><t:hr>140</t:hr>"
      "<t:cad>85</t:cad><t:atemp>21.5</t:atemp></t:TrackPointExtension><power>250</power>"
      "</extensions></trkpt></trkseg><trkseg><trkpt lat=\"47.2\" lon=\"8.2\">"
      "<time>2024-05-01T07:00:10Z</time></trkpt></trkseg></trk></gpx>";
  const std::unique_ptr<Gpx> gpx = read(text);
  ASSERT_TRUE(gpx);
  const std::string written = writeGpxText(*gpx);  // no bytes: from the model
  EXPECT_EQ(written.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), 0u);
  const std::unique_ptr<Gpx> again = read(written);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->getCreator(), "A & B");
  // The counts are asserted, not just expected, because the loops index both documents by the
  // first one's counts.
  ASSERT_EQ(again->getTrackCount(), gpx->getTrackCount());
  for (size_t t = 0; t < gpx->getTrackCount(); ++t) {
    const Track& a = *gpx->getTrack(static_cast<long>(t));
    const Track& b = *again->getTrack(static_cast<long>(t));
    SCOPED_TRACE(a.getTrackName());
    EXPECT_EQ(a.getTrackName(), b.getTrackName());
    EXPECT_EQ(a.kind(), b.kind());
    EXPECT_EQ(a.getTrackNumber(), b.getTrackNumber());
    EXPECT_EQ(a.getSegmentCount(), b.getSegmentCount());
    ASSERT_EQ(a.getWayPointCount(), b.getWayPointCount());
    for (size_t i = 0; i < a.getWayPointCount(); ++i) {
      const WayPoint& p = *a.getWayPoint(static_cast<long>(i));
      const WayPoint& q = *b.getWayPoint(static_cast<long>(i));
      // Coordinates are compared exactly, not within a tolerance, so the writer has to give enough
      // digits to read back as the same double.
      EXPECT_EQ(p.getLatitude(), q.getLatitude());
      EXPECT_EQ(p.getLongitude(), q.getLongitude());
      // Whether a height exists is checked apart from its value, so that a height made up for a
      // point without one does not go unnoticed.
      EXPECT_EQ(a.hasElevation(i), b.hasElevation(i));
      EXPECT_EQ(p.getElevation(), q.getElevation());
      EXPECT_EQ(p.getTime(), q.getTime());
      EXPECT_EQ(p.getMilliseconds(), q.getMilliseconds());
      EXPECT_EQ(p.getName(), q.getName());
      EXPECT_EQ(p.getComment(), q.getComment());
      EXPECT_EQ(p.getDescription(), q.getDescription());
      for (Sensor sensor : kSensors) {
        // Both start at the same value, so a sensor that neither point has compares equal as long
        // as the two calls treat their output alike.
        double x = -1, y = -1;
        EXPECT_EQ(a.getSensorValue(sensor, i, x), b.getSensorValue(sensor, i, y));
        EXPECT_EQ(x, y);
      }
    }
  }
  // Figures worked out from the text: 47.123456789 reads back exactly.
  EXPECT_NE(written.find("lat=\"47.123456789\" lon=\"-8.000000001\""), std::string::npos);
  EXPECT_NE(written.find("<time>2024-05-01T07:00:00.125Z</time>"), std::string::npos);
  // Bytes that are not those the document was read from are not copied.
  const std::string other = text + " ";
  // One added space is enough to make the text a different one; the result then has to equal what
  // was written with no bytes given.
  EXPECT_EQ(writeGpxText(*gpx, &other), written);
}

// Heights from the elevation model fill the figures, never a saved file: each
// way of writing gives the file's own heights back, and none where it had none.
TEST(GpxWriter, HeightsFromTheElevationModelAreNeverWritten) {
  const std::string points =
      "\n      <trkpt lat=\"47.1\" lon=\"8.1\"><ele>400.5</ele></trkpt>"
      "\n      <trkpt lat=\"47.2\" lon=\"8.2\"></trkpt>"
      "\n      <trkpt lat=\"47.3\" lon=\"8.3\"><ele>-2</ele></trkpt>";
  const std::string text = fixture(points, "\n    <name>Ride</name>", "", "");
  const std::unique_ptr<Gpx> gpx = read(text);
  ASSERT_TRUE(gpx);
  Track& track = *gpx->getTrack(0);
  ASSERT_EQ(track.getWayPointCount(), 3u);
  // Each point gets a model height, including the middle one, which has none in the file: 1000,
  // 1001 and 1002, far from the file's 400.5 and -2.
  for (size_t i = 0; i < 3; ++i) track.setModelElevation(i, 1000.0 + static_cast<double>(i));
  // By point of the file: whether it has a height, and which.
  struct Height {
    double lat;
    bool has;
    double ele;
  };
  const Height inFile[] = {{47.1, true, 400.5}, {47.2, false, 0}, {47.3, true, -2}};

  // Both edits are made after the model heights are set, so the edited copies carry them as well.
  const std::unique_ptr<Gpx> reversed = applyTrackEdit(*gpx, edit(TrackEditKind::Reverse, 0));
  const std::unique_ptr<Gpx> deleted = applyTrackEdit(*gpx, edit(TrackEditKind::DeletePoint, 0, 0));
  ASSERT_TRUE(reversed);
  ASSERT_TRUE(deleted);
  // The edited track keeps the model's heights for its figures.
  EXPECT_EQ(reversed->getTrack(0)->modelElevationCount(), 3u);
  // After reversing, point 0 is the file's point 2, whose model height is 1000 + 2. The model's
  // height is reported here in place of the file's -2.
  EXPECT_EQ(reversed->getTrack(0)->getWayPoint(0)->getElevation(), 1002.0);
  const struct {
    const char* what;
    std::string written;
    std::vector<size_t> order;  // the file's points in the written order
  } cases[] = {
      {"unchanged, from its bytes", writeGpxText(*gpx, &text), {0, 1, 2}},
      {"unchanged, from the model", writeGpxText(*gpx), {0, 1, 2}},
      {"reversed, from its bytes", writeGpxText(*reversed, &text), {2, 1, 0}},
      {"reversed, from the model", writeGpxText(*reversed), {2, 1, 0}},
      {"first point deleted, from the model", writeGpxText(*deleted), {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // This prefix matches all three model heights however their decimals are written, and neither
    // height of the file.
    EXPECT_EQ(c.written.find("<ele>100"), std::string::npos) << c.written;
    const std::unique_ptr<Gpx> again = read(c.written);
    ASSERT_TRUE(again);
    const Track& back = *again->getTrack(0);
    ASSERT_EQ(back.getWayPointCount(), c.order.size());
    for (size_t k = 0; k < c.order.size(); ++k) {
      // `k` is the position in the written text and `order` maps it back to the file's point:
      // reversed, k = 0 gives point 2, with latitude 47.3 and height -2.
      const Height& h = inFile[c.order[k]];
      EXPECT_DOUBLE_EQ(back.getWayPoint(static_cast<long>(k))->getLatitude(), h.lat);
      EXPECT_EQ(back.hasElevation(k), h.has);
      // The 0 in the table for the middle point is only a filler, so its height is not compared.
      if (h.has) {
        EXPECT_EQ(back.getWayPoint(static_cast<long>(k))->getElevation(), h.ele);
      }
    }
  }
}

}  // namespace
