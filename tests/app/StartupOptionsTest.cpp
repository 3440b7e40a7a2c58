#include "app/StartupOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// Runs the parser over the arguments after the program name.
bool parse(const std::vector<std::string>& args, StartupOptions& options) {
  std::vector<std::string> storage = {"tarnvik"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return parseStartupOptions(static_cast<int>(storage.size()), argv.data(), options);
}

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

}  // namespace

TEST(StartupOptions, DefaultsWithoutArguments) {
  StartupOptions options;
  ASSERT_TRUE(parse({}, options));
  EXPECT_EQ(options.windowWidth, 1100);
  EXPECT_EQ(options.windowHeight, 720);
  EXPECT_FALSE(options.fullscreen);
  EXPECT_FALSE(options.testmode);
  EXPECT_EQ(options.log, "");
  EXPECT_DOUBLE_EQ(options.speed, 1.0);
  EXPECT_TRUE(options.files.empty());
  EXPECT_FALSE(options.help);
  EXPECT_FALSE(options.version);
}

TEST(StartupOptions, AcceptedCommandLines) {
  const struct {
    std::vector<std::string> args;
    int width, height;
    bool fullscreen, testmode;
    const char* log;
    double speed;
    std::vector<std::string> files;
  } cases[] = {
      {{"--window-size", "850x650"}, 850, 650, false, false, "", 1.0, {}},
      {{"--window-size", "8192x8192"}, 8192, 8192, false, false, "", 1.0, {}},
      {{"--window-size", "1280x800 "}, 1280, 800, false, false, "", 1.0, {}},
      {{"--window-size", "fullscreen"}, 1100, 720, true, false, "", 1.0, {}},
      {{"--testmode"}, 1100, 720, false, true, "", 1.0, {}},
      {{"--log", "run.log"}, 1100, 720, false, false, "run.log", 1.0, {}},
      {{"--demo-speed", "0.1"}, 1100, 720, false, false, "", 0.1, {}},
      {{"--demo-speed", "100"}, 1100, 720, false, false, "", 100, {}},
      {{"--demo-speed", "2", "--demo-speed", "10"}, 1100, 720, false, false, "", 10, {}},
      {{"--demo-speed", "1e1"}, 1100, 720, false, false, "", 10, {}},
      {{"a.gpx"}, 1100, 720, false, false, "", 1.0, {"a.gpx"}},
      {{"a.gpx", "b.osm"}, 1100, 720, false, false, "", 1.0, {"a.gpx", "b.osm"}},
      // A single dash, or one dash in front, names a file.
      {{"-"}, 1100, 720, false, false, "", 1.0, {"-"}},
      {{"-v", "x.gpx"}, 1100, 720, false, false, "", 1.0, {"-v", "x.gpx"}},
      // The value of --log is taken as it is, even when it looks like an option.
      {{"--log", "--testmode"}, 1100, 720, false, false, "--testmode", 1.0, {}},
      {{"--testmode", "--log", "t.log", "--demo-speed", "5", "--window-size", "900x700",
        "track.gpx", "map.osm"},
       900, 700, false, true, "t.log", 5, {"track.gpx", "map.osm"}},
  };
  for (const auto& c : cases) {
    StartupOptions options;
    ASSERT_TRUE(parse(c.args, options)) << joined(c.args);
    EXPECT_EQ(options.windowWidth, c.width) << joined(c.args);
    EXPECT_EQ(options.windowHeight, c.height) << joined(c.args);
    EXPECT_EQ(options.fullscreen, c.fullscreen) << joined(c.args);
    EXPECT_EQ(options.testmode, c.testmode) << joined(c.args);
    EXPECT_EQ(options.log, c.log) << joined(c.args);
    EXPECT_DOUBLE_EQ(options.speed, c.speed) << joined(c.args);
    EXPECT_EQ(options.files, c.files) << joined(c.args);
  }
}

TEST(StartupOptions, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      // window size out of range, malformed, or repeated
      {"--window-size", "849x650"},
      {"--window-size", "850x649"},
      {"--window-size", "8193x700"},
      {"--window-size", "1100x8193"},
      {"--window-size", "1100X720"},
      {"--window-size", "1100x720x"},
      {"--window-size", "1100"},
      {"--window-size", "x720"},
      {"--window-size", ""},
      {"--window-size", "Fullscreen"},
      {"--window-size"},
      {"--window-size", "900x700", "--window-size", "900x700"},
      {"--window-size", "fullscreen", "--window-size", "fullscreen"},
      // demo speed out of range or not entirely a finite number
      {"--demo-speed", "0.09"},
      {"--demo-speed", "100.5"},
      {"--demo-speed", "abc"},
      {"--demo-speed", "5x"},
      {"--demo-speed", "inf"},
      {"--demo-speed", "nan"},
      {"--demo-speed", ""},
      {"--demo-speed", "-5"},
      {"--demo-speed"},
      // repeated flags, empty or missing log, unknown options, a third file
      {"--testmode", "--testmode"},
      {"--log", "a.log", "--log", "b.log"},
      {"--log", ""},
      {"--log"},
      {"--verbose"},
      {"--TESTMODE"},
      {"--"},
      {"a.gpx", "b.osm", "c.gpx"},
  };
  for (const auto& args : cases) {
    StartupOptions options;
    EXPECT_FALSE(parse(args, options)) << joined(args);
  }
}

TEST(StartupOptions, HelpAndVersionEndTheReading) {
  StartupOptions help;
  ASSERT_TRUE(parse({"--testmode", "--help", "--bogus"}, help));
  EXPECT_TRUE(help.help);
  EXPECT_TRUE(help.testmode);

  StartupOptions version;
  ASSERT_TRUE(parse({"--version", "--testmode", "--testmode"}, version));
  EXPECT_TRUE(version.version);

  // An error before them still counts.
  StartupOptions early;
  EXPECT_FALSE(parse({"--bogus", "--help"}, early));
}

TEST(StartupOptions, UsageTextNamesEveryOption) {
  EXPECT_STREQ(kStartupUsage,
               "Usage: tarnvik.bin [--window-size WIDTHxHEIGHT|fullscreen] [--testmode] "
               "[--log FILE] [--demo-speed N] [--no-settings] [TRACK.gpx] [MAP.osm]\n");
}

TEST(StartupOptions, InitialContentFollowsTheFileArguments) {
  using T = InitialContent::Track;
  using M = InitialContent::Map;
  const struct {
    bool testmode;
    std::vector<std::string> files;
    T track;
    M map;
    const char* trackFile;
    const char* mapFile;
  } cases[] = {
      {false, {}, T::Sample, M::Default, "", ""},
      {false, {"/d/walk.gpx"}, T::File, M::None, "/d/walk.gpx", ""},
      {false, {"/d/walk.gpx", "/d/area.osm"}, T::File, M::File, "/d/walk.gpx", "/d/area.osm"},
      // The second file is the map whatever its extension.
      {false, {"/d/a.gpx", "/d/b.gpx"}, T::File, M::File, "/d/a.gpx", "/d/b.gpx"},
      // A map first: the sample under it, a second file ignored.
      {false, {"/d/area.osm"}, T::Sample, M::File, "", "/d/area.osm"},
      {false, {"/d/area.xml", "/d/walk.gpx"}, T::Sample, M::File, "", "/d/area.xml"},
      // Only the exact extensions count.
      {false, {"/d/area.OSM"}, T::File, M::None, "/d/area.OSM", ""},
      {false, {"/d/area.osm.gz"}, T::File, M::None, "/d/area.osm.gz", ""},
      // Test mode ignores the files.
      {true, {}, T::TestTrack, M::TestMap, "", ""},
      {true, {"/d/walk.gpx", "/d/area.osm"}, T::TestTrack, M::TestMap, "", ""},
  };
  for (const auto& c : cases) {
    StartupOptions options;
    options.testmode = c.testmode;
    options.files = c.files;
    const InitialContent content = chooseInitialContent(options);
    EXPECT_EQ(content.track, c.track) << joined(c.files);
    EXPECT_EQ(content.map, c.map) << joined(c.files);
    EXPECT_EQ(content.trackFile, c.trackFile) << joined(c.files);
    EXPECT_EQ(content.mapFile, c.mapFile) << joined(c.files);
  }
}

TEST(StartupOptions, AssetDirectoryRule) {
  ScratchFolder root("tarnvik-startup-assets");
  // root/data beside the executable's folder: the folder itself.
  fs::create_directories(root.dir / "beside" / "data");
  EXPECT_EQ(resolveAssetDirectory(root.dir / "beside"), root.dir / "beside");
  // The build layout: project/build/bin with project/data.
  fs::create_directories(root.dir / "project" / "data");
  fs::create_directories(root.dir / "project" / "build" / "bin");
  EXPECT_EQ(fs::canonical(resolveAssetDirectory(root.dir / "project" / "build" / "bin")),
            fs::canonical(root.dir / "project"));
  // Both present: the executable's own data wins.
  fs::create_directories(root.dir / "project" / "build" / "bin" / "data");
  EXPECT_EQ(resolveAssetDirectory(root.dir / "project" / "build" / "bin"),
            root.dir / "project" / "build" / "bin");
  // A file named data does not count.
  fs::create_directories(root.dir / "filed" / "x" / "y");
  std::ofstream(root.dir / "filed" / "data") << "not a folder";
  EXPECT_EQ(resolveAssetDirectory(root.dir / "filed" / "x" / "y"),
            root.dir / "filed" / "x" / "y");
  // Neither: the executable's folder.
  fs::create_directories(root.dir / "bare");
  EXPECT_EQ(resolveAssetDirectory(root.dir / "bare"), root.dir / "bare");
  // Installed under any prefix: prefix/bin with prefix/share/tarnvik, which
  // holds the assets themselves.
  fs::create_directories(root.dir / "prefix" / "bin");
  fs::create_directories(root.dir / "prefix" / "share" / "tarnvik" / "images");
  const fs::path installed = resolveAssetDirectory(root.dir / "prefix" / "bin");
  EXPECT_EQ(installed, root.dir / "prefix" / "share" / "tarnvik");
  EXPECT_EQ(assetFolderOf(installed), installed);
  // The build-tree rules come first.
  fs::create_directories(root.dir / "prefix" / "bin" / "data");
  EXPECT_EQ(resolveAssetDirectory(root.dir / "prefix" / "bin"), root.dir / "prefix" / "bin");
  EXPECT_EQ(assetFolderOf(root.dir / "prefix" / "bin"), root.dir / "prefix" / "bin" / "data");
}

TEST(StartupOptions, AssetPathsAndMissingAssets) {
  EXPECT_EQ(assetPath("images/logo.png"), "data/images/logo.png");  // before start-up sets it
  setAssetFolder("/usr/share/tarnvik");
  EXPECT_EQ(assetPath("images/logo.png"), "/usr/share/tarnvik/images/logo.png");
  setAssetFolder("data");

  EXPECT_EQ(missingAssetsText({}), "");
  reportMissingAsset("/p/images/logo.png");
  reportMissingAsset("/p/images/zoom_in.png");
  reportMissingAsset("/p/images/logo.png");  // reported twice, listed once
  const std::vector<std::string> missing = takeMissingAssets();
  EXPECT_EQ(missing, (std::vector<std::string>{"/p/images/logo.png", "/p/images/zoom_in.png"}));
  EXPECT_TRUE(takeMissingAssets().empty());
  EXPECT_EQ(missingAssetsText({"/p/data.osm"}), "Missing file: /p/data.osm");
  EXPECT_EQ(missingAssetsText(missing), "Missing file: /p/images/logo.png (and 1 more)");
}

TEST(StartupOptions, HelpTextUnderTheProgramsName) {
  const std::string help = startupHelpText("tarnvik");
  EXPECT_EQ(help.rfind("Usage: tarnvik [--window-size", 0), 0u) << help;
  EXPECT_EQ(help.find("tarnvik.bin"), std::string::npos);
  for (const char* wanted : {"--window-size", "--testmode", "--log FILE", "--demo-speed N",
                             "--help", "--version", "Ctrl+O", "Page Up", "F11", "A / B",
                             "TARNVIK_OVERPASS_URL", "XDG_CACHE_HOME", "Exit status",
                             "OpenStreetMap contributors"}) {
    EXPECT_NE(help.find(wanted), std::string::npos) << wanted;
  }
  EXPECT_EQ(help.back(), '\n');
}

TEST(StartupOptions, FileArgumentsBecomeAbsoluteAgainstTheStartDirectory) {
  ScratchFolder scratch("tarnvik-startup-files");
  const fs::path before = fs::current_path();
  fs::current_path(scratch.dir);
  std::vector<std::string> files = {"walk.gpx", "maps/area.osm", "/abs/x.gpx", "Weg ü.gpx"};
  makeFileArgumentsAbsolute(files);
  fs::current_path(before);
  EXPECT_EQ(files[0], (scratch.dir / "walk.gpx").u8string());
  EXPECT_EQ(files[1], (scratch.dir / "maps" / "area.osm").u8string());
  EXPECT_EQ(files[2], "/abs/x.gpx");
  EXPECT_EQ(files[3], (scratch.dir / "Weg ü.gpx").u8string());
}
