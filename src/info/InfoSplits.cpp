// SPDX-License-Identifier: GPL-3.0-or-later
// tarnvik-info's splits: every track cut into pieces of one length.
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "info/InfoCommands.h"
#include "view/TrackAnalysis.h"
#include "view/TrackSplits.h"

namespace {

// Cuts each track of one file into pieces of a given length and writes them, with the recorded
// laps, as tab-separated lines or one JSON object. infoSplits deals with a failed load or a bad
// point range before it touches a track. Then sectionOf picks the end points, trackSplits and
// lapSplits cut, and splitRow or splitJson formats each piece. The JSON text is gathered in a
// string and written at the end, while tab-separated lines go out as they are made.
std::string number(bool known, double value, int precision) {
  return known ? formatDecimal(value, precision, "") : "null";
}

// Figures the piece lacks become null, so each object has the same keys. The speed is divided by
// 3.6 to turn km/h into m/s: 9 km/h is written as 2.500.
std::string splitJson(const Split& split) {
  return "{\"number\": " + std::to_string(split.number) +
         ", \"start_m\": " + number(true, split.startMetres, 1) +
         ", \"distance_m\": " + number(true, split.metres, 1) +
         ", \"duration_s\": " + number(split.timed, split.seconds, 3) +
         ", \"speed_mps\": " + number(split.timed && split.seconds > 0, split.speed / 3.6, 3) +
         ", \"ascent_m\": " + number(split.elevated, split.ascent, 1) +
         ", \"descent_m\": " + number(split.elevated, split.descent, 1) +
         ", \"hr_avg_bpm\": " + number(split.heartRateCount > 0, split.heartRate, 1) + "}";
}

// The section's ends of `track`: all of it, or `ab` when both are its points.
bool sectionOf(const Track& track, const long* ab, long& begin, long& end) {
  const long count = static_cast<long>(track.getWayPointCount());
  // An empty track has no last point, so it is turned down before count - 1 is used; 5 points give
  // the ends 0 and 4.
  if (count == 0) return false;
  begin = 0;
  end = count - 1;
  if (!ab) return true;
  // abRangeProblem lets a file pass when one track has both points, so a shorter track of the same
  // file can still get here.
  if (!validMark(track, ab[0]) || !validMark(track, ab[1])) return false;
  begin = ab[0];
  end = ab[1];
  return true;
}

}  // namespace

int infoSplits(const std::string& path, const long* ab, double splitMetres, const Units& units,
               bool json, std::ostream& out, std::ostream& err) {
  // Written as a negation so that NaN takes the default too, like 0 or a negative length.
  if (!(splitMetres > 0)) splitMetres = defaultSplitMetres(units.system);
  // The loader's messages are held back because a failed load needs the same text twice, on err
  // and in the JSON object.
  std::ostringstream problem;
  const std::unique_ptr<Gpx> gpx = loadGpxForInfo(path, problem);
  std::string failure;
  int status = 0;
  if (!gpx) {
    err << problem.str();
    failure = problem.str();
    while (!failure.empty() && failure.back() == '\n') failure.pop_back();
    const std::string prefix = "tarnvik-info: ";
    if (failure.compare(0, prefix.size(), prefix) == 0) failure.erase(0, prefix.size());
    status = 1;
  } else {
    err << problem.str();  // warnings
    failure = abRangeProblem(*gpx, path, ab);
    if (!failure.empty()) {
      err << "tarnvik-info: " << failure << "\n";
      status = 2;
    }
  }
  if (status != 0) {
    // The caller joins the files' objects into an array, so a failed file must still yield one,
    // without a newline after it.
    if (json)
      out << "  {\n    \"file\": " << jsonString(path) << ",\n    \"error\": "
          << jsonString(failure) << "\n  }";
    return status;
  }
  DisplayStyle style;
  style.units = units;
  std::string tracks;
  for (size_t t = 0; t < gpx->getTrackCount(); ++t) {
    const Track& track = *gpx->getTrack(static_cast<long>(t));
    long begin = 0, end = 0;
    std::vector<Split> splits;
    // When sectionOf refuses, the list stays empty and the track still appears in the JSON report.
    if (sectionOf(track, ab, begin, end)) splits = trackSplits(track, begin, end, splitMetres);
    // The laps of the whole track, as the watch recorded them.
    const std::vector<Split> laps = ab ? std::vector<Split>() : lapSplits(track, lapStarts(*gpx, track));
    if (json) {
      tracks += t ? ",\n" : "\n";
      tracks += "      {\"index\": " + std::to_string(t) + ", \"name\": " +
                jsonString(track.getTrackName()) + ", \"split_m\": " +
                formatDecimal(splitMetres, 3, "") + ", \"splits\": [";
      for (size_t i = 0; i < splits.size(); ++i)
        tracks += (i ? ",\n        " : "\n        ") + splitJson(splits[i]);
      tracks += splits.empty() ? "]" : "\n      ]";
      tracks += ", \"laps\": [";
      for (size_t i = 0; i < laps.size(); ++i)
        tracks += (i ? ",\n        " : "\n        ") + splitJson(laps[i]);
      tracks += laps.empty() ? "]}" : "\n      ]}";
      continue;
    }
    for (const Split& split : splits) {
      const SplitRow row = splitRow(split, style);
      out << "split\t" << t << '\t' << row.number << '\t' << row.distance << '\t' << row.time
          << '\t' << row.speed << '\t' << row.ascent << '\t' << row.descent << '\t'
          << row.heartRate << '\n';
    }
    for (const Split& lap : laps) {
      const SplitRow row = splitRow(lap, style);
      out << "lap\t" << t << '\t' << row.number << '\t' << row.distance << '\t' << row.time
          << '\t' << row.speed << '\t' << row.ascent << '\t' << row.descent << '\t'
          << row.heartRate << '\n';
    }
  }
  if (json)
    out << "  {\n    \"file\": " << jsonString(path) << ",\n    \"tracks\": [" << tracks
        << "\n    ]\n  }";
  // Buffered text may fail only when it is pushed out, so the flush comes before the test.
  out.flush();
  if (!out) {
    err << "tarnvik-info: cannot write the splits\n";
    return 1;
  }
  return 0;
}
