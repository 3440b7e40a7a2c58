// SPDX-License-Identifier: GPL-3.0-or-later
// Index of this file:
// [SECTION] Area and query
// [SECTION] Settings
// [SECTION] Answer check and texts
// [SECTION] Download

#include "map/MapDownload.h"

#include <curl/curl.h>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <locale>
#include <ostream>
#include <random>
#include <sstream>
#include <system_error>

#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "tarnvik_version.h"
#include "view/gpsmath.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// [SECTION] Area and query
// ---------------------------------------------------------------------------

double mapBoxWidth(const MapBox& box) {
  return box.west > box.east ? box.east - box.west + 360 : box.east - box.west;
}

// The limit is in square degrees, not in ground area, and a box of exactly kMaxMapDownloadArea
// still passes.
bool mapBoxTooLarge(const MapBox& box) {
  // Written as "not within" so that a box of non-numbers is refused too.
  return !((box.north - box.south) * mapBoxWidth(box) <= kMaxMapDownloadArea);
}

namespace {

// The way filters of the query, one for every tag the map reader classifies
// (classifyOsmWay): a key alone takes every value, a list only those values.
struct QueryFilter {
  // Goes into the query without quotes, so it must be a plain word; a key with a colon, for one,
  // would need quoting in queryWithFilters.
  const char* key;
  // Becomes part of a regular expression, so the bars mean "or" and other special characters would
  // act as such.
  const char* values;  // "a|b|c", or null for any value
};
const QueryFilter kQueryFilters[] = {
    {"highway", nullptr},
    {"railway", nullptr},
    {"waterway", nullptr},
    {"natural", "water|bay|wood|grassland"},
    {"landuse",
     "reservoir|basin|forest|orchard|vineyard|grass|meadow|residential|industrial|commercial|"
     "retail|construction"},
    {"leisure", "park|garden|recreation_ground"},
    {"building", nullptr},
    {"amenity", "parking"},
    {"boundary", nullptr},
};

// "[out:xml][timeout:60];" + `head` + "(" + one filter per class, each
// "<way>[key~...]<tail>", + ");(._;>;);out body;".
std::string queryWithFilters(const std::string& head, const char* way, const std::string& tail) {
  // A box query passes an empty head and puts the bounding box into each tail; a corridor query
  // fills a named set in the head and filters that. The timeout of 60 is in seconds and binds the
  // server; the client's own limits are in MapDownloadSettings.
  std::string query = "[out:xml][timeout:60];" + head + "(";
  for (const QueryFilter& filter : kQueryFilters) {
    query += way;
    query += "[";
    query += filter.key;
    if (filter.values) {
      // The anchors make the whole value match. Without them "park" would also let "water_park"
      // through. The amenity row becomes [amenity~"^(parking)$"].
      query += "~\"^(";
      query += filter.values;
      query += ")$\"";
    }
    query += "]";
    query += tail;
  }
  // The ">" step adds the nodes of the ways found. Ways carry just node ids in this output, so
  // without it the answer would have no coordinates to draw.
  query += ");(._;>;);out body;";
  return query;
}

}  // namespace

std::string overpassQuery(const MapBox& box) {
  return queryWithFilters("", "way", "(" + mapBoxText(box) + ");");
}

// Works out both forms of the request, the box and the corridor, and sets which one is used. The
// later functions only look at area.corridor, so the choice is made in this one place.
std::optional<MapDownloadArea> mapDownloadArea(const Track& track) {
  const std::optional<MapBox> box = mapDownloadBox(track);
  if (!box) return std::nullopt;
  MapDownloadArea area;
  area.box = *box;
  const double cosLat = std::max(0.01, std::cos((box->south + box->north) / 2 * gpsmath::kPi / 180));
  // Square degrees to square kilometres, with 111.32 km to a degree. A box of 0.1 by 0.2 degrees
  // at cosLat 0.5 has 0.02 * 0.5 * 12392 = about 124 km2.
  area.boxKm2 = (box->north - box->south) * mapBoxWidth(*box) * cosLat *
                (kMapMetresPerDegree / 1000) * (kMapMetresPerDegree / 1000);
  // The line functions take plain differences of longitude. A step from 179.9 to -179.9 would
  // count as 359.8 degrees and ruin both the length and the corridor.
  if (box->west > box->east) return area;  // across the antimeridian: the box alone
  const std::vector<OsmPoint> line = trackLinePoints(track);
  // trackLinePoints drops points that are not finite, so a track with waypoints can still give an
  // empty line.
  if (line.empty()) return area;
  area.along = mapCorridor(line, mapCorridorRadiusMetres(boxDiagonalMetres(line)));
  // Uses the length of the full line and the radius already widened by the tolerance. A 100 km
  // line with a wanted radius of 300 m and the starting tolerance of 37.5 m gives 100 km * 0.675
  // km plus the round ends, about 67.9 km2.
  area.corridorKm2 = corridorAreaKm2(lineLengthMetres(line), area.along.radiusMetres);
  // The corridor is taken when the box would be refused anyway, or when the box covers more than
  // kBoxOverCorridor times the corridor's ground. A compact track thus keeps the simpler box.
  area.corridor = mapBoxTooLarge(area.box) || area.boxKm2 > kBoxOverCorridor * area.corridorKm2;
  return area;
}

// Only the chosen form is measured, each against its own limit: the box in square degrees, the
// corridor in square kilometres.
bool mapDownloadAreaTooLarge(const MapDownloadArea& area) {
  if (!area.corridor) return mapBoxTooLarge(area.box);
  // Negated like the test in mapBoxTooLarge, so an area that is not a number counts as too large.
  return !(area.corridorKm2 <= kMaxCorridorAreaKm2);
}

std::string overpassAreaQuery(const MapDownloadArea& area) {
  if (!area.corridor) return overpassQuery(area.box);
  // The ways near the line are collected once into the set "near", and each filter then picks from
  // that set. Putting the around filter into every tail would repeat up to 250 positions for each
  // of the nine filters.
  return queryWithFilters("way(" + overpassAroundFilter(area.along) + ")->.near;", "way.near", ";");
}

bool osmMapCoversTrack(const std::vector<OsmWay>& ways, const Track& track) {
  bool any = false;
  double south = 0, north = 0, west = 0, east = 0;
  for (const OsmWay& way : ways) {
    for (const OsmWayPoint& p : way.points) {
      if (!any) {
        south = north = p.latitude;
        west = east = p.longitude;
        any = true;
        continue;
      }
      south = std::min<double>(south, p.latitude);
      north = std::max<double>(north, p.latitude);
      west = std::min<double>(west, p.longitude);
      east = std::max<double>(east, p.longitude);
    }
  }
  if (!any) return false;
  bool anyPoint = false;
  for (size_t i = 0; i < track.getWayPointCount(); ++i) {
    const WayPoint* point = track.getWayPoint(static_cast<long>(i));
    const double lat = point->getLatitude(), lon = point->getLongitude();
    if (!std::isfinite(lat) || !std::isfinite(lon)) continue;
    if (lat < south || lat > north || lon < west || lon > east) return false;
    anyPoint = true;
  }
  return anyPoint;
}

// ---------------------------------------------------------------------------
// [SECTION] Settings
// ---------------------------------------------------------------------------

namespace {

// A positive whole number of milliseconds from the environment, else `fallback`.
long timeoutFromEnvironment(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  // strtol reports overflow only through errno and doesn't reset it on success, so a value left by
  // an earlier call would spoil the test.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // The whole text must be a number: "1500" is taken, "1500ms" gives the fallback. Zero is refused
  // because libcurl reads a total timeout of 0 as no limit.
  if (errno != 0 || end == text || *end != '\0' || value <= 0) return fallback;
  return value;
}

}  // namespace

std::string mapDownloadUserAgent() {
  // The version string begins with the product name ("Tarnvik 0.1.0").
  std::string version = TARNVIK_VERSION_STRING;
  const std::string product = "Tarnvik";
  // The space is part of the comparison, so only a whole leading word is removed: "Tarnvik 0.1.0"
  // becomes "Tarnvik/0.1.0 (GPX map download)". A version string without the name stays whole.
  if (version.compare(0, product.size() + 1, product + " ") == 0) {
    version.erase(0, product.size() + 1);
  }
  return product + "/" + version + " (GPX map download)";
}

MapDownloadSettings mapDownloadSettings() {
  MapDownloadSettings settings;
  const char* endpoint = std::getenv("TARNVIK_OVERPASS_URL");
  // A variable that is set but empty counts as not set.
  settings.endpoint =
      (endpoint != nullptr && *endpoint != '\0') ? endpoint : TARNVIK_DEFAULT_OVERPASS_URL;
  settings.userAgent = mapDownloadUserAgent();
  // The values the struct starts with serve as the fallback, so the defaults are written down in
  // one place, the struct.
  settings.connectTimeoutMs =
      timeoutFromEnvironment("TARNVIK_TEST_CONNECT_TIMEOUT_MS", settings.connectTimeoutMs);
  settings.totalTimeoutMs =
      timeoutFromEnvironment("TARNVIK_TEST_TOTAL_TIMEOUT_MS", settings.totalTimeoutMs);
  return settings;
}

// ---------------------------------------------------------------------------
// [SECTION] Answer check and texts
// ---------------------------------------------------------------------------

OsmAnswerProblem osmAnswerProblem(std::string_view head, std::string_view tail) {
  constexpr std::string_view kRemark = "<remark>";
  if (head.empty() && tail.empty()) return OsmAnswerProblem::Empty;
  // Tested before the document's shape, because Overpass can report a failed query in a remark
  // inside a well-formed document with status 200. Without this such an answer would pass as a
  // map.
  if (head.find(kRemark) != std::string_view::npos || tail.find(kRemark) != std::string_view::npos)
    return OsmAnswerProblem::Remark;
  // Left open without ">" because the root element carries attributes.
  if (head.find("<osm") == std::string_view::npos) return OsmAnswerProblem::NotOsm;
  // The closing tag comes last in a full document, so its absence from the tail means the transfer
  // stopped early.
  if (tail.find("</osm>") == std::string_view::npos) return OsmAnswerProblem::CutOff;
  return OsmAnswerProblem::None;
}

bool isCompleteOsmAnswer(std::string_view head, std::string_view tail) {
  return osmAnswerProblem(head, tail) == OsmAnswerProblem::None;
}

namespace {

// The cause of a failed transfer in words for people.
const char* transferExplanation(CURLcode code, Translator _) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return _("The map server could not be found. Check the internet connection.");
    case CURLE_COULDNT_CONNECT:
      return _("The map server could not be reached.");
    case CURLE_OPERATION_TIMEDOUT:
      return _("The map server did not answer in time.");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      return _("No secure connection to the map server could be made.");
    // Also reached when the transfer itself went well: downloadOsmMap sets this code when the
    // final flush, sync or close fails.
    case CURLE_WRITE_ERROR:
      return _("The map could not be written to the disk.");
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_TOO_MANY_REDIRECTS:
      return _("The address of the map server cannot be used.");
    default:
      return _("The connection to the map server broke off.");
  }
}

// The cause of an answer other than a map in words for people; `detail` is
// answerDetail's text (a remark names the server's reason).
std::string answerExplanation(long status, OsmAnswerProblem problem, const std::string& detail,
                              Translator _) {
  if (status == 429 || status == 503 || status == 504)
    return _("The map server is busy. Try again in a few minutes.");
  if (status >= 500 && status <= 599) {
    // TRANSLATORS: %ld is the HTTP status code, such as 500.
    std::string text = _("The map server failed (HTTP %ld); try again later.");
    // The code goes where the translation has it (a translation is never a format).
    const size_t at = text.find("%ld");
    if (at != std::string::npos) text.replace(at, 3, std::to_string(status));
    return text;
  }
  if (status != 200) return _("The map server refused the request.");
  switch (problem) {
    case OsmAnswerProblem::Empty: return _("The map server sent an empty answer.");
    case OsmAnswerProblem::Remark:
      // The server stops a query at its time and memory limits and says so in a remark.
      if (detail.find("timed out") != std::string::npos)
        return _("The map server gave up: the query took too long.");
      if (detail.find("out of memory") != std::string::npos)
        return _("The map server gave up: the query needed too much memory.");
      return _("The map server reported an error instead of the map.");
    case OsmAnswerProblem::NotOsm: return _("The map server's answer is not an OpenStreetMap map.");
    case OsmAnswerProblem::CutOff: return _("The map server's answer was cut off.");
    case OsmAnswerProblem::None: break;
  }
  return _("The map server refused the request.");
}

// What was wrong with an answer of status 200, for the technical detail.
std::string answerDetail(OsmAnswerProblem problem, std::string_view head, std::string_view tail) {
  switch (problem) {
    case OsmAnswerProblem::Empty: return "empty answer";
    case OsmAnswerProblem::NotOsm: return "no OSM document";
    case OsmAnswerProblem::CutOff: return "answer cut off before </osm>";
    case OsmAnswerProblem::Remark: {
      // The server's own words, on one line and short.
      std::string_view text = head.find("<remark>") != std::string_view::npos ? head : tail;
      // The 8 is the length of "<remark>". The sum holds only because the Remark case means the
      // tag is in head or in tail.
      const size_t begin = text.find("<remark>") + 8;
      const size_t end = text.find("</remark>", begin);
      // When the closing tag lies outside the piece that was read, at most 160 characters are
      // taken instead of all the rest.
      std::string remark(text.substr(begin, end == std::string_view::npos ? 160 : end - begin));
      for (char& c : remark)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
      const size_t first = remark.find_first_not_of(' ');
      const size_t last = remark.find_last_not_of(' ');
      remark = first == std::string::npos ? std::string() : remark.substr(first, last - first + 1);
      // 157 characters and the three dots make 160 again.
      if (remark.size() > 160) remark = remark.substr(0, 157) + "...";
      return remark.empty() ? std::string("remark") : "remark: " + remark;
    }
    case OsmAnswerProblem::None: break;
  }
  return std::string();
}

}  // namespace

// The translation hook is called `_` where texts are looked up, so that the
// catalog's extraction (xgettext, keyword `_`) finds these message ids.

std::string mapDownloadErrorMessage(const std::string& reason, Translator translate) {
  const Translator _ = translate != nullptr ? translate : untranslated;
  return std::string(_("Could not create the OSM map.\n\n")) + reason;
}

std::string mapDownloadErrorTitle(Translator translate) {
  const Translator _ = translate != nullptr ? translate : untranslated;
  return _("OSM map unavailable");
}

// A libcurl write callback: returning a count other than the one handed in makes libcurl stop the
// transfer with CURLE_WRITE_ERROR, so 0 is the way to report a failed stream.
size_t writeDownloadedMap(char* data, size_t size, size_t count, void* stream) {
  auto* out = static_cast<std::ostream*>(stream);
  const size_t bytes = size * count;
  if (out == nullptr) return 0;
  out->write(data, static_cast<std::streamsize>(bytes));
  return out->good() ? bytes : 0;
}

// ---------------------------------------------------------------------------
// [SECTION] Download
// ---------------------------------------------------------------------------

namespace {

constexpr size_t kCheckBytes = 4096;

// The first and the last kCheckBytes bytes of a file (both the whole file when
// it is shorter).
bool readHeadAndTail(const fs::path& path, std::uintmax_t size, std::string& head,
                     std::string& tail) {
  // `size` must be the file's present size. Exactly that many bytes are asked for, so a file that
  // has become shorter fails the read and gives false.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  head.resize(static_cast<size_t>(std::min<std::uintmax_t>(size, kCheckBytes)));
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  if (!in) return false;
  const std::uintmax_t tailSize = std::min<std::uintmax_t>(size, kCheckBytes);
  // With 10000 bytes the tail starts at 5904. Up to 4096 bytes it starts at 0 and head and tail
  // are the same.
  in.seekg(static_cast<std::streamoff>(size - tailSize));
  tail.resize(static_cast<size_t>(tailSize));
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  return static_cast<bool>(in);
}

// libcurl's progress callback: hands the bytes received to the hook, and
// stops the transfer when the hook says so.
int reportTransfer(void* hook, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  const auto& progress = *static_cast<const std::function<bool(uint64_t)>*>(hook);
  // The hook returns true to go on. Anything but 0 returned to libcurl ends the transfer with
  // CURLE_ABORTED_BY_CALLBACK, which downloadOsmMap turns into Cancelled.
  return progress(static_cast<uint64_t>(received < 0 ? 0 : received)) ? 0 : 1;
}

void removeQuietly(const fs::path& path) {
  // The overload with an error code doesn't throw, so a failed removal can't displace the error
  // that is being reported.
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Creates a new file for writing beside `destination`, never through a link
// and never over a file that exists: "<destination>.part", or when that name
// is taken "<destination>.XXXXXX.part" with random letters. The descriptor,
// or -1 with errno set.
int createPartialFile(const fs::path& destination, fs::path& partial) {
  // The partial file lies in the destination's own directory because the final rename can't cross
  // file systems.
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    partial = destination;
    if (attempt > 0) {
      std::string infix = ".";
      // Subtracting 1 leaves out the string's closing null, which would otherwise end the file
      // name early.
      for (int i = 0; i < 6; ++i) infix += kLetters[random() % (sizeof kLetters - 1)];
      partial += infix;
    }
    partial += ".part";
    // O_EXCL makes the test for an existing name and the creation one step, so two downloads can't
    // share a file. The mode, less the umask, stays with the file through the rename and becomes
    // that of the finished map.
    const int fd =
        ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only a taken name is worth another try; a missing directory or a lack of rights would fail
    // the same way each time.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// True when `name` is a temporary file name that createPartialFile gives
// for the destination named `base`.
bool isPartialFileName(const std::string& name, const std::string& base) {
  if (name == base + ".part") return true;
  if (name.size() != base.size() + 12 || name.compare(0, base.size(), base) != 0 ||
      name[base.size()] != '.' || name.compare(base.size() + 7, 5, ".part") != 0)
    return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(base.size()) + 1,
                     name.begin() + static_cast<std::ptrdiff_t>(base.size()) + 7, [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
                     });
}

// True when the file open as `fd` holds what a download cut off leaves: no
// bytes, or the start of an OSM answer.
bool holdsAnswerStart(int fd) {
  char head[512];
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  if (got < 0) return false;
  const std::string_view text(head, static_cast<size_t>(got));
  return text.empty() || text.rfind("<?xml", 0) == 0 || text.find("<osm") != text.npos;
}

// Removes the temporary files that downloads to `destination` left behind
// when they were killed: regular files of this user named as
// createPartialFile names them, last written before `start`, locked by no
// download (each holds a lock on its own file while it runs) and empty or
// holding the start of an OSM answer (a file of someone else's stays).
void removeStalePartialFiles(const fs::path& destination, const timespec& start) {
  const fs::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
  const std::string base = destination.filename().string();
  std::error_code error;
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    if (!isPartialFileName(path.filename().string(), base)) continue;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
      continue;
    const bool older = info.st_mtim.tv_sec < start.tv_sec ||
                       (info.st_mtim.tv_sec == start.tv_sec && info.st_mtim.tv_nsec < start.tv_nsec);
    if (older) stale.push_back(path);
  }
  for (const fs::path& path : stale) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {}, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
        opened.st_dev == named.st_dev && holdsAnswerStart(fd)) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
}

// The write target of a transfer: the stream into the temporary file and the
// bytes still allowed.
struct DownloadSink {
  // Borrowed: the stream belongs to downloadOsmMap and must live until the transfer ends.
  std::ostream* out = nullptr;
  unsigned long long left = 0;
  // Tells an answer over the limit from a failing disk, as both reach libcurl as a refused write.
  bool overLimit = false;
};

size_t writeLimitedMap(char* data, size_t size, size_t count, void* sink) {
  auto* target = static_cast<DownloadSink*>(sink);
  const unsigned long long bytes = static_cast<unsigned long long>(size) * count;
  // Compared before subtracting, since `left` is unsigned and would wrap around. With 100 bytes
  // left, a piece of 60 leaves 40 and a second one of 60 is refused; a piece that fits exactly is
  // written.
  if (bytes > target->left) {
    target->overLimit = true;
    return 0;
  }
  target->left -= bytes;
  return writeDownloadedMap(data, size, count, target->out);
}

// Sets the options that keep the transfer to http and https and verify TLS;
// false when the library refuses one.
bool setTransportSafety(CURL* curl) {
  // Both protocol lists are set because redirects have their own. The host check of 2 demands that
  // the certificate names the server.
  return curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
}

}  // namespace

MapDownloadResult downloadOsmMap(const Track* track, const fs::path& destination,
                                 const std::string& sourceName, const MapDownloadSettings& settings,
                                 const MapDownloadHooks& hooks) {
  // A null track becomes an empty area and so ends in the same NoWaypoints error as a track
  // without points.
  return downloadOsmMap(
      track != nullptr ? mapDownloadArea(*track) : std::optional<MapDownloadArea>(), destination,
      sourceName, settings, hooks);
}

MapDownloadResult downloadOsmMap(const std::optional<MapDownloadArea>& area,
                                 const fs::path& destination,
                                 const std::string& sourceName, const MapDownloadSettings& settings,
                                 const MapDownloadHooks& hooks) {
  const Translator _ = hooks.translate != nullptr ? hooks.translate : untranslated;
  MapDownloadResult result;
  auto fail = [&](MapDownloadError error, std::string reason) {
    result.error = error;
    result.reason = std::move(reason);
    result.explanation = result.reason;
    return result;
  };

  if (!area)
    return fail(MapDownloadError::NoWaypoints, _("The selected track contains no track points."));
  if (mapDownloadAreaTooLarge(*area)) {
    return fail(MapDownloadError::AreaTooLarge,
                _("The track area is too large for the automatic download."));
  }
  const std::string query = overpassAreaQuery(*area);

  timespec start {};
  ::clock_gettime(CLOCK_REALTIME, &start);
  removeStalePartialFiles(destination, start);
  fs::path partial;
  const int fd = createPartialFile(destination, partial);
  if (fd < 0) {
    return fail(MapDownloadError::CannotCreateFile,
                std::string(_("The file could not be created:\n")) + destination.string());
  }
  // Held while the file lives: no other download takes it for a stale one.
  ::flock(fd, LOCK_EX | LOCK_NB);
  // The stream owns the descriptor from here on and closes it.
  __gnu_cxx::stdio_filebuf<char> file(fd, std::ios::out | std::ios::binary);
  std::ostream out(&file);

  if (hooks.status) {
    hooks.status(std::string(_("Downloading OSM map for ")) +
                 fs::path(sourceName).filename().string());
  }

  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    file.close();
    removeQuietly(partial);
    return fail(MapDownloadError::InitFailed, _("The OSM download could not be initialized."));
  }
  char* escaped = curl_easy_escape(curl, query.c_str(), static_cast<int>(query.size()));
  if (escaped == nullptr || !setTransportSafety(curl)) {
    if (escaped != nullptr) curl_free(escaped);
    curl_easy_cleanup(curl);
    file.close();
    removeQuietly(partial);
    return fail(MapDownloadError::PrepareFailed, _("The OSM download could not be prepared."));
  }
  const std::string body = std::string("data=") + escaped;
  curl_free(escaped);

  curl_easy_setopt(curl, CURLOPT_URL, settings.endpoint.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, settings.userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // A moved endpoint answers 301 or 302; the query must reach the new place as
  // a POST (libcurl would otherwise repeat it as a GET without the query).
  curl_easy_setopt(curl, CURLOPT_POSTREDIR,
                   static_cast<long>(CURL_REDIR_POST_301 | CURL_REDIR_POST_302));
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, settings.totalTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // An answer that announces its size is refused before it arrives.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(settings.maxAnswerBytes));
  DownloadSink sink;
  sink.out = &out;
  sink.left = settings.maxAnswerBytes;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeLimitedMap);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  if (hooks.progress) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, reportTransfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &hooks.progress);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }

  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // Data still in the stream's buffer is written only now; a full disk shows
  // here and must not leave a shortened map behind. The data reaches the disk
  // before the rename can make it the map.
  out.flush();
  const bool written = !out.fail() && ::fsync(file.fd()) == 0;
  if (file.close() == nullptr || !written) out.setstate(std::ios::failbit);
  if (code == CURLE_OK && out.fail()) code = CURLE_WRITE_ERROR;
  result.httpStatus = status;
  if (code == CURLE_ABORTED_BY_CALLBACK && hooks.progress) {
    removeQuietly(partial);
    return fail(MapDownloadError::Cancelled, _("Download cancelled"));
  }

  if (sink.overLimit || code == CURLE_FILESIZE_EXCEEDED) {
    removeQuietly(partial);
    const std::string why = std::string(_("the answer is larger than ")) +
                            std::to_string(settings.maxAnswerBytes >> 20) + " MB";
    if (hooks.log != nullptr) *hooks.log << _("OSM download failed: ") << why << "\n";
    return fail(MapDownloadError::AnswerTooLarge, std::string(_("Download failed: ")) + why);
  }

  bool isMap = false;
  OsmAnswerProblem problem = OsmAnswerProblem::None;
  std::string head, tail;
  if (code == CURLE_OK && status == 200) {
    std::error_code ec;
    const bool regular = fs::is_regular_file(partial, ec);
    const std::uintmax_t size = regular ? fs::file_size(partial, ec) : 0;
    if (!regular || ec || size == 0) {
      problem = OsmAnswerProblem::Empty;
    } else if (!readHeadAndTail(partial, size, head, tail)) {
      problem = OsmAnswerProblem::Empty;
    } else {
      problem = osmAnswerProblem(head, tail);
    }
    isMap = problem == OsmAnswerProblem::None;
  }
  if (code != CURLE_OK || status != 200 || !isMap) {
    removeQuietly(partial);
    std::string why =
        code != CURLE_OK ? std::string(curl_easy_strerror(code)) : "HTTP " + std::to_string(status);
    // A good status with a bad answer names what was wrong with it.
    const std::string detail =
        code == CURLE_OK && status == 200 ? answerDetail(problem, head, tail) : std::string();
    if (!detail.empty()) why += ", " + detail;
    if (hooks.log != nullptr) *hooks.log << _("OSM download failed: ") << why << "\n";
    fail(code != CURLE_OK ? MapDownloadError::TransferFailed : MapDownloadError::BadAnswer,
         std::string(_("Download failed: ")) + why);
    result.explanation = code != CURLE_OK ? transferExplanation(code, _)
                                          : answerExplanation(status, problem, detail, _);
    return result;
  }

  std::error_code renameError;
  fs::rename(partial, destination, renameError);
  if (renameError) {
    removeQuietly(partial);
    return fail(MapDownloadError::SaveFailed,
                std::string(_("The downloaded map could not be saved: ")) + renameError.message());
  }
  if (hooks.log != nullptr) *hooks.log << _("OSM map downloaded to ") << destination << "\n";
  return result;
}
