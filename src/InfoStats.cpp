// tarnvik-info's track statistics: the figures of the information tree.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include <sys/stat.h>

#include "Gpx.h"
#include "GpxAnalyzer.h"
#include "InfoCommands.h"
#include "TrackAnalysis.h"

int infoStats(const std::string& path, const long* ab, std::ostream& out, std::ostream& err) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    err << "tarnvik-info: cannot read " << path << ": " << std::strerror(EISDIR) << "\n";
    return 1;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    err << "tarnvik-info: cannot read " << path << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  file.reset();
  std::unique_ptr<Gpx> gpx(AnalyzeXmlFile(path.c_str()));
  if (!gpx) {
    err << "tarnvik-info: " << path << " is not a GPX document\n";
    return 1;
  }
  if (gpx->getTrackCount() == 0) {
    err << "tarnvik-info: " << path << " holds no tracks, routes or waypoints\n";
    return 1;
  }
  printTrackStats(out, *gpx, ab);
  return 0;
}
