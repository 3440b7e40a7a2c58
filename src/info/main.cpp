// SPDX-License-Identifier: GPL-3.0-or-later
// tarnvik-info: figures of GPX tracks and OSM maps without a window.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <iostream>
#include <string>
#include <vector>

#include <getopt.h>

#include "dem/ElevationModel.h"
#include "gpx/TrackFiles.h"
#include "info/InfoCommands.h"
#include "info/InfoRender.h"
#include "view/Units.h"
#include "holmarkc.h"
#include "tarnvik_version.h"

namespace {

// Turns the command line into one mode with its settings and hands the files to the function that
// does the work. main first collects the options without judging how they combine, then checks the
// combinations, and only then starts to read tracks or maps. Rendering returns at once with its
// own status; maps and splits go file by file, and the other reports go to infoMany in one
// request. The exit status is the highest one any file gave, and a report that cannot be written
// ends in 1.
const char* const kUsage =
    "Usage: tarnvik-info [--points] TRACK.gpx...\n"
    "       tarnvik-info --stats [--ab A B] [--json] TRACK.gpx...\n"
    "       tarnvik-info --stats --total [--json] TRACK.gpx...\n"
    "       tarnvik-info --splits [DISTANCE] [--ab A B] [--json] TRACK.gpx...\n"
    "       tarnvik-info --map [--ways] MAP.osm...\n"
    "       tarnvik-info --render OUT.png|OUT.svg|OUT.pdf [--size WxH] TRACK [MAP]\n"
    "       tarnvik-info --render OUT.pdf [--landscape] [--ab A B] TRACK [MAP]\n"
    "       tarnvik-info -h | --help | --version\n"
    "       (each but --map also with [--dem DIR [--dem-heights]])\n"
    "\n"
    "Prints tab-separated lines:\n"
    "  creator, version, bounds, track (and point with --points) for a GPX file;\n"
    "  stat lines with the information tree's figures with --stats\n"
    "  (--ab adds the section between the point indices A and B);\n"
    "  total lines with the tracks, distance, duration, moving time, ascent and\n"
    "  descent of the tracks and routes of all files with --stats --total;\n"
    "  split lines with --splits: one per DISTANCE (default 1 km or 1 mi) of the\n"
    "  track, or of the section between A and B, with its time, speed, ascent,\n"
    "  descent and average heart rate;\n"
    "  ways and class (and way with --ways) lines for an OSM map with --map.\n"
    "With --render, writes the first track over its map (MAP, else TRACK.osm or\n"
    "TRACK.osm.pbf beside it, else the map cache's; nothing is downloaded) as\n"
    "the viewer shows it on opening: a PNG or SVG picture of --size pixels\n"
    "(default 1600x1200, at most 8192 a side), or an A4 PDF report page\n"
    "(portrait, or with --landscape landscape) with the picture, the height\n"
    "profile and the speed and heart-rate profiles where the track has them, and\n"
    "the track's figures; --ab adds the section's figures between A and B.\n"
    "With --json, --stats prints the figures as a JSON array, one object per\n"
    "file, with named keys and numbers in SI units (distance_m, duration_s,\n"
    "ascent_m, moving_time_s, hr_avg_bpm, ...), --splits too; with --total one object\n"
    "{\"total\": {...}}. A folder named stands for its track files (one level).\n"
    "Files are read in parallel on all cores and reported in the order named;\n"
    "with several files, each file's lines follow a line \"file<TAB>NAME\".\n"
    "A file that cannot be read is skipped with its reason on standard error.\n"
    "\"-\" reads a GPX text from standard input. FIT, TCX, KML and IGC files are\n"
    "read through gpsbabel.\n"
    "With --dem, heights come from the SRTM elevation files (N47E011.hgt,\n"
    "N47E011.hgt.zip) of DIR for the points without one; with --dem-heights\n"
    "for every point (the summary adds \"dem\" lines: points with the model's\n"
    "height).\n"
    "--units metric|imperial|nautical writes distances, heights and speeds of\n"
    "the stat and split lines and the report page in km, m, km/h (the default), mi, ft, mph or\n"
    "nmi, m, kn; --pace writes speeds as minutes per km, mi or nmi. The JSON\n"
    "report stays in SI units.\n"
    "Options and files may come in any order; \"--\" ends the options (every\n"
    "later argument is a file). A long option may be shortened to any unique\n"
    "beginning.\n"
    "Exit status: 0 when every file was read, 1 when some file could not be\n"
    "read (the others are reported), 2 for a usage error.\n";

// The name the program was started by, without its folder.
std::string gProgram = "tarnvik-info";

// A usage error: the reason and where the help is, on standard error; status 2.
int usageError(const std::string& message) {
  // The status is returned rather than the program ended here, so main can leave with a plain
  // return of this call.
  std::cerr << gProgram << ": " << message << "\nTry '" << gProgram << " --help'.\n";
  return 2;
}

// Accepts a whole number from 0 up. The end pointer must reach the end of the text, which turns
// away "12x", and errno shows a number too large for long; strtol does not clear it on success, so
// it is set to 0 beforehand.
bool parseIndex(const char* text, long& value) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return errno == 0 && *end == '\0' && value >= 0;
}

// A split length: a positive decimal number (of the distance unit).
bool parseLength(const char* text, double& value) {
  // The whole text must be a number: "2.5" passes and "2.5km" does not. The limits at the end also
  // turn away "inf" and "nan", which strtod accepts.
  if (!text || !*text || *text == '-') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text, &end);
  return errno == 0 && *end == '\0' && value > 0 && value < 1e7;
}

// A converter runs in a process group of its own, out of reach of the
// terminal's Ctrl+C: ending on a signal, this program stops it first.
void endOnSignal(int signal) {
  stopConverters();
  // The default action must be back before the raise, or this handler would be called again. Dying
  // by the signal itself lets the parent process see why the program ended.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

int main(int argc, char** argv) {
  // The reader's debug records would go to standard output among the report
  // lines; this program keeps them off.
  holmark_debug_filter = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // std::signal returns the former handling. A signal that was ignored at the start, as SIGHUP
    // is under nohup, is set back to ignored, so the program outlives its terminal.
    if (std::signal(signal, endOnSignal) == SIG_IGN) std::signal(signal, SIG_IGN);  // nohup
  }

  enum class Mode { Gpx, Stats, Splits, Map, Render } mode = Mode::Gpx;
  // Gpx is the mode when no option names one. This flag keeps the first mode option from clashing
  // with that default.
  bool modeSet = false;
  bool points = false;
  bool ways = false;
  bool haveAb = false;
  bool json = false;
  bool total = false;
  long ab[2] = {0, 0};
  Units units;
  bool unitsSet = false;
  double splitLength = 0;  // in the distance unit; 0 for one unit
  std::string renderOutput, renderSize;
  std::string demFolder;
  bool demHeights = false;
  bool landscape = false;
  std::vector<std::string> files;

  // The caller of exec chooses argv[0], so it may be missing or empty, and the built-in name then
  // stays. Trailing slashes go first so that the last slash left stands before the name:
  // "/usr/bin/tarnvik-info" gives "tarnvik-info".
  if (argc >= 1 && argv[0] && *argv[0]) {
    gProgram = argv[0];
    while (gProgram.size() > 1 && gProgram.back() == '/') gProgram.pop_back();
    const size_t slash = gProgram.rfind('/');
    if (slash != std::string::npos && slash + 1 < gProgram.size()) gProgram.erase(0, slash + 1);
  }
  // The codes start at 256, above the character codes, so a long option is never mistaken for a
  // short one. The error cases below rely on the same border.
  enum : int {
    kPoints = 256, kStats, kMap, kWays, kJson, kAb, kHelp, kVersion, kRender, kSize, kTotal,
    kDem, kDemHeights, kSplits, kUnits, kPace, kLandscape
  };
  static const struct option kLongOptions[] = {
      {"points", no_argument, nullptr, kPoints}, {"stats", no_argument, nullptr, kStats},
      {"map", no_argument, nullptr, kMap},       {"ways", no_argument, nullptr, kWays},
      {"json", no_argument, nullptr, kJson},     {"ab", required_argument, nullptr, kAb},
      {"help", no_argument, nullptr, kHelp},     {"version", no_argument, nullptr, kVersion},
      {"render", required_argument, nullptr, kRender}, {"size", required_argument, nullptr, kSize},
      {"total", no_argument, nullptr, kTotal},
      {"dem", required_argument, nullptr, kDem}, {"dem-heights", no_argument, nullptr, kDemHeights},
      {"splits", optional_argument, nullptr, kSplits}, {"units", required_argument, nullptr, kUnits},
      {"pace", no_argument, nullptr, kPace},
      {"landscape", no_argument, nullptr, kLandscape},
      {nullptr, 0, nullptr, 0},
  };
  // Gives the spelling of an option for messages: the long name when the code is in the table,
  // else a dash and the letter. The entry with a null name ends the search.
  const auto nameOf = [](int code) -> std::string {
    for (const struct option* o = kLongOptions; o->name; ++o)
      if (o->val == code) return std::string("--") + o->name;
    return std::string("-") + static_cast<char>(code);
  };
  opterr = 0;  // the messages are our own
  for (;;) {
    // The leading colon in ":h" makes a missing value come back as ':' instead of '?', so the two
    // errors can be told apart.
    const int code = getopt_long(argc, argv, ":h", kLongOptions, nullptr);
    if (code == -1) break;
    switch (code) {
      case 'h':
      case kHelp: std::cout << kUsage; return 0;
      case kVersion: std::cout << TARNVIK_VERSION_STRING << "\n"; return 0;
      case kStats:
      case kSplits:
      case kMap:
      case kRender: {
        // The four options share one case because they exclude each other, whichever comes first.
        const Mode wanted = code == kStats    ? Mode::Stats
                            : code == kSplits ? Mode::Splits
                            : code == kMap    ? Mode::Map
                                              : Mode::Render;
        // Naming the same mode twice is allowed; only a different one is an error.
        if (modeSet && mode != wanted) {
          const bool render = mode == Mode::Render || wanted == Mode::Render;
          if (mode == Mode::Splits || wanted == Mode::Splits)
            return usageError(render ? "--render excludes --splits"
                                     : "--splits excludes --stats and --map");
          return usageError(render ? "--render excludes --stats and --map"
                                   : "--stats and --map exclude each other");
        }
        // The split length is the next argument when it is a number.
        if (code == kSplits && optarg && !parseLength(optarg, splitLength))
          return usageError("--splits needs a distance above 0");
        // getopt_long hands over an optional value only when it is joined on, as in --splits=5. In
        // "--splits 5 a.gpx" the 5 is still the next argument, and optind must step over it or it
        // would count as a file. A track whose name is just a number therefore needs a path such
        // as ./5.
        if (code == kSplits && !optarg && optind < argc && parseLength(argv[optind], splitLength))
          ++optind;
        mode = wanted;
        modeSet = true;
        if (code == kRender) renderOutput = optarg;
        break;
      }
      // Kept as text for now; it is parsed once the mode is known to be Render.
      case kSize: renderSize = optarg; break;
      case kUnits:
        if (!parseUnitSystem(optarg, units.system))
          return usageError("--units needs metric, imperial or nautical");
        unitsSet = true;
        break;
      // --pace and --units set different members of units, so they combine in either order.
      case kPace:
        units.pace = true;
        unitsSet = true;
        break;
      case kLandscape: landscape = true; break;
      case kPoints: points = true; break;
      case kWays: ways = true; break;
      case kJson: json = true; break;
      case kTotal: total = true; break;
      case kDem: demFolder = optarg; break;
      case kDemHeights: demHeights = true; break;
      case kAb:
        // The second index is the next argument, taken here past getopt_long.
        if (optind >= argc || !parseIndex(optarg, ab[0]) || !parseIndex(argv[optind], ab[1]))
          return usageError("--ab needs two point indices");
        // Without this step B would be taken for a file: "--ab 10 20 a.gpx" must leave only a.gpx
        // to be read.
        ++optind;
        haveAb = true;
        break;
      case ':':
        // optopt holds the code of the option that lacks its value. --ab gets its own message
        // because it needs two numbers, not one.
        if (optopt == kAb) return usageError("--ab needs two point indices");
        return usageError("option '" + nameOf(optopt) + "' needs a value");
      default: {
        // Three cases arrive here and optopt tells them apart: a known long option given a value
        // it does not take, as in --json=1, an unknown letter, or 0 for a long name that is
        // unknown or ambiguous.
        if (optopt >= 256) return usageError("option '" + nameOf(optopt) + "' takes no value");
        if (optopt > 0) return usageError("unknown option '" + nameOf(optopt) + "'");
        // getopt_long has stepped past the unknown long option.
        const std::string text = argv[optind - 1];
        // A joined value is left out of the message, so --foo=3 is reported as --foo.
        return usageError("unknown option '" + text.substr(0, text.find('=')) + "'");
      }
    }
  }
  for (int i = optind; i < argc; ++i) files.push_back(argv[i]);

  // Combinations are judged only after the whole line is read, since options may come in any
  // order: --ways ahead of --map is fine.
  if (files.empty()) return usageError("no file given");
  if (points && mode != Mode::Gpx) return usageError("--points belongs to the GPX summary");
  if (ways && mode != Mode::Map) return usageError("--ways needs --map");
  if (haveAb && mode != Mode::Stats && mode != Mode::Splits && mode != Mode::Render)
    return usageError("--ab needs --stats, --splits or --render");
  if (json && mode != Mode::Stats && mode != Mode::Splits)
    return usageError("--json needs --stats or --splits");
  if (unitsSet && mode != Mode::Stats && mode != Mode::Splits && mode != Mode::Render)
    return usageError("--units and --pace need --stats, --splits or --render");
  if (total && mode != Mode::Stats) return usageError("--total needs --stats");
  if (total && haveAb) return usageError("--total excludes --ab");
  if (!renderSize.empty() && mode != Mode::Render) return usageError("--size needs --render");
  if (landscape && mode != Mode::Render) return usageError("--landscape needs --render");
  if (demHeights && demFolder.empty()) return usageError("--dem-heights needs --dem DIR");
  if (!demFolder.empty()) {
    if (mode == Mode::Map) return usageError("--dem belongs to tracks, not maps");
    if (!std::filesystem::is_directory(demFolder))
      return usageError("--dem " + demFolder + ": not a folder");
    // The model is not a parameter of the report functions, so it has to be set before any of them
    // is called.
    useElevationForInfo(std::make_shared<const ElevationModel>(demFolder), demHeights);
  }
  if (mode == Mode::Render) {
    int width = kRenderDefaultWidth, height = kRenderDefaultHeight;
    if (!renderSize.empty() && !parseRenderSize(renderSize, width, height))
      return usageError("--size needs WIDTHxHEIGHT, each from 1 to " +
                        std::to_string(kRenderMaxSide));
    // An empty name is possible, since "--render=" counts as an option with a value.
    if (renderOutput.empty()) return usageError("--render needs a file name");
    if (files.size() > 2) return usageError("--render takes one track and at most one map");
    // The options checked next have a meaning only on the report page. With a picture they are
    // refused rather than silently ignored.
    const bool pdf = renderFormatOf(renderOutput) == RenderFormat::Pdf;
    if (landscape && !pdf) return usageError("--landscape belongs to the PDF report page");
    if (haveAb && !pdf) return usageError("--ab with --render belongs to the PDF report page");
    if (unitsSet && !pdf)
      return usageError("--units and --pace with --render belong to the PDF report page");
    RenderReport report;
    report.landscape = landscape;
    // Without --ab the report keeps its own markers of -1. Copying the zeros from ab would ask for
    // a section at point 0.
    if (haveAb) {
      report.markA = ab[0];
      report.markB = ab[1];
    }
    report.units = units;
    // An empty map name leaves the search for a map to infoRender.
    return infoRender(renderOutput, width, height, files[0], files.size() > 1 ? files[1] : "",
                      std::cerr, report);
  }
  size_t fromInput = 0;
  // Each comparison adds 0 or 1. Standard input is used up by its first reader, so a second "-"
  // would find nothing left.
  for (const std::string& file : files) fromInput += file == kStandardInput;
  if (fromInput > 0 && mode == Mode::Map) return usageError("--map reads files, not standard input");
  if (fromInput > 1) return usageError("standard input can be read only once");

  // A null pointer means no section to the functions below; the zeros in ab would be a real range.
  const long* section = haveAb ? ab : nullptr;
  // With metric units --splits 5 gives 5 * 1000 = 5000 metres. A length of 0 stays 0, and
  // infoSplits then takes its default.
  const double splitMetres = splitLength * distanceUnitMetres(units.system);
  int status = 0;
  if (mode == Mode::Map) {
    for (const std::string& file : files) {
      // The name passes through infoField before it is written as a field of a tab-separated line.
      if (files.size() > 1) std::cout << "file\t" << infoField(file) << "\n";
      const int result = infoMap(file, ways, std::cout, std::cerr);
      if (result > status) status = result;  // a usage error (2) before a failure (1)
    }
  } else if (mode == Mode::Splits) {
    // The brackets and commas come from here and the objects from infoSplits, which writes one for
    // a failed file too, so the array stays well formed.
    if (json) std::cout << "[\n";
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string& file = files[i];
      if (json && i > 0) std::cout << ",\n";
      if (!json && files.size() > 1) std::cout << "file\t" << infoField(file) << "\n";
      const int result =
          infoSplits(file, section, splitMetres, units, json, std::cout, std::cerr);
      // The highest status wins: files that end in 0, 2 and 1 give 2, and later files are still
      // reported after a failure.
      if (result > status) status = result;
    }
    if (json) std::cout << "\n]\n";
  } else {
    // Track files (and folders of them), read in parallel.
    InfoManyRequest request;
    // Only Stats and Gpx reach this branch, and the check above refuses --json for Gpx, so Json
    // here means the statistics.
    request.report = json ? InfoReport::Json : mode == Mode::Stats ? InfoReport::Stats
                                                                   : InfoReport::Summary;
    request.points = points;
    // This points at main's own array, which outlives the call to infoMany.
    request.ab = section;
    request.total = total;
    request.units = units;
    status = infoMany(files, request, std::cout, std::cerr);
  }
  // A full disk or closed pipe may show only when the buffer is written out. In that case 1
  // replaces whatever status the files gave.
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "tarnvik-info: cannot write the report\n";
    return 1;
  }
  return status;
}
