// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the GPX reader on arbitrary bytes, as a text in memory
// (up to the first NUL) and as a file (all of them).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <mxml.h>

#include "FuzzFile.h"
#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "QuietGpxReader.h"

namespace {

// Touches everything a document holds, as the viewer would.
size_t touch(const Gpx* gpx) {
  if (!gpx) return 0;
  size_t sum = gpx->getCreator().size() + gpx->getVersion().size();
  for (long t = 0; t < static_cast<long>(gpx->getTrackCount()); ++t) {
    const Track* track = gpx->getTrack(t);
    sum += track->getTrackName().size();
    for (long p = 0; p < static_cast<long>(track->getWayPointCount()); ++p) {
      const WayPoint* point = track->getWayPoint(p);
      sum += point->getTime().size() + point->getName().size();
      // No NaN gets in, and every point lies on the earth.
      if (!(std::fabs(point->getLatitude()) <= 90) || !(std::fabs(point->getLongitude()) <= 180))
        __builtin_trap();
    }
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFile file;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::unique_ptr<Gpx> fromText(analyzeXmlBuf(text.c_str()));
  GpxRefusal refusal = GpxRefusal::None;
  const std::unique_ptr<Gpx> fromFile(analyzeXmlFile(file.hold(data, size).c_str(), refusal));
  if (refusal != GpxRefusal::None && fromFile) __builtin_trap();  // refused means no document
  if (*gpxRefusalText(refusal) == '\0' && refusal != GpxRefusal::None) __builtin_trap();
  return touch(fromText.get()) + touch(fromFile.get()) == 0xFFFFFFFF ? 1 : 0;
}
