// tarnvik-info's statistics: the information tree's figures of every track.
#include <memory>
#include <ostream>

#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "info/InfoCommands.h"
#include "view/TrackAnalysis.h"

void printTrackStats(std::ostream& out, const Gpx& gpx, const long* ab) {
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

int infoStats(const std::string& path, const long* ab, std::ostream& out, std::ostream& err) {
  const std::unique_ptr<Gpx> gpx = loadGpxForInfo(path, err);
  if (!gpx) return 1;
  printTrackStats(out, *gpx, ab);
  out.flush();
  if (!out) {
    err << "tarnvik-info: cannot write the statistics\n";
    return 1;
  }
  return 0;
}
