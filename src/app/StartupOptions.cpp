// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StartupOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <system_error>

#include <getopt.h>

#include <SDL.h>

#include "app/Locale.h"
#include "tarnvik_version.h"

#ifndef TARNVIK_BUILD_MARKER
#error "the build names the marker file of its programs (TARNVIK_BUILD_MARKER)"
#endif
// Turns the command line into StartupOptions and from that decides where the assets lie and which
// track and map come first. parseStartupOptions() checks the options and collects the file
// arguments, and chooseInitialContent() later sorts those files into tracks and a map, both using
// isMapFileName() so that they agree. The asset functions share two variables: the folder that
// assetPath() builds on, which setAssetFolder() must set before paths are asked for if "data" is
// not right, and the list of missing files that reportMissingAsset() fills and takeMissingAssets()
// empties.
const char* const kBuildTreeMarker = TARNVIK_BUILD_MARKER;

std::string programNameOf(const char* argv0) {
  if (!argv0 || !*argv0) return "tarnvik";
  std::string name = argv0;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  // "/usr/bin/viewer" gives "viewer". A name of "/" alone has nothing after its slash and is
  // returned as it is.
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos && slash + 1 < name.size()) name.erase(0, slash + 1);
  return name;
}

std::string startupUsageError(const std::string& program, const std::string& reason) {
  return program + ": " + reason + "\nTry '" + program + " --help'.\n";
}

std::string startupHelpText(const std::string& program) {
  // The literals are joined at compile time, so TARNVIK_DEFAULT_OVERPASS_URL has to be a string
  // literal too. The limits of the window size and the demo speed are written out here as text,
  // while the parser takes them from constants, so a changed limit has to be changed in both
  // places.
  return "Usage: " + program +
         " [--window-size WIDTHxHEIGHT|fullscreen] [--testmode] [--log FILE]\n"
         "       [--demo-speed N] [--no-settings] [--dem DIR] [--] [TRACK.gpx|FOLDER]...\n"
         "       [MAP.osm]\n"
         "\n"
         "Shows a GPS track (GPX) as a three-dimensional line over an OpenStreetMap\n"
         "background. Without a file, a sample walk on the default map.\n"
         "\n"
         "  TRACK.gpx              a track file (several, and folders of them, are shown\n"
         "                         together); its map is TRACK.osm beside it, else\n"
         "                         the map in the cache folder, else a download of the\n"
         "                         track's area, stored beside the track (in the cache\n"
         "                         folder when that folder cannot be written)\n"
         "  MAP.osm                a map to show instead, OSM XML or a .osm.pbf extract\n"
         "                         or an .mbtiles tile file\n"
         "                         (a first file ending in .osm, .xml or .pbf is a map\n"
         "                         for the sample walk)\n"
         "  --window-size WxH      window size, 850x650 to 8192x8192\n"
         "  --window-size fullscreen  start in desktop fullscreen\n"
         "  --log FILE             write standard output, standard error and the log,\n"
         "                         with every status line, to FILE (emptied first)\n"
         "  --testmode             run the self-test tour; exit status 0 when it passes\n"
         "  --demo-speed N         pace of the self-test tour, 0.1 to 100 (default 1)\n"
         "  --no-settings          start with the default settings and remember nothing\n"
         "  --dem DIR              the folder of SRTM elevation files (N47E011.hgt,\n"
         "                         N47E011.hgt.zip; default $XDG_DATA_HOME/tarnvik/dem)\n"
         "  -h, --help             show this help and exit\n"
         "  --version              show the version and exit\n"
         "  --                     end of the options: every later argument is a file\n"
         "\n"
         "An option's value follows it as the next argument or after \"=\"\n"
         "(--log=FILE); a long option may be shortened to any unique beginning.\n"
         "\n"
         "Keys:\n"
         "  Ctrl+O                 open a GPX file\n"
         "  Ctrl+E                 export the view, the graph or a report page (PNG,\n"
         "                         SVG, PDF)\n"
         "  Ctrl+Shift+O           add GPX files to those shown\n"
         "  Ctrl+N / Ctrl+P        open the next / previous track file of the folder\n"
         "  + / -                  zoom in / out (also on the keypad; = zooms in too)\n"
         "  Page Up / Page Down    cursor one point forward / back (ten with Ctrl)\n"
         "  Home / End             cursor to the first / last point\n"
         "  Escape                 reset the view\n"
         "  F11                    fullscreen on and off (with Ctrl, Alt or Shift: fit\n"
         "                         the window to the screen and back)\n"
         "  A / B                  set marker A / B at the cursor\n"
         "  W, H, D, M             point dots, height lines, direct A-B line, map\n"
         "                         background on and off\n"
         "  L                      map legend on and off\n"
         "  P                      places (the file's waypoints) on the map on and off\n"
         "  C                      keep the cursor centred\n"
         "  F                      turn the view so that the direction of travel is up\n"
         "  X                      next x-axis of the graph (distance, time, clock time,\n"
         "                         point number)\n"
         "  T                      next track colouring (one colour, speed, height,\n"
         "                         gradient, heart rate)\n"
         "  U                      next units (km, km/h; km, min/km; mi, mph; mi, min/mi;\n"
         "                         nmi, kn; nmi, min/nmi)\n"
         "  arrow keys             pan by 50 pixels\n"
         "  Delete / Ctrl+Delete   delete the point at the cursor / the points from A to B\n"
         "  Ctrl+K                 crop the track to the points from A to B\n"
         "  Ctrl+G / Ctrl+T        split the track at the cursor into two segments / two\n"
         "                         tracks\n"
         "  Ctrl+J                 join the track with the next one\n"
         "  Ctrl+R                 reverse the track\n"
         "  Ctrl+U                 list the spikes; again: remove them\n"
         "  Ctrl+Z                 undo the last edit\n"
         "  Ctrl+Shift+Z, Ctrl+Y   redo the last edit undone\n"
         "  Ctrl+S / Ctrl+Shift+S  save the file / save it under another name\n"
         "\n"
         "Environment:\n"
         "  TARNVIK_OVERPASS_URL   the Overpass API interpreter that maps are downloaded\n"
         "                         from (default " TARNVIK_DEFAULT_OVERPASS_URL ")\n"
         "  XDG_CACHE_HOME         the cache folder is $XDG_CACHE_HOME/tarnvik/maps\n"
         "                         (default ~/.cache/tarnvik/maps)\n"
         "  TARNVIK_MAP_CACHE_MB   size limit of the cache folder's maps in MB (default\n"
         "                         1000); the maps used longest ago are removed first;\n"
         "                         the tiles of $XDG_CACHE_HOME/tarnvik/tiles have what\n"
         "                         the maps leave\n"
         "  TARNVIK_TILE_URL       a tile source for the run, made the background: a\n"
         "                         template with {z}, {x} and {y}, optional {s} and {r}\n"
         "  XDG_CONFIG_HOME        the settings are $XDG_CONFIG_HOME/tarnvik/settings.ini\n"
         "                         (default ~/.config/tarnvik/settings.ini)\n"
         "  TARNVIK_FILE_DIALOG    \"own\": the program's own file dialog, not the\n"
         "                         desktop's chooser (the XDG desktop portal)\n"
         "  XDG_DATA_HOME          the desktop's recent files, recently-used.xbel there\n"
         "                         (default ~/.local/share)\n"
         "  LANGUAGE, LANG         the language of the window (English, German)\n"
         "\n"
         "Exit status: 0 normal end or a passed self-test, 1 a fatal error or a failed\n"
         "self-test, 2 a usage error or a log file that cannot be written.\n"
         "\n"
         "Map data (c) OpenStreetMap contributors, ODbL 1.0,\n"
         "https://www.openstreetmap.org/copyright\n";
}

namespace {

std::filesystem::path gAssetFolder = "data";
std::vector<std::string> gMissingAssets;

constexpr int kMaxSide = 8192;
constexpr double kMinSpeed = 0.1;
constexpr double kMaxSpeed = 100;

// "--demo-speed" value: the whole text a finite number within the limits.
bool parseSpeed(const std::string& text, double& speed) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so "2x" is refused here because the end
  // pointer stays on the "x".
  if (end != text.c_str() + text.size()) return false;
  // The check for a finite number is needed for "nan", which strtod accepts and which is neither
  // below the minimum nor above the maximum.
  if (!std::isfinite(value) || value < kMinSpeed || value > kMaxSpeed) return false;
  speed = value;
  return true;
}

// "--window-size" value other than "fullscreen": WIDTH, a lower-case "x",
// HEIGHT, then nothing but white space.
bool parseWindowSize(const std::string& text, int& width, int& height) {
  // For "1280x720" the first extraction stops at the "x" and gives 1280, the second takes the "x",
  // the third gives 720. The extractions skip white space, so "1280 x 720" passes as well. A
  // number too large for an int makes its extraction fail.
  std::istringstream in(text);
  int w = 0;
  int h = 0;
  char separator = 0;
  if (!(in >> w)) return false;
  if (!(in >> separator) || separator != 'x') return false;
  if (!(in >> h)) return false;
  in >> std::ws;
  // Only the end of the text is asked for, not the stream's success: when the height is the last
  // thing in the text, skipping white space at the end may set the fail bit too. "1280x720p" is
  // refused because the "p" is left over.
  if (!in.eof()) return false;
  if (w < kMinWindowWidth || w > kMaxSide || h < kMinWindowHeight || h > kMaxSide) return false;
  // The results are stored only after all checks, so a refused size leaves the caller's values
  // untouched.
  width = w;
  height = h;
  return true;
}

// A limit as the messages write it ("0.1", "100").
std::string number(double value) {
  // A stream drops trailing zeros, where std::to_string would write 0.1 as "0.100000".
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

bool parseStartupOptions(int argc, char** argv, StartupOptions& options) {
  // The codes start at 256, above the value of any single character, so they cannot be confused
  // with 'h' or with the ':' and '?' that getopt_long returns. nameOf() and the error branch below
  // rely on this boundary to tell long options from short ones.
  enum : int { kWindowSize = 256, kTestmode, kLog, kDemoSpeed, kNoSettings, kHelp, kVersion, kDem };
  static const struct option kLongOptions[] = {
      {"window-size", required_argument, nullptr, kWindowSize},
      {"testmode", no_argument, nullptr, kTestmode},
      {"log", required_argument, nullptr, kLog},
      {"demo-speed", required_argument, nullptr, kDemoSpeed},
      {"no-settings", no_argument, nullptr, kNoSettings},
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {"dem", required_argument, nullptr, kDem},
      {nullptr, 0, nullptr, 0},
  };
  // The long name of an option's code ("--log"), for the messages.
  const auto nameOf = [](int code) -> std::string {
    if (code > 0 && code < 256) return std::string("-") + static_cast<char>(code);
    for (const struct option* o = kLongOptions; o->name; ++o)
      if (o->val == code) return std::string("--") + o->name;
    return std::string();
  };
  // Returns false so that a refusal can store its reason and leave the function in one statement.
  const auto fail = [&options](const std::string& reason) {
    options.error = reason;
    return false;
  };
  // The argument at `index`, up to its "=".
  const auto offending = [argv](int index) -> std::string {
    const std::string text = index > 0 && argv[index] ? argv[index] : "";
    // Cuts a value off the name, so "--colour=3" is reported as "--colour". Without "=", find
    // gives npos and the whole argument is kept.
    return text.substr(0, text.find('='));
  };

  bool logSet = false;
  bool sizeSet = false;
  // A fresh scan (glibc: optind 0 starts over), its messages our own.
  optind = 0;
  opterr = 0;
  for (;;) {
    // The leading ":" makes a missing value come back as ':' instead of '?', which keeps it apart
    // from an unknown option.
    const int code = getopt_long(argc, argv, ":h", kLongOptions, nullptr);
    if (code == -1) break;
    // optarg is null for an option without a value, and a std::string must not be built from null.
    const std::string value = optarg ? optarg : "";
    switch (code) {
      case 'h':
      // Nothing after this option is looked at, so an error later on the line does not keep the
      // help from being shown, while one before it has already been refused.
      case kHelp: options.help = true; return true;
      case kVersion: options.version = true; return true;
      case kTestmode:
        if (options.testmode) return fail("option '--testmode' given twice");
        options.testmode = true;
        break;
      case kLog:
        if (logSet) return fail("option '--log' given twice");
        // "--log=" arrives here with an empty value. An empty options.log means no redirection, so
        // accepting it would silently drop the request.
        if (value.empty()) return fail("option '--log' needs a file name");
        options.log = value;
        logSet = true;
        break;
      case kDemoSpeed:
        // Unlike "--log" and "--window-size", this option may be repeated, and the last value
        // counts. The same holds for "--dem".
        if (!parseSpeed(value, options.speed))
          return fail("invalid demo speed '" + value + "' (a number from " + number(kMinSpeed) +
                      " to " + number(kMaxSpeed) + ")");
        break;
      case kWindowSize:
        if (sizeSet) return fail("option '--window-size' given twice");
        sizeSet = true;
        options.windowSizeGiven = true;
        // "fullscreen" leaves the width and height at the values they had.
        if (value == "fullscreen") {
          options.fullscreen = true;
        } else if (!parseWindowSize(value, options.windowWidth, options.windowHeight)) {
          return fail("invalid window size '" + value + "' (WIDTHxHEIGHT from " +
                      std::to_string(kMinWindowWidth) + "x" + std::to_string(kMinWindowHeight) +
                      " to " + std::to_string(kMaxSide) + "x" + std::to_string(kMaxSide) +
                      ", or fullscreen)");
        }
        break;
      case kNoSettings: options.noSettings = true; break;
      case kDem:
        if (value.empty()) return fail("option '--dem' needs a folder");
        options.demFolder = value;
        break;
      case ':': return fail("option '" + nameOf(optopt) + "' needs a value");
      // getopt_long leaves the cause in optopt: for "--testmode=1" it is that option's code, 257,
      // for an unknown short option its character, and for an unknown long option 0. The order of
      // the tests follows from this.
      default:
        // An unknown short option, an unknown long one, or a value given to
        // an option that takes none.
        if (optopt >= 256) return fail("option '" + nameOf(optopt) + "' takes no value");
        // An ambiguous beginning also leaves 0 and falls through to the last message: "--de" fits
        // both "--demo-speed" and "--dem". "--dem" itself is an exact match and is accepted.
        if (optopt > 0) return fail("unknown option '" + nameOf(optopt) + "'");
        // (getopt_long has stepped past the unknown long option)
        return fail("unknown option '" + offending(optind - 1) + "'");
    }
  }
  bool map = false;
  // By now getopt_long has moved the file arguments behind the options, keeping their order, and
  // optind is the first of them. "a.gpx --testmode b.osm" therefore gives the files a.gpx and
  // b.osm.
  for (int i = optind; i < argc; ++i) {
    if (isMapFileName(argv[i])) {
      if (map) return fail(std::string("extra map '") + argv[i] + "' (at most one map)");
      map = true;
    }
    options.files.push_back(argv[i]);
  }
  return true;
}

std::filesystem::path resolveAssetDirectory(const std::filesystem::path& base) {
  // With an error code passed in, the file system queries return false instead of throwing, so a
  // folder that cannot be examined counts as absent. The code itself is not looked at.
  std::error_code error;
  if (std::filesystem::is_regular_file(base / kBuildTreeMarker, error)) {
    if (std::filesystem::is_directory(base / "data", error)) return base;
    // From "/work/build/bin" this names "/work". The path is returned with its ".." parts still in
    // it.
    const std::filesystem::path root = base / ".." / "..";
    if (std::filesystem::is_directory(root / "data", error)) return root;
  }
  // A program of the build tree gets here as well when neither data folder was found. "/usr/bin"
  // leads to "/usr/share/tarnvik"; the ".." is removed from the text alone, without following
  // symbolic links.
  const std::filesystem::path installed = base / ".." / "share" / "tarnvik";
  if (std::filesystem::is_directory(installed, error)) return installed.lexically_normal();
  return base;
}

std::filesystem::path assetFolderOf(const std::filesystem::path& directory) {
  std::error_code error;
  if (std::filesystem::is_directory(directory / "data", error)) return directory / "data";
  return directory;
}

void setAssetFolder(const std::filesystem::path& folder) { gAssetFolder = folder; }

std::string assetPath(const std::string& relative) {
  // The path operator replaces the folder altogether when its right side is absolute, so
  // `relative` has to be a relative path. The conversion to std::string relies on u8string()
  // returning one, as it does in C++17; in C++20 it returns a string of char8_t.
  return (gAssetFolder / std::filesystem::u8path(relative)).u8string();
}

void reportMissingAsset(const std::string& path) {
  SDL_Log("%s%s", _("Missing file: "), path.c_str());
  // Every report goes to the log, but a path enters the list once, however often it is asked for.
  // The path is passed to the log as an argument, so a "%" in it is not read as a format.
  if (std::find(gMissingAssets.begin(), gMissingAssets.end(), path) == gMissingAssets.end())
    gMissingAssets.push_back(path);
}

std::vector<std::string> takeMissingAssets() {
  std::vector<std::string> taken;
  // The swap empties the shared list, so a file reported again after this call is listed again.
  taken.swap(gMissingAssets);
  return taken;
}

std::string missingAssetsText(const std::vector<std::string>& paths) {
  if (paths.empty()) return std::string();
  std::string text = _("Missing file: ") + paths.front();
  if (paths.size() > 1) {
    // Three paths show the first one followed by " (and 2 more)". The number is put in by
    // replacing the two characters of "%s", and a translation without that mark is appended
    // unchanged.
    std::string more = _(" (and %s more)");
    const std::size_t at = more.find("%s");
    if (at != std::string::npos) more.replace(at, 2, std::to_string(paths.size() - 1));
    text += more;
  }
  return text;
}

void makeFileArgumentsAbsolute(std::vector<std::string>& files) {
  for (std::string& file : files) {
    std::error_code error;
    const std::filesystem::path absolute =
        std::filesystem::absolute(std::filesystem::u8path(file), error);
    if (!error) file = absolute.u8string();  // an empty name stays as it is
  }
}

bool isMapFileName(const std::string& path) {
  // Only the last extension counts, so "town.osm.pbf" is a map through ".pbf". The comparison is
  // case-sensitive, which makes "TOWN.OSM" a track, and a file named just ".osm" has no extension
  // at all.
  const std::string extension = std::filesystem::u8path(path).extension().u8string();
  return extension == ".osm" || extension == ".xml" || extension == ".pbf" ||
         extension == ".mbtiles";
}

InitialContent chooseInitialContent(const StartupOptions& options) {
  InitialContent content;
  // Tested before the files, so that file arguments have no influence on the self-test.
  if (options.testmode) {
    content.track = InitialContent::Track::TestTrack;
    content.map = InitialContent::Map::TestMap;
    return content;
  }
  if (options.files.empty()) return content;  // the sample on the default map
  std::vector<std::string> tracks;
  for (const std::string& file : options.files) {
    // The first map is kept and a further one goes into neither list; parseStartupOptions()
    // already refuses a second.
    if (isMapFileName(file) && content.mapFile.empty())
      content.mapFile = file;
    else if (!isMapFileName(file))
      tracks.push_back(file);
  }
  // Map::Default remains only when no file was given. With "a.gpx town.osm b.gpx" the map is
  // town.osm, trackFile is a.gpx and b.gpx goes to moreTrackFiles; without town.osm this becomes
  // Map::None.
  content.map = content.mapFile.empty() ? InitialContent::Map::None : InitialContent::Map::File;
  if (tracks.empty()) {
    content.track = InitialContent::Track::Sample;
    return content;
  }
  content.track = InitialContent::Track::File;
  // The return above guarantees at least one track, which front() and begin() + 1 need. With
  // exactly one, the range is empty and so is moreTrackFiles.
  content.trackFile = tracks.front();
  content.moreTrackFiles.assign(tracks.begin() + 1, tracks.end());
  return content;
}
