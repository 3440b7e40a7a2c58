// SPDX-License-Identifier: GPL-3.0-or-later
// A track's heights from the model: the points without one, or every point;
// the file's heights kept and given back; the figures with and without.
#include "dem/TrackHeights.h"

#include <gtest/gtest.h>

#include "HgtFixtures.h"
#include "ScratchFolder.h"
#include "TrackFixtures.h"
#include "dem/ElevationModel.h"
#include "view/TrackAnalysis.h"

using namespace hgtfixtures;

namespace {

// N47E011 as a plane: 100 m + 2 m a row southwards + 3 m a column eastwards,
// so at (lat, lon) the height is 100 + 2400 (48 - lat) + 3600 (lon - 11).
struct PlaneFolder {
  ScratchFolder folder{"tarnvik-dem"};
  PlaneFolder() {
    writeBytes(folder.dir / "N47E011.hgt",
               tileBytes(1201, [](int r, int c) { return 100 + 2 * r + 3 * c; }));
  }
};

double planeAt(double lat, double lon) { return 100 + 2400 * (48 - lat) + 3600 * (lon - 11); }

}  // namespace

TEST(TrackHeights, MissingOnesOrEveryOneAndBackAgain) {
  PlaneFolder plane;
  ElevationModel model(plane.folder.dir.string());
  // Points 1 and 3 have no height; point 4 lies on N46E011, which the folder lacks.
  auto track = makeTrack({{47.5, 11.5, 700}, {47.25, 11.5}, {47.75, 11.25, 800}, {47.5, 11.75},
                          {46.5, 11.5, 900}});
  track->setElevationMissing(1);
  track->setElevationMissing(3);

  ModelHeightsResult missing = applyModelHeights(*track, model, ModelHeights::Missing);
  EXPECT_EQ(missing.taken, 2u);
  EXPECT_EQ(missing.withoutData, 0u);
  EXPECT_TRUE(missing.missingTiles.empty());
  // (47.25, 11.5): 100 + 1800 + 1800 = 3700; (47.5, 11.75): 100 + 1200 + 2700 = 4000.
  const double expected[] = {700, 3700, 800, 4000, 900};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(track->hasElevation(i)) << i;
    EXPECT_NEAR(track->getWayPoint(long(i))->getElevation(), expected[i], 1e-6) << i;
    EXPECT_EQ(track->isModelElevation(i), i == 1 || i == 3) << i;
  }
  EXPECT_EQ(track->modelElevationCount(), 2u);

  ModelHeightsResult every = applyModelHeights(*track, model, ModelHeights::Every);
  EXPECT_EQ(every.taken, 4u);
  EXPECT_EQ(every.withoutData, 1u);
  EXPECT_EQ(every.missingTiles, std::vector<std::string>{"N46E011"});
  for (size_t i = 0; i < 4; ++i) {
    const WayPoint* p = track->getWayPoint(long(i));
    EXPECT_NEAR(p->getElevation(), planeAt(p->getLatitude(), p->getLongitude()), 1e-6) << i;
    EXPECT_TRUE(track->isModelElevation(i)) << i;
  }
  // The point off the model keeps the file's height.
  EXPECT_NEAR(track->getWayPoint(4)->getElevation(), 900, 1e-9);
  EXPECT_FALSE(track->isModelElevation(4));
  EXPECT_EQ(track->modelElevationCount(), 4u);
  double fileHeight = 0;
  EXPECT_TRUE(track->getFileElevation(0, fileHeight));
  EXPECT_EQ(fileHeight, 700);
  EXPECT_FALSE(track->getFileElevation(1, fileHeight));

  track->restoreFileElevations();
  EXPECT_EQ(track->modelElevationCount(), 0u);
  const bool had[] = {true, false, true, false, true};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(track->hasElevation(i), had[i]) << i;
    EXPECT_FALSE(track->isModelElevation(i)) << i;
    if (had[i]) {
      EXPECT_EQ(track->getWayPoint(long(i))->getElevation(), expected[i]) << i;
    }
  }
}

TEST(TrackHeights, AscentFromTheFileAndFromTheModel) {
  PlaneFolder plane;
  ElevationModel model(plane.folder.dir.string());
  // North along 11.5 E from 47.1 to 47.9 and back in 0.1-degree steps. On the
  // plane the height falls 240 m a step going north: 1920 m down, 1920 m up.
  // The file says 500 m throughout but for a 30 m bump at the turn.
  auto track = std::make_unique<Track>();
  for (int i = 0; i <= 16; ++i) {
    const int step = i <= 8 ? i : 16 - i;
    track->addWayPoint(makePoint({47.1 + 0.1 * step, 11.5, i == 8 ? 530.0 : 500.0, 1000L + 60 * i}));
  }
  const TrackStatistics fromFile = trackStatistics(*track);
  EXPECT_NEAR(fromFile.effort.ascent, 30, 1e-6);
  EXPECT_NEAR(fromFile.effort.descent, 30, 1e-6);

  // Every point has a height, so the missing ones change nothing.
  EXPECT_EQ(applyModelHeights(*track, model, ModelHeights::Missing).taken, 0u);
  applyModelHeights(*track, model, ModelHeights::Every);
  const TrackStatistics fromModel = trackStatistics(*track);
  EXPECT_NEAR(fromModel.effort.ascent, 1920, 1e-6);
  EXPECT_NEAR(fromModel.effort.descent, 1920, 1e-6);
  // 47.9 N: 100 + 240 + 1800; 47.1 N: 100 + 2160 + 1800.
  EXPECT_NEAR(fromModel.minElevation, 2140, 1e-6);
  EXPECT_NEAR(fromModel.maxElevation, 4060, 1e-6);

  track->restoreFileElevations();
  EXPECT_NEAR(trackStatistics(*track).effort.ascent, 30, 1e-6);
}
