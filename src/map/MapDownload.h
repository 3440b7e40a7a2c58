// SPDX-License-Identifier: GPL-3.0-or-later
// Download of the OpenStreetMap data around a track from an Overpass API
// server into an OSM XML file: the bounding box and its size limit, the
// Overpass QL query, the HTTP POST with libcurl streamed into
// "<destination>.part", the check of the answer and the rename. The caller
// must have called curl_global_init once for the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "map/MapCorridor.h"
#include "map/OsmMap.h"
#include "translation.h"

class Track;

// --- Area and query ----------------------------------------------------------

// The largest box that is downloaded, square degrees.
constexpr double kMaxMapDownloadArea = 0.02;

// The east-west extent of `box` in degrees, across the antimeridian if it is.
double mapBoxWidth(const MapBox& box);
// True when (north - south) x mapBoxWidth exceeds kMaxMapDownloadArea.
bool mapBoxTooLarge(const MapBox& box);
// The Overpass QL query for every way the map reader can classify in `box`
// (every class the legend shows), with their nodes, as XML.
std::string overpassQuery(const MapBox& box);

// What a download asks the server for. A compact track (a walk, a loop round
// a town) gets its box: the whole surroundings, which is what its default
// view shows, and the cheapest query for the server. A long or thin track (a
// ride from one place to another) gets a corridor along its simplified line:
// its box would hold far more ground than anyone looks at, and is refused
// beyond kMaxMapDownloadArea.
struct MapDownloadArea {
  bool corridor = false;  // false: the box
  MapBox box;             // the box with its margin (names the cached map either way)
  MapCorridor along;      // the corridor, when `corridor`
  double boxKm2 = 0;      // ground of the box
  double corridorKm2 = 0; // ground of the corridor
};
// The box serves when it is allowed and holds at most this many times the
// corridor's ground.
constexpr double kBoxOverCorridor = 2;
// The area of `track`; empty without points. Tracks across the antimeridian
// always get their box.
std::optional<MapDownloadArea> mapDownloadArea(const Track& track);
// True when neither the box nor the corridor may be downloaded.
bool mapDownloadAreaTooLarge(const MapDownloadArea& area);
// The query of the box, or for a corridor: every way within its radius of
// its line ("way(around:...)", once, into a set), filtered by the same tags.
std::string overpassAreaQuery(const MapDownloadArea& area);

// True when every point of `track` with a finite position lies within the
// box of the points of `ways`: that map needs no download for the track.
// False for an empty map or a track without points.
bool osmMapCoversTrack(const std::vector<OsmWay>& ways, const Track& track);

// The largest answer that is stored, bytes (after a compressed answer is
// decoded): many times any real answer for the largest box, and small enough
// that a compressed answer cannot fill the disk.
constexpr unsigned long long kMaxMapDownloadSize = 256ull << 20;

// --- Settings ------------------------------------------------------------------

struct MapDownloadSettings {
  std::string endpoint;   // Overpass interpreter URL (http or https)
  std::string userAgent;  // "Tarnvik/<version> (GPX map download)"
  long connectTimeoutMs = 10000;
  long totalTimeoutMs = 60000;
  unsigned long long maxAnswerBytes = kMaxMapDownloadSize;  // smaller in tests
};

// The user agent: the product name, "/", the build's version number and
// " (GPX map download)", for instance "Tarnvik/0.1.0 (GPX map download)".
std::string mapDownloadUserAgent();

// The settings of this run. The endpoint is the environment variable
// TARNVIK_OVERPASS_URL when set and not empty, else the build's default
// (CMake cache setting TARNVIK_OVERPASS_URL). For tests only, the environment
// variables TARNVIK_TEST_CONNECT_TIMEOUT_MS and TARNVIK_TEST_TOTAL_TIMEOUT_MS
// (positive whole milliseconds) replace the 10 s and 60 s time-outs.
MapDownloadSettings mapDownloadSettings();

// --- Download ------------------------------------------------------------------

enum class MapDownloadError {
  None,              // the destination holds the new map
  NoWaypoints,       // no track, or a track without points
  AreaTooLarge,      // the box exceeds kMaxMapDownloadArea
  CannotCreateFile,  // "<destination>.part" could not be opened for writing
  InitFailed,        // no libcurl handle
  PrepareFailed,     // the query could not be escaped
  TransferFailed,    // a network error, time-out or write error
  AnswerTooLarge,    // the answer grew past kMaxMapDownloadSize
  BadAnswer,         // an HTTP status other than 200, or an answer that is no OSM map
  SaveFailed,        // the rename to the destination failed
  Cancelled,         // the progress hook asked to stop
};

struct MapDownloadResult {
  MapDownloadError error = MapDownloadError::None;
  std::string reason;   // translated reason text, with the technical detail; empty on success
  // What went wrong in words for people (translated): for transfer failures
  // and bad answers the cause named without the transfer library's text (a
  // server that cannot be found, a busy server, an answer cut off), else the
  // reason itself. Empty on success.
  std::string explanation;
  long httpStatus = 0;  // the last HTTP response code, 0 when none arrived
  bool ok() const { return error == MapDownloadError::None; }
};

// What the download reports along the way.
struct MapDownloadHooks {
  Translator translate = untranslated;
  // Receives "Downloading OSM map for <file name>" before the transfer.
  std::function<void(const std::string&)> status;
  // Receives the lines "OSM download failed: ..." and "OSM map downloaded to
  // ..."; null for silence.
  std::ostream* log = nullptr;
  // Called now and then during the transfer with the bytes received so far;
  // returning false stops the transfer (the result is Cancelled, and no file
  // is left). Called on the thread that downloads.
  std::function<bool(uint64_t received)> progress;
};

// Downloads the area of `track` into `destination` (the GPX file's name with
// ".osm"); `sourceName` is the GPX path, whose file name the status text
// shows. Blocks for up to the total time-out. The answer goes into a new
// temporary file beside the destination, "<destination>.part" (or, when a
// file or link of that name exists, which is left alone,
// "<destination>.XXXXXX.part"), created without following a link and locked
// (flock) while the download runs; it never outlives the call. Before it is
// created, the files of those names that downloads killed before their end
// left behind (regular files of this user, older than this call, locked by
// no one, and empty or holding the start of an OSM answer) are removed. The destination is replaced only by a good answer, by a
// rename that replaces a link of that name rather than the file it points to.
MapDownloadResult downloadOsmMap(const Track* track, const std::filesystem::path& destination,
                                 const std::string& sourceName, const MapDownloadSettings& settings,
                                 const MapDownloadHooks& hooks = {});
// The same for the area of a track (mapDownloadArea), taken before: no track
// is read during the transfer, so it may run on a thread of its own.
MapDownloadResult downloadOsmMap(const std::optional<MapDownloadArea>& area,
                                 const std::filesystem::path& destination,
                                 const std::string& sourceName, const MapDownloadSettings& settings,
                                 const MapDownloadHooks& hooks = {});

// The libcurl write callback: writes size x count bytes to the std::ostream
// behind `stream`; returns size x count while the stream is good, else 0
// (which makes libcurl stop with a write error).
size_t writeDownloadedMap(char* data, size_t size, size_t count, void* stream);

// True when an answer is an OSM document: its first bytes (up to 4096) hold
// "<osm" and no "<remark>", and its last bytes (up to 4096) hold "</osm>" and
// no "<remark>" (an Overpass server reports errors and time-outs in a remark
// element; an answer that does not end its root element was cut off).
bool isCompleteOsmAnswer(std::string_view head, std::string_view tail);

// What is wrong with an answer of status 200, as isCompleteOsmAnswer judges it.
enum class OsmAnswerProblem {
  None,     // a complete OSM document
  Empty,    // no bytes at all
  Remark,   // the server's error or time-out report in a remark element
  NotOsm,   // no "<osm" at its start
  CutOff,   // no "</osm>" at its end
};
OsmAnswerProblem osmAnswerProblem(std::string_view head, std::string_view tail);

// The text of the error message box and the status line after a failure:
// the translation of "Could not create the OSM map.\n\n" followed by `reason`.
std::string mapDownloadErrorMessage(const std::string& reason,
                                    Translator translate = untranslated);
// The title of that message box.
std::string mapDownloadErrorTitle(Translator translate = untranslated);
