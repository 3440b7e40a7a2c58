// SPDX-License-Identifier: GPL-3.0-or-later
// tarnvik-info's GPX summary.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/ManyFiles.h"
#include "gpx/TrackFiles.h"
#include "info/InfoCommands.h"
#include "gpx/Track.h"
#include "view/StatusText.h"
#include "view/TrackAnalysis.h"
#include "gpx/WayPoint.h"


// Turns one track file into the tab-separated summary report, and holds the loading and message
// helpers that other reports use too. A path is read into a document or a problem, the problem
// becomes one line of text, and a usable document is written out as creator, version, bounds and
// track lines. Text taken from the document passes through the field helper first, so a tab in a
// name cannot shift the columns after it.
std::string infoField(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string infoReadProblem(const FileReading& reading) {
  const std::string& path = reading.path;
  switch (reading.problem) {
    case FileProblem::None:
      // A warning: the figures of what was read follow.
      if (reading.gpx && reading.gpx->endsEarly())
        return "tarnvik-info: " + path + ": " + endsEarlyText(*reading.gpx) + "\n";
      // Empty means nothing to report, so a caller can write the result to its stream without a
      // test.
      return std::string();
    case FileProblem::Duplicate: return std::string();
    case FileProblem::Unreadable:
    case FileProblem::Refused:
      return "tarnvik-info: cannot read " + path + ": " + fileProblemText(reading) + "\n";
    case FileProblem::NotGpx: return "tarnvik-info: " + path + " is not a GPX document\n";
    case FileProblem::NoTracks:
      return "tarnvik-info: " + path + " holds no tracks, routes or waypoints\n";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new problem is not handled.
  return std::string();
}

std::unique_ptr<Gpx> loadGpxForInfo(const std::string& path, std::ostream& err) {
  FileReading reading;
  if (path == kStandardInput) {
    // The readers take regular files only: the text is read whole first.
    reading.path = path;
    std::string text;
    // Descriptor 0 is standard input. The checks below run from refusal to parse to track count,
    // and each relies on the one before: the track count is asked only of a document that exists.
    reading.refusal = readAllFrom(0, text);
    if (reading.refusal == GpxRefusal::None) reading.gpx.reset(readGpxText(text));
    if (reading.refusal != GpxRefusal::None)
      reading.problem = FileProblem::Refused;
    else if (!reading.gpx)
      reading.problem = FileProblem::NotGpx;
    else if (reading.gpx->getTrackCount() == 0)
      reading.problem = FileProblem::NoTracks;
  } else {
    // GPX, or FIT, TCX, KML and IGC through gpsbabel.
    reading = readFileForMany(path);
  }
  // Written before the problem is tested, because a document that ends early has problem None and
  // still has a warning to show.
  err << infoReadProblem(reading);
  if (reading.problem != FileProblem::None) return nullptr;
  // The pointer is a member of a local, which return does not move by itself, and a unique_ptr
  // cannot be copied.
  return std::move(reading.gpx);
}

int infoGpx(const std::string& path, bool points, std::ostream& out, std::ostream& err) {
  const std::unique_ptr<Gpx> gpx = loadGpxForInfo(path, err);
  if (!gpx) return 1;
  return infoGpxOf(*gpx, points, out, err);
}

int infoGpxOf(const Gpx& document, bool points, std::ostream& out, std::ostream& err) {
  const Gpx* const gpx = &document;
  out << "creator\t" << infoField(gpx->getCreator()) << "\n";
  out << "version\t" << infoField(gpx->getVersion()) << "\n";
  // A bound the document does not declare is an empty field, not 0.
  auto bound = [](bool declared, double value) {
    // The declared flag decides, not the value: a declared bound of 0 is a real coordinate and
    // must stay apart from an absent one.
    return declared ? formatDecimal(value, 7, "") : std::string();
  };
  out << "bounds\t" << bound(gpx->hasMinLatitude(), gpx->getMinLatitude()) << "\t"
      << bound(gpx->hasMinLongitude(), gpx->getMinLongitude()) << "\t"
      << bound(gpx->hasMaxLatitude(), gpx->getMaxLatitude()) << "\t"
      << bound(gpx->hasMaxLongitude(), gpx->getMaxLongitude()) << "\n";
  for (size_t t = 0; t < gpx->getTrackCount(); ++t) {
    const Track* track = gpx->getTrack(static_cast<long>(t));
    out << "track\t" << t << "\t" << infoField(track->getTrackName()) << "\t"
        << track->getTrackNumber() << "\t" << track->getWayPointCount() << "\n";
    if (!points) continue;
    // Room for three numbers of the largest magnitude a double holds.
    char line[2048];
    for (size_t p = 0; p < track->getWayPointCount(); ++p) {
      const WayPoint* point = track->getWayPoint(static_cast<long>(p));
      const int n = std::snprintf(line, sizeof line, "point\t%zu\t%zu\t%.7f\t%.7f\t%.3f\t", t, p,
                                  point->getLatitude(), point->getLongitude(),
                                  point->getElevation());
      // snprintf returns the length the whole text would need, which may exceed the buffer, or a
      // negative number on failure. The cap keeps the write inside `line` without its closing
      // null.
      if (n > 0) out.write(line, std::min<std::streamsize>(n, sizeof line - 1));
      out << infoField(point->getTime()) << "\t" << point->getSecond() << "\n";
    }
  }
  // Flushing first makes a failure of buffered output, such as a full disk, show in the stream
  // state tested next.
  out.flush();
  if (!out) {
    err << "tarnvik-info: cannot write the summary\n";
    return 1;
  }
  return 0;
}
