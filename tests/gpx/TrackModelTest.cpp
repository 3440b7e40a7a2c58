// SPDX-License-Identifier: GPL-3.0-or-later
// The document model: trimming, number conversion, index checks, ownership.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "gpx/Gpx.h"
#include "LogCapture.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"

namespace {

// White space goes only from the two ends; blanks and line breaks inside stay. The last case ends
// in a two-byte UTF-8 character, whose bytes must not be taken for white space.
TEST(TrackModel, NameIsStoredTrimmed) {
  const struct {
    const char* text;
    const char* stored;
  } cases[] = {
      {"  Morning ride\t", "Morning ride"},
      {"\t \n\r\v\f", ""},
      {"two  blanks  inside", "two  blanks  inside"},
      {"", ""},
      {"\nLine\none\n", "Line\none"},
      {"Caf\xc3\xa9 ", "Caf\xc3\xa9"},
  };
  for (const auto& c : cases) {
    Track track;
    track.setTrackName(c.text);
    EXPECT_EQ(track.getTrackName(), c.stored) << '"' << c.text << '"';
  }
}

// After trimming, the whole text must be one decimal number that fits 32 bits. There is no partial
// result ("12a" is not 12) and no clamping: 2147483648, one past the maximum, gives 0. A stored 0
// can therefore mean a real zero or an unusable text.
TEST(TrackModel, NumberIsAWholeDecimalNumberOrZero) {
  const struct {
    const char* text;
    int32_t number;
  } cases[] = {
      {"12", 12},           {" 7 ", 7},       {"-3", -3},
      {"+4", 4},            {"\t9\n", 9},     {"007", 7},
      {"2147483647", INT32_MAX},              {"-2147483648", INT32_MIN},
      {"12a", 0},           {"", 0},          {"abc", 0},
      {"99999999999", 0},   {"2147483648", 0}, {"-2147483649", 0},
      {"0x10", 0},          {"1 2", 0},       {"1.5", 0},
      {"   ", 0},           {"-", 0},
  };
  for (const auto& c : cases) {
    Track track;
    track.setTrackNumber(c.text);
    EXPECT_EQ(track.getTrackNumber(), c.number) << '"' << c.text << '"';
  }
}

TEST(TrackModel, BadNumberReplacesAnEarlierOne) {
  Track track;
  track.setTrackNumber("12");
  // The failed conversion stores 0; it does not leave the earlier 12 in place.
  track.setTrackNumber("twelve");
  EXPECT_EQ(track.getTrackNumber(), 0);
}

TEST(TrackModel, TrackLookupOutOfRangeIsNullAndSilent) {
  Gpx gpx;
  Track* first = new Track;
  Track* second = new Track;
  // The document takes ownership here, so the test never deletes the tracks; the raw pointers stay
  // valid for the comparisons while gpx lives.
  gpx.addTrack(first);
  gpx.addTrack(second);
  EXPECT_EQ(gpx.getTrackCount(), 2u);
  EXPECT_EQ(gpx.getTrack(0), first);
  EXPECT_EQ(gpx.getTrack(1), second);

  LogCapture log;
  // The extreme values would show an index that is narrowed or shifted before its range check.
  for (long index : {-1L, 2L, 3L, LONG_MIN, LONG_MAX}) {
    EXPECT_EQ(gpx.getTrack(index), nullptr) << index;
  }
  EXPECT_EQ(log.text(), "");
}

// Unlike the track lookup of the document, a point lookup out of range also writes an error
// record.
TEST(TrackModel, PointLookupOutOfRangeIsNullAndLogged) {
  Track track;
  WayPoint* point = new WayPoint;
  point->setLatitude(12.5);
  point->setTime("2023-05-01T07:08:09Z");
  track.addWayPoint(point);  // the track keeps the point's values in its own store
  ASSERT_EQ(track.getWayPointCount(), 1u);
  // The values are read back through the track, not through the pointer that was handed over.
  ASSERT_NE(track.getWayPoint(0), nullptr);
  EXPECT_EQ(track.getWayPoint(0)->getLatitude(), 12.5);
  EXPECT_EQ(track.getWayPoint(0)->getTime(), "2023-05-01T07:08:09Z");

  for (long index : {-1L, 1L, LONG_MIN, LONG_MAX}) {
    // A new capture for each index, so that a record from an earlier lookup cannot satisfy the
    // checks.
    LogCapture log;
    EXPECT_EQ(track.getWayPoint(index), nullptr) << index;
    const std::string text = log.text();
    EXPECT_NE(text.find("error: Invalid track index\n"), std::string::npos) << text;
    // The first line break being the last character means exactly one record. With an empty log
    // both sides would be npos and agree, so the search above is needed as well.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one record: " << text;
  }
}

// Counts destructions, to see that owners delete what they own.
int gDestroyedTracks = 0;
int gDestroyedPoints = 0;

// Counts even when deleted through a WayPoint pointer, because the base destructor is virtual.
struct CountedPoint : WayPoint {
  ~CountedPoint() override { ++gDestroyedPoints; }
};
struct CountedTrack : Track {
  ~CountedTrack() override { ++gDestroyedTracks; }
};

TEST(TrackModel, DocumentDestroysItsTracksAndPoints) {
  gDestroyedTracks = 0;
  gDestroyedPoints = 0;
  {
    // The inner block ends the document's life before the counters are read.
    Gpx gpx;
    for (int t = 0; t < 2; ++t) {
      auto* track = new CountedTrack;
      for (int p = 0; p < 3; ++p) track->addWayPoint(new CountedPoint);
      gpx.addTrack(track);
    }
    gpx.addTrack(new CountedTrack);  // a track without points
    // Only tracks are checked at this stage: a track keeps the values of its points in its own
    // store, so the point objects may already be gone.
    EXPECT_EQ(gDestroyedTracks, 0);
  }
  // Two tracks with three points each and one without points: 3 tracks and 2 * 3 = 6 points, each
  // destroyed exactly once.
  EXPECT_EQ(gDestroyedTracks, 3);
  EXPECT_EQ(gDestroyedPoints, 6);
}

TEST(TrackModel, NewObjectsAreEmpty) {
  const Gpx gpx;
  EXPECT_EQ(gpx.getCreator(), "");
  EXPECT_EQ(gpx.getVersion(), "");
  EXPECT_EQ(gpx.getMinLatitude(), 0);
  EXPECT_EQ(gpx.getMaxLongitude(), 0);
  EXPECT_EQ(gpx.getTrackCount(), 0u);
  EXPECT_EQ(gpx.getTrack(0), nullptr);

  const Track track;
  EXPECT_EQ(track.getTrackName(), "");
  EXPECT_EQ(track.getTrackNumber(), 0);
  EXPECT_EQ(track.getWayPointCount(), 0u);

  const WayPoint point;
  EXPECT_EQ(point.getLatitude(), 0);
  EXPECT_EQ(point.getElevation(), 0);
  // A new point reports second 0, the same as the epoch; hasTime() is what tells them apart.
  EXPECT_EQ(point.getSecond(), 0);
  EXPECT_EQ(point.getTime(), "");
  EXPECT_EQ(point.getName(), "");
}

// A time text comes back exactly as it was set, whether it has the usual
// form (kept packed as one number) or comes near it.
TEST(TrackModel, TimeTextsComeBackAsWritten) {
  for (const char* text :
       {"2023-05-01T07:08:09Z", "0000-00-00T00:00:00Z", "9999-99-99T99:99:99Z",
        "2023-05-01T07:08:09z", "2023-05-01t07:08:09Z", "2023-05-01 07:08:09Z",
        "2023-05-01T07:08:0xZ", "x023-05-01T07:08:09Z", "2023/05-01T07:08:09Z",
        "2023-05-01T07-08:09Z", "2023-05-01T07:08:09", "2023-05-01T07:08:09ZZ",
        "2023-05-01T07:08:09.5Z", "2023-05-01T07:08:09+02:00", "", "Z",
        "2023-05-01T07:08:\xff" "9Z"}) {
    WayPoint point;
    point.setTime(text);
    EXPECT_EQ(point.getTime(), text);
  }
}

// A point stores its texts as given, blanks included, whereas a track trims its name.
TEST(TrackModel, PointKeepsValuesUnchanged) {
  WayPoint point;
  point.setTime(" 2100-01-01T00:00:00Z ");
  point.setName("  Summit ");
  // Seconds beyond 32 bits (the year 2100) are kept whole.
  point.setSecond(4102444800L);
  EXPECT_EQ(point.getTime(), " 2100-01-01T00:00:00Z ");
  EXPECT_EQ(point.getName(), "  Summit ");
  EXPECT_EQ(point.getSecond(), 4102444800L);
}

}  // namespace

// Segments start where beginSegment() was called before a point was added;
// calls without a point in between, or before the first point, start nothing.
TEST(TrackModel, SegmentsStartWherePointsFollowABeginning) {
  // The expected starts are point indices. The first point opens a segment with or without a call.
  // In "p||p|" the two calls count as one, so the second point starts a segment at index 1, and
  // the last call has no point after it: {0, 1}.
  const struct {
    const char* plan;  // 'p' adds a point, '|' begins a segment
    std::vector<size_t> starts;
  } cases[] = {
      {"ppp", {0}},
      {"|ppp", {0}},
      {"pp|p", {0, 2}},
      {"p||p|", {0, 1}},
      {"|p|p|p", {0, 1, 2}},
      {"", {}},
      {"||", {}},
  };
  for (const auto& c : cases) {
    Track track;
    for (const char* step = c.plan; *step; ++step) {
      if (*step == '|') {
        track.beginSegment();
      } else {
        track.addWayPoint(new WayPoint);
      }
    }
    std::vector<size_t> starts;
    for (size_t s = 0; s < track.getSegmentCount(); ++s) starts.push_back(track.getSegmentStart(s));
    EXPECT_EQ(starts, c.starts) << c.plan;
    // The first point has no predecessor to continue from. For the plans without points, index 0
    // is already past the end.
    EXPECT_FALSE(track.continuesSegment(0)) << c.plan;
    EXPECT_FALSE(track.continuesSegment(track.getWayPointCount())) << c.plan;  // past the end
  }
}

// A valid time stamp, at the epoch too, is told apart from none and from an
// unreadable one.
TEST(TrackModel, PointKnowsWhetherItHasATime) {
  WayPoint point;
  EXPECT_FALSE(point.hasTime());
  point.setSecond(0);
  EXPECT_TRUE(point.hasTime());
  point.setUnreadableTime();
  EXPECT_FALSE(point.hasTime());
  EXPECT_EQ(point.getSecond(), -1);
  // Milliseconds: kept with the seconds, moved with the point, in the same
  // room as before (a point of a track is 64 bytes).
  point.setSecond(-2, 750);
  EXPECT_EQ(point.getMilliseconds(), -1250);
  Track track;
  track.appendWayPoint().take(point);
  EXPECT_EQ(track.getWayPoint(0)->getMillisecond(), 750);
  EXPECT_EQ(point.getMillisecond(), 0);
  EXPECT_LE(sizeof(WayPoint), 64u);
}
