// SPDX-License-Identifier: GPL-3.0-or-later
// The tile fetcher against tile_server.py, a real HTTP server on loopback:
// tiles arrive on workers and land in the cache, the cache is asked first,
// stale tiles are revalidated, broken tiles and errors are counted, at most
// two connections go to the server, and a slow server never holds up the
// caller.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "ScratchFolder.h"
#include "TileTestSupport.h"
#include "tiles/MbTiles.h"
#include "tiles/TileFetcher.h"

namespace fs = std::filesystem;

namespace {

// Runs tile_server.py as a child process and points the tile fetcher at it, one URL path per
// behaviour of the server. The constructor learns the port from the child's first output line, and
// the requests are read back from the log the child writes. A test hands its wish to want(),
// gathers the results with settle(), and compares them with the fetcher's counts, the cache and
// that log. Each server test gets a new server and an empty cache folder from the fixture, while
// the last test reads MBTiles files and needs neither.
class TileServer {
 public:
  TileServer() {
    int out[2];
    // On failure mPid stays -1 and mPort 0, so running() is false and the destructor signals
    // nothing.
    if (pipe(out) != 0) return;
    const std::string script = std::string(TARNVIK_TEST_DIR) + "/tile_server.py";
    // Both strings are made before fork(), so the child allocates none between fork and exec.
    const std::string logDir = mLog.dir.string();
    mPid = fork();
    if (mPid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execlp("python3", "python3", script.c_str(), "--log-dir", logDir.c_str(), "--lifetime",
             "120", static_cast<char*>(nullptr));
      // Reached only if exec failed. _exit() skips the exit handlers and stdio buffers the child
      // copied from the test process.
      _exit(127);
    }
    // With the parent's write end closed, read() reports end of file when the child dies early;
    // otherwise the loop would sit out the poll timeout.
    close(out[1]);
    std::string line;
    pollfd wait{out[0], POLLIN, 0};
    char c;
    // Waits up to 10 s for each byte, and stops at the newline, a timeout or end of file. "PORT
    // 8123" then gives 8123 from offset 5.
    while (line.find('\n') == std::string::npos && poll(&wait, 1, 10000) > 0 &&
           read(out[0], &c, 1) == 1)
      line += c;
    close(out[0]);
    if (line.rfind("PORT ", 0) == 0) mPort = std::atoi(line.c_str() + 5);
  }
  ~TileServer() {
    // The test matters because kill(-1) would signal every process it may reach. waitpid() reaps
    // the child, and the log folder, being a member, is destroyed only after that.
    if (mPid > 0) {
      kill(mPid, SIGTERM);
      waitpid(mPid, nullptr, 0);
    }
  }
  bool running() const { return mPort > 0; }
  TileSource source(const std::string& mode) const {
    TileSource s;
    // The mode is part of the name too, so each mode has its own folder in the cache.
    s.name = "test-" + mode;
    s.url = "http://127.0.0.1:" + std::to_string(mPort) + "/" + mode + "/{z}/{x}/{y}.png";
    return s;
  }
  // The requests' log lines, split at tabs: mode, path, user agent,
  // If-None-Match, If-Modified-Since, requests answered at once.
  std::vector<std::vector<std::string>> requests() const {
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(mLog.dir / "requests");
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::istringstream split(line);
      // getline gives no field after a trailing tab, so a line ending in empty headers comes out
      // short; the padding below makes indexes up to 5 valid.
      for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
      while (fields.size() < 6) fields.emplace_back();
      lines.push_back(fields);
    }
    return lines;
  }

 private:
  ScratchFolder mLog{"tarnvik-tile-log"};
  pid_t mPid = -1;
  int mPort = 0;
};

// Binding to port 0 lets the system pick a free port, and getsockname() tells which. The socket
// never listens and is closed again, so a connection to that port is refused at once.
int closedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

const std::string kAgent = "Tarnvik/test (tile background)";

// Waits (bounded) until the fetcher is idle; the tiles that came meanwhile.
std::vector<FetchedTile> settle(TileFetcher& fetcher) {
  std::vector<FetchedTile> all;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    // Taken on each round, so arrivals are gathered while others are still loading.
    for (FetchedTile& t : fetcher.take()) all.push_back(std::move(t));
    if (!fetcher.busy()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Catches tiles that arrived between the last take() and busy() turning false.
  for (FetchedTile& t : fetcher.take()) all.push_back(std::move(t));
  return all;
}

std::vector<TileId> someTiles(int z, int count) {
  std::vector<TileId> tiles;
  // Fills row by row: at z = 3 a row has 8 columns, so i = 9 is x 1, y 1. The count must not
  // exceed 4^z.
  for (int i = 0; i < count; ++i) tiles.push_back({z, i % (1 << z), i / (1 << z)});
  return tiles;
}

// The cache is built from cacheFolder.dir, so the folder has to be declared before it.
class TileFetcherServer : public ::testing::Test {
 protected:
  TileServer server;
  ScratchFolder cacheFolder{"tarnvik-tile-cache"};
  TileCache cache{cacheFolder.dir};
};

TEST_F(TileFetcherServer, TilesArriveWithTheirColoursAndAreCached) {
  ASSERT_TRUE(server.running());
  // Atomic because the callback may run on several workers, and declared before the fetcher so
  // that it outlives them.
  std::atomic<int> woken{0};
  TileFetcher fetcher(cache, kAgent, [&] { ++woken; });
  const std::vector<TileId> tiles = someTiles(3, 6);
  fetcher.want(server.source("good"), tiles);
  const std::vector<FetchedTile> got = settle(fetcher);
  ASSERT_EQ(got.size(), tiles.size());
  for (const FetchedTile& t : got) {
    EXPECT_EQ(t.source, "test-good");
    EXPECT_FALSE(t.stale);
    EXPECT_EQ(tiletest::centreOf(t.bytes), tiletest::colourOf(t.tile)) << t.tile.x << "/" << t.tile.y;
    EXPECT_TRUE(fs::is_regular_file(cache.tilePath("test-good", t.tile)));
  }
  EXPECT_EQ(woken.load(), 6);
  EXPECT_EQ(fetcher.counts().fetched, 6);
  for (const auto& r : server.requests()) EXPECT_EQ(r[2], kAgent);

  // Asked again: from the cache (fresh for a week), no request.
  const size_t requests = server.requests().size();
  // The second round must come wholly from the cache: fromCache reaches 6 while the server's log
  // does not grow.
  fetcher.want(server.source("good"), tiles);
  EXPECT_EQ(settle(fetcher).size(), tiles.size());
  EXPECT_EQ(server.requests().size(), requests);
  EXPECT_EQ(fetcher.counts().fromCache, 6);
}

TEST_F(TileFetcherServer, StaleTilesAreRevalidated) {
  ASSERT_TRUE(server.running());
  TileFetcher fetcher(cache, kAgent);
  // Each mode is asked twice, so the log holds requests 0 and 1 for "nocache" and 2 and 3 for
  // "lastmod". The first has no validator to send; the repeats carry the ETag or the date stored
  // with the tile.
  for (const char* mode : {"nocache", "lastmod"}) {
    fetcher.want(server.source(mode), {{4, 1, 1}});
    ASSERT_EQ(settle(fetcher).size(), 1u) << mode;
    fetcher.want(server.source(mode), {{4, 1, 1}});
    const std::vector<FetchedTile> again = settle(fetcher);
    ASSERT_EQ(again.size(), 1u) << mode;
    EXPECT_EQ(tiletest::centreOf(again[0].bytes), tiletest::colourOf({4, 1, 1})) << mode;
  }
  std::vector<std::vector<std::string>> requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0][3], "");
  EXPECT_EQ(requests[1][3], "\"tile-v1\"");
  EXPECT_EQ(requests[3][4], "Mon, 01 Jan 2024 00:00:00 GMT");
  EXPECT_EQ(fetcher.counts().revalidated, 2);
  EXPECT_EQ(fetcher.counts().fetched, 2);
}

TEST_F(TileFetcherServer, KeptAsLongAsTheServerSays) {
  ASSERT_TRUE(server.running());
  TileFetcher fetcher(cache, kAgent);
  for (const char* mode : {"maxage", "expires"}) {
    fetcher.want(server.source(mode), {{2, 0, 0}});
    ASSERT_EQ(settle(fetcher).size(), 1u);
    const std::time_t now = std::time(nullptr);
    // The times lie well to either side of the expected expiry, so the seconds between fetching
    // and checking do not matter: 3500 and 3700 around an hour, 80000 and 90000 around a day
    // (86400).
    EXPECT_TRUE(cache.read(std::string("test-") + mode, {2, 0, 0}, now + 3500).fresh) << mode;
  }
  EXPECT_FALSE(cache.read("test-maxage", {2, 0, 0}, std::time(nullptr) + 3700).fresh);
  EXPECT_TRUE(cache.read("test-expires", {2, 0, 0}, std::time(nullptr) + 80000).fresh);
  EXPECT_FALSE(cache.read("test-expires", {2, 0, 0}, std::time(nullptr) + 90000).fresh);
}

TEST_F(TileFetcherServer, BrokenTilesAndErrorsAreLeftOutAndCounted) {
  ASSERT_TRUE(server.running());
  TileFetcher fetcher(cache, kAgent);
  struct Case {
    const char* mode;
    int refused, failed;
  } cases[] = {
      {"html", 1, 0}, {"truncated", 1, 0}, {"giant", 1, 0}, {"error", 0, 1}, {"missing", 0, 1}};
  // The counts add up over the fetcher's life, so each case is judged by its difference from the
  // one before.
  TileFetchCounts before;
  for (const Case& c : cases) {
    fetcher.want(server.source(c.mode), {{3, 2, 2}});
    EXPECT_TRUE(settle(fetcher).empty()) << c.mode;
    const TileFetchCounts now = fetcher.counts();
    EXPECT_EQ(now.refused - before.refused, c.refused) << c.mode;
    EXPECT_EQ(now.failed - before.failed, c.failed) << c.mode;
    EXPECT_FALSE(fs::exists(cache.tilePath(std::string("test-") + c.mode, {3, 2, 2}))) << c.mode;
    before = now;
  }
  // A server that answers with an error is still reachable.
  EXPECT_FALSE(fetcher.counts().offline);
  // A failed tile is not asked again at once.
  const size_t requests = server.requests().size();
  fetcher.want(server.source("error"), {{3, 2, 2}});
  settle(fetcher);
  EXPECT_EQ(server.requests().size(), requests);
  // Clears the memory of failures, so the same wish makes exactly one more request.
  fetcher.forget();
  fetcher.want(server.source("error"), {{3, 2, 2}});
  settle(fetcher);
  EXPECT_EQ(server.requests().size(), requests + 1);
}

TEST_F(TileFetcherServer, AtMostTwoConnectionsAndAWishReplacesTheLast) {
  ASSERT_TRUE(server.running());
  TileFetcher fetcher(cache, kAgent, {}, 6);
  const auto start = std::chrono::steady_clock::now();
  fetcher.want(server.source("slow"), someTiles(4, 6));
  // want() hands the list over and returns, the server being slow.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_TRUE(fetcher.take().empty());
  // Another wish while the first two are under way: the four waiting go.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  fetcher.want(server.source("slow"), {{4, 9, 9}});
  const std::vector<FetchedTile> got = settle(fetcher);
  // Two tiles already under way plus the new one; the four still waiting are dropped and never
  // reach the server's log.
  EXPECT_EQ(got.size(), 3u);
  const auto requests = server.requests();
  EXPECT_EQ(requests.size(), 3u);
  for (const auto& r : requests) EXPECT_LE(std::atoi(r[5].c_str()), 2) << r[1];
}

TEST_F(TileFetcherServer, OfflineShowsTheCachedTiles) {
  ASSERT_TRUE(server.running());
  TileSource source = server.source("nocache");
  {
    // Fills the cache with a tile that has to be revalidated, then ends, so the second fetcher has
    // only the disk cache to go by.
    TileFetcher fetcher(cache, kAgent);
    fetcher.want(source, {{5, 3, 3}});
    ASSERT_EQ(settle(fetcher).size(), 1u);
  }
  // The same source with its server gone.
  source.url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/nocache/{z}/{x}/{y}.png";
  TileFetcher fetcher(cache, kAgent);
  fetcher.want(source, {{5, 3, 3}, {5, 4, 4}});
  const std::vector<FetchedTile> got = settle(fetcher);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].stale);
  EXPECT_EQ(tiletest::centreOf(got[0].bytes), tiletest::colourOf({5, 3, 3}));
  EXPECT_TRUE(fetcher.counts().offline);
  // Both requests fail, yet 5/3/3 is still delivered from the cache, marked stale; 5/4/4 was never
  // stored and stays out.
  EXPECT_EQ(fetcher.counts().failed, 2);
}

TEST_F(TileFetcherServer, EndingWhileASlowServerAnswersIsQuick) {
  ASSERT_TRUE(server.running());
  const auto start = std::chrono::steady_clock::now();
  {
    TileFetcher fetcher(cache, kAgent);
    fetcher.want(server.source("slow"), someTiles(4, 8));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Read after the block, so the time includes the fetcher's destructor.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

TEST(TileFetcherMbTiles, TilesComeFromTheFile) {
  ScratchFolder folder("tarnvik-mbtiles-fetch");
  const std::string command = "python3 '" + std::string(TARNVIK_TEST_DIR) + "/make_mbtiles.py' '" +
                              folder.dir.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // An empty root means no disk cache, so the tiles can only come from the file.
  TileFetcher fetcher(TileCache(""), kAgent);
  TileSource good;
  good.name = "good";
  good.mbtiles = (folder.dir / "good.mbtiles").string();
  // 5/0/0 lies beyond the file's zoom levels and is left out, hence two results.
  fetcher.want(good, {{2, 1, 2}, {2, 3, 0}, {5, 0, 0}});
  std::vector<FetchedTile> got = settle(fetcher);
  ASSERT_EQ(got.size(), 2u);
  for (const FetchedTile& t : got) EXPECT_EQ(tiletest::centreOf(t.bytes), tiletest::colourOf(t.tile));
  TileSource hostile;
  hostile.name = "hostile";
  hostile.mbtiles = (folder.dir / "hostile.mbtiles").string();
  fetcher.want(hostile, {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}, {2, 0, 0}});
  got = settle(fetcher);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(fetcher.counts().refused, 3);  // the empty blob is no tile at all
}

}  // namespace
