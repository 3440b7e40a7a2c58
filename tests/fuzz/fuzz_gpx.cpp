// libFuzzer target: the GPX reader on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <mxml.h>

#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "holmarkc.h"

namespace {

void quietXmlError(const char*) {}

}  // namespace

// Small leaks inside libtidy on some malformed texts are the library's own;
// this target looks for faults of the reader. (The sanitizer test run keeps
// full leak checking for the reader's use of Tidy.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libtidy.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader's debug records and Mini-XML's parse errors would drown the
  // fuzzer's own output.
  holmark_debug_out = std::fopen("/dev/null", "w");
  mxmlSetErrorCallback(quietXmlError);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::unique_ptr<Gpx> gpx(AnalyzeXmlBuf(text.c_str()));
  if (!gpx) return 0;
  // Touch everything the document holds, as the viewer would.
  size_t sum = gpx->getCreator().size() + gpx->getVersion().size();
  for (long t = 0; t < static_cast<long>(gpx->getTrackCount()); ++t) {
    const Track* track = gpx->getTrack(t);
    sum += track->getTrackName().size();
    for (long p = 0; p < static_cast<long>(track->getWayPointCount()); ++p) {
      const WayPoint* point = track->getWayPoint(p);
      sum += point->getTime().size() + point->getName().size();
      if (point->getLatitude() != point->getLatitude()) __builtin_trap();  // no NaN gets in
    }
  }
  return sum == 0xFFFFFFFF ? 1 : 0;
}
