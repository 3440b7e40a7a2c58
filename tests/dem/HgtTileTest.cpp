// SPDX-License-Identifier: GPL-3.0-or-later
// One HGT tile: its name, its samples and the heights between them, worked by
// hand on generated surfaces, and the files it refuses.
#include "dem/HgtTile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "HgtFixtures.h"
#include "ScratchFolder.h"

using namespace hgtfixtures;

namespace {

std::shared_ptr<const HgtTile> tileOf(int side, const Surface& surface, HgtTileId id = {47, 11}) {
  std::string error;
  auto tile = HgtTile::fromBytes(tileBytes(side, surface), id, "N47E011.hgt", error);
  EXPECT_TRUE(tile) << error;
  return tile;
}

// One sample is 1/1200 degree on a 3-second tile.
constexpr double kStep3 = 1.0 / 1200;

}  // namespace

TEST(HgtTileName, NamesAndTheirTiles) {
  struct Case {
    const char* name;
    bool ok;
    int lat, lon;
    bool zipped;
  } cases[] = {
      {"N47E011.hgt", true, 47, 11, false},
      {"n47e011.HGT", true, 47, 11, false},
      {"S01W072.hgt.zip", true, -1, -72, true},
      {"N00E000.hgt", true, 0, 0, false},
      {"S90W180.hgt", true, -90, -180, false},
      {"N89E179.hgt", true, 89, 179, false},
      {"/some/folder/N47E011.hgt", true, 47, 11, false},
      {"N90E011.hgt", false, 0, 0, false},   // no tile starts at the pole
      {"N47E180.hgt", false, 0, 0, false},
      {"S00E011.hgt", false, 0, 0, false},   // the equator's south is S01
      {"N47E11.hgt", false, 0, 0, false},
      {"N47E011x.hgt", false, 0, 0, false},
      {"X47E011.hgt", false, 0, 0, false},
      {"N4aE011.hgt", false, 0, 0, false},
      {"N47E011.zip", false, 0, 0, false},
      {"N47E011", false, 0, 0, false},
  };
  for (const Case& c : cases) {
    HgtTileId id{-99, -99};
    bool zipped = !c.zipped;
    EXPECT_EQ(parseHgtFileName(c.name, id, zipped), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(id.lat, c.lat) << c.name;
    EXPECT_EQ(id.lon, c.lon) << c.name;
    EXPECT_EQ(zipped, c.zipped) << c.name;
  }
  EXPECT_EQ(hgtTileName({47, 11}), "N47E011");
  EXPECT_EQ(hgtTileName({-1, -72}), "S01W072");
  EXPECT_EQ(hgtTileName({0, -180}), "N00W180");
}

TEST(HgtTileHeights, KnownSurfacesAtChosenPoints) {
  // A plane: 100 m plus 2 m a row southwards and 3 m a column eastwards.
  // Bilinear interpolation reproduces a plane exactly.
  auto plane = tileOf(1201, [](int r, int c) { return 100 + 2 * r + 3 * c; });
  // A step: 500 m on the rows 0 to 599, 1500 m from row 600 on.
  auto step = tileOf(1201, [](int r, int) { return r < 600 ? 500 : 1500; });
  // A cone: 3000 m at (600, 600), falling 10 m a sample to sea level,
  // rounded down.
  auto cone = tileOf(1201, [](int r, int c) {
    return std::max(0, int(std::floor(3000 - 10 * std::hypot(r - 600, c - 600))));
  });
  struct Case {
    const char* what;
    const HgtTile* tile;
    double lat, lon, height;
  } cases[] = {
      // North-west corner: row 0, column 0.
      {"plane NW corner", plane.get(), 48.0, 11.0, 100},
      // South-east corner: row 1200, column 1200: 100 + 2400 + 3600.
      {"plane SE corner", plane.get(), 47.0, 12.0, 6100},
      // Row 600, column 300: 100 + 1200 + 900.
      {"plane on a sample", plane.get(), 47.5, 11.25, 2200},
      // Row 600.25, column 300.5: 100 + 1200.5 + 901.5.
      {"plane between samples", plane.get(), 47.5 - 0.25 * kStep3, 11.25 + 0.5 * kStep3, 2202},
      // Row 599.5 of the step: halfway between 500 and 1500.
      {"step halfway", step.get(), 47.5 + 0.5 * kStep3, 11.3, 1000},
      // Row 599.25: a quarter of the way down the step.
      {"step a quarter", step.get(), 47.5 + 0.75 * kStep3, 11.3, 750},
      {"step above", step.get(), 47.9, 11.3, 500},
      {"step below", step.get(), 47.1, 11.3, 1500},
      {"cone top", cone.get(), 47.5, 11.5, 3000},
      // The four samples around (600.5, 600.5): 3000, 2990, 2990 and
      // floor(3000 - 14.142) = 2985; their mean is 2991.25.
      {"cone beside the top", cone.get(), 47.5 - 0.5 * kStep3, 11.5 + 0.5 * kStep3, 2991.25},
      // (600, 610.25): 2900 and 2890 a quarter apart: 2897.5.
      {"cone flank", cone.get(), 47.5, 11.5 + 10.25 * kStep3, 2897.5},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(c.tile->heightAt(c.lat, c.lon), c.height, 1e-6) << c.what;
  EXPECT_EQ(plane->samplesPerSide(), 1201);
  EXPECT_EQ(plane->sample(600, 300), 2200);
}

TEST(HgtTileHeights, OneArcSecondTile) {
  // 3601 samples a side: row 1800.5, column 900.25 of 1000 + r/2 + c/4 (rounded down).
  auto tile = tileOf(3601, [](int r, int c) { return 1000 + r / 2 + c / 4; });
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->samplesPerSide(), 3601);
  const double step = 1.0 / 3600;
  // Samples: (1800,900) 1000+900+225=2125, (1800,901) 2125, (1801,900) 2125,
  // (1801,901) 2125: a flat cell.
  EXPECT_NEAR(tile->heightAt(47.5 - 0.5 * step, 11.25 + 0.25 * step), 2125, 1e-9);
  // Row 1801.25, column 903.75: (1801,903) 2125 weighs 0.75*0.25, (1801,904)
  // 2126 0.75*0.75, (1802,903) 2126 0.25*0.25, (1802,904) 2127 0.25*0.75:
  // 398.4375 + 1195.875 + 132.875 + 398.8125 = 2126.
  EXPECT_NEAR(tile->heightAt(47.5 - 1.25 * step, 11.25 + 3.75 * step), 2126, 1e-9);
}

TEST(HgtTileHeights, VoidsAreNoData) {
  // 200 m everywhere but a void at (10, 10) and a block of voids from
  // (100, 100) to (102, 102); (10, 11) holds 400 m.
  auto tile = tileOf(1201, [](int r, int c) {
    if (r == 10 && c == 10) return HgtTile::kVoid;
    if (r >= 100 && r <= 102 && c >= 100 && c <= 102) return HgtTile::kVoid;
    if (r == 10 && c == 11) return 400;
    return 200;
  });
  const auto at = [&](double row, double column) {
    return tile->heightAt(48.0 - row * kStep3, 11.0 + column * kStep3);
  };
  EXPECT_TRUE(std::isnan(at(10, 10)));
  EXPECT_TRUE(std::isnan(at(101, 101)));
  EXPECT_TRUE(std::isnan(at(100.5, 101.5)));
  // Beside the void, the other three corners weighted again: (10,11) 400,
  // (11,10) 200, (11,11) 200 with 1/4 each of the remaining 3/4.
  EXPECT_NEAR(at(10.5, 10.5), (400 + 200 + 200) / 3.0, 1e-9);
  // On the row of the void between it and 400 m: only the 400 m counts.
  EXPECT_NEAR(at(10, 10.5), 400, 1e-9);
  EXPECT_NEAR(at(12, 12), 200, 1e-9);
}

TEST(HgtTileFiles, PlainAndZippedTilesGiveTheSameHeights) {
  ScratchFolder folder("tarnvik-hgt");
  const auto bytes = tileBytes(1201, [](int r, int c) { return 100 + 2 * r + 3 * c; });
  writeBytes(folder.dir / "N47E011.hgt", bytes);
  writeBytes(folder.dir / "stored.hgt.zip", zipArchive("N47E011.hgt", bytes, false));
  writeBytes(folder.dir / "deflated.hgt.zip", zipArchive("N47E011.hgt", bytes, true));
  for (const auto& [name, zipped] : {std::pair{"N47E011.hgt", false},
                                     std::pair{"stored.hgt.zip", true},
                                     std::pair{"deflated.hgt.zip", true}}) {
    std::string error;
    auto tile = HgtTile::load((folder.dir / name).string(), {47, 11}, zipped, error);
    ASSERT_TRUE(tile) << name << ": " << error;
    EXPECT_NEAR(tile->heightAt(47.5 - 0.25 * kStep3, 11.25 + 0.5 * kStep3), 2202, 1e-6) << name;
    EXPECT_EQ(tile->ownedBytes() > 0, zipped) << name;
  }
}

TEST(HgtTileFiles, RefusedFilesNameThemselves) {
  ScratchFolder folder("tarnvik-hgt");
  const auto good = tileBytes(1201, [](int, int) { return 300; });
  auto littleEndian = good;
  for (size_t i = 0; i + 1 < littleEndian.size(); i += 2) std::swap(littleEndian[i], littleEndian[i + 1]);
  auto badCrc = zipArchive("N47E011.hgt", good, true);
  // The directory's CRC is the one checked.
  const size_t directory = badCrc.size() - 22 - 46 - 11;
  badCrc[directory + 16] ^= 0xff;
  auto cutZip = zipArchive("N47E011.hgt", good, true);
  cutZip.erase(cutZip.begin() + 100, cutZip.begin() + 2000);
  std::vector<unsigned char> zipHeader = good;
  zipHeader[0] = 'P', zipHeader[1] = 'K', zipHeader[2] = 3, zipHeader[3] = 4;
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    bool zipped;
    const char* says;
  } cases[] = {
      {"cut.hgt", std::vector<unsigned char>(good.begin(), good.begin() + 1000), false, "truncated"},
      {"long.hgt", [&] { auto b = good; b.resize(HgtTile::kBytes1 + 2); return b; }(), false, "oversized"},
      {"between.hgt", [&] { auto b = good; b.resize(HgtTile::kBytes3 + 2); return b; }(), false,
       "not an HGT tile's size"},
      {"empty.hgt", {}, false, "truncated"},
      {"swapped.hgt", littleEndian, false, "not an HGT tile"},
      {"archive.hgt", zipHeader, false, "zip archive"},
      {"crc.hgt.zip", badCrc, true, "CRC"},
      {"cutzip.hgt.zip", cutZip, true, "not a zipped HGT tile"},
      {"plain.hgt.zip", good, true, "no zip archive"},
      {"wrongsize.hgt.zip", zipArchive("N47E011.hgt", std::vector<unsigned char>(good.begin(), good.begin() + 500), true), true,
       "no tile's size"},
      {"other.hgt.zip", zipArchive("readme.txt", good, false), true, "no .hgt entry"},
  };
  for (const Case& c : cases) {
    writeBytes(folder.dir / c.name, c.bytes);
    std::string error;
    auto tile = HgtTile::load((folder.dir / c.name).string(), {47, 11}, c.zipped, error);
    EXPECT_FALSE(tile) << c.name;
    EXPECT_NE(error.find(c.name), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
  std::string error;
  EXPECT_FALSE(HgtTile::load((folder.dir / "absent.hgt").string(), {47, 11}, false, error));
  EXPECT_NE(error.find("absent.hgt"), std::string::npos) << error;
}

TEST(HgtTileFiles, DamagedArchivesNeverServeWrongHeights) {
  // A zipped tile of 300 m with bytes of its headers, directory and end
  // record changed one at a time (a fixed sequence): each archive is either
  // refused with a message naming it, or still gives the tile's heights.
  ScratchFolder folder("tarnvik-hgt");
  const auto good = zipArchive("N47E011.hgt", tileBytes(1201, [](int, int) { return 300; }), true);
  const size_t headers = 30 + 11, tail = 22 + 46 + 11;
  unsigned seed = 12345;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 120; ++round) {
    auto bytes = good;
    const size_t at = round % 2 ? next() % headers : bytes.size() - 1 - next() % tail;
    bytes[at] = static_cast<unsigned char>(next() >> 16);
    const std::string name = "damaged" + std::to_string(round) + ".hgt.zip";
    writeBytes(folder.dir / name, bytes);
    std::string error;
    auto tile = HgtTile::load((folder.dir / name).string(), {47, 11}, true, error);
    if (tile) {
      EXPECT_EQ(tile->heightAt(47.5, 11.5), 300) << name << " byte " << at;
    } else {
      EXPECT_NE(error.find(name), std::string::npos) << error;
    }
  }
}
