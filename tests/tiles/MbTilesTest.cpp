// SPDX-License-Identifier: GPL-3.0-or-later
// MBTiles files written by make_mbtiles.py with Python's sqlite3: tiles in
// TMS row order, a schema of views, hostile tiles and files that are no
// MBTiles.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "ScratchFolder.h"
#include "TileTestSupport.h"
#include "tiles/MbTiles.h"
#include "tiles/TileCheck.h"

namespace {

// Has make_mbtiles.py write a set of database files once for the suite, then opens them through
// MbTiles::open. SetUpTestSuite keeps the script's outcome in made, and each test asserts it
// first, so a failed script shows up there and not as a puzzling open error. The folder is shared
// by the tests, which only read tiles from it, apart from one that takes away a file's write
// permission. Tiles are compared by the colour at their centre, which depends on the tile's
// address.
class MbTilesFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new ScratchFolder("tarnvik-mbtiles");
    // The single quotes keep a path with spaces together as one shell argument.
    const std::string command = "python3 '" + std::string(TARNVIK_TEST_DIR) +
                                "/make_mbtiles.py' '" + folder->dir.string() + "'";
    made = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() { delete folder; }
  static std::string path(const char* name) { return (folder->dir / name).string(); }
  static ScratchFolder* folder;
  static bool made;
};
ScratchFolder* MbTilesFiles::folder = nullptr;
bool MbTilesFiles::made = false;

TEST_F(MbTilesFiles, TilesComeByTheirRowFromTheNorth) {
  ASSERT_TRUE(made);
  // Both files must give the same answers, whether the schema is made of tables or views.
  for (const char* name : {"good.mbtiles", "view.mbtiles"}) {
    std::string error;
    std::unique_ptr<MbTiles> file = MbTiles::open(path(name), error);
    ASSERT_TRUE(file) << name << ": " << error;
    EXPECT_EQ(file->name(), "Test relief");
    EXPECT_EQ(file->format(), "png");
    EXPECT_EQ(file->attribution(), "Test tiles CC0");
    EXPECT_EQ(file->minZoom(), 1);
    EXPECT_EQ(file->maxZoom(), 2);
    // TileId counts y from the north and TMS rows from the south, so row = 2^z - 1 - y: 2/3/0 is
    // stored in row 3 and 2/1/2 in row 1.
    for (const TileId t : {TileId{1, 0, 0}, TileId{1, 1, 0}, TileId{1, 0, 1}, TileId{2, 3, 0},
                           TileId{2, 1, 2}}) {
      std::optional<std::string> bytes = file->tile(t);
      ASSERT_TRUE(bytes) << name << " " << t.z << "/" << t.x << "/" << t.y;
      EXPECT_EQ(tiletest::centreOf(*bytes), tiletest::colourOf(t))
          << name << " " << t.z << "/" << t.x << "/" << t.y;
    }
    // Addresses without a tile: a zoom above maxZoom, column 2 where level 1 has only 0 and 1, a
    // negative column, and a zoom whose 2^40 columns overflow a 32-bit int.
    EXPECT_FALSE(file->tile({3, 0, 0}));
    EXPECT_FALSE(file->tile({1, 2, 0}));
    EXPECT_FALSE(file->tile({1, -1, 0}));
    EXPECT_FALSE(file->tile({40, 0, 0}));
  }
}

TEST_F(MbTilesFiles, FilesThatAreNotMbTilesGetAMessage) {
  ASSERT_TRUE(made);
  struct Case {
    const char* name;
    const char* says;
  } cases[] = {
      {"notmbtiles.mbtiles", "not an MBTiles file"},
      {"garbage.mbtiles", "not an SQLite database"},
      {"vector.mbtiles", "pbf"},
      {"missing.mbtiles", "cannot be opened"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(MbTiles::open(path(c.name), error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(c.name), std::string::npos) << c.name << ": " << error;
  }
  // Opening never made a database where there was none.
  EXPECT_FALSE(std::filesystem::exists(path("missing.mbtiles")));
}

TEST_F(MbTilesFiles, OpenedReadOnly) {
  ASSERT_TRUE(made);
  ASSERT_EQ(::chmod(path("good.mbtiles").c_str(), 0444), 0);
  const auto before = std::filesystem::last_write_time(path("good.mbtiles"));
  std::string error;
  std::unique_ptr<MbTiles> file = MbTiles::open(path("good.mbtiles"), error);
  ASSERT_TRUE(file) << error;
  EXPECT_TRUE(file->tile({1, 0, 0}));
  // Closes the database before the time is compared, so a write made on closing would show too.
  file.reset();
  EXPECT_EQ(std::filesystem::last_write_time(path("good.mbtiles")), before);
}

TEST_F(MbTilesFiles, HostileTilesAreReadButRefusedByTheCheck) {
  ASSERT_TRUE(made);
  std::string error;
  std::unique_ptr<MbTiles> file = MbTiles::open(path("hostile.mbtiles"), error);
  ASSERT_TRUE(file) << error;
  int refused = 0;
  for (const TileId t : {TileId{1, 0, 0}, TileId{1, 1, 0}, TileId{1, 0, 1}, TileId{1, 1, 1}}) {
    std::optional<std::string> bytes = file->tile(t);
    // A missing tile counts as refused as well; testing bytes first keeps the empty optional from
    // being dereferenced.
    if (!bytes || !checkTile(*bytes).ok()) ++refused;
  }
  EXPECT_EQ(refused, 4);
  std::optional<std::string> good = file->tile({2, 0, 0});
  ASSERT_TRUE(good);
  EXPECT_TRUE(checkTile(*good).ok());
}

}  // namespace
