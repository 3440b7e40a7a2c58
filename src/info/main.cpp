// SPDX-License-Identifier: GPL-3.0-or-later
// tarnvik-info: figures of GPX tracks and OSM maps without a window.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <getopt.h>

#include "gpx/TrackFiles.h"
#include "info/InfoCommands.h"
#include "info/InfoRender.h"
#include "holmarkc.h"
#include "tarnvik_version.h"

namespace {

const char* const kUsage =
    "Usage: tarnvik-info [--points] TRACK.gpx...\n"
    "       tarnvik-info --stats [--ab A B] [--json] TRACK.gpx...\n"
    "       tarnvik-info --stats --total [--json] TRACK.gpx...\n"
    "       tarnvik-info --map [--ways] MAP.osm...\n"
    "       tarnvik-info --render OUT.png|OUT.svg|OUT.pdf [--size WxH] TRACK [MAP]\n"
    "       tarnvik-info -h | --help | --version\n"
    "\n"
    "Prints tab-separated lines:\n"
    "  creator, version, bounds, track (and point with --points) for a GPX file;\n"
    "  stat lines with the information tree's figures with --stats\n"
    "  (--ab adds the section between the point indices A and B);\n"
    "  total lines with the tracks, distance, duration, moving time, ascent and\n"
    "  descent of the tracks and routes of all files with --stats --total;\n"
    "  ways and class (and way with --ways) lines for an OSM map with --map.\n"
    "With --render, writes the first track over its map (MAP, else TRACK.osm or\n"
    "TRACK.osm.pbf beside it, else the map cache's; nothing is downloaded) as\n"
    "the viewer shows it on opening: a PNG or SVG picture of --size pixels\n"
    "(default 1600x1200, at most 8192 a side), or a PDF report page with the\n"
    "picture, the height profile and the track's figures.\n"
    "With --json, --stats prints the figures as a JSON array, one object per\n"
    "file, with named keys and numbers in SI units (distance_m, duration_s,\n"
    "ascent_m, moving_time_s, hr_avg_bpm, ...); with --total one object\n"
    "{\"total\": {...}}. A folder named stands for its track files (one level).\n"
    "Files are read in parallel on all cores and reported in the order named;\n"
    "with several files, each file's lines follow a line \"file<TAB>NAME\".\n"
    "A file that cannot be read is skipped with its reason on standard error.\n"
    "\"-\" reads a GPX text from standard input. FIT, TCX, KML and IGC files are\n"
    "read through gpsbabel.\n"
    "Options and files may come in any order; \"--\" ends the options (every\n"
    "later argument is a file). A long option may be shortened to any unique\n"
    "beginning.\n"
    "Exit status: 0 when every file was read, 1 when some file could not be\n"
    "read (the others are reported), 2 for a usage error.\n";

// The name the program was started by, without its folder.
std::string gProgram = "tarnvik-info";

// A usage error: the reason and where the help is, on standard error; status 2.
int usageError(const std::string& message) {
  std::cerr << gProgram << ": " << message << "\nTry '" << gProgram << " --help'.\n";
  return 2;
}

bool parseIndex(const char* text, long& value) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return errno == 0 && *end == '\0' && value >= 0;
}

// A converter runs in a process group of its own, out of reach of the
// terminal's Ctrl+C: ending on a signal, this program stops it first.
void endOnSignal(int signal) {
  stopConverters();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

int main(int argc, char** argv) {
  // The reader's debug records would go to standard output among the report
  // lines; this program keeps them off.
  holmark_debug_filter = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    if (std::signal(signal, endOnSignal) == SIG_IGN) std::signal(signal, SIG_IGN);  // nohup
  }

  enum class Mode { Gpx, Stats, Map, Render } mode = Mode::Gpx;
  bool modeSet = false;
  bool points = false;
  bool ways = false;
  bool haveAb = false;
  bool json = false;
  bool total = false;
  long ab[2] = {0, 0};
  std::string renderOutput, renderSize;
  std::vector<std::string> files;

  if (argc >= 1 && argv[0] && *argv[0]) {
    gProgram = argv[0];
    while (gProgram.size() > 1 && gProgram.back() == '/') gProgram.pop_back();
    const size_t slash = gProgram.rfind('/');
    if (slash != std::string::npos && slash + 1 < gProgram.size()) gProgram.erase(0, slash + 1);
  }
  enum : int { kPoints = 256, kStats, kMap, kWays, kJson, kAb, kHelp, kVersion, kRender, kSize, kTotal };
  static const struct option kLongOptions[] = {
      {"points", no_argument, nullptr, kPoints}, {"stats", no_argument, nullptr, kStats},
      {"map", no_argument, nullptr, kMap},       {"ways", no_argument, nullptr, kWays},
      {"json", no_argument, nullptr, kJson},     {"ab", required_argument, nullptr, kAb},
      {"help", no_argument, nullptr, kHelp},     {"version", no_argument, nullptr, kVersion},
      {"render", required_argument, nullptr, kRender}, {"size", required_argument, nullptr, kSize},
      {"total", no_argument, nullptr, kTotal},
      {nullptr, 0, nullptr, 0},
  };
  const auto nameOf = [](int code) -> std::string {
    for (const struct option* o = kLongOptions; o->name; ++o)
      if (o->val == code) return std::string("--") + o->name;
    return std::string("-") + static_cast<char>(code);
  };
  opterr = 0;  // the messages are our own
  for (;;) {
    const int code = getopt_long(argc, argv, ":h", kLongOptions, nullptr);
    if (code == -1) break;
    switch (code) {
      case 'h':
      case kHelp: std::cout << kUsage; return 0;
      case kVersion: std::cout << TARNVIK_VERSION_STRING << "\n"; return 0;
      case kStats:
      case kMap:
      case kRender: {
        const Mode wanted = code == kStats ? Mode::Stats : code == kMap ? Mode::Map : Mode::Render;
        if (modeSet && mode != wanted)
          return usageError(mode == Mode::Render || wanted == Mode::Render
                                ? "--render excludes --stats and --map"
                                : "--stats and --map exclude each other");
        mode = wanted;
        modeSet = true;
        if (code == kRender) renderOutput = optarg;
        break;
      }
      case kSize: renderSize = optarg; break;
      case kPoints: points = true; break;
      case kWays: ways = true; break;
      case kJson: json = true; break;
      case kTotal: total = true; break;
      case kAb:
        // The second index is the next argument, taken here past getopt_long.
        if (optind >= argc || !parseIndex(optarg, ab[0]) || !parseIndex(argv[optind], ab[1]))
          return usageError("--ab needs two point indices");
        ++optind;
        haveAb = true;
        break;
      case ':':
        if (optopt == kAb) return usageError("--ab needs two point indices");
        return usageError("option '" + nameOf(optopt) + "' needs a value");
      default: {
        if (optopt >= 256) return usageError("option '" + nameOf(optopt) + "' takes no value");
        if (optopt > 0) return usageError("unknown option '" + nameOf(optopt) + "'");
        // getopt_long has stepped past the unknown long option.
        const std::string text = argv[optind - 1];
        return usageError("unknown option '" + text.substr(0, text.find('=')) + "'");
      }
    }
  }
  for (int i = optind; i < argc; ++i) files.push_back(argv[i]);

  if (files.empty()) return usageError("no file given");
  if (points && mode != Mode::Gpx) return usageError("--points belongs to the GPX summary");
  if (ways && mode != Mode::Map) return usageError("--ways needs --map");
  if (haveAb && mode != Mode::Stats) return usageError("--ab needs --stats");
  if (json && mode != Mode::Stats) return usageError("--json needs --stats");
  if (total && mode != Mode::Stats) return usageError("--total needs --stats");
  if (total && haveAb) return usageError("--total excludes --ab");
  if (!renderSize.empty() && mode != Mode::Render) return usageError("--size needs --render");
  if (mode == Mode::Render) {
    int width = kRenderDefaultWidth, height = kRenderDefaultHeight;
    if (!renderSize.empty() && !parseRenderSize(renderSize, width, height))
      return usageError("--size needs WIDTHxHEIGHT, each from 1 to " +
                        std::to_string(kRenderMaxSide));
    if (renderOutput.empty()) return usageError("--render needs a file name");
    if (files.size() > 2) return usageError("--render takes one track and at most one map");
    return infoRender(renderOutput, width, height, files[0], files.size() > 1 ? files[1] : "",
                      std::cerr);
  }
  size_t fromInput = 0;
  for (const std::string& file : files) fromInput += file == kStandardInput;
  if (fromInput > 0 && mode == Mode::Map) return usageError("--map reads files, not standard input");
  if (fromInput > 1) return usageError("standard input can be read only once");

  const long* section = haveAb ? ab : nullptr;
  int status = 0;
  if (mode == Mode::Map) {
    for (const std::string& file : files) {
      if (files.size() > 1) std::cout << "file\t" << infoField(file) << "\n";
      const int result = infoMap(file, ways, std::cout, std::cerr);
      if (result > status) status = result;  // a usage error (2) before a failure (1)
    }
  } else {
    // Track files (and folders of them), read in parallel.
    InfoManyRequest request;
    request.report = json ? InfoReport::Json : mode == Mode::Stats ? InfoReport::Stats
                                                                   : InfoReport::Summary;
    request.points = points;
    request.ab = section;
    request.total = total;
    status = infoMany(files, request, std::cout, std::cerr);
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "tarnvik-info: cannot write the report\n";
    return 1;
  }
  return status;
}
