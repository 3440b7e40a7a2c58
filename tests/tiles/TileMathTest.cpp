// SPDX-License-Identifier: GPL-3.0-or-later
// Tile arithmetic and the sources list. The expected tiles were worked out
// with the slippy-map formulas in a separate Python script (asinh of tan).
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tiles/TileMath.h"
#include "tiles/TileSource.h"

namespace {

TEST(TileMath, TileOfAPoint) {
  struct Case {
    double lat, lon;
    int z;
    TileId expected;
  } cases[] = {
      {48.1372, 11.5756, 10, {10, 544, 355}},
      {48.1372, 11.5756, 16, {16, 34875, 22743}},
      {-33.8568, 151.2153, 12, {12, 3768, 2457}},
      {51.4779, -0.0015, 14, {14, 8191, 5450}},
      {64.1466, -21.9426, 8, {8, 112, 68}},
      {0, 0, 0, {0, 0, 0}},
      // Beyond the square world: clamped to its edge rows.
      {89.9, 179.999, 5, {5, 31, 0}},
      {-89.9, -180, 5, {5, 0, 31}},
      // Longitudes wrap.
      {48.1372, 11.5756 + 360, 10, {10, 544, 355}},
      {48.1372, 180.0, 3, {3, 0, 2}},
  };
  for (const Case& c : cases) {
    const TileId t = tileAt(c.lat, c.lon, c.z);
    EXPECT_EQ(t, c.expected) << c.lat << " " << c.lon << " z" << c.z << ": " << t.x << "/" << t.y;
  }
}

TEST(TileMath, BoundsHoldTheirPointsAndMeetTheNeighbours) {
  const TileBounds b = tileBounds({10, 544, 355});
  // Python: lat(355, 1024) and lat(356, 1024).
  EXPECT_NEAR(b.north, 48.22467264956519, 1e-9);
  EXPECT_NEAR(b.south, 47.98992166741417, 1e-9);
  EXPECT_NEAR(b.west, 11.25, 1e-12);
  EXPECT_NEAR(b.east, 11.6015625, 1e-12);
  EXPECT_EQ(tileAt((b.north + b.south) / 2, (b.west + b.east) / 2, 10), (TileId{10, 544, 355}));
  EXPECT_DOUBLE_EQ(tileBounds({10, 544, 356}).north, b.south);
}

TEST(TileMath, TilesOfAnArea) {
  // Munich's old town at z 14: one column pair, one row pair.
  const TileBounds nw = tileBounds({14, 8720, 5685});
  const TileBounds se = tileBounds({14, 8721, 5686});
  const double s = se.south + 1e-6, n = nw.north - 1e-6, w = nw.west + 1e-6, e = se.east - 1e-6;
  std::vector<TileId> tiles = tilesOfArea(s, w, n, e, 14, 0, 100);
  EXPECT_EQ(std::set<TileId>(tiles.begin(), tiles.end()),
            (std::set<TileId>{{14, 8720, 5685}, {14, 8721, 5685}, {14, 8720, 5686}, {14, 8721, 5686}}));
  // One ring around: 4 x 4.
  EXPECT_EQ(tilesOfArea(s, w, n, e, 14, 1, 100).size(), 16u);
  // A limit keeps the middle.
  tiles = tilesOfArea(s, w, n, e, 14, 1, 4);
  EXPECT_EQ(std::set<TileId>(tiles.begin(), tiles.end()),
            (std::set<TileId>{{14, 8720, 5685}, {14, 8721, 5685}, {14, 8720, 5686}, {14, 8721, 5686}}));
  // Across the antimeridian at z 3: columns 7 and 0.
  tiles = tilesOfArea(-10, 170, -5, -170, 3, 0, 100);
  std::set<int> columns;
  for (const TileId& t : tiles) columns.insert(t.x);
  EXPECT_EQ(columns, (std::set<int>{7, 0}));
  // The world at z 2 is 16 tiles, however large the ring.
  EXPECT_EQ(tilesOfArea(-85, -180, 85, 180, 2, 3, 1000).size(), 16u);
  // At the pole the rows stop at the world's edge.
  for (const TileId& t : tilesOfArea(80, 0, 85, 10, 4, 2, 100)) EXPECT_GE(t.y, 0);
  EXPECT_TRUE(tilesOfArea(0, 0, 1, 1, 10, 0, 0).empty());
}

TEST(TileMath, ResolutionAndZoom) {
  // 2 pi 6378137 / 256 at the equator, and cos(lat) of it (Python).
  EXPECT_NEAR(tileResolution(0, 0), 156543.03392804097, 1e-6);
  EXPECT_NEAR(tileResolution(48, 12), 25.573177542364594, 1e-9);
  EXPECT_NEAR(tileResolution(60, 10), 76.43702828517627, 1e-9);
  struct Case {
    double metresPerPixel, lat;
    int expected;
  } cases[] = {
      {25.573, 48, 12},   // exactly a level
      {30.0, 48, 12},     // between 12 and 11, nearer 12
      {45.0, 48, 11},     // nearer 11
      {0.001, 48, 19},    // clamped to the source's maximum
      {1e7, 48, 0},
      {-1, 48, 19},       // no resolution: the finest
  };
  for (const Case& c : cases)
    EXPECT_EQ(zoomForResolution(c.metresPerPixel, c.lat, 0, 19), c.expected) << c.metresPerPixel;
}

TEST(TileSources, BuiltInOnesAndTheirUrls) {
  const std::vector<TileSource> sources = builtInTileSources();
  ASSERT_EQ(sources.size(), 2u);
  for (const TileSource& s : sources) {
    EXPECT_TRUE(tileUrlTemplateValid(s.url)) << s.name;
    EXPECT_FALSE(s.attribution.empty()) << s.name;
    EXPECT_FALSE(s.licence.empty()) << s.name;
  }
  EXPECT_EQ(tileUrl(sources[0], {12, 2200, 1434}, false),
            "https://tile.openstreetmap.org/12/2200/1434.png");
  TileSource retina;
  retina.url = "https://{s}.example.org/{z}/{x}/{y}{r}.png";
  retina.subdomains = "ab";
  EXPECT_EQ(tileUrl(retina, {3, 1, 2}, true), "https://b.example.org/3/1/2@2x.png");
  EXPECT_EQ(tileUrl(retina, {3, 1, 1}, false), "https://a.example.org/3/1/1.png");
}

TEST(TileSources, TemplatesThatCannotBeUsed) {
  for (const char* bad : {"", "https://x.org/{z}/{x}.png", "file:///etc/{z}/{x}/{y}",
                          "ftp://x.org/{z}/{x}/{y}.png", "x.org/{z}/{x}/{y}"})
    EXPECT_FALSE(tileUrlTemplateValid(bad)) << bad;
}

TEST(TileSources, UserEntriesFromTheSettingsFile) {
  const std::string text =
      "[window]\nwidth = 800\n"
      "[tile source]\nname = Cycle\nurl = https://{s}.cycle.example/{z}/{x}/{y}.png\n"
      "attribution = Cycle maps\nlicence = CC BY\nmin zoom = 3\nmax zoom = 18\n"
      "[tile source]\nname = Broken\nurl = https://broken.example/{z}/{x}.png\n"
      "[tile source]\nurl = https://nameless.example/{z}/{x}/{y}.png\n"
      "[tile source]\nname = Deep\nurl = https://deep.example/{z}/{x}/{y}.png\nmax zoom = 40\n"
      "[tile source]\nname = OpenStreetMap\nurl = http://127.0.0.1:1/{z}/{x}/{y}.png\n"
      "[options]\nname = not a source\n";
  std::vector<std::string> problems;
  const std::vector<TileSource> user = tileSourcesFromSettings(text, &problems);
  ASSERT_EQ(user.size(), 2u);
  EXPECT_EQ(user[0].name, "Cycle");
  EXPECT_EQ(user[0].attribution, "Cycle maps");
  EXPECT_EQ(user[0].licence, "CC BY");
  EXPECT_EQ(user[0].minZoom, 3);
  EXPECT_EQ(user[0].maxZoom, 18);
  EXPECT_EQ(problems.size(), 3u);
  for (const std::string& p : problems) EXPECT_NE(p.find("tile source at line"), std::string::npos);

  const TileSource env = tileSourceFromEnvironment("http://127.0.0.1:8000/good/{z}/{x}/{y}.png");
  EXPECT_EQ(env.name, "TARNVIK_TILE_URL");
  EXPECT_TRUE(tileSourceFromEnvironment("not a template").name.empty());
  EXPECT_TRUE(tileSourceFromEnvironment(nullptr).name.empty());
  const std::vector<TileSource> all = allTileSources(user, env);
  ASSERT_EQ(all.size(), 4u);  // the user's OpenStreetMap replaces the shipped one
  EXPECT_EQ(all[0].url, "http://127.0.0.1:1/{z}/{x}/{y}.png");
  EXPECT_EQ(all[2].name, "Cycle");
  EXPECT_EQ(all[3].name, "TARNVIK_TILE_URL");
}

TEST(TileSources, FolderNames) {
  EXPECT_EQ(tileSourceFolderName("OpenStreetMap"), "OpenStreetMap");
  EXPECT_EQ(tileSourceFolderName("../../etc"), "______etc");
  EXPECT_EQ(tileSourceFolderName("Rad karte/2"), "Rad_karte_2");
  EXPECT_EQ(tileSourceFolderName(""), "_");
}

}  // namespace
