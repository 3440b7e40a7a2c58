// SPDX-License-Identifier: GPL-3.0-or-later
// The model of a folder of tiles: heights across the seams between tiles,
// zipped tiles beside plain ones, refused files while the rest serves, the
// tiles that would help, the budget of unpacked tiles, several threads.
#include "dem/ElevationModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "HgtFixtures.h"
#include "ScratchFolder.h"

using namespace hgtfixtures;

namespace {

// One surface over the whole of N47-N48, E011-E012 in samples counted from
// the north-west corner of N48E011: 1000 m + 2 m a row south + 1 m a column
// east, so every tile repeats its neighbour's edge exactly.
Surface across(HgtTileId id) {
  const int rowOffset = (48 - id.lat) * 1200;
  const int columnOffset = (id.lon - 11) * 1200;
  return [=](int r, int c) { return 1000 + (rowOffset + r) / 2 + (columnOffset + c) / 2; };
}
// The same surface at a position, worked out from its formula.
double acrossAt(double lat, double lon) {
  const double row = (49 - lat) * 1200;
  const double column = (lon - 11) * 1200;
  return 1000 + row / 2 + column / 2;
}

void writeTile(const ScratchFolder& folder, HgtTileId id, bool zipped = false) {
  const auto bytes = tileBytes(1201, across(id));
  const std::string name = hgtTileName(id) + ".hgt";
  if (zipped)
    writeBytes(folder.dir / (name + ".zip"), zipArchive(name, bytes, true));
  else
    writeBytes(folder.dir / name, bytes);
}

}  // namespace

TEST(ElevationModel, HeightsAcrossTheSeams) {
  // The surface halves its rows and columns (rounding down), so it is a
  // plane only on even samples; the checks stay on them and on the seams.
  ScratchFolder folder("tarnvik-dem");
  writeTile(folder, {47, 11});
  writeTile(folder, {47, 12}, true);
  writeTile(folder, {48, 11});
  ElevationModel model(folder.dir.string());
  EXPECT_EQ(model.tileFileCount(), 3u);
  const double s = 1.0 / 1200;
  struct Case {
    const char* what;
    double lat, lon;
  } cases[] = {
      {"inside N47E011", 47.5, 11.5},
      {"east seam to the zipped tile", 47.5, 12.0},
      {"just west of the east seam", 47.5, 12.0 - 2 * s},
      {"just east of the east seam", 47.5, 12.0 + 2 * s},
      {"north seam", 48.0, 11.5},
      {"just south of the north seam", 48.0 - 2 * s, 11.5},
      {"just north of the north seam", 48.0 + 2 * s, 11.5},
      {"corner of three tiles", 48.0, 12.0},
      {"inside N48E011", 48.5, 11.25},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(model.heightAt(c.lat, c.lon), acrossAt(c.lat, c.lon), 1e-6) << c.what;
  // Between an even column and the odd one after it the halved samples are
  // equal: flat in the model, where the formula rises half a metre.
  EXPECT_NEAR(model.heightAt(47.5, 11.5 + 0.5 * s), acrossAt(47.5, 11.5), 1e-6);
  EXPECT_NEAR(model.heightAt(47.5, 11.5 + 1.5 * s), acrossAt(47.5, 11.5) + 0.5, 1e-6);
  // Positions of no tile: outside the folder's tiles and outside the Earth.
  EXPECT_TRUE(std::isnan(model.heightAt(46.5, 11.5)));
  EXPECT_TRUE(std::isnan(model.heightAt(48.5, 12.5)));
  EXPECT_TRUE(std::isnan(model.heightAt(95, 11)));
  EXPECT_TRUE(std::isnan(model.heightAt(NAN, 11)));

  ElevationSampler sampler(model);
  for (const Case& c : cases)
    EXPECT_NEAR(sampler.heightAt(c.lat, c.lon), acrossAt(c.lat, c.lon), 1e-6) << c.what;
  EXPECT_TRUE(std::isnan(sampler.heightAt(46.5, 11.5)));
  EXPECT_TRUE(model.problems().empty());
}

TEST(ElevationModel, EdgeServedByTheOnlyTileThere) {
  // Alone, N47E011 serves its own north and east edges.
  ScratchFolder folder("tarnvik-dem");
  writeTile(folder, {47, 11});
  ElevationModel model(folder.dir.string());
  EXPECT_NEAR(model.heightAt(48.0, 11.5), acrossAt(48.0, 11.5), 1e-6);
  EXPECT_NEAR(model.heightAt(47.5, 12.0), acrossAt(47.5, 12.0), 1e-6);
  EXPECT_NEAR(model.heightAt(48.0, 12.0), acrossAt(48.0, 12.0), 1e-6);
}

TEST(ElevationModel, RefusedFilesLeaveTheOthersServing) {
  ScratchFolder folder("tarnvik-dem");
  writeTile(folder, {47, 11});
  folder.write("N47E012.hgt", "too short");
  folder.write("N46E011.hgt.zip", "no archive");
  folder.write("Tile47.hgt", "wrong name");
  folder.write("readme.txt", "not a tile and not named as one");
  ElevationModel model(folder.dir.string());
  EXPECT_NEAR(model.heightAt(47.5, 11.5), acrossAt(47.5, 11.5), 1e-6);
  EXPECT_TRUE(std::isnan(model.heightAt(47.5, 12.5)));
  EXPECT_TRUE(std::isnan(model.heightAt(46.5, 11.5)));
  // The tile beyond the refused one's edge is still served by the good tile.
  EXPECT_NEAR(model.heightAt(47.5, 12.0), acrossAt(47.5, 12.0), 1e-6);
  const auto problems = model.problems();
  ASSERT_EQ(problems.size(), 3u);
  const auto mentions = [&](const char* text) {
    return std::any_of(problems.begin(), problems.end(),
                       [&](const std::string& p) { return p.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(mentions("Tile47.hgt: not an HGT tile's name"));
  EXPECT_TRUE(mentions("N47E012.hgt: 9 bytes, truncated"));
  EXPECT_TRUE(mentions("N46E011.hgt.zip: not a zipped HGT tile"));
  EXPECT_FALSE(mentions("readme.txt"));
  // Asked again, a refused file is not read or reported again.
  model.heightAt(47.5, 12.5);
  EXPECT_EQ(model.problems().size(), 3u);
}

TEST(ElevationModel, TilesThatWouldHelp) {
  ScratchFolder folder("tarnvik-dem");
  writeTile(folder, {47, 11});
  ElevationModel model(folder.dir.string());
  EXPECT_EQ(model.missingTiles(47.2, 11.1, 47.8, 11.9), std::vector<std::string>{});
  EXPECT_EQ(model.missingTiles(46.5, 11.5, 47.5, 12.5),
            (std::vector<std::string>{"N46E011", "N46E012", "N47E012"}));
  EXPECT_EQ(model.missingTiles(-0.5, -0.5, 0.5, 0.5),
            (std::vector<std::string>{"S01W001", "S01E000", "N00W001", "N00E000"}));
  // A box ending on a tile edge needs no tile beyond it.
  EXPECT_EQ(ElevationModel::tilesCovering(47, 11, 48, 12).size(), 1u);
  // A point needs its one tile.
  EXPECT_EQ(ElevationModel::tilesCovering(47.5, 11.5, 47.5, 11.5).size(), 1u);
  // A folder that does not exist is a model without tiles.
  ElevationModel none((folder.dir / "absent").string());
  EXPECT_EQ(none.tileFileCount(), 0u);
  EXPECT_TRUE(std::isnan(none.heightAt(47.5, 11.5)));
  EXPECT_TRUE(none.problems().empty());
}

TEST(ElevationModel, PlainTileWinsOverTheSameZippedAndBudgetEvicts) {
  ScratchFolder folder("tarnvik-dem");
  writeTile(folder, {47, 11}, true);
  writeTile(folder, {47, 12}, true);
  writeTile(folder, {48, 11}, true);
  writeBytes(folder.dir / "N48E011.hgt", tileBytes(1201, [](int, int) { return 7; }));
  // A budget smaller than one tile: each zipped tile is let go once another
  // is read, and read again when asked for.
  ElevationModel model(folder.dir.string(), 1);
  EXPECT_EQ(model.tileFileCount(), 3u);
  for (int round = 0; round < 3; ++round) {
    EXPECT_NEAR(model.heightAt(47.5, 11.5), acrossAt(47.5, 11.5), 1e-6);
    EXPECT_NEAR(model.heightAt(47.5, 12.5), acrossAt(47.5, 12.5), 1e-6);
    EXPECT_NEAR(model.heightAt(48.5, 11.5), 7, 1e-6);
  }
}

TEST(ElevationModel, SeveralThreadsAtOnce) {
  ScratchFolder folder("tarnvik-dem");
  writeTile(folder, {47, 11});
  writeTile(folder, {47, 12}, true);
  ElevationModel model(folder.dir.string(), 1);
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      ElevationSampler sampler(model);
      for (int i = 0; i < 2000; ++i) {
        const double lat = 47.0 + (i % 100) / 100.0 * 0.98 + 0.01;
        const double lon = 11.0 + ((i * 7 + t) % 200) / 100.0;
        const double h = (i % 2) ? sampler.heightAt(lat, lon) : model.heightAt(lat, lon);
        // Between samples the halved surface may be up to a metre off.
        if (!(std::fabs(h - acrossAt(lat, lon)) <= 1.0)) ++wrong[size_t(t)];
      }
    });
  for (auto& t : threads) t.join();
  for (int w : wrong) EXPECT_EQ(w, 0);
}

TEST(ElevationModel, DefaultFolder) {
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const std::string keep = oldData ? oldData : "";
  setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(defaultElevationFolder(), "/data/home/tarnvik/dem");
  setenv("XDG_DATA_HOME", "relative", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(defaultElevationFolder(), "/home/someone/.local/share/tarnvik/dem");
  if (oldData) setenv("XDG_DATA_HOME", keep.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}
