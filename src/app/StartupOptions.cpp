#include "app/StartupOptions.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <system_error>

const char* const kStartupUsage =
    "Usage: tarnvik.bin [--window-size WIDTHxHEIGHT|fullscreen] [--testmode] [--log FILE] "
    "[--demo-speed N] [TRACK.gpx] [MAP.osm]\n";

namespace {

constexpr int kMaxSide = 8192;
constexpr double kMinSpeed = 0.1;
constexpr double kMaxSpeed = 100;

// "--demo-speed" value: the whole text a finite number within the limits.
bool parseSpeed(const std::string& text, double& speed) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return false;
  if (!std::isfinite(value) || value < kMinSpeed || value > kMaxSpeed) return false;
  speed = value;
  return true;
}

// "--window-size" value other than "fullscreen": WIDTH, a lower-case "x",
// HEIGHT, then nothing but white space.
bool parseWindowSize(const std::string& text, int& width, int& height) {
  std::istringstream in(text);
  int w = 0;
  int h = 0;
  char separator = 0;
  if (!(in >> w)) return false;
  if (!(in >> separator) || separator != 'x') return false;
  if (!(in >> h)) return false;
  in >> std::ws;
  if (!in.eof()) return false;
  if (w < kMinWindowWidth || w > kMaxSide || h < kMinWindowHeight || h > kMaxSide) return false;
  width = w;
  height = h;
  return true;
}

}  // namespace

bool parseStartupOptions(int argc, char** argv, StartupOptions& options) {
  bool logSet = false;
  bool sizeSet = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    const bool hasValue = i + 1 < argc && argv[i + 1];
    if (arg == "--help") {
      options.help = true;
      return true;
    }
    if (arg == "--version") {
      options.version = true;
      return true;
    }
    if (arg == "--testmode") {
      if (options.testmode) return false;
      options.testmode = true;
    } else if (arg == "--log") {
      if (logSet || !hasValue) return false;
      const std::string value = argv[++i];
      if (value.empty()) return false;
      options.log = value;
      logSet = true;
    } else if (arg == "--demo-speed") {
      if (!hasValue || !parseSpeed(argv[++i], options.speed)) return false;
    } else if (arg == "--window-size") {
      if (sizeSet || !hasValue) return false;
      sizeSet = true;
      const std::string value = argv[++i];
      if (value == "fullscreen") {
        options.fullscreen = true;
      } else if (!parseWindowSize(value, options.windowWidth, options.windowHeight)) {
        return false;
      }
    } else if (arg.compare(0, 2, "--") == 0) {
      return false;
    } else {
      if (options.files.size() >= 2) return false;
      options.files.push_back(arg);
    }
  }
  return true;
}

std::filesystem::path resolveAssetDirectory(const std::filesystem::path& base) {
  std::error_code error;
  if (std::filesystem::is_directory(base / "data", error)) return base;
  const std::filesystem::path root = base / ".." / "..";
  if (std::filesystem::is_directory(root / "data", error)) return root;
  return base;
}

void makeFileArgumentsAbsolute(std::vector<std::string>& files) {
  for (std::string& file : files) {
    std::error_code error;
    const std::filesystem::path absolute =
        std::filesystem::absolute(std::filesystem::u8path(file), error);
    if (!error) file = absolute.u8string();  // an empty name stays as it is
  }
}

InitialContent chooseInitialContent(const StartupOptions& options) {
  InitialContent content;
  if (options.testmode) {
    content.track = InitialContent::Track::TestTrack;
    content.map = InitialContent::Map::TestMap;
    return content;
  }
  if (options.files.empty()) return content;  // the sample on the default map
  const std::string extension = std::filesystem::u8path(options.files[0]).extension().u8string();
  if (extension == ".osm" || extension == ".xml") {
    content.track = InitialContent::Track::Sample;
    content.map = InitialContent::Map::File;
    content.mapFile = options.files[0];
    return content;
  }
  content.track = InitialContent::Track::File;
  content.trackFile = options.files[0];
  if (options.files.size() > 1) {
    content.map = InitialContent::Map::File;
    content.mapFile = options.files[1];
  } else {
    content.map = InitialContent::Map::None;
  }
  return content;
}
