// SPDX-License-Identifier: GPL-3.0-or-later
#include "tiles/TileCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "tiles/TileSource.h"

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The value of `name`=N in a Cache-Control header; -1 when absent.
long long directive(const std::string& header, const std::string& name) {
  // Only the header is lowered, so `name` must be given in lower case.
  const std::string h = lower(header);
  size_t at = 0;
  while ((at = h.find(name, at)) != std::string::npos) {
    // The name must begin the header or follow a comma or space: "x-max-age=5" does not count as
    // max-age.
    const bool start = at == 0 || h[at - 1] == ',' || h[at - 1] == ' ';
    size_t end = at + name.size();
    if (start && end < h.size() && h[end] == '=') {
      ++end;
      // Accepts a quoted number too, as in max-age="600".
      if (end < h.size() && h[end] == '"') ++end;
      long long value = 0;
      bool digits = false;
      while (end < h.size() && std::isdigit(static_cast<unsigned char>(h[end]))) {
        // Further digits are dropped once the value reaches 10^12, so a very long number cannot
        // overflow; the result stays below 10^13.
        if (value < 1000000000000LL) value = value * 10 + (h[end] - '0');
        ++end;
        digits = true;
      }
      // A name without digits after its '=' is passed over and the search goes on, so "max-age=-1"
      // ends as absent.
      if (digits) return value;
    }
    at += name.size();
  }
  return -1;
}

bool hasToken(const std::string& header, const std::string& token) {
  const std::string h = lower(header);
  size_t at = 0;
  while ((at = h.find(token, at)) != std::string::npos) {
    const size_t end = at + token.size();
    const bool start = at == 0 || h[at - 1] == ',' || h[at - 1] == ' ';
    // The token must be whole at both ends: "no-cache, private" has no-cache, while no-cache="x"
    // has not, since '=' follows it.
    const bool stop = end == h.size() || h[end] == ',' || h[end] == ' ';
    if (start && stop) return true;
    at = end;
  }
  return false;
}

// What the .meta file holds. The zero expiry makes a tile whose meta is missing or lacks the line
// count as expired.
struct Meta {
  std::time_t expires = 0;
  std::string etag, lastModified;
};

// The suffix is added to the full name, giving "1343.meta" beside "1343"; entries() tells the two
// apart by the dot.
fs::path metaPath(const fs::path& tile) { return fs::path(tile.string() + ".meta"); }

Meta readMeta(const fs::path& path) {
  Meta meta;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Split at the first space only, because dates and ETags may hold spaces themselves. Unknown
    // keys and lines without a space are ignored, and a file that cannot be opened leaves the
    // defaults.
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string key = line.substr(0, space), value = line.substr(space + 1);
    if (key == "expires") meta.expires = static_cast<std::time_t>(std::atoll(value.c_str()));
    else if (key == "etag") meta.etag = value;
    else if (key == "last-modified") meta.lastModified = value;
  }
  return meta;
}

// Header values go into a line each: no line breaks in them.
std::string oneLine(std::string s) {
  // A line break inside an ETag would otherwise start a new line, which readMeta() could take for
  // another key such as "expires".
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\n' || c == '\r'; }),
          s.end());
  return s;
}

// Writes a temporary file in the target's own folder, then renames it over the target. Staying in
// one folder keeps both names on one file system, which rename needs to replace the file in a
// single step.
bool writeAtomically(const fs::path& path, const std::string& bytes) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) return false;
  // One temporary name per thread and process: workers may store at once.
  std::ostringstream name;
  name << path.string() << ".part" << ::getpid() << "-" << std::hash<std::thread::id>()(std::this_thread::get_id());
  const fs::path part = name.str();
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out errors that buffering hides, such as a full disk. The half-written file
    // is then removed and the old target stays as it was.
    if (!out.flush()) {
      fs::remove(part, error);
      return false;
    }
  }
  // The stream's block has ended by now, so the file is closed before it gets its final name.
  fs::rename(part, path, error);
  if (error) fs::remove(part, error);
  return !error;
}

bool writeMeta(const fs::path& tile, const Meta& meta) {
  std::string text = "expires " + std::to_string(static_cast<long long>(meta.expires)) + "\n";
  if (!meta.etag.empty()) text += "etag " + oneLine(meta.etag) + "\n";
  if (!meta.lastModified.empty()) text += "last-modified " + oneLine(meta.lastModified) + "\n";
  return writeAtomically(metaPath(tile), text);
}

}  // namespace

// The first rule that applies decides, in this order: no-store or no-cache, s-maxage, max-age,
// Expires, the default. The result is never before `now`, and a result equal to `now` is already
// stale for read().
std::time_t tileExpiry(const TileHeaders& headers, std::time_t now) {
  const std::string& cc = headers.cacheControl;
  if (hasToken(cc, "no-store") || hasToken(cc, "no-cache")) return now;
  long long age = directive(cc, "s-maxage");
  // s-maxage wins when both are present: "max-age=600, s-maxage=60" gives 60 seconds.
  if (age < 0) age = directive(cc, "max-age");
  // Capped at ten years of 365 days, 315,360,000 seconds.
  if (age >= 0) return now + static_cast<std::time_t>(std::min(age, 10LL * 365 * 24 * 3600));
  if (!headers.expires.empty()) {
    const std::time_t when = curl_getdate(headers.expires.c_str(), nullptr);
    // An unreadable date ("0", "-1") means already expired.
    return when < 0 ? now : std::max(when, now);
  }
  return now + kDefaultTileLifetime;
}

TileCache::TileCache(fs::path root) : mRoot(std::move(root)) {}

fs::path TileCache::defaultRoot(const char* xdgCacheHome, const char* home) {
  // A relative path is passed over, as it would place the cache under whatever the working
  // directory is.
  if (xdgCacheHome && *xdgCacheHome == '/') return fs::path(xdgCacheHome) / "tarnvik" / "tiles";
  if (home && *home == '/') return fs::path(home) / ".cache" / "tarnvik" / "tiles";
  return fs::path();
}

fs::path TileCache::tilePath(const std::string& source, const TileId& tile) const {
  return mRoot / tileSourceFolderName(source) / std::to_string(tile.z) / std::to_string(tile.x) /
         std::to_string(tile.y);
}

CachedTile TileCache::read(const std::string& source, const TileId& tile, std::time_t now) const {
  CachedTile cached;
  // An empty root means no cache. Without this check the path would be relative to the working
  // directory.
  if (mRoot.empty()) return cached;
  const fs::path path = tilePath(source, tile);
  std::ifstream in(path, std::ios::binary);
  if (!in) return cached;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  cached.bytes = bytes.str();
  cached.found = true;
  const Meta meta = readMeta(metaPath(path));
  // Strictly later, so a tile stored with no-cache (expiry equal to `now`) is found but not fresh.
  cached.fresh = meta.expires > now;
  cached.etag = meta.etag;
  cached.lastModified = meta.lastModified;
  std::error_code error;
  // This time is what keepWithinLimit() sorts by. A failure is ignored: the bytes are read
  // already, and the tile merely looks older than it is.
  fs::last_write_time(path, fs::file_time_type::clock::now(), error);
  return cached;
}

bool TileCache::store(const std::string& source, const TileId& tile, const std::string& bytes,
                      const TileHeaders& headers, std::time_t now) const {
  if (mRoot.empty()) return false;
  const fs::path path = tilePath(source, tile);
  Meta meta;
  meta.expires = tileExpiry(headers, now);
  meta.etag = headers.etag;
  meta.lastModified = headers.lastModified;
  // The meta first: a tile without its meta would count as expired at once,
  // a meta without its tile is not found.
  return writeMeta(path, meta) && writeAtomically(path, bytes);
}

bool TileCache::renew(const std::string& source, const TileId& tile, const TileHeaders& headers,
                      std::time_t now) const {
  if (mRoot.empty()) return false;
  const fs::path path = tilePath(source, tile);
  // Starts from the stored meta so that validators missing from the answer survive. Only the meta
  // file is rewritten; the tile's bytes are left alone.
  Meta meta = readMeta(metaPath(path));
  meta.expires = tileExpiry(headers, now);
  if (!headers.etag.empty()) meta.etag = headers.etag;
  if (!headers.lastModified.empty()) meta.lastModified = headers.lastModified;
  return writeMeta(path, meta);
}

namespace {

// A tile as the size limit sees it: `used` is the tile file's modification time, and `bytes` takes
// in its meta file.
struct Entry {
  fs::file_time_type used;
  fs::path path;
  std::uintmax_t bytes;
};

// Walks the whole tree on each call. Errors go into error codes instead of exceptions: a missing
// root gives an empty list, and a failing step ends the walk with what was gathered so far.
std::vector<Entry> entries(const fs::path& root) {
  std::vector<Entry> all;
  std::error_code error;
  if (root.empty() || !fs::is_directory(root, error)) return all;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    // Tiles only: the meta files go with them, files being written are not counted.
    if (name.find('.') != std::string::npos) continue;
    std::error_code e;
    const std::uintmax_t bytes = fs::file_size(path, e) + fs::file_size(metaPath(path), e);
    all.push_back({fs::last_write_time(path, e), path, bytes});
  }
  return all;
}

}  // namespace

std::uintmax_t TileCache::size() const {
  std::uintmax_t total = 0;
  for (const Entry& entry : entries(mRoot)) total += entry.bytes;
  return total;
}

int TileCache::keepWithinLimit(std::uintmax_t limit) const {
  std::vector<Entry> all = entries(mRoot);
  std::uintmax_t total = 0;
  for (const Entry& entry : all) total += entry.bytes;
  // Oldest first; equal times are ordered by path, so the order does not depend on how the folders
  // were listed.
  std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) {
    return a.used < b.used || (a.used == b.used && a.path < b.path);
  });
  int removed = 0;
  for (const Entry& entry : all) {
    // Tested before each removal. With tiles of 40, 30 and 30 bytes, oldest first, and a limit of
    // 50, the total goes from 100 to 60 to 30 and two tiles leave.
    if (total <= limit) break;
    std::error_code error;
    // Tile before meta: the other way round, a reader could meet the tile without its meta and
    // take it for expired.
    fs::remove(entry.path, error);
    fs::remove(metaPath(entry.path), error);
    // The min keeps the unsigned total from wrapping below zero.
    total -= std::min(total, entry.bytes);
    ++removed;
  }
  return removed;
}
