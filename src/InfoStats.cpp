// tarnvik-info's statistics: the information tree's figures of every track.
#include <memory>
#include <ostream>

#include "Gpx.h"
#include "InfoCommands.h"
#include "TrackAnalysis.h"

int infoStats(const std::string& path, const long* ab, std::ostream& out, std::ostream& err) {
  const std::unique_ptr<Gpx> gpx = loadGpxForInfo(path, err);
  if (!gpx) return 1;
  printTrackStats(out, *gpx, ab);
  // Buffered text may fail only when it reaches its target, so the flush comes before the stream
  // state is tested.
  out.flush();
  if (!out) {
    err << "tarnvik-info: cannot write the statistics\n";
    return 1;
  }
  return 0;
}
