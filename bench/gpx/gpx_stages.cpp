// SPDX-License-Identifier: GPL-3.0-or-later
// Times the stages of reading one GPX file: the Tidy pass, the Mini-XML
// parse, the walk into the document and the release of tree and document.
// Prints one tab-separated line per stage with the best of REPEATS runs, in
// milliseconds, its share of the total and the peak resident memory reached
// by the end of that stage in the first run; then the Tidy pass split into
// Tidy's own steps (parse, clean and repair, save).
//
//   gpx_stages FILE.gpx [REPEATS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <sys/resource.h>

#include <mxml.h>
#include <tidy/tidybuffio.h>

#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/Track.h"
#include "holmarkc.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Tidy's steps as the reader takes them, timed one by one.
void timeTidySteps(const char* filename) {
  Clock::time_point start = Clock::now();
  TidyDoc doc = tidyCreate();
  setTidyDefaults(doc);
  TidyBuffer errors;
  tidyBufInit(&errors);
  tidySetErrorBuffer(doc, &errors);
  tidyParseFile(doc, filename);
  const double parse = millisecondsSince(start);
  start = Clock::now();
  tidyCleanAndRepair(doc);
  const double clean = millisecondsSince(start);
  start = Clock::now();
  TidyBuffer output;
  tidyBufInit(&output);
  tidySaveBuffer(doc, &output);
  const double save = millisecondsSince(start);
  tidyRelease(doc);
  tidyBufFree(&output);
  tidyBufFree(&errors);
  std::printf("tidyParseFile\t%.1f ms\ntidyCleanAndRepair\t%.1f ms\ntidySaveBuffer\t%.1f ms\n", parse,
              clean, save);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: gpx_stages FILE.gpx [REPEATS]\n");
    return 2;
  }
  const int repeats = argc == 3 ? std::atoi(argv[2]) : 3;
  holmark_debug_filter = 0;

  enum { kTidy, kParse, kWalk, kFree, kStages };
  const char* const names[kStages] = {"tidy", "parse", "walk", "free"};
  double best[kStages] = {1e300, 1e300, 1e300, 1e300};
  long peak[kStages] = {0, 0, 0, 0};
  size_t points = 0;
  for (int run = 0; run < (repeats > 0 ? repeats : 1); ++run) {
    double took[kStages];
    Clock::time_point start = Clock::now();
    std::unique_ptr<char[]> cleaned(tidyFile(argv[1]));
    took[kTidy] = millisecondsSince(start);
    if (run == 0) peak[kTidy] = peakKilobytes();

    start = Clock::now();
    mxml_node_t* tree = loadXmlTree(cleaned.get());
    cleaned.reset();
    took[kParse] = millisecondsSince(start);
    if (run == 0) peak[kParse] = peakKilobytes();

    start = Clock::now();
    Gpx* gpx = analyzeGpxTree(tree);
    took[kWalk] = millisecondsSince(start);
    if (run == 0) peak[kWalk] = peakKilobytes();
    if (!gpx) {
      std::fprintf(stderr, "gpx_stages: %s holds no GPX document\n", argv[1]);
      mxmlDelete(tree);
      return 1;
    }
    points = 0;
    for (size_t t = 0; t < gpx->getTrackCount(); ++t) {
      points += gpx->getTrack(static_cast<long>(t))->getWayPointCount();
    }

    start = Clock::now();
    mxmlDelete(tree);
    delete gpx;
    took[kFree] = millisecondsSince(start);
    if (run == 0) peak[kFree] = peakKilobytes();
    for (int s = 0; s < kStages; ++s) best[s] = took[s] < best[s] ? took[s] : best[s];
  }

  double total = 0;
  for (double ms : best) total += ms;
  std::printf("points\t%zu\n", points);
  for (int s = 0; s < kStages; ++s) {
    std::printf("%s\t%.1f ms\t%.0f%%\tpeak %ld MB\n", names[s], best[s], 100 * best[s] / total,
                peak[s] / 1024);
  }
  std::printf("total\t%.1f ms\n", total);
  timeTidySteps(argv[1]);
  return 0;
}
