// SPDX-License-Identifier: GPL-3.0-or-later
// The edits of a track and their undo history, on a small track whose
// results are worked out by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TrackFixtures.h"
#include "gpx/EditHistory.h"
#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "gpx/TrackEdit.h"
#include "gpx/WayPoint.h"
#include "view/gpsmath.h"

namespace {

// Distances count no gap between segments. "Ride": points 0 to 5 along the equator, 0.001° apart (111.19 m by a
// sphere of 6371 km: 6371000 * pi / 180 * 0.001), every 10 s, at 100 + 10 i
// metres, heart rate 100 + i; segments [0 1 2] [3 4 5]; point 2 has no
// height. Then "Home", two points, and a waypoint "Tower".
std::shared_ptr<const Gpx> rideDocument() {
  auto gpx = std::make_shared<Gpx>();
  auto ride = std::make_unique<Track>();
  ride->setTrackName("Ride");
  for (int i = 0; i < 6; ++i) {
    if (i == 3) ride->beginSegment();
    ride->addWayPoint(makePoint({0.0, 0.001 * i, 100.0 + 10 * i, 1000L + 10 * i}));
    ride->setSensorValue(Sensor::HeartRate, static_cast<size_t>(i), 100.0f + static_cast<float>(i));
  }
  ride->setElevationMissing(2);
  gpx->addTrack(ride.release());
  gpx->addTrack(makeTrack({{1.0, 0.0, 5, 2000}, {1.0, 0.002, 6, 2020}}, "Home").release());
  auto tower = makeTrack({{0.5, 0.5}}, "WP: Tower");
  tower->setKind(TrackKind::Waypoint);
  tower->getWayPoint(0)->setName("Tower");
  gpx->addTrack(tower.release());
  return gpx;
}

// A track's points as the original indices of "Ride" (by longitude), by segment.
std::vector<std::vector<int>> segmentsOf(const Track& track) {
  std::vector<std::vector<int>> segments;
  for (size_t i = 0; i < track.getWayPointCount(); ++i) {
    if (i == 0 || !track.continuesSegment(i)) segments.emplace_back();
    const double lon = track.getWayPoint(static_cast<long>(i))->getLongitude();
    segments.back().push_back(static_cast<int>(std::lround(lon * 1000)));
  }
  return segments;
}

TrackEdit edit(TrackEditKind kind, size_t first = 0, size_t last = 0) {
  TrackEdit e;
  e.kind = kind;
  e.track = 0;
  e.first = first;
  e.last = last;
  return e;
}

using Segments = std::vector<std::vector<int>>;
constexpr double kStep = 111.19;  // metres between neighbours of "Ride"

struct EditCase {
  const char* what;
  TrackEdit edit;
  Segments segments;   // of the first track after the edit
  double distance;     // of the first track, metres
  const char* name;    // the edit's name
};

TEST(TrackEdit, EachEditGivesThePointsAndFiguresWorkedOutByHand) {
  TrackEdit spikes = edit(TrackEditKind::RemovePoints);
  spikes.points = {1, 4};
  const EditCase cases[] = {
      {"delete a middle point", edit(TrackEditKind::DeletePoint, 1), {{0, 2}, {3, 4, 5}},
       4 * kStep, "delete 1 point"},
      {"delete the first point", edit(TrackEditKind::DeletePoint, 0), {{1, 2}, {3, 4, 5}},
       3 * kStep, "delete 1 point"},
      {"delete the last point", edit(TrackEditKind::DeletePoint, 5), {{0, 1, 2}, {3, 4}},
       3 * kStep, "delete 1 point"},
      // The section's ends lie in two segments, which stay apart.
      {"delete A-B across segments", edit(TrackEditKind::DeleteSection, 3, 1), {{0}, {4, 5}},
       kStep, "delete 3 points"},
      {"crop to A-B", edit(TrackEditKind::Crop, 1, 4), {{1, 2}, {3, 4}}, 2 * kStep,
       "crop to A–B"},
      {"remove spikes", spikes, {{0, 2}, {3, 5}}, 4 * kStep, "remove 2 spikes"},
      {"reverse", edit(TrackEditKind::Reverse), {{5, 4, 3}, {2, 1, 0}}, 4 * kStep, "reverse"},
      {"split into segments", edit(TrackEditKind::SplitSegment, 1), {{0}, {1, 2}, {3, 4, 5}},
       3 * kStep, "split into segments"},
      {"split into tracks", edit(TrackEditKind::SplitTrack, 4), {{0, 1, 2}, {3}}, 2 * kStep,
       "split into tracks"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = rideDocument();
    const std::unique_ptr<Gpx> after = applyTrackEdit(*before, c.edit);
    ASSERT_TRUE(after);
    const Track& track = *after->getTrack(0);
    EXPECT_EQ(segmentsOf(track), c.segments);
    EXPECT_NEAR(gpsmath::trackDistance(&track, 0, static_cast<long>(track.getWayPointCount()) - 1),
                c.distance, 0.05);
    EXPECT_EQ(trackEditName(*before, c.edit), c.name);
    // Every point keeps its height (or its lack of one), time and heart rate.
    for (size_t i = 0; i < track.getWayPointCount(); ++i) {
      const WayPoint& point = *track.getWayPoint(static_cast<long>(i));
      const long original = std::lround(point.getLongitude() * 1000);
      EXPECT_EQ(point.getSecond(), 1000 + 10 * original);
      EXPECT_EQ(track.hasElevation(i), original != 2);
      if (original != 2) {
        EXPECT_DOUBLE_EQ(point.getElevation(), 100.0 + 10 * original);
      }
      double hr = 0;
      ASSERT_TRUE(track.getSensorValue(Sensor::HeartRate, i, hr));
      EXPECT_DOUBLE_EQ(hr, 100.0 + original);
    }
    // The old document is as it was.
    EXPECT_EQ(segmentsOf(*before->getTrack(0)), (Segments{{0, 1, 2}, {3, 4, 5}}));
    EXPECT_TRUE(track.pointsEdited());
  }
}

TEST(TrackEdit, SplitJoinAndRenameChangeTheDocumentsTracks) {
  const auto ride = rideDocument();
  const std::unique_ptr<Gpx> split = applyTrackEdit(*ride, edit(TrackEditKind::SplitTrack, 4));
  ASSERT_TRUE(split);
  ASSERT_EQ(split->getTrackCount(), 4u);
  EXPECT_EQ(split->getTrack(1)->getTrackName(), "Ride (2)");
  EXPECT_EQ(segmentsOf(*split->getTrack(1)), (Segments{{4, 5}}));
  EXPECT_EQ(split->getTrack(2)->getTrackName(), "Home");

  // Joined with the next track: its points as a segment of their own.
  const std::unique_ptr<Gpx> joined = applyTrackEdit(*ride, edit(TrackEditKind::JoinNext));
  ASSERT_TRUE(joined);
  ASSERT_EQ(joined->getTrackCount(), 2u);
  EXPECT_EQ(segmentsOf(*joined->getTrack(0)), (Segments{{0, 1, 2}, {3, 4, 5}, {0, 2}}));
  EXPECT_EQ(joined->getTrack(1)->kind(), TrackKind::Waypoint);
  // The gap between segments adds nothing: 4 steps of Ride, one of Home.
  const Track& all = *joined->getTrack(0);
  double way = 0;
  for (size_t s = 0; s < all.getSegmentCount(); ++s) {
    const size_t begin = all.getSegmentStart(s);
    const size_t end = s + 1 < all.getSegmentCount() ? all.getSegmentStart(s + 1)
                                                      : all.getWayPointCount();
    way += gpsmath::trackDistance(&all, static_cast<long>(begin), static_cast<long>(end) - 1);
  }
  EXPECT_NEAR(way, 4 * kStep + 2 * kStep, 0.1);

  // Joined from another document: the other one's track is appended, ours stay.
  TrackEdit across = edit(TrackEditKind::JoinNext);
  across.other = rideDocument();
  across.otherTrack = 1;
  const std::unique_ptr<Gpx> fromOther = applyTrackEdit(*ride, across);
  ASSERT_TRUE(fromOther);
  EXPECT_EQ(fromOther->getTrackCount(), 3u);
  EXPECT_EQ(fromOther->getTrack(0)->getWayPointCount(), 8u);

  TrackEdit rename = edit(TrackEditKind::Rename);
  rename.name = "Morning ride";
  const std::unique_ptr<Gpx> renamed = applyTrackEdit(*ride, rename);
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->getTrack(0)->getTrackName(), "Morning ride");
  EXPECT_TRUE(renamed->getTrack(0)->nameEdited());
  EXPECT_FALSE(renamed->getTrack(0)->pointsEdited());
  // A waypoint keeps its prefix in the list and its own name.
  rename.track = 2;
  rename.name = "Old tower";
  const std::unique_ptr<Gpx> waypoint = applyTrackEdit(*ride, rename);
  ASSERT_TRUE(waypoint);
  EXPECT_EQ(waypoint->getTrack(2)->getTrackName(), "WP: Old tower");
  EXPECT_EQ(waypoint->getTrack(2)->getWayPoint(0)->getName(), "Old tower");
}

TEST(TrackEdit, EditsThatDoNotApplyGiveNoDocument) {
  const auto ride = rideDocument();
  TrackEdit sameName = edit(TrackEditKind::Rename);
  sameName.name = "Ride";
  TrackEdit noTrack = edit(TrackEditKind::Reverse);
  noTrack.track = 7;
  TrackEdit lastJoin = edit(TrackEditKind::JoinNext);
  lastJoin.track = 2;
  TrackEdit reverseOne = edit(TrackEditKind::Reverse);
  reverseOne.track = 2;
  const TrackEdit cases[] = {
      edit(TrackEditKind::DeletePoint, 6),   edit(TrackEditKind::DeleteSection, 2, 6),
      edit(TrackEditKind::Crop, 0, 5),       edit(TrackEditKind::Crop, 5, 0),
      edit(TrackEditKind::SplitSegment, 3),  edit(TrackEditKind::SplitSegment, 0),
      edit(TrackEditKind::SplitTrack, 0),    edit(TrackEditKind::SplitTrack, 6),
      edit(TrackEditKind::RemovePoints),     sameName, noTrack, lastJoin, reverseOne};
  for (const TrackEdit& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_FALSE(applyTrackEdit(*ride, c));
  }
}

// Every field of every point of two documents.
void expectSameDocument(const Gpx& a, const Gpx& b) {
  ASSERT_EQ(a.getTrackCount(), b.getTrackCount());
  for (size_t t = 0; t < a.getTrackCount(); ++t) {
    const Track& x = *a.getTrack(static_cast<long>(t));
    const Track& y = *b.getTrack(static_cast<long>(t));
    EXPECT_EQ(x.getTrackName(), y.getTrackName());
    ASSERT_EQ(x.getWayPointCount(), y.getWayPointCount());
    for (size_t i = 0; i < x.getWayPointCount(); ++i) {
      const WayPoint& p = *x.getWayPoint(static_cast<long>(i));
      const WayPoint& q = *y.getWayPoint(static_cast<long>(i));
      EXPECT_EQ(p.getLongitude(), q.getLongitude());
      EXPECT_EQ(p.getLatitude(), q.getLatitude());
      EXPECT_EQ(p.getMilliseconds(), q.getMilliseconds());
      EXPECT_EQ(x.continuesSegment(i), y.continuesSegment(i));
      EXPECT_EQ(x.hasElevation(i), y.hasElevation(i));
    }
  }
}

TEST(EditHistory, UndoAndRedoWalkBackToTheOriginalAndForwardAgain) {
  const auto original = rideDocument();
  EditHistory history(original);
  EXPECT_FALSE(history.canUndo());
  EXPECT_FALSE(history.modified());
  // Many edits, more than one copy's worth: reverse and back, over and over,
  // then delete the last point.
  const size_t reversals = 2 * EditHistory::kCopyEvery + 3;
  for (size_t i = 0; i < reversals; ++i) ASSERT_TRUE(history.apply(edit(TrackEditKind::Reverse)));
  ASSERT_TRUE(history.apply(edit(TrackEditKind::DeletePoint, 5)));
  EXPECT_TRUE(history.modified());
  // An odd number of reversals: the deleted point was the original's first.
  EXPECT_EQ(segmentsOf(*history.current()->getTrack(0)), (Segments{{5, 4, 3}, {2, 1}}));
  EXPECT_EQ(history.undo(), "delete 1 point");
  EXPECT_EQ(segmentsOf(*history.current()->getTrack(0)), (Segments{{5, 4, 3}, {2, 1, 0}}));
  EXPECT_EQ(history.undo(), "reverse");
  expectSameDocument(*history.current(), *original);
  while (history.canUndo()) history.undo();
  EXPECT_EQ(history.current(), original);
  EXPECT_FALSE(history.modified());
  // Redone to the end: the same as before the undoing.
  size_t redone = 0;
  while (history.canRedo()) {
    EXPECT_FALSE(history.redo().empty());
    ++redone;
  }
  EXPECT_EQ(redone, reversals + 1);
  EXPECT_EQ(segmentsOf(*history.current()->getTrack(0)), (Segments{{5, 4, 3}, {2, 1}}));

  // Saved, then undone: modified; redone: as saved.
  history.markSaved();
  EXPECT_FALSE(history.modified());
  history.undo();
  EXPECT_TRUE(history.modified());
  history.redo();
  EXPECT_FALSE(history.modified());
  // An edit after an undo drops what was undone, and the saved state is gone.
  history.undo();
  ASSERT_TRUE(history.apply(edit(TrackEditKind::Crop, 0, 1)));
  EXPECT_FALSE(history.canRedo());
  EXPECT_TRUE(history.modified());
  // An edit that does not apply changes nothing.
  const auto before = history.current();
  EXPECT_FALSE(history.apply(edit(TrackEditKind::DeletePoint, 9)));
  EXPECT_EQ(history.current(), before);
}

TEST(EditHistory, UndoingManyEditsOfALongTrackGivesEachStateInTurn) {
  auto gpx = std::make_shared<Gpx>();
  gpx->addTrack(makeLineTrack(20000).release());
  EditHistory history(gpx);
  for (size_t i = 0; i < 100; ++i) ASSERT_TRUE(history.apply(edit(TrackEditKind::DeletePoint, 0)));
  EXPECT_EQ(history.current()->getTrack(0)->getWayPointCount(), 19900u);
  // Each undo gives the document after one edit fewer, its first point the
  // one that edit deleted (makeLineTrack's points are 1000 + 10 i s).
  for (size_t done = 100; done-- > 0;) {
    history.undo();
    const Track& track = *history.current()->getTrack(0);
    ASSERT_EQ(track.getWayPointCount(), 20000u - done);
    EXPECT_EQ(track.getWayPoint(0)->getSecond(), static_cast<long>(1000 + 10 * done));
  }
  EXPECT_EQ(history.current(), gpx);
}

}  // namespace
