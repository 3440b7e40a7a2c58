// SPDX-License-Identifier: GPL-3.0-or-later
#include "tiles/TileFetcher.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include <curl/curl.h>

#include "tiles/MbTiles.h"
#include "tiles/TileCheck.h"

namespace {

// The host of a URL ("a.tile.example.org:8080"); the whole text when it has none.
std::string hostOf(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t end = url.find('/', start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A tile is small: anything beyond this is not one.
constexpr size_t kMaxTileBytes = 4 * 1024 * 1024;

struct Transfer {
  std::string body;
  TileHeaders headers;
  const std::atomic<bool>* stopping = nullptr;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  // Checked before appending, so the body never grows past 4 MiB. Returning fewer bytes than were
  // offered makes curl stop with CURLE_WRITE_ERROR, which fetch() counts as refused rather than
  // failed.
  if (transfer->body.size() + bytes > kMaxTileBytes) return 0;
  transfer->body.append(data, bytes);
  return bytes;
}

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  // curl's header data is not null-terminated, so the length has to be given.
  const std::string line(data, size * count);
  const size_t colon = line.find(':');
  // Split at the first colon only, so a time such as 07:28:00 in an Expires value stays whole. The
  // status line and the closing blank line hold no colon and are passed over.
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string value = trimmed(line.substr(colon + 1));
    if (name == "cache-control") transfer->headers.cacheControl = value;
    else if (name == "expires") transfer->headers.expires = value;
    else if (name == "etag") transfer->headers.etag = value;
    else if (name == "last-modified") transfer->headers.lastModified = value;
  }
  // Any other number than the bytes offered would make curl abort the transfer, so headers of no
  // interest are acknowledged too.
  return size * count;
}

// curl calls this during the transfer, and a nonzero result aborts it. That is how the destructor
// avoids waiting out a slow server; `stopping` must be set before the transfer starts.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->stopping->load() ? 1 : 0;
}

}  // namespace

TileFetcher::TileFetcher(TileCache cache, std::string userAgent, std::function<void()> woken,
                         int workers, std::function<std::uintmax_t()> cacheLimit)
    : mCache(std::move(cache)), mUserAgent(std::move(userAgent)), mWoken(std::move(woken)),
      mCacheLimit(std::move(cacheLimit)) {
  // Global initialisation comes before the first worker exists, since otherwise the workers'
  // curl_easy_init() calls could race to do it.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  for (int i = 0; i < std::max(1, workers); ++i) mWorkers.emplace_back([this] { run(); });
}

TileFetcher::~TileFetcher() {
  {
    // Set under the mutex although the flag is atomic: a worker between testing its wait condition
    // and going to sleep would otherwise miss the notification, and join() would hang.
    std::lock_guard<std::mutex> lock(mMutex);
    mStopping = true;
    mQueue.clear();
  }
  mWake.notify_all();
  for (std::thread& worker : mWorkers) worker.join();
}

void TileFetcher::want(const TileSource& source, const std::vector<TileId>& tiles) {
  // A tile file counts as a host of its own, so at most kConnectionsPerHost workers read the same
  // file at once.
  const std::string host = source.mbtiles.empty() ? "" : "mbtiles:" + source.mbtiles;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    // What the last wish still had waiting is no longer wanted.
    for (const Job& job : mQueue) {
      // Once the queued tiles are taken out, mAsked holds just the ones under way, which must not
      // be queued a second time.
      auto& asked = mAsked[job.source.name];
      asked.erase(std::remove(asked.begin(), asked.end(), job.tile), asked.end());
    }
    mQueue.clear();
    auto& asked = mAsked[source.name];
    const std::time_t now = std::time(nullptr);
    for (const TileId& tile : tiles) {
      // Also skips a tile listed twice in `tiles`, since the first one was added to `asked` a
      // moment ago.
      if (std::find(asked.begin(), asked.end(), tile) != asked.end()) continue;
      auto failure = mFailedAt.find({source.name, tile});
      if (failure != mFailedAt.end()) {
        // A failure 30 seconds old still blocks the tile; at 60 seconds the entry is dropped and
        // the tile queued again.
        if (now - failure->second < kRetrySeconds) continue;
        mFailedAt.erase(failure);
      }
      asked.push_back(tile);
      mQueue.push_back(
          {source, tile, host.empty() ? hostOf(tileUrl(source, tile, false)) : host});
    }
  }
  mWake.notify_all();
}

std::vector<FetchedTile> TileFetcher::take() {
  std::lock_guard<std::mutex> lock(mMutex);
  std::vector<FetchedTile> done;
  done.swap(mDone);
  return done;
}

TileFetchCounts TileFetcher::counts() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mCounts;
}

bool TileFetcher::busy() const {
  std::lock_guard<std::mutex> lock(mMutex);
  // run() takes a job off the queue and raises mRunning under one lock, so no job slips between
  // the two tests. mRunning falls only after fetch() returns, so this may still be true while
  // mWoken runs for the last tile.
  return !mQueue.empty() || mRunning > 0;
}

void TileFetcher::forget() {
  std::lock_guard<std::mutex> lock(mMutex);
  // Queues nothing by itself: the tiles are tried again at the next want() that lists them.
  mFailedAt.clear();
}

// Takes mMutex, which is not recursive, so callers must not hold it. A repeated failure overwrites
// the time and starts the wait anew.
void TileFetcher::failed(const Job& job) {
  std::lock_guard<std::mutex> lock(mMutex);
  mFailedAt[{job.source.name, job.tile}] = std::time(nullptr);
}

void TileFetcher::setDecoder(TileDecoder decoder) {
  std::lock_guard<std::mutex> lock(mMutex);
  mDecoder = std::move(decoder);
}

void TileFetcher::deliver(FetchedTile tile) {
  // Decoded here, on the worker: the window only paints.
  TileDecoder decoder;
  {
    // The decoder is copied out so that decoding runs without the lock and does not hold up
    // want(), take() or the other workers.
    std::lock_guard<std::mutex> lock(mMutex);
    decoder = mDecoder;
  }
  cairo_surface_t* image = decodePngTile(tile.bytes);
  if (!image && decoder) image = decoder(tile.bytes);
  // The shared pointer takes over the surface's reference and destroys it with the last owner.
  // Without an image the tile is still delivered, with its bytes alone.
  if (image) tile.image = std::shared_ptr<cairo_surface_t>(image, cairo_surface_destroy);
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mDone.push_back(std::move(tile));
  }
  // Called after the tile is in mDone and the lock is released, so the callback finds it and may
  // call take() without a deadlock.
  if (mWoken) mWoken();
}

std::shared_ptr<MbTiles> TileFetcher::mbtiles(const std::string& path) {
  // Held while opening, so two workers cannot open the same path twice. A null result is kept as
  // well, so a file that did not open is not tried again.
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = mFiles.find(path);
  if (it != mFiles.end()) return it->second;
  std::string error;
  std::shared_ptr<MbTiles> file = MbTiles::open(path, error);
  mFiles[path] = file;
  return file;
}

void TileFetcher::run() {
  CURL* curl = curl_easy_init();
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mMutex);
      std::deque<Job>::iterator next;
      // The first job whose host has a free connection is taken, so a busy host does not hold up
      // jobs for others behind it. `next` stays valid because the lock is held from the test until
      // the erase.
      mWake.wait(lock, [&] {
        if (mStopping) return true;
        next = std::find_if(mQueue.begin(), mQueue.end(), [&](const Job& j) {
          return mActive[j.host] < kConnectionsPerHost;
        });
        return next != mQueue.end();
      });
      if (mStopping) break;
      job = std::move(*next);
      mQueue.erase(next);
      ++mActive[job.host];
      ++mRunning;
    }
    bool trim = false;
    if (mCacheLimit) {
      std::lock_guard<std::mutex> lock(mMutex);
      // Test and reset share one lock, so a single worker trims per round while the others go on
      // fetching. The trimming itself runs outside the lock.
      trim = mStoredSinceTrim < 0 || mStoredSinceTrim >= kTrimEvery;
      if (trim) mStoredSinceTrim = 0;
    }
    if (trim) mCache.keepWithinLimit(mCacheLimit());
    fetch(job, curl);
    {
      std::lock_guard<std::mutex> lock(mMutex);
      --mActive[job.host];
      --mRunning;
      // Whatever the outcome, the tile may be asked for again from here on; after a failure, the
      // time fetch() recorded in mFailedAt holds it back.
      auto& asked = mAsked[job.source.name];
      asked.erase(std::remove(asked.begin(), asked.end(), job.tile), asked.end());
    }
    // A finished job frees a connection to its host, which may make a queued job eligible for a
    // sleeping worker.
    mWake.notify_all();
  }
  if (curl) curl_easy_cleanup(curl);
}

void TileFetcher::fetch(const Job& job, void* handle) {
  FetchedTile result;
  result.source = job.source.name;
  result.tile = job.tile;
  auto count = [this](auto change) {
    std::lock_guard<std::mutex> lock(mMutex);
    change(mCounts);
  };

  if (!job.source.mbtiles.empty()) {
    std::shared_ptr<MbTiles> file = mbtiles(job.source.mbtiles);
    std::optional<std::string> bytes = file ? file->tile(job.tile) : std::nullopt;
    if (!bytes) {  // a tile the file does not have
      failed(job);
      return;
    }
    if (!checkTile(*bytes).ok()) {
      count([](TileFetchCounts& c) { ++c.refused; });
      failed(job);
      return;
    }
    result.bytes = std::move(*bytes);
    count([](TileFetchCounts& c) { ++c.fromCache; });
    deliver(std::move(result));
    return;
  }

  const std::time_t now = std::time(nullptr);
  CachedTile cached = mCache.read(job.source.name, job.tile, now);
  if (cached.found && !checkTile(cached.bytes).ok()) cached = CachedTile();
  if (cached.found && cached.fresh) {
    result.bytes = std::move(cached.bytes);
    count([](TileFetchCounts& c) { ++c.fromCache; });
    deliver(std::move(result));
    return;
  }

  CURL* curl = static_cast<CURL*>(handle);
  if (!curl) return;
  Transfer transfer;
  transfer.stopping = &mStopping;
  const std::string url = tileUrl(job.source, job.tile, false);
  // Clears the options of the previous job but keeps the handle's open connections for reuse.
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, mUserAgent.c_str());
  // Keeps curl from using signals for timeouts, which does not work with several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  // curl leaves the progress callback uncalled unless this is switched off.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_slist* headers = nullptr;
  if (cached.found && !cached.etag.empty())
    headers = curl_slist_append(headers, ("If-None-Match: " + cached.etag).c_str());
  if (cached.found && !cached.lastModified.empty())
    headers = curl_slist_append(headers, ("If-Modified-Since: " + cached.lastModified).c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // Detached before the list is freed, so the reused handle keeps no dangling pointer.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);
  // A transfer cut short by the shutdown is neither counted nor remembered as a failure.
  if (mStopping) return;

  // The stale tile, where there is one, stands in for one that cannot be had.
  auto stale = [&]() {
    // Recorded even when a stale tile is delivered, so the server is left alone for kRetrySeconds.
    // The lambda moves `cached` and `result` away, so it may run only once.
    failed(job);
    if (!cached.found) return;
    result.bytes = std::move(cached.bytes);
    result.stale = true;
    deliver(std::move(result));
  };
  // Status 0 means no answer came at all. A timeout after the headers of a 200 leaves the status
  // set and is handled below as a plain failure.
  if (code != CURLE_OK && status == 0) {
    count([](TileFetchCounts& c) {
      ++c.failed;
      c.offline = true;
    });
    stale();
    return;
  }
  count([](TileFetchCounts& c) { c.offline = false; });
  // A 304 carries no body: the cached bytes are used and the entry gets the new headers.
  if (status == 304 && cached.found) {
    mCache.renew(job.source.name, job.tile, transfer.headers, std::time(nullptr));
    result.bytes = std::move(cached.bytes);
    count([](TileFetchCounts& c) {
      ++c.fromCache;
      ++c.revalidated;
    });
    deliver(std::move(result));
    return;
  }
  if (code != CURLE_OK || status != 200) {
    // An error page is no tile; a body cut off by the size cap neither.
    count([&](TileFetchCounts& c) { ++(code == CURLE_WRITE_ERROR ? c.refused : c.failed); });
    stale();
    return;
  }
  if (!checkTile(transfer.body).ok()) {
    count([](TileFetchCounts& c) { ++c.refused; });
    stale();
    return;
  }
  // Only checked bytes reach the cache, and they are stored before the body is moved into the
  // result.
  mCache.store(job.source.name, job.tile, transfer.body, transfer.headers, std::time(nullptr));
  result.bytes = std::move(transfer.body);
  count([](TileFetchCounts& c) { ++c.fetched; });
  {
    std::lock_guard<std::mutex> lock(mMutex);
    // Stays at -1 until a first trim, thus for good when there is no cache limit.
    if (mStoredSinceTrim >= 0) ++mStoredSinceTrim;
  }
  deliver(std::move(result));
}
