// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/MapStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Scratch {
  fs::path path;
  Scratch() {
    // mkdtemp writes the final name over the X characters, so this must be a writable local array
    // and not a pointer to a literal.
    char name[] = "/tmp/tarnvik-map-store-XXXXXX";
    path = mkdtemp(name);
  }
  ~Scratch() {
    std::error_code error;
    // The top folder gets its permissions back first, since the walk below has to read it. One
    // test takes write permission away, and remove_all would then leave files behind. The
    // error_code forms keep the destructor from throwing.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    for (const auto& entry : fs::recursive_directory_iterator(path, error))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path, error);
  }
  fs::path file(const std::string& name, const std::string& text = "x") const {
    const fs::path p = path / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    return p;
  }
};

const MapBox kBox{48.1, 10.0, 48.2, 10.1};

// 64-bit FNV-1a written out independently of the code under test.
std::string fnvHex(const std::string& text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  // Reading the bytes as unsigned char matters for names outside ASCII: a negative char would set
  // the high bits of the hash when it is widened.
  for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
  // Sixteen hex digits, padded with zeros, and the terminator.
  char out[17];
  std::snprintf(out, sizeof(out), "%016llx", static_cast<unsigned long long>(h));
  return out;
}

}  // namespace

TEST(MapStore, CacheFolderFollowsTheXdgRules) {
  const struct {
    const char* xdg;
    const char* home;
    fs::path expected;
  } cases[] = {
      {"/x/cache", "/home/u", "/x/cache/tarnvik/maps"},
      {nullptr, "/home/u", "/home/u/.cache/tarnvik/maps"},
      {"", "/home/u", "/home/u/.cache/tarnvik/maps"},
      {"relative/cache", "/home/u", "/home/u/.cache/tarnvik/maps"},  // invalid, ignored
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mapCacheFolder(c.xdg, c.home), c.expected)
        << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
  }
}

TEST(MapStore, CacheNameComesFromThePathAndTheBox) {
  const std::string name = mapCacheName("/media/u/GPS/Tracks/walk.gpx", kBox);
  // The hashed text is the path, a line feed and the four edges of the box with seven decimals
  // each, so 48.1 enters as 48.1000000.
  EXPECT_EQ(name, "walk-" + fnvHex("/media/u/GPS/Tracks/walk.gpx\n48.1000000,10.0000000,48.2000000,10.1000000") + ".osm");
  EXPECT_EQ(name, mapCacheName("/media/u/GPS/Tracks/./walk.gpx", kBox));  // the same file
  EXPECT_NE(name, mapCacheName("/media/u/OTHER/Tracks/walk.gpx", kBox));
  EXPECT_NE(name, mapCacheName("/media/u/GPS/Tracks/walk.gpx", MapBox{48.1, 10.0, 48.2, 10.2}));
}

TEST(MapStore, ExistingMapBesideTheTrackFirstThenTheCache) {
  Scratch s;
  const fs::path gpx = s.file("tracks/walk.gpx");
  const fs::path cache = s.path / "cache";
  const MapPlaces places = mapPlaces(gpx, kBox, cache);
  EXPECT_EQ(places.beside, s.path / "tracks/walk.osm");
  EXPECT_EQ(places.cached, cache / mapCacheName(gpx, kBox));
  EXPECT_EQ(places.existing(), fs::path());
  // The same places object now answers differently, because the file has appeared since it was
  // made.
  s.file("cache/" + mapCacheName(gpx, kBox));
  EXPECT_EQ(places.existing(), places.cached);
  s.file("tracks/walk.osm");
  EXPECT_EQ(places.existing(), places.beside);
  // Without a box or a cache folder there is no cached place.
  EXPECT_TRUE(mapPlaces(gpx, std::nullopt, cache).cached.empty());
  EXPECT_TRUE(mapPlaces(gpx, kBox, "").cached.empty());
}

TEST(MapStore, DownloadGoesBesideTheTrackUnlessItsFolderCannotBeWritten) {
  Scratch s;
  const fs::path gpx = s.file("tracks/walk.gpx");
  const MapPlaces places = mapPlaces(gpx, kBox, s.path / "cache");
  EXPECT_EQ(places.destination(), places.beside);
  // Folders of removable devices are never written to, whatever their permissions.
  EXPECT_FALSE(mapFolderWritable("/media/u/GPS/Tracks"));
  EXPECT_FALSE(mapFolderWritable("/run/media/u/GPS"));
  EXPECT_EQ(mapPlaces("/media/u/GPS/walk.gpx", kBox, s.path / "cache").destination(),
            s.path / "cache" / mapCacheName("/media/u/GPS/walk.gpx", kBox));
  EXPECT_FALSE(mapFolderWritable(s.path / "no-such-folder"));
  // A read-only folder (root may write it anyway: then only the rule above is checked).
  fs::permissions(gpx.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  // Root passes permission checks, so the expectations below would not hold for it.
  if (geteuid() != 0) {
    EXPECT_FALSE(mapFolderWritable(gpx.parent_path()));
    EXPECT_EQ(places.destination(), places.cached);
    // Nowhere else to go: beside the track, where the download reports the failure.
    EXPECT_EQ(mapPlaces(gpx, kBox, "").destination(), places.beside);
  }
}

TEST(MapStore, MissingCacheFoldersAreMadePrivate) {
  Scratch s;
  const fs::path destination = s.path / "cache/tarnvik/maps/walk-0.osm";
  std::error_code error;
  ASSERT_TRUE(prepareMapFolder(destination, error)) << error.message();
  for (const fs::path& folder : {s.path / "cache", s.path / "cache/tarnvik", s.path / "cache/tarnvik/maps"}) {
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
    // The mask removes the file type bits, leaving the permissions: full access for the owner and
    // none for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
  EXPECT_TRUE(prepareMapFolder(destination, error));  // already there
  // A file in the way is reported.
  s.file("blocked");
  EXPECT_FALSE(prepareMapFolder(s.path / "blocked/maps/walk.osm", error));
  EXPECT_TRUE(error);
}

TEST(MapStore, CacheLimitSetting) {
  const struct {
    const char* value;
    std::uintmax_t limit;
  } cases[] = {
      {nullptr, 1000000000u}, {"", 1000000000u},   {"250", 250000000u}, {"0", 0u},
      {"1", 1000000u},        {"-5", 1000000000u}, {"1.5", 1000000000u}, {"20 MB", 1000000000u},
      {"99999999999999999999999", UINTMAX_MAX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mapCacheLimit(c.value), c.limit) << (c.value ? c.value : "(unset)");
  EXPECT_EQ(kDefaultMapCacheLimit, 1000000000u);
}

// The cache folder kept within its limit: the maps used longest ago go first,
// never the map opened now or one in use, and nothing but maps is touched.
TEST(MapStore, CacheLimitRemovesTheOldestMapsNotInUse) {
  Scratch s;
  const fs::path cache = s.path / "cache";
  const auto now = fs::file_time_type::clock::now();
  // Five maps of 100 bytes, a used a day ago, b two days, ... (e oldest).
  const auto map = [&](const std::string& name, int daysAgo, std::size_t bytes = 100) {
    const fs::path p = s.file("cache/" + name, std::string(bytes, 'x'));
    fs::last_write_time(p, now - std::chrono::hours(24 * daysAgo));
    return p;
  };
  const fs::path a = map("a-1.osm", 1), b = map("b-2.osm", 2), c = map("c-3.osm", 3),
                 d = map("d-4.osm", 4), e = map("e-5.osm", 5);
  // A download under way and other files are not maps of the cache.
  const fs::path part = map("f-6.osm.part", 9, 1000);
  const fs::path other = map("notes.txt", 9, 1000);
  fs::create_directories(cache / "old.osm");  // a folder, not a map

  // Within the limit: nothing goes.
  EXPECT_TRUE(keepMapCacheWithinLimit(cache, 500, a, {}).empty());
  // 300 bytes: the two oldest go, the rest stays.
  EXPECT_EQ(keepMapCacheWithinLimit(cache, 300, a, {}), (std::vector<fs::path>{e, d}));
  for (const fs::path& kept : {a, b, c, part, other, cache / "old.osm"}) EXPECT_TRUE(fs::exists(kept)) << kept;
  // The map opened now and the one shown stay however old: the next oldest goes.
  const fs::path shown = c;
  EXPECT_EQ(keepMapCacheWithinLimit(cache, 150, b, {shown}), (std::vector<fs::path>{a}));
  EXPECT_TRUE(fs::exists(b));
  EXPECT_TRUE(fs::exists(c));
  // Opening a map makes it the newest: c (three days old) goes after b (an hour).
  fs::last_write_time(b, now - std::chrono::hours(1));
  EXPECT_TRUE(keepMapCacheWithinLimit(cache, 200, c, {}).empty());
  EXPECT_EQ(keepMapCacheWithinLimit(cache, 100, fs::path(), {}), (std::vector<fs::path>{b}));
  EXPECT_TRUE(fs::exists(c));
  // A limit of 0 keeps only the maps in use; paths in another spelling count.
  const fs::path g = map("g-0.osm", 0);
  EXPECT_EQ(keepMapCacheWithinLimit(cache, 0, s.path / "cache" / "." / "g-0.osm", {}),
            (std::vector<fs::path>{c}));
  EXPECT_TRUE(fs::exists(g));
  // A map opened from elsewhere only counts as in use; its time stays.
  const fs::path outside = s.file("walk.osm", "y");
  fs::last_write_time(outside, now - std::chrono::hours(100));
  const auto before = fs::last_write_time(outside);
  EXPECT_EQ(keepMapCacheWithinLimit(cache, 0, outside, {}), (std::vector<fs::path>{g}));
  EXPECT_EQ(fs::last_write_time(outside), before);
  // A missing folder, or none: nothing.
  EXPECT_TRUE(keepMapCacheWithinLimit(s.path / "no-such-cache", 0, a, {}).empty());
  EXPECT_TRUE(keepMapCacheWithinLimit(fs::path(), 0, a, {}).empty());
}
