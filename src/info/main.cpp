// tarnvik-info: figures of GPX tracks and OSM maps without a window.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "info/InfoCommands.h"
#include "holmarkc.h"
#include "tarnvik_version.h"

namespace {

const char* const kUsage =
    "Usage: tarnvik-info [--points] TRACK.gpx...\n"
    "       tarnvik-info --stats [--ab A B] [--json] TRACK.gpx...\n"
    "       tarnvik-info --map [--ways] MAP.osm...\n"
    "       tarnvik-info --help | --version\n"
    "\n"
    "Prints tab-separated lines:\n"
    "  creator, version, bounds, track (and point with --points) for a GPX file;\n"
    "  stat lines with the information tree's figures with --stats\n"
    "  (--ab adds the section between the point indices A and B);\n"
    "  ways and class (and way with --ways) lines for an OSM map with --map.\n"
    "With --json, --stats prints the figures as a JSON array, one object per\n"
    "file, with named keys and numbers in SI units (distance_m, duration_s,\n"
    "ascent_m, moving_time_s, hr_avg_bpm, ...). With several files, each\n"
    "file's lines follow a line \"file<TAB>NAME\". \"-\" reads a GPX text from\n"
    "standard input. FIT, TCX, KML and IGC files are read through gpsbabel.\n";

int usageError(const std::string& message) {
  if (!message.empty()) std::cerr << "tarnvik-info: " << message << "\n";
  std::cerr << kUsage;
  return 2;
}

bool parseIndex(const char* text, long& value) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return errno == 0 && *end == '\0' && value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The reader's debug records would go to standard output among the report
  // lines; this program keeps them off.
  holmark_debug_filter = 0;

  enum class Mode { Gpx, Stats, Map } mode = Mode::Gpx;
  bool modeSet = false;
  bool points = false;
  bool ways = false;
  bool haveAb = false;
  bool json = false;
  long ab[2] = {0, 0};
  std::vector<std::string> files;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << TARNVIK_VERSION_STRING << "\n";
      return 0;
    }
    if (arg == "--stats" || arg == "--map") {
      const Mode wanted = arg == "--stats" ? Mode::Stats : Mode::Map;
      if (modeSet && mode != wanted) return usageError("--stats and --map exclude each other");
      mode = wanted;
      modeSet = true;
    } else if (arg == "--points") {
      points = true;
    } else if (arg == "--ways") {
      ways = true;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--ab") {
      if (i + 2 >= argc || !parseIndex(argv[i + 1], ab[0]) || !parseIndex(argv[i + 2], ab[1]))
        return usageError("--ab needs two point indices");
      haveAb = true;
      i += 2;
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      return usageError("unknown option " + arg);
    } else {
      files.push_back(arg);
    }
  }

  if (files.empty()) return usageError("no file given");
  if (points && mode != Mode::Gpx) return usageError("--points belongs to the GPX summary");
  if (ways && mode != Mode::Map) return usageError("--ways needs --map");
  if (haveAb && mode != Mode::Stats) return usageError("--ab needs --stats");
  if (json && mode != Mode::Stats) return usageError("--json needs --stats");
  size_t fromInput = 0;
  for (const std::string& file : files) fromInput += file == kStandardInput;
  if (fromInput > 0 && mode == Mode::Map) return usageError("--map reads files, not standard input");
  if (fromInput > 1) return usageError("standard input can be read only once");

  const long* section = haveAb ? ab : nullptr;
  int status = 0;
  if (json) std::cout << "[\n";
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    int result = 1;
    if (json) {
      if (i > 0) std::cout << ",\n";
      result = infoStatsJson(file, section, std::cout, std::cerr);
    } else {
      if (files.size() > 1) std::cout << "file\t" << infoField(file) << "\n";
      switch (mode) {
        case Mode::Gpx: result = infoGpx(file, points, std::cout, std::cerr); break;
        case Mode::Stats: result = infoStats(file, section, std::cout, std::cerr); break;
        case Mode::Map: result = infoMap(file, ways, std::cout, std::cerr); break;
      }
    }
    if (result > status) status = result;  // a usage error (2) before a failure (1)
  }
  if (json) std::cout << "\n]\n";
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "tarnvik-info: cannot write the report\n";
    return 1;
  }
  return status;
}
