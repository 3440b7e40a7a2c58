// SPDX-License-Identifier: GPL-3.0-or-later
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
  std::vector<std::string> files;  // positional arguments, in order (at most one map)
  bool help = false;               // "-h", "--help": print the usage text, exit 0
  bool version = false;            // "--version": print the version string, exit 0
  std::string error;               // why the command line was refused (a usage error)
  bool windowSizeGiven = false;    // "--window-size" was given: it wins over the settings
  bool noSettings = false;         // "--no-settings": the defaults, nothing remembered
  std::string demFolder;           // "--dem DIR": the folder of elevation files
};

// The name the program was started by, without its folder: the last part of
// `argv0`, "tarnvik" when it is null or empty.
std::string programNameOf(const char* argv0);

// The text of a usage error, on standard error: "<program>: <reason>" and
// "Try '<program> --help'.", each on its own line.
std::string startupUsageError(const std::string& program, const std::string& reason);

// The text of "--help": the usage line under `program` (the name the program
// was started by, without its folder), the options, the keys, the files and
// the environment. Ends with a line break.
std::string startupHelpText(const std::string& program);

// Reads the command line argv[0 .. argc-1] into `options` the way GNU
// programs do (getopt_long): options and files in any order, "--opt=value" or
// "--opt value", a long option shortened to any unique beginning, "--" ending
// the options (every later argument is a file, "-h" too), "-" a file. Returns
// false for a usage error with its reason in `options.error`; `options` holds
// what was read up to it. "-h", "--help" and "--version" end the reading at
// once (with true). `argv` may be permuted (files moved behind the options).
bool parseStartupOptions(int argc, char** argv, StartupOptions& options);

// The file the build writes beside the programs it builds; an installed copy
// has none.
extern const char* const kBuildTreeMarker;

// The directory that start-up makes current, from `base` (the executable's
// directory). A program of the build tree (`base` holds kBuildTreeMarker):
// `base` itself when it has a "data" folder; else base/../.. when
// base/../../data is a directory (build/bin below the project root); else the
// data folder below the build folder, base/../share/tarnvik. Any other program
// (installed or unpacked, whatever its prefix) only looks at
// base/../share/tarnvik. `base` when the folder looked for is not there.
std::filesystem::path resolveAssetDirectory(const std::filesystem::path& base);

// The folder that holds the assets themselves (images/, the test files, the
// default map) in an asset directory: its "data" folder, or the directory
// itself when it has none (the installed data folder).
std::filesystem::path assetFolderOf(const std::filesystem::path& directory);

// Where the assets are read from for the rest of the run. Until start-up sets
// it, the folder is "data" relative to the current directory.
void setAssetFolder(const std::filesystem::path& folder);
// `relative` (for instance "images/logo.png") below the asset folder.
std::string assetPath(const std::string& relative);

// An asset that could not be read: written to the log at once and kept until
// takeMissingAssets() hands the list (in order, each once) to the status line.
void reportMissingAsset(const std::string& path);
std::vector<std::string> takeMissingAssets();
// The status line for missing assets: "Missing file: <path>", with
// " (and N more)" when there are several. Empty for none.
std::string missingAssetsText(const std::vector<std::string>& paths);

// Every file argument made absolute against the current directory (UTF-8 in,
// UTF-8 out). Call before the current directory changes.
void makeFileArgumentsAbsolute(std::vector<std::string>& files);

// The first content of the window: which track and which map start-up loads.
struct InitialContent {
  enum class Track { TestTrack, Sample, File } track = Track::Sample;
  enum class Map { TestMap, Default, File, None } map = Map::Default;
  std::string trackFile;  // for Track::File
  std::vector<std::string> moreTrackFiles;  // the other track files and folders, joining it
  std::string mapFile;    // for Map::File
};

// Test mode: the test track and test map (file arguments ignored). A file
// ending exactly in ".osm", ".xml" or ".pbf" is the map (the first one); the
// others are track files or folders, the first shown first, the rest joining
// it. No file: the sample on the default map; a map alone: the sample under
// it. Without a map the track's own map step decides (Map::None).
InitialContent chooseInitialContent(const StartupOptions& options);
// A file name the command line takes for a map: ending exactly in ".osm", ".xml" or ".pbf".
bool isMapFileName(const std::string& path);
