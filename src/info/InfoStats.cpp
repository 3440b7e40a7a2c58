// SPDX-License-Identifier: GPL-3.0-or-later
// tarnvik-info's statistics: the information tree's figures of every track.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gpx/Gpx.h"
#include "gpx/Sensor.h"
#include "gpx/Track.h"
#include "info/InfoCommands.h"
#include "view/TrackAnalysis.h"
#include "view/TrackTotals.h"

// Writes the statistics of a file's tracks, or the totals of many files, as tab-separated lines or
// as JSON. The entry points that take a path load the file and pass it on to the "Of" variants,
// which work on a loaded document and check the point range before they print anything. The JSON
// side builds its text from the inside out: trackJson fills a member list, addEffort adds the
// figures that track and section share, and jsonObject lays the list out. The return values are
// exit statuses, where 2 stands for a range that no track holds.
void printTrackStats(std::ostream& out, const Gpx& gpx, const long* ab) {
  // Without a section both markers are -1, which names no point.
  const long markA = ab ? ab[0] : -1;
  const long markB = ab ? ab[1] : -1;
  for (size_t t = 0; t < gpx.getTrackCount(); ++t) {
    const Track* track = gpx.getTrack(static_cast<long>(t));
    for (const InfoRow& row : infoTreeRows(&gpx, track, markA, markB)) {
      if (row.parent < 0) continue;             // section rows carry no figure
      if (row.parent == 3 && !ab) continue;     // the section only when asked for
      out << "stat\t" << t << '\t' << row.id << '\t' << infoField(row.value) << '\n';
    }
  }
}

// One track that holds both points is enough for the range to pass, and the result is then empty.
// Otherwise the message is built from the longest track: tracks of 10 and 25 points give "has
// point indices 0 to 24".
std::string abRangeProblem(const Gpx& gpx, const std::string& path, const long* ab) {
  if (!ab) return std::string();
  size_t most = 0;
  for (size_t t = 0; t < gpx.getTrackCount(); ++t) {
    const Track& track = *gpx.getTrack(static_cast<long>(t));
    if (validMark(track, ab[0]) && validMark(track, ab[1])) return std::string();
    most = std::max(most, track.getWayPointCount());
  }
  const std::string asked =
      "--ab " + std::to_string(ab[0]) + " " + std::to_string(ab[1]) + ": " + path;
  // most is unsigned, so most - 1 would wrap to a huge number for a file without points.
  if (most == 0) return asked + " has no points";
  return asked + " has point indices 0 to " + std::to_string(most - 1);
}

// Loader messages go straight to err here; infoStatsJson has to catch them first because its error
// object repeats them.
int infoStats(const std::string& path, const long* ab, std::ostream& out, std::ostream& err) {
  const std::unique_ptr<Gpx> gpx = loadGpxForInfo(path, err);
  if (!gpx) return 1;
  return infoStatsOf(*gpx, path, ab, out, err);
}

// The range is checked before the first line is printed, so a status of 2 leaves `out` untouched.
int infoStatsOf(const Gpx& document, const std::string& path, const long* ab, std::ostream& out,
                std::ostream& err) {
  const Gpx* const gpx = &document;
  const std::string outOfRange = abRangeProblem(*gpx, path, ab);
  if (!outOfRange.empty()) {
    err << "tarnvik-info: " << outOfRange << "\n";
    return 2;
  }
  printTrackStats(out, *gpx, ab);
  out.flush();
  if (!out) {
    err << "tarnvik-info: cannot write the statistics\n";
    return 1;
  }
  return 0;
}

namespace {

// The members of a JSON object in their order: key, and value as JSON text.
using JsonMembers = std::vector<std::pair<std::string, std::string>>;

// `members` as an object whose lines are indented by `indent` blanks (the
// braces by two fewer).
std::string jsonObject(const JsonMembers& members, int indent) {
  const std::string inner(static_cast<size_t>(indent), ' ');
  // An indent of 4 puts the members at 4 blanks and the closing brace at 2. The maximum keeps an
  // indent below 2 from turning into a huge size in the cast.
  const std::string outer(static_cast<size_t>(std::max(0, indent - 2)), ' ');
  std::string text = "{\n";
  for (size_t i = 0; i < members.size(); ++i) {
    // Only the key is quoted here. The value is pasted as it stands, which lets objects and arrays
    // nest, so a text value must have gone through jsonString before.
    text += inner + jsonString(members[i].first) + ": " + members[i].second;
    text += i + 1 < members.size() ? ",\n" : "\n";
  }
  return text + outer + "}";
}

// A number as JSON: fixed with `precision` decimals, or null.
std::string jsonNumber(bool known, double value, int precision) {
  // A missing figure keeps its key and reads null, which tells it apart from a measured 0.
  return known ? formatDecimal(value, precision, "") : "null";
}

// Rows are looked up by sensorSlot, so their order must match the slots. Each holds the first and
// last part of a key, as in hr_avg_bpm.
const char* const kSensorKeys[kSensorCount][2] = {
    {"hr", "bpm"}, {"cadence", "rpm"}, {"power", "w"}, {"temperature", "c"}};

// The ascent, moving and sensor members of `effort`.
void addEffort(JsonMembers& members, const Track& track, const EffortStatistics& effort,
               bool timed) {
  members.push_back({"ascent_m", jsonNumber(effort.elevated, effort.ascent, 1)});
  members.push_back({"descent_m", jsonNumber(effort.elevated, effort.descent, 1)});
  // Whole seconds are written without decimals and others with three: 90 stays 90, while 90.5
  // becomes 90.500.
  members.push_back(
      {"moving_time_s", jsonNumber(timed, effort.movingSeconds,
                                   effort.movingSeconds == std::floor(effort.movingSeconds) ? 0 : 3)});
  members.push_back({"moving_distance_m", jsonNumber(timed, effort.movingMetres, 1)});
  // No speed without moving time.
  members.push_back(
      {"moving_speed_mps", jsonNumber(effort.movingSeconds > 0, effort.movingSpeed / 3.6, 3)});
  for (Sensor sensor : kSensors) {
    const SensorFigures& figures = effort.sensors[sensorSlot(sensor)];
    // A section can lack readings although its track has the sensor, so the count is asked as
    // well.
    const bool known = track.hasSensor(sensor) && figures.count > 0;
    const char* name = kSensorKeys[sensorSlot(sensor)][0];
    const char* unit = kSensorKeys[sensorSlot(sensor)][1];
    const double values[3] = {figures.minimum, figures.average, figures.maximum};
    const char* const which[3] = {"min", "avg", "max"};
    for (int i = 0; i < 3; ++i) {
      members.push_back({std::string(name) + "_" + which[i] + "_" + unit,
                         jsonNumber(known, values[i], 1)});
    }
  }
}

// Builds one element of the "tracks" array. Keys stay the same from track to track, with null for
// what is unknown; only "section" may be absent.
std::string trackJson(const Track& track, size_t index, const long* ab) {
  const TrackStatistics stats = trackStatistics(track);
  const bool timed = stats.timed;
  // Without points there is no lowest or highest one, whatever the elevated flag says.
  const bool heights = stats.effort.elevated && stats.pointCount > 0;
  JsonMembers members = {
      {"index", std::to_string(index)},
      {"kind", jsonString(trackKindName(track.kind()))},
      {"name", jsonString(track.getTrackName())},
      {"number", std::to_string(track.getTrackNumber())},
      {"points", std::to_string(stats.pointCount)},
      {"segments", std::to_string(track.getSegmentCount())},
      {"start_time_s", jsonNumber(timed, static_cast<double>(stats.startSecond), 0)},
      {"stop_time_s", jsonNumber(timed, static_cast<double>(stats.stopSecond), 0)},
      {"distance_m", jsonNumber(true, stats.metres, 1)},
      {"duration_s", jsonNumber(timed, static_cast<double>(stats.seconds), 0)},
      {"min_elevation_m", jsonNumber(heights, stats.minElevation, 1)},
      {"max_elevation_m", jsonNumber(heights, stats.maxElevation, 1)},
      // Speeds only where some time has passed.
      {"min_speed_mps", jsonNumber(stats.speeds, stats.minSpeed / 3.6, 3)},
      {"max_speed_mps", jsonNumber(stats.speeds, stats.maxSpeed / 3.6, 3)},
      {"average_speed_mps", jsonNumber(stats.seconds > 0, stats.averageSpeed / 3.6, 3)},
  };
  addEffort(members, track, stats.effort, timed);
  // abRangeProblem has only shown that some track holds both points; one that does not is written
  // without a "section" member.
  if (ab && validMark(track, ab[0]) && validMark(track, ab[1])) {
    const SectionStatistics section = sectionStatistics(track, ab[0], ab[1]);
    // "a" and "b" repeat the indices as they were asked for, while the count comes from the
    // section's own ends and includes both: 10 to 20 gives 11 points.
    JsonMembers part = {
        {"a", std::to_string(ab[0])},
        {"b", std::to_string(ab[1])},
        {"points", std::to_string(section.end - section.begin + 1)},
        {"distance_m", jsonNumber(true, section.metres, 1)},
        {"direct_m", jsonNumber(true, section.directMetres, 1)},
        {"duration_s", jsonNumber(section.timed, static_cast<double>(section.seconds), 0)},
        {"average_speed_mps", jsonNumber(section.seconds > 0, section.averageSpeed / 3.6, 3)},
    };
    addEffort(part, track, section.effort, section.timed);
    // The section's members stand two blanks deeper than the track's own, which are at 8.
    members.push_back({"section", jsonObject(part, 10)});
  }
  return jsonObject(members, 8);
}

}  // namespace

// The last return covers a value outside the three kinds, so the result is never null. The texts
// are literals and need no freeing.
const char* trackKindName(TrackKind kind) {
  switch (kind) {
    case TrackKind::Track: return "track";
    case TrackKind::Route: return "route";
    case TrackKind::Waypoint: return "waypoint";
  }
  return "track";
}

void printTotals(std::ostream& out, const TrackTotals& totals) {
  for (const InfoRow& row : totalsRows(totals)) {
    if (row.parent < 0) continue;  // the section row carries no figure
    out << "total\t" << row.id << '\t' << infoField(row.value) << '\n';
  }
}

std::string totalsJson(const TrackTotals& totals, size_t files) {
  // One track with times is enough for the durations to be numbers; they are null only when no
  // track had any. The heights follow the same rule.
  const bool timed = totals.timedTracks > 0;
  const bool elevated = totals.elevatedTracks > 0;
  return jsonObject(
      {
          {"files", std::to_string(files)},
          {"tracks", std::to_string(totals.tracks)},
          {"points", std::to_string(totals.points)},
          {"distance_m", jsonNumber(true, totals.metres, 1)},
          {"duration_s", jsonNumber(timed, static_cast<double>(totals.seconds), 0)},
          {"moving_time_s",
           jsonNumber(timed, totals.movingSeconds,
                      totals.movingSeconds == std::floor(totals.movingSeconds) ? 0 : 3)},
          {"ascent_m", jsonNumber(elevated, totals.ascent, 1)},
          {"descent_m", jsonNumber(elevated, totals.descent, 1)},
      },
      4);
}

// Returns the text with its quotes. Quotes, backslashes and control characters are escaped; bytes
// from 0x80 up pass unchanged, so UTF-8 stays UTF-8.
std::string jsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // character without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (u < 0x20 || u == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

int infoStatsJson(const std::string& path, const long* ab, std::ostream& out, std::ostream& err) {
  // Kept in a string until the outcome is known: the text becomes an error object after a failed
  // load and plain warnings otherwise.
  std::ostringstream problem;
  const std::unique_ptr<Gpx> gpx = loadGpxForInfo(path, problem);
  if (!gpx) {
    infoJsonError(path, problem.str(), out, err);
    return 1;
  }
  err << problem.str();  // warnings
  return infoStatsJsonOf(*gpx, path, ab, out, err);
}

void infoJsonError(const std::string& path, std::string message, std::ostream& out,
                   std::ostream& err) {
  // err gets the message in full before it is cut down. The JSON object then holds the bare
  // reason, without the program's name in front or line ends behind.
  err << message;
  while (!message.empty() && message.back() == '\n') message.pop_back();
  const std::string prefix = "tarnvik-info: ";
  if (message.compare(0, prefix.size(), prefix) == 0) message.erase(0, prefix.size());
  out << "  " << jsonObject({{"file", jsonString(path)}, {"error", jsonString(message)}}, 4);
}

int infoStatsJsonOf(const Gpx& document, const std::string& path, const long* ab,
                    std::ostream& out, std::ostream& err) {
  const Gpx* const gpx = &document;
  const std::string outOfRange = abRangeProblem(*gpx, path, ab);
  if (!outOfRange.empty()) {
    err << "tarnvik-info: " << outOfRange << "\n";
    out << "  " << jsonObject({{"file", jsonString(path)}, {"error", jsonString(outOfRange)}}, 4);
    return 2;
  }
  // The array is assembled as finished JSON text, since jsonObject does not quote its values. With
  // no tracks it holds only white space between the brackets, which is still valid.
  std::string tracks = "[";
  for (size_t t = 0; t < gpx->getTrackCount(); ++t) {
    tracks += t ? ",\n      " : "\n      ";
    tracks += trackJson(*gpx->getTrack(static_cast<long>(t)), t, ab);
  }
  tracks += "\n    ]";
  // No newline follows the object, so the caller can put a comma or the closing bracket after it.
  out << "  "
      << jsonObject({{"file", jsonString(path)},
                     {"creator", jsonString(gpx->getCreator())},
                     {"version", jsonString(gpx->getVersion())},
                     {"tracks", tracks}},
                    4);
  return 0;
}
