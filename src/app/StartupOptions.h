// The viewer's command line and the start-up decisions that need no window:
// the option grammar, the asset directory, the file arguments made absolute
// and which track and map are loaded first.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/MainLayout.h"

// What the command line asked for. The entry point owns one for the whole run.
struct StartupOptions {
  int windowWidth = kWindowWidth;    // initial width of the main window, pixels
  int windowHeight = kWindowHeight;  // initial height, pixels
  bool fullscreen = false;         // start in desktop fullscreen
  bool testmode = false;           // run the self-test tour, outcome in the exit status
  std::string log;                 // log file (UTF-8); empty: no redirection
  double speed = 1.0;              // pace factor of the self-test tour, 0.1 to 100
  std::vector<std::string> files;  // positional arguments, at most two, in order
  bool help = false;               // "--help": print the usage text, exit 0
  bool version = false;            // "--version": print the version string, exit 0
};

// The usage text, ending with a line break.
extern const char* const kStartupUsage;

// Reads argv[1 .. argc-1] into `options`, left to right, option names compared
// exactly. Returns false for a usage error; `options` holds what was read up
// to it. "--help" and "--version" end the reading at once (with true).
bool parseStartupOptions(int argc, char** argv, StartupOptions& options);

// The directory whose "data" folder holds the run-time assets: `base` (the
// executable's directory) itself, or base/../.. when `base` has no "data"
// folder but base/../../data is a directory (the build layout, where the
// programs lie in build/bin below the project root).
std::filesystem::path resolveAssetDirectory(const std::filesystem::path& base);

// Every file argument made absolute against the current directory (UTF-8 in,
// UTF-8 out). Call before the current directory changes.
void makeFileArgumentsAbsolute(std::vector<std::string>& files);

// The first content of the window: which track and which map start-up loads.
struct InitialContent {
  enum class Track { TestTrack, Sample, File } track = Track::Sample;
  enum class Map { TestMap, Default, File, None } map = Map::Default;
  std::string trackFile;  // for Track::File
  std::string mapFile;    // for Map::File
};

// Test mode: the test track and test map (file arguments ignored). A first
// file ending exactly in ".osm" or ".xml": the sample under that map (a second
// file ignored). No file: the sample on the default map. Otherwise the first
// file as track and, when given, the second as its map whatever its extension
// (without one the track's own map step decides: Map::None).
InitialContent chooseInitialContent(const StartupOptions& options);
