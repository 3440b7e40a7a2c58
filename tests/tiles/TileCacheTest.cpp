// SPDX-License-Identifier: GPL-3.0-or-later
// The disk cache of tiles: where tiles go, how long they are kept after what
// the server said, and the size limit.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <filesystem>
#include <fstream>

#include "ScratchFolder.h"
#include "TileTestSupport.h"
#include "tiles/TileCache.h"

namespace fs = std::filesystem;

namespace {

// 2024-06-01 12:00:00 UTC, worked out with Python's calendar.timegm.
constexpr std::time_t kNow = 1717243200;

TEST(TileCache, ExpiryFromTheHeaders) {
  struct Case {
    const char* cacheControl;
    const char* expires;
    std::time_t expected;
  } cases[] = {
      {"", "", kNow + 7 * 24 * 3600},
      {"max-age=3600", "", kNow + 3600},
      {"public, max-age=604800", "", kNow + 604800},
      {"max-age=60, s-maxage=120", "", kNow + 120},
      {"MAX-AGE=10", "", kNow + 10},
      // Cache-Control wins over Expires.
      {"max-age=100", "Sat, 01 Jun 2024 13:00:00 GMT", kNow + 100},
      {"", "Sat, 01 Jun 2024 13:00:00 GMT", kNow + 3600},
      {"", "Sat, 01 Jun 2024 11:00:00 GMT", kNow},  // in the past
      {"", "0", kNow},                              // invalid: expired
      {"no-cache", "", kNow},
      {"no-store, max-age=100", "", kNow},
      {"max-age=0", "", kNow},
      {"private, max-age", "", kNow + 7 * 24 * 3600},  // no value: nothing said
  };
  for (const Case& c : cases) {
    TileHeaders h;
    h.cacheControl = c.cacheControl;
    h.expires = c.expires;
    EXPECT_EQ(tileExpiry(h, kNow), c.expected) << c.cacheControl << " | " << c.expires;
  }
}

TEST(TileCache, Folders) {
  EXPECT_EQ(TileCache::defaultRoot("/x/cache", "/home/u"), fs::path("/x/cache/tarnvik/tiles"));
  EXPECT_EQ(TileCache::defaultRoot("relative", "/home/u"), fs::path("/home/u/.cache/tarnvik/tiles"));
  EXPECT_EQ(TileCache::defaultRoot(nullptr, nullptr), fs::path());
  TileCache cache("/c");
  EXPECT_EQ(cache.tilePath("Open Topo", {12, 2200, 1434}), fs::path("/c/Open_Topo/12/2200/1434"));
}

TEST(TileCache, StoredTilesAreFreshUntilTheyExpire) {
  ScratchFolder folder("tarnvik-tiles");
  TileCache cache(folder.dir / "tiles");
  const std::string bytes = tiletest::pngOf(256, 256);
  TileHeaders h;
  h.cacheControl = "max-age=3600";
  h.etag = "\"v1\"";
  h.lastModified = "Mon, 01 Jan 2024 00:00:00 GMT";
  ASSERT_TRUE(cache.store("src", {3, 1, 2}, bytes, h, kNow));
  EXPECT_TRUE(fs::is_regular_file(folder.dir / "tiles" / "src" / "3" / "1" / "2"));

  CachedTile t = cache.read("src", {3, 1, 2}, kNow + 3599);
  EXPECT_TRUE(t.found);
  EXPECT_TRUE(t.fresh);
  EXPECT_EQ(t.bytes, bytes);
  EXPECT_EQ(t.etag, "\"v1\"");
  EXPECT_EQ(t.lastModified, "Mon, 01 Jan 2024 00:00:00 GMT");
  t = cache.read("src", {3, 1, 2}, kNow + 3600);
  EXPECT_TRUE(t.found);
  EXPECT_FALSE(t.fresh);
  EXPECT_FALSE(cache.read("src", {3, 1, 3}, kNow).found);
  EXPECT_FALSE(cache.read("other", {3, 1, 2}, kNow).found);

  // A 304 without validators renews the expiry and keeps the old ones.
  TileHeaders again;
  again.cacheControl = "max-age=60";
  ASSERT_TRUE(cache.renew("src", {3, 1, 2}, again, kNow + 4000));
  t = cache.read("src", {3, 1, 2}, kNow + 4030);
  EXPECT_TRUE(t.fresh);
  EXPECT_EQ(t.etag, "\"v1\"");
  EXPECT_FALSE(cache.read("src", {3, 1, 2}, kNow + 4061).fresh);

  // A tile without its meta file counts as expired.
  fs::remove(folder.dir / "tiles" / "src" / "3" / "1" / "2.meta");
  t = cache.read("src", {3, 1, 2}, kNow);
  EXPECT_TRUE(t.found);
  EXPECT_FALSE(t.fresh);

  // A header value cannot break the meta file's lines.
  TileHeaders evil;
  evil.etag = "\"a\"\nexpires 99999999999";
  ASSERT_TRUE(cache.store("src", {3, 0, 0}, bytes, evil, kNow));
  EXPECT_FALSE(cache.read("src", {3, 0, 0}, kNow + 8 * 24 * 3600).fresh);
}

TEST(TileCache, SizeLimitRemovesTheLeastRecentlyUsed) {
  ScratchFolder folder("tarnvik-tiles");
  TileCache cache(folder.dir);
  const std::string bytes(10000, 'x');
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(10);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(cache.store("s", {5, i, 0}, bytes, {}, kNow));
    fs::last_write_time(cache.tilePath("s", {5, i, 0}), base + std::chrono::minutes(i));
  }
  // A file being written by another worker is not a tile.
  std::ofstream(folder.dir / "s" / "5" / "0" / "0.part12-3") << std::string(50000, 'p');
  const std::uintmax_t one = cache.size() / 5;
  EXPECT_GE(one, 10000u);
  // Tile 0 is read now: it becomes the most recently used.
  EXPECT_TRUE(cache.read("s", {5, 0, 0}, kNow).found);
  EXPECT_EQ(cache.keepWithinLimit(5 * one), 0);
  EXPECT_EQ(cache.keepWithinLimit(3 * one), 2);
  EXPECT_TRUE(cache.read("s", {5, 0, 0}, kNow).found);
  EXPECT_FALSE(cache.read("s", {5, 1, 0}, kNow).found);
  EXPECT_FALSE(cache.read("s", {5, 2, 0}, kNow).found);
  EXPECT_TRUE(cache.read("s", {5, 3, 0}, kNow).found);
  EXPECT_FALSE(fs::exists(cache.tilePath("s", {5, 1, 0}).string() + ".meta"));
  EXPECT_EQ(cache.keepWithinLimit(0), 3);
  EXPECT_EQ(cache.size(), 0u);
  TileCache none("");
  EXPECT_FALSE(none.store("s", {1, 0, 0}, bytes, {}, kNow));
  EXPECT_EQ(none.keepWithinLimit(0), 0);
}

}  // namespace
