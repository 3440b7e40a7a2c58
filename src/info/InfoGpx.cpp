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

#include "dem/ElevationModel.h"
#include "dem/TrackHeights.h"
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

std::shared_ptr<const ElevationModel> gElevation;
bool gElevationEveryPoint = false;

// Gives the document the model's heights and says on `err` what could not
// be served: files of the folder refused, points without data and the tiles
// that would give them.
void applyElevation(Gpx& gpx, const std::string& path, std::ostream& err) {
  if (!gElevation) return;
  const ModelHeightsResult result = applyModelHeights(
      gpx, *gElevation, gElevationEveryPoint ? ModelHeights::Every : ModelHeights::Missing);
  static size_t reported = 0;  // the folder's problems once, however many files
  const std::vector<std::string> problems = gElevation->problems();
  for (; reported < problems.size(); ++reported)
    err << "tarnvik-info: " << problems[reported] << "\n";
  if (result.withoutData == 0) return;
  err << "tarnvik-info: " << path << ": no elevation data for " << result.withoutData
      << " points";
  if (!result.missingTiles.empty()) {
    err << "; tiles that would help:";
    for (const std::string& name : result.missingTiles) err << ' ' << name;
  }
  err << "\n";
}

}  // namespace

void useElevationForInfo(std::shared_ptr<const ElevationModel> model, bool everyPoint) {
  gElevation = std::move(model);
  gElevationEveryPoint = everyPoint;
}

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
  applyElevation(*gpx, path, err);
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
    if (gElevation)
      out << "dem\t" << t << "\t" << track->modelElevationCount() << "\n";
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
