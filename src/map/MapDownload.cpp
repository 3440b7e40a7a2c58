// Index of this file:
// [SECTION] Area and query
// [SECTION] Settings
// [SECTION] Answer check and texts
// [SECTION] Download

#include "map/MapDownload.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <locale>
#include <ostream>
#include <sstream>
#include <system_error>

#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "tarnvik_version.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// [SECTION] Area and query
// ---------------------------------------------------------------------------

std::optional<MapBox> mapDownloadBox(const Track& track) {
  const size_t count = track.getWayPointCount();
  if (count == 0) return std::nullopt;
  const WayPoint* first = track.getWayPoint(0);
  double minLat = first->getLatitude(), maxLat = minLat;
  double minLon = first->getLongitude(), maxLon = minLon;
  for (size_t i = 1; i < count; ++i) {
    const WayPoint* point = track.getWayPoint(static_cast<long>(i));
    minLat = std::min(minLat, point->getLatitude());
    maxLat = std::max(maxLat, point->getLatitude());
    minLon = std::min(minLon, point->getLongitude());
    maxLon = std::max(maxLon, point->getLongitude());
  }
  const double latMargin = std::max(0.0005, (maxLat - minLat) * 0.05);
  const double lonMargin = std::max(0.0005, (maxLon - minLon) * 0.05);
  MapBox box;
  box.south = std::max(-90.0, minLat - latMargin);
  box.north = std::min(90.0, maxLat + latMargin);
  box.west = std::max(-180.0, minLon - lonMargin);
  box.east = std::min(180.0, maxLon + lonMargin);
  return box;
}

bool mapBoxTooLarge(const MapBox& box) {
  // Written as "not within" so that a box of non-numbers is refused too.
  return !((box.north - box.south) * (box.east - box.west) <= kMaxMapDownloadArea);
}

std::string mapBoxText(const MapBox& box) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::fixed << std::setprecision(7) << box.south << ',' << box.west << ',' << box.north
       << ',' << box.east;
  return text.str();
}

std::string overpassQuery(const MapBox& box) {
  const std::string bbox = mapBoxText(box);
  std::string query = "[out:xml][timeout:60];(way[highway](";
  query += bbox;
  query += ");way[railway](";
  query += bbox;
  query += ");way[waterway](";
  query += bbox;
  query += ");way[natural~\"^(water|bay|wood)$\"](";
  query += bbox;
  query +=
      ");way[landuse~\"^(reservoir|basin|forest|orchard|vineyard|grass|meadow|residential|"
      "industrial|commercial|retail|construction)$\"](";
  query += bbox;
  query += ");way[leisure~\"^(park|garden|recreation_ground)$\"](";
  query += bbox;
  query += "););(._;>;);out body;";
  return query;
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
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value <= 0) return fallback;
  return value;
}

}  // namespace

std::string mapDownloadUserAgent() {
  // The version string begins with the product name ("Tarnvik 0.1.0").
  std::string version = TARNVIK_VERSION_STRING;
  const std::string product = "Tarnvik";
  if (version.compare(0, product.size() + 1, product + " ") == 0) {
    version.erase(0, product.size() + 1);
  }
  return product + "/" + version + " (GPX map download)";
}

MapDownloadSettings mapDownloadSettings() {
  MapDownloadSettings settings;
  const char* endpoint = std::getenv("TARNVIK_OVERPASS_URL");
  settings.endpoint =
      (endpoint != nullptr && *endpoint != '\0') ? endpoint : TARNVIK_DEFAULT_OVERPASS_URL;
  settings.userAgent = mapDownloadUserAgent();
  settings.connectTimeoutMs =
      timeoutFromEnvironment("TARNVIK_TEST_CONNECT_TIMEOUT_MS", settings.connectTimeoutMs);
  settings.totalTimeoutMs =
      timeoutFromEnvironment("TARNVIK_TEST_TOTAL_TIMEOUT_MS", settings.totalTimeoutMs);
  return settings;
}

// ---------------------------------------------------------------------------
// [SECTION] Answer check and texts
// ---------------------------------------------------------------------------

bool isCompleteOsmAnswer(std::string_view head, std::string_view tail) {
  constexpr std::string_view kRemark = "<remark>";
  return head.find("<osm") != std::string_view::npos &&
         head.find(kRemark) == std::string_view::npos &&
         tail.find("</osm>") != std::string_view::npos &&
         tail.find(kRemark) == std::string_view::npos;
}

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
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  head.resize(static_cast<size_t>(std::min<std::uintmax_t>(size, kCheckBytes)));
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  if (!in) return false;
  const std::uintmax_t tailSize = std::min<std::uintmax_t>(size, kCheckBytes);
  in.seekg(static_cast<std::streamoff>(size - tailSize));
  tail.resize(static_cast<size_t>(tailSize));
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  return static_cast<bool>(in);
}

// libcurl's progress callback: hands the bytes received to the hook, and
// stops the transfer when the hook says so.
int reportTransfer(void* hook, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  const auto& progress = *static_cast<const std::function<bool(uint64_t)>*>(hook);
  return progress(static_cast<uint64_t>(received < 0 ? 0 : received)) ? 0 : 1;
}

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Sets the options that keep the transfer to http and https and verify TLS;
// false when the library refuses one.
bool setTransportSafety(CURL* curl) {
  return curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
}

}  // namespace

MapDownloadResult downloadOsmMap(const Track* track, const fs::path& destination,
                                 const std::string& sourceName, const MapDownloadSettings& settings,
                                 const MapDownloadHooks& hooks) {
  const Translator _ = hooks.translate != nullptr ? hooks.translate : untranslated;
  MapDownloadResult result;
  auto fail = [&](MapDownloadError error, std::string reason) {
    result.error = error;
    result.reason = std::move(reason);
    return result;
  };

  const std::optional<MapBox> box =
      track != nullptr ? mapDownloadBox(*track) : std::optional<MapBox>();
  if (!box)
    return fail(MapDownloadError::NoWaypoints, _("The selected track contains no waypoints."));
  if (mapBoxTooLarge(*box)) {
    return fail(MapDownloadError::AreaTooLarge,
                _("The track area is too large for the automatic download."));
  }
  const std::string query = overpassQuery(*box);

  fs::path partial = destination;
  partial += ".part";
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  if (!out) {
    return fail(MapDownloadError::CannotCreateFile,
                std::string(_("The file could not be created:\n")) + destination.string());
  }

  if (hooks.status) {
    hooks.status(std::string(_("Downloading OSM map for ")) +
                 fs::path(sourceName).filename().string());
  }

  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    out.close();
    removeQuietly(partial);
    return fail(MapDownloadError::InitFailed, _("The OSM download could not be initialized."));
  }
  char* escaped = curl_easy_escape(curl, query.c_str(), static_cast<int>(query.size()));
  if (escaped == nullptr || !setTransportSafety(curl)) {
    if (escaped != nullptr) curl_free(escaped);
    curl_easy_cleanup(curl);
    out.close();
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
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeDownloadedMap);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<std::ostream*>(&out));
  if (hooks.progress) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, reportTransfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &hooks.progress);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }

  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  out.close();
  // Data still in the stream's buffer is written only now; a full disk shows
  // here and must not leave a shortened map behind.
  if (code == CURLE_OK && out.fail()) code = CURLE_WRITE_ERROR;
  result.httpStatus = status;
  if (code == CURLE_ABORTED_BY_CALLBACK && hooks.progress) {
    removeQuietly(partial);
    return fail(MapDownloadError::Cancelled, _("Download cancelled"));
  }

  bool isMap = false;
  if (code == CURLE_OK && status == 200) {
    std::error_code ec;
    const bool regular = fs::is_regular_file(partial, ec);
    const std::uintmax_t size = regular ? fs::file_size(partial, ec) : 0;
    std::string head, tail;
    isMap = regular && !ec && size > 0 && readHeadAndTail(partial, size, head, tail) &&
            isCompleteOsmAnswer(head, tail);
  }
  if (code != CURLE_OK || status != 200 || !isMap) {
    removeQuietly(partial);
    const std::string why =
        code != CURLE_OK ? std::string(curl_easy_strerror(code)) : "HTTP " + std::to_string(status);
    if (hooks.log != nullptr) *hooks.log << _("OSM download failed: ") << why << "\n";
    return fail(code != CURLE_OK ? MapDownloadError::TransferFailed : MapDownloadError::BadAnswer,
                std::string(_("Download failed: ")) + why);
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
