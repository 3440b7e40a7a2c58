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
#include "gpx/TrackFiles.h"
#include "info/InfoCommands.h"
#include "gpx/Track.h"
#include "view/StatusText.h"
#include "view/TrackAnalysis.h"
#include "gpx/WayPoint.h"

namespace {

// Empty when `path` names a file that may be readable, else the system's
// reason. Nothing is opened, so that a pipe is never waited for; the reader
// refuses what is not a regular file.
std::string unreadableReason(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (access(path.c_str(), R_OK) != 0) return std::strerror(errno);
  return {};
}

}  // namespace

std::string infoField(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

std::unique_ptr<Gpx> loadGpxForInfo(const std::string& path, std::ostream& err) {
  GpxRefusal refusal = GpxRefusal::None;
  std::unique_ptr<Gpx> gpx;
  if (path == kStandardInput) {
    // The readers take regular files only: the text is read whole first.
    std::string text;
    refusal = readAllFrom(0, text);
    if (refusal == GpxRefusal::None) gpx.reset(readGpxText(text));
  } else {
    const std::string reason = unreadableReason(path);
    if (!reason.empty()) {
      err << "tarnvik-info: cannot read " << path << ": " << reason << "\n";
      return nullptr;
    }
    // GPX, or FIT, TCX, KML and IGC through gpsbabel.
    gpx.reset(readTrackFile(path, refusal));
  }
  if (refusal != GpxRefusal::None) {
    err << "tarnvik-info: cannot read " << path << ": " << gpxRefusalText(refusal) << "\n";
    return nullptr;
  }
  if (!gpx) {
    err << "tarnvik-info: " << path << " is not a GPX document\n";
    return nullptr;
  }
  if (gpx->getTrackCount() == 0) {
    err << "tarnvik-info: " << path << " holds no tracks, routes or waypoints\n";
    return nullptr;
  }
  // A warning: the figures of what was read follow.
  if (gpx->endsEarly()) err << "tarnvik-info: " << path << ": " << endsEarlyText(*gpx) << "\n";
  return gpx;
}

int infoGpx(const std::string& path, bool points, std::ostream& out, std::ostream& err) {
  const std::unique_ptr<Gpx> gpx = loadGpxForInfo(path, err);
  if (!gpx) return 1;

  out << "creator\t" << infoField(gpx->getCreator()) << "\n";
  out << "version\t" << infoField(gpx->getVersion()) << "\n";
  // A bound the document does not declare is an empty field, not 0.
  auto bound = [](bool declared, double value) {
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
      if (n > 0) out.write(line, std::min<std::streamsize>(n, sizeof line - 1));
      out << infoField(point->getTime()) << "\t" << point->getSecond() << "\n";
    }
  }
  out.flush();
  if (!out) {
    err << "tarnvik-info: cannot write the summary\n";
    return 1;
  }
  return 0;
}
