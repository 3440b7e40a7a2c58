// SPDX-License-Identifier: GPL-3.0-or-later
// The reports of tarnvik-info, the command-line companion of the viewer.
// Each writes tab-separated lines to `out` and one-line messages to `err`, and
// returns the process exit status (0 success, 1 failure).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "gpx/Track.h"

class Gpx;
struct FileReading;
struct TrackTotals;

// "creator", "version", "bounds" and one "track" line per track; with
// `points` also one "point" line per point after each track line.
int infoGpx(const std::string& path, bool points, std::ostream& out, std::ostream& err);
// The same for a document read already.
int infoGpxOf(const Gpx& gpx, bool points, std::ostream& out, std::ostream& err);

// "ways", one "class" line per feature class that occurs, or "error"; with
// `ways` one "way" line per kept way in file order.
int infoMap(const std::string& path, bool ways, std::ostream& out, std::ostream& err);

// The file name that stands for standard input.
constexpr const char* kStandardInput = "-";

// The figures of the information tree, "stat" lines per track; with `ab`
// (two point indices, or null) also the section between them. Indices that
// are points of no track of the file are a usage error: a message naming
// the indices the file has, and status 2 (the JSON report gives its error
// object then).
int infoStats(const std::string& path, const long* ab, std::ostream& out, std::ostream& err);
// The same for `gpx` read already from `path`.
int infoStatsOf(const Gpx& gpx, const std::string& path, const long* ab, std::ostream& out,
                std::ostream& err);

// The same figures as one JSON object: {"file": path, "tracks": [...]}, with
// named keys and plain numbers in SI units (metres, seconds, metres per
// second, beats and revolutions per minute, watts, degrees Celsius), null for
// what the track cannot give; with `ab` each track has a "section". A file
// that cannot be read gives {"file": path, "error": message} (and the message
// on `err`) and status 1.
// Each track's object names its "kind": "track", "route" or "waypoint"
// (trackKindName).
int infoStatsJson(const std::string& path, const long* ab, std::ostream& out, std::ostream& err);
// The same for `gpx` read already from `path`.
int infoStatsJsonOf(const Gpx& gpx, const std::string& path, const long* ab, std::ostream& out,
                    std::ostream& err);
// The error object of a file that could not be read, `message` a line of
// loadGpxForInfo's (which also goes to `err`).
void infoJsonError(const std::string& path, std::string message, std::ostream& out,
                   std::ostream& err);

// "track", "route" or "waypoint".
const char* trackKindName(TrackKind kind);

// "total\t<row id>\t<value>" for the rows 70 to 75 of totalsRows (tracks,
// distance, duration, moving time, ascent, descent).
void printTotals(std::ostream& out, const TrackTotals& totals);
// The totals as a JSON object (indented for a member of the top object):
// "files" (the files read), "tracks", "points", "distance_m", "duration_s",
// "moving_time_s", "ascent_m", "descent_m"; null where no track has times or
// heights.
std::string totalsJson(const TrackTotals& totals, size_t files);

// The message line loadGpxForInfo writes for `reading` (a warning for a
// file that ends early; empty for a file read in full and a duplicate).
std::string infoReadProblem(const FileReading& reading);

// The reports of several files, folders among them (their track files, one
// level deep), read in parallel on `threads` workers (0: every usable core)
// and written in the order named: before each file's lines a line
// "file<TAB>NAME" when the report covers more than one file.
// `report` is Summary (infoGpx), Stats (infoStats) or Json (infoStatsJson, in
// an array; with `total` an object {"total": ...}). With `total` only the
// totals of the tracks and routes of all files are written (printTotals,
// totalsJson), each file counted once. A file that cannot be read is left
// out with its message on `err`; status 1 then, 2 for a usage error (--ab),
// else 0. "-" is standard input.
enum class InfoReport { Summary, Stats, Json };
struct InfoManyRequest {
  InfoReport report = InfoReport::Summary;
  bool points = false;       // Summary: point lines
  const long* ab = nullptr;  // Stats, Json: the section
  bool total = false;
  unsigned threads = 0;
};
int infoMany(const std::vector<std::string>& names, const InfoManyRequest& request,
             std::ostream& out, std::ostream& err);

// Why `ab` (two point indices, or null) cannot be used on `gpx` read from
// `path`, as "--ab A B: PATH has point indices 0 to N" (N of its longest
// track) or "... has no points"; empty when some track has both indices.
std::string abRangeProblem(const Gpx& gpx, const std::string& path, const long* ab);

// `text` as a JSON string literal, quotes included.
std::string jsonString(const std::string& text);

// `text` as one field of a report line: tabs and line breaks inside it would
// split the line, so they become blanks.
std::string infoField(std::string text);

// Reads the track file for a report (GPX, the formats gpsbabel converts, or
// standard input for kStandardInput): null, with a one-line message on `err`,
// when it cannot be read, is no GPX document or holds no tracks.
std::unique_ptr<Gpx> loadGpxForInfo(const std::string& path, std::ostream& err);

// For each track: "stat\t<track index>\t<row id>\t<value>" for the rows 10 to
// 13 and 20 to 29 of its information tree; with `ab` (two point indices, or
// null) also the rows 30 to 36 of the section between them. An index past a
// track's last point counts as unset for that track ("-", no section rows).
// Tabs and line breaks inside a value are written as blanks, so each row
// stays one line.
void printTrackStats(std::ostream& out, const Gpx& gpx, const long* ab);
