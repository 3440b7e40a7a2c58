// SPDX-License-Identifier: GPL-3.0-or-later
// tarnvik-info on many files: read in parallel, reported in the order named.
#include <algorithm>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gpx/Gpx.h"
#include "gpx/ManyFiles.h"
#include "info/InfoCommands.h"
#include "view/TrackTotals.h"

namespace {

// One file of the report, in the order named.
struct Entry {
  std::string path;
  std::string problem;     // a message known before reading (a folder without track files)
  long reader = -1;        // its index among the reader's paths; -1 for none
  // Its report, once done.
  bool done = false;
  int status = 0;
  std::string out;
  std::string err;
  TrackTotals totals;
};

// The report of `gpx` read from `path` into `entry`.
void report(Entry& entry, const Gpx& gpx, const InfoManyRequest& request) {
  if (request.total) {
    entry.totals = trackTotals(gpx);
    return;
  }
  std::ostringstream out, err;
  switch (request.report) {
    case InfoReport::Summary: entry.status = infoGpxOf(gpx, request.points, out, err); break;
    case InfoReport::Stats: entry.status = infoStatsOf(gpx, entry.path, request.ab, out, err); break;
    case InfoReport::Json:
      entry.status = infoStatsJsonOf(gpx, entry.path, request.ab, out, err);
      break;
  }
  entry.out += out.str();
  entry.err += err.str();
}

// The report of a file that could not be read, with `message`.
void reportFailure(Entry& entry, const std::string& message, const InfoManyRequest& request) {
  entry.status = 1;
  if (request.report == InfoReport::Json && !request.total) {
    std::ostringstream out, err;
    infoJsonError(entry.path, message, out, err);
    entry.out = out.str();
    entry.err = err.str();
  } else {
    entry.err = message;
  }
}

}  // namespace

int infoMany(const std::vector<std::string>& names, const InfoManyRequest& request,
             std::ostream& out, std::ostream& err) {
  std::vector<Entry> entries;
  std::vector<std::string> paths;  // the reader's
  for (const std::string& name : names) {
    // A folder stands for its track files; a file is kept as named.
    std::vector<PathProblem> problems;
    const std::vector<std::string> files =
        name == kStandardInput ? std::vector<std::string>{name}
                               : expandTrackPaths({name}, &problems);
    for (const PathProblem& problem : problems) {
      Entry entry;
      entry.path = problem.path;
      entry.problem = "tarnvik-info: cannot read " + problem.path + ": " +
                      pathProblemText(problem) + "\n";
      entries.push_back(std::move(entry));
    }
    for (const std::string& path : files) {
      Entry entry;
      entry.path = path;
      if (path != kStandardInput) {
        entry.reader = static_cast<long>(paths.size());
        paths.push_back(path);
      }
      entries.push_back(std::move(entry));
    }
  }
  std::vector<size_t> entryOf(paths.size());
  for (size_t e = 0; e < entries.size(); ++e)
    if (entries[e].reader >= 0) entryOf[static_cast<size_t>(entries[e].reader)] = e;

  ManyFilesOptions options;
  options.threads = request.threads;
  // Each worker writes the report of its file into the file's own entry, and
  // lets the document go: only the texts and totals are kept.
  options.prepare = [&entries, &entryOf, &request](FileReading& reading) {
    Entry& entry = entries[entryOf[reading.index]];
    entry.err = infoReadProblem(reading);  // a warning
    report(entry, *reading.gpx, request);
    reading.gpx.reset();
  };
  ManyFilesReader reader(paths, options);

  const bool fileLines =
      !request.total && request.report != InfoReport::Json && entries.size() > 1;
  const bool array = request.report == InfoReport::Json && !request.total;
  TrackTotals totals;
  size_t filesRead = 0;
  int status = 0;
  size_t printed = 0;
  if (array) out << "[\n";
  // Writes the entries that are done in their order; the reports of
  // standard input and of duplicates are made here, when their turn comes.
  auto printReady = [&]() {
    while (printed < entries.size()) {
      Entry& entry = entries[printed];
      if (!entry.problem.empty()) {
        reportFailure(entry, entry.problem, request);
      } else if (entry.reader < 0) {
        std::ostringstream problem;
        const std::unique_ptr<Gpx> gpx = loadGpxForInfo(entry.path, problem);
        if (gpx) {
          entry.err = problem.str();
          report(entry, *gpx, request);
          ++filesRead;
          totals += entry.totals;
        } else {
          reportFailure(entry, problem.str(), request);
        }
      } else if (!entry.done) {
        return;
      } else if (reader.firstOf(static_cast<size_t>(entry.reader)) !=
                 static_cast<size_t>(entry.reader)) {
        // The same file again: its report again, counted once.
        const Entry& first = entries[entryOf[reader.firstOf(static_cast<size_t>(entry.reader))]];
        entry.status = first.status;
        entry.out = first.out;
        entry.err = first.err;
      }
      if (array && printed > 0) out << ",\n";
      if (fileLines) out << "file\t" << infoField(entry.path) << "\n";
      err << entry.err;
      out << entry.out;
      status = std::max(status, entry.status);
      // A duplicate's first entry keeps its texts.
      entry.totals = TrackTotals();
      ++printed;
    }
  };
  FileReading reading;
  printReady();
  while (reader.next(reading)) {
    Entry& entry = entries[entryOf[reading.index]];
    if (reading.problem == FileProblem::None) {
      ++filesRead;
      totals += entry.totals;
    } else if (reading.failed()) {
      reportFailure(entry, infoReadProblem(reading), request);
    }
    entry.done = true;
    reading = FileReading();
    printReady();
  }
  printReady();
  if (array) out << "\n]\n";
  if (request.total) {
    if (request.report == InfoReport::Json)
      out << "{\n  \"total\": " << totalsJson(totals, filesRead) << "\n}\n";
    else
      printTotals(out, totals);
  }
  return status;
}
