// SPDX-License-Identifier: GPL-3.0-or-later
// gpx_save_tool IN OUT [delete-last]: reads IN as the viewer does, deletes
// the last point of its first track with points when asked, and saves the
// document as OUT; prints "source" when the writer had IN's bytes to copy
// from, "decoded" when they were those of its text converted to UTF-8,
// "model" when it wrote the model. For round_trip_check.py.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/GpxSource.h"
#include "gpx/SafeSave.h"
#include "gpx/Track.h"
#include "gpx/TrackEdit.h"
#include "holmark.h"

int main(int argc, char** argv) {
  holmark_debug_filter = 0;  // the output is the mode alone
  if (argc < 3) {
    std::fprintf(stderr, "usage: gpx_save_tool IN OUT [delete-last]\n");
    return 2;
  }
  std::unique_ptr<Gpx> gpx(analyzeXmlFile(argv[1]));
  if (!gpx) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  if (argc > 3 && std::strcmp(argv[3], "delete-last") == 0) {
    TrackEdit edit;
    edit.kind = TrackEditKind::DeletePoint;
    edit.track = static_cast<int>(gpx->firstTrackWithPoints());
    const Track* track = gpx->getTrack(edit.track);
    if (!track || track->getWayPointCount() == 0) return 3;
    edit.first = track->getWayPointCount() - 1;
    std::unique_ptr<Gpx> edited = applyTrackEdit(*gpx, edit);
    if (!edited) return 3;
    gpx = std::move(edited);
  }
  GpxSaveState state;
  std::string error;
  if (!saveGpxFile(*gpx, argv[1], argv[2], state, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
    return 1;
  }
  const bool decoded = gpx->source() && gpx->source()->decoded;
  std::printf("%s\n", !state.sourceBytes ? "model" : decoded ? "decoded" : "source");
  return 0;
}
