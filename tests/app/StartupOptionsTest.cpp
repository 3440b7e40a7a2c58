// SPDX-License-Identifier: GPL-3.0-or-later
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
  // The parser gets a complete argument vector, so a program name takes the first slot and
  // {"--log", "x"} arrives as three entries. All strings go into storage before any pointer is
  // taken, because a vector that grows moves its strings and would leave the pointers dangling.
  std::vector<std::string> storage = {"tarnvik"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The loop runs by reference so that each pointer leads into storage itself. A loop over copies
  // would collect pointers to strings that end with each pass. The pointers hold until this
  // function returns.
  for (std::string& arg : storage) argv.push_back(arg.data());
  // A null entry closes the list, as in the argv that main receives. It is not part of the count,
  // which comes from storage and not from argv.
  argv.push_back(nullptr);
  return parseStartupOptions(static_cast<int>(storage.size()), argv.data(), options);
}

// Brackets keep the argument borders visible in a failure message: {"--window-size", ""} prints as
// "[--window-size][]", where plain joining would hide the empty argument. "1280x800 " likewise
// shows its trailing blank.
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

}  // namespace

// The numbers expected here come back in the tables below, where a row that sets no size still
// expects 1100 by 720 and one without a speed expects 1.0. A changed default therefore has to be
// changed in those rows too.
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

// Each row spells out the state of every field the loop compares, so an option that also disturbs
// another field fails its row. A repeated --demo-speed is accepted and the last value wins (2,
// then 10, gives 10), unlike --window-size, --log and --testmode, whose repetition is a usage
// error in a later table. The size limits are inclusive: 850x650 and 8192x8192 both pass, as do
// the speeds 0.1 and 100.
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
      // A single dash names a file.
      {{"-"}, 1100, 720, false, false, "", 1.0, {"-"}},
      // The value of --log is taken as it is, even when it looks like an option.
      {{"--log", "--testmode"}, 1100, 720, false, false, "--testmode", 1.0, {}},
      // A value after "=", an empty one for --window-size's own check.
      {{"--log=run.log"}, 1100, 720, false, false, "run.log", 1.0, {}},
      {{"--log=a=b.log"}, 1100, 720, false, false, "a=b.log", 1.0, {}},
      {{"--window-size=900x700"}, 900, 700, false, false, "", 1.0, {}},
      {{"--window-size=fullscreen"}, 1100, 720, true, false, "", 1.0, {}},
      {{"--demo-speed=5"}, 1100, 720, false, false, "", 5, {}},
      // A unique beginning of a long option.
      {{"--win", "900x700", "--test", "--demo=2"}, 900, 700, false, true, "", 2, {}},
      // Options after the files, and between them.
      {{"a.gpx", "--testmode", "b.osm", "--log", "t.log"}, 1100, 720, false, true, "t.log", 1.0,
       {"a.gpx", "b.osm"}},
      // "--" ends the options: what follows is a file, however it looks.
      {{"--"}, 1100, 720, false, false, "", 1.0, {}},
      {{"--", "-h"}, 1100, 720, false, false, "", 1.0, {"-h"}},
      {{"--testmode", "--", "--log", "-"}, 1100, 720, false, true, "", 1.0, {"--log", "-"}},
      {{"--testmode", "--log", "t.log", "--demo-speed", "5", "--window-size", "900x700",
        "track.gpx", "map.osm"},
       900, 700, false, true, "t.log", 5, {"track.gpx", "map.osm"}},
  };
  // A fresh options object per row keeps one row's results out of the next. A rejected row ends
  // the whole test through ASSERT_TRUE, since its fields would mean nothing, whereas a wrong field
  // is reported and the loop goes on.
  for (const auto& c : cases) {
    StartupOptions options;
    ASSERT_TRUE(parse(c.args, options)) << joined(c.args);
    EXPECT_EQ(options.windowWidth, c.width) << joined(c.args);
    EXPECT_EQ(options.windowHeight, c.height) << joined(c.args);
    EXPECT_EQ(options.fullscreen, c.fullscreen) << joined(c.args);
    EXPECT_EQ(options.testmode, c.testmode) << joined(c.args);
    EXPECT_EQ(options.log, c.log) << joined(c.args);
    // The speed goes through a conversion from text, so it is compared with a tolerance of a few
    // units in the last place and not bit for bit.
    EXPECT_DOUBLE_EQ(options.speed, c.speed) << joined(c.args);
    EXPECT_EQ(options.files, c.files) << joined(c.args);
  }
}

TEST(StartupOptions, TheSettingsOptions) {
  // "--no-settings" in any place; a window size given on the command line
  // wins over the remembered one.
  const struct {
    std::vector<std::string> args;
    bool noSettings;
    // True as soon as --window-size is present, also for "fullscreen", which names no width or
    // height.
    bool sizeGiven;
  } cases[] = {
      {{}, false, false},
      {{"--no-settings"}, true, false},
      {{"walk.gpx", "--no-settings"}, true, false},
      {{"--no-set", "--window-size=900x700"}, true, true},
      {{"--window-size", "fullscreen"}, false, true},
      {{"--", "--no-settings"}, false, false},
  };
  for (const auto& c : cases) {
    StartupOptions options;
    ASSERT_TRUE(parse(c.args, options)) << joined(c.args);
    EXPECT_EQ(options.noSettings, c.noSettings) << joined(c.args);
    // The flag is needed beside the width and height: "--window-size 1100x720" yields the same
    // numbers as no option at all, and only windowSizeGiven tells the two apart.
    EXPECT_EQ(options.windowSizeGiven, c.sizeGiven) << joined(c.args);
  }
}

// The folder is plain text to the parser: "/data/srtm" and "tiles" are expected back unchanged,
// relative or not. After "--" the same word is a file, so {"--", "--dem", "x"} leaves the folder
// empty and yields two files.
TEST(StartupOptions, TheElevationFolder) {
  const struct {
    std::vector<std::string> args;
    std::string folder;
    std::vector<std::string> files;
  } cases[] = {
      {{}, "", {}},
      {{"--dem", "/data/srtm", "walk.gpx"}, "/data/srtm", {"walk.gpx"}},
      {{"walk.gpx", "--dem=tiles"}, "tiles", {"walk.gpx"}},
      {{"--", "--dem", "x"}, "", {"--dem", "x"}},
  };
  for (const auto& c : cases) {
    StartupOptions options;
    ASSERT_TRUE(parse(c.args, options)) << joined(c.args);
    EXPECT_EQ(options.demFolder, c.folder) << joined(c.args);
    EXPECT_EQ(options.files, c.files) << joined(c.args);
  }
  // One object serves both failing calls, so the second one must replace the error of the first
  // and not append to it. The two messages differ because "--dem" at the end has no value at all,
  // while "--dem=" has one that is empty.
  StartupOptions options;
  EXPECT_FALSE(parse({"--dem"}, options));
  EXPECT_EQ(options.error, "option '--dem' needs a value");
  EXPECT_FALSE(parse({"--dem="}, options));
  EXPECT_EQ(options.error, "option '--dem' needs a folder");
}

TEST(StartupOptions, UsageErrorsAndTheirReasons) {
  // This text and the next start with the closing quote of the rejected value. A row supplies the
  // part up to that value, so "invalid window size '849x650" plus this text gives the full
  // message. The rows wrap it in std::string because two C strings cannot be joined with +.
  const char* const size = "' (WIDTHxHEIGHT from 850x650 to 8192x8192, or fullscreen)";
  const char* const speed = "' (a number from 0.1 to 100)";
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      // window size out of range, malformed, or repeated
      {{"--window-size", "849x650"}, "invalid window size '849x650" + std::string(size)},
      {{"--window-size", "850x649"}, "invalid window size '850x649" + std::string(size)},
      {{"--window-size", "8193x700"}, "invalid window size '8193x700" + std::string(size)},
      {{"--window-size", "1100x8193"}, "invalid window size '1100x8193" + std::string(size)},
      {{"--window-size", "1100X720"}, "invalid window size '1100X720" + std::string(size)},
      {{"--window-size", "1100x720x"}, "invalid window size '1100x720x" + std::string(size)},
      {{"--window-size", "1100"}, "invalid window size '1100" + std::string(size)},
      {{"--window-size", "x720"}, "invalid window size 'x720" + std::string(size)},
      {{"--window-size", ""}, "invalid window size '" + std::string(size)},
      {{"--window-size="}, "invalid window size '" + std::string(size)},
      {{"--window-size", "Fullscreen"}, "invalid window size 'Fullscreen" + std::string(size)},
      {{"--window-size"}, "option '--window-size' needs a value"},
      {{"--window-size", "900x700", "--window-size", "900x700"},
       "option '--window-size' given twice"},
      {{"--window-size", "fullscreen", "--window-size=fullscreen"},
       "option '--window-size' given twice"},
      // demo speed out of range or not entirely a finite number
      {{"--demo-speed", "0.09"}, "invalid demo speed '0.09" + std::string(speed)},
      {{"--demo-speed", "100.5"}, "invalid demo speed '100.5" + std::string(speed)},
      {{"--demo-speed", "abc"}, "invalid demo speed 'abc" + std::string(speed)},
      {{"--demo-speed", "5x"}, "invalid demo speed '5x" + std::string(speed)},
      {{"--demo-speed", "inf"}, "invalid demo speed 'inf" + std::string(speed)},
      {{"--demo-speed", "nan"}, "invalid demo speed 'nan" + std::string(speed)},
      {{"--demo-speed", ""}, "invalid demo speed '" + std::string(speed)},
      {{"--demo-speed", "-5"}, "invalid demo speed '-5" + std::string(speed)},
      {{"--demo-speed"}, "option '--demo-speed' needs a value"},
      // repeated flags, empty or missing log, values for flags
      {{"--testmode", "--testmode"}, "option '--testmode' given twice"},
      {{"--log", "a.log", "--log", "b.log"}, "option '--log' given twice"},
      {{"--log", ""}, "option '--log' needs a file name"},
      {{"--log="}, "option '--log' needs a file name"},
      {{"--log"}, "option '--log' needs a value"},
      {{"--testmode=yes"}, "option '--testmode' takes no value"},
      {{"--help=all"}, "option '--help' takes no value"},
      {{"--version=1"}, "option '--version' takes no value"},
      // unknown options, long and short, and a beginning that is no option's
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--bogus=1", "a.gpx"}, "unknown option '--bogus'"},
      {{"--verbose"}, "unknown option '--verbose'"},
      {{"--TESTMODE"}, "unknown option '--TESTMODE'"},
      {{"--testmodes"}, "unknown option '--testmodes'"},
      {{"-v", "x.gpx"}, "unknown option '-v'"},
      {{"a.gpx", "-x"}, "unknown option '-x'"},
      {{"---log", "a"}, "unknown option '---log'"},
      // a second map
      {{"a.gpx", "b.osm", "c.osm"}, "extra map 'c.osm' (at most one map)"},
      {{"a.gpx", "--", "b.osm", "c.pbf"}, "extra map 'c.pbf' (at most one map)"},
  };
  // A rejected row is checked with EXPECT_FALSE, so its error text is compared even if the parser
  // wrongly accepted it. Only that text is compared; the table sets no expectation for the other
  // fields after a failure.
  for (const auto& c : cases) {
    StartupOptions options;
    EXPECT_FALSE(parse(c.args, options)) << joined(c.args);
    EXPECT_EQ(options.error, c.reason) << joined(c.args);
  }
}

TEST(StartupOptions, HelpAndVersionEndTheReading) {
  // The vectors are typed out because a bare nested brace list gives the loop no type to deduce.
  // In the first two rows "--bogus" comes after the help option, and parsing still has to succeed,
  // so nothing behind it may be examined.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--testmode", "--help", "--bogus"},
        std::vector<std::string>{"--testmode", "-h", "--bogus"},
        std::vector<std::string>{"--testmode", "--he"}, std::vector<std::string>{"a.gpx", "-h"}}) {
    StartupOptions help;
    ASSERT_TRUE(parse(args, help)) << joined(args);
    EXPECT_TRUE(help.help) << joined(args);
  }
  StartupOptions help;
  ASSERT_TRUE(parse({"--testmode", "--help", "--bogus"}, help));
  // What was read before --help stays in force; it is not reset to the defaults.
  EXPECT_TRUE(help.testmode);

  StartupOptions version;
  // A second --testmode would normally be refused as given twice. Success here shows that reading
  // stopped at --version, before either of them.
  ASSERT_TRUE(parse({"--version", "--testmode", "--testmode"}, version));
  EXPECT_TRUE(version.version);

  // An error before them still counts.
  StartupOptions early;
  EXPECT_FALSE(parse({"--bogus", "--help"}, early));
  // After "--" they are files.
  StartupOptions files;
  ASSERT_TRUE(parse({"--", "--help"}, files));
  EXPECT_FALSE(files.help);
  EXPECT_EQ(files.files, std::vector<std::string>{"--help"});
}

// The program name appears twice in the message, at the front and in the suggested command, and
// each of the two lines ends with a newline.
TEST(StartupOptions, UsageErrorTextGivesTheReasonThenTheHelpOption) {
  EXPECT_EQ(startupUsageError("tarnvik", "unknown option '--bogus'"),
            "tarnvik: unknown option '--bogus'\nTry 'tarnvik --help'.\n");
  // The name is the last component of the path, with a trailing slash ignored: "/opt/x/bin/tv/"
  // gives "tv". An empty or null argv[0] falls back to "tarnvik", so the function has to cope with
  // a null pointer.
  const struct {
    const char* argv0;
    const char* name;
  } names[] = {
      {"/usr/bin/tarnvik", "tarnvik"}, {"tarnvik", "tarnvik"},
      {"./build/bin/tarnvik-dev", "tarnvik-dev"}, {"/opt/x/bin/tv/", "tv"},
      {"", "tarnvik"}, {nullptr, "tarnvik"},
  };
  // The null row is passed on as it is; only the failure message puts a readable text in its
  // place.
  for (const auto& n : names)
    EXPECT_EQ(programNameOf(n.argv0), n.name) << (n.argv0 ? n.argv0 : "(null)");
}

// The options are filled by hand, without the parser, and no files are created, so the choice
// rests on the testmode flag and the path texts alone. Paths ending in .osm, .xml or .pbf are
// taken as the map wherever they stand, and the others in the table count as tracks:
// "/d/area.osm.gz" ends in .gz and becomes the track. A track without a map gives Map::None, not
// the default map, which appears only when no file is named.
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
      // Several track files: the first is shown, the others join it.
      {false, {"/d/a.gpx", "/d/b.gpx"}, T::File, M::None, "/d/a.gpx", ""},
      {false, {"/d/a.gpx", "/d/b.gpx", "/d/m.pbf"}, T::File, M::File, "/d/a.gpx", "/d/m.pbf"},
      // A map alone: the sample under it; a map anywhere is the map.
      {false, {"/d/area.osm"}, T::Sample, M::File, "", "/d/area.osm"},
      {false, {"/d/area.xml", "/d/walk.gpx"}, T::File, M::File, "/d/walk.gpx", "/d/area.xml"},
      // Only the exact extensions count.
      {false, {"/d/area.OSM"}, T::File, M::None, "/d/area.OSM", ""},
      {false, {"/d/area.osm.gz"}, T::File, M::None, "/d/area.osm.gz", ""},
      // Test mode ignores the files.
      {true, {}, T::TestTrack, M::TestMap, "", ""},
      {true, {"/d/walk.gpx", "/d/area.osm"}, T::TestTrack, M::TestMap, "", ""},
  };
  // Paths are compared along with the kinds, so a row that expects no file also checks that the
  // path stays empty. In test mode both are empty even though files were given.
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

// The cases build on one folder tree and depend on their order, since folders made for one stay
// for the next. With the marker file in the executable's folder, data beside it or two levels up
// is considered; without the marker only ../share/tarnvik is, and the executable's own folder is
// the fallback in both situations.
TEST(StartupOptions, AssetDirectoryRule) {
  ScratchFolder root("tarnvik-startup-assets");
  const auto mark = [](const fs::path& bin) {
    // The folder has to exist first, because opening an output stream creates a file but no
    // directories. The stream is a temporary, so the marker is written and closed before the next
    // lookup.
    fs::create_directories(bin);
    std::ofstream(bin / kBuildTreeMarker) << "build tree\n";
  };
  // A program of the build tree with data beside it: its own folder.
  mark(root.dir / "beside");
  fs::create_directories(root.dir / "beside" / "data");
  EXPECT_EQ(resolveAssetDirectory(root.dir / "beside"), root.dir / "beside");
  // The build layout: project/build/bin with project/data.
  fs::create_directories(root.dir / "project" / "data");
  mark(root.dir / "project" / "build" / "bin");
  // Paths compare by their text, so the same folder spelled with ".." would count as different.
  // Making both sides canonical compares the real locations, which requires that they exist.
  EXPECT_EQ(fs::canonical(resolveAssetDirectory(root.dir / "project" / "build" / "bin")),
            fs::canonical(root.dir / "project"));
  // Both present: the executable's own data wins.
  fs::create_directories(root.dir / "project" / "build" / "bin" / "data");
  // Same call as before, now with a data folder next to the executable. The project's data is
  // still there, so the result shows which of the two comes first.
  EXPECT_EQ(resolveAssetDirectory(root.dir / "project" / "build" / "bin"),
            root.dir / "project" / "build" / "bin");
  // A build folder outside the source tree: its share/tarnvik.
  mark(root.dir / "out" / "bin");
  fs::create_directories(root.dir / "out" / "share" / "tarnvik");
  EXPECT_EQ(resolveAssetDirectory(root.dir / "out" / "bin"), root.dir / "out" / "share" / "tarnvik");
  // A file named data does not count.
  mark(root.dir / "filed" / "x" / "y");
  // This puts a plain file two levels above the marked folder, exactly where the build layout
  // would have its data folder. The lookup must test for a directory and not merely for existence.
  std::ofstream(root.dir / "filed" / "data") << "not a folder";
  EXPECT_EQ(resolveAssetDirectory(root.dir / "filed" / "x" / "y"),
            root.dir / "filed" / "x" / "y");
  // Nothing: the executable's folder.
  fs::create_directories(root.dir / "bare");
  EXPECT_EQ(resolveAssetDirectory(root.dir / "bare"), root.dir / "bare");
  // Installed under any prefix: prefix/bin with prefix/share/tarnvik, which
  // holds the assets themselves.
  fs::create_directories(root.dir / "prefix" / "bin");
  fs::create_directories(root.dir / "prefix" / "share" / "tarnvik" / "images");
  const fs::path installed = resolveAssetDirectory(root.dir / "prefix" / "bin");
  EXPECT_EQ(installed, root.dir / "prefix" / "share" / "tarnvik");
  // An installed folder holds images directly, so assetFolderOf returns it unchanged and adds no
  // "data" level.
  EXPECT_EQ(assetFolderOf(installed), installed);
  // Data folders where the build tree would have them do not lead an
  // installed program astray (/usr/bin/tarnvik and a folder /data).
  fs::create_directories(root.dir / "prefix" / "bin" / "data");
  // This folder lies two levels above prefix/bin, but also above out/bin. Made any earlier, it
  // would have given that marked build folder a second candidate. prefix/bin has no marker, so
  // none of these data folders may change its result.
  fs::create_directories(root.dir / "data");
  fs::create_directories(root.dir / "prefix" / "data");
  EXPECT_EQ(resolveAssetDirectory(root.dir / "prefix" / "bin"), installed);
  // Installed without its data: the executable's folder, not the project
  // root two levels up.
  fs::create_directories(root.dir / "lost" / "bin");
  // The data folder in the scratch root, made above, is still there and lies two levels above
  // lost/bin. Together with this one it tempts the lookup from both parent levels, while no
  // share/tarnvik exists to be found.
  fs::create_directories(root.dir / "lost" / "data");
  EXPECT_EQ(resolveAssetDirectory(root.dir / "lost" / "bin"), root.dir / "lost" / "bin");
}

// The asset folder and the list of missing files live outside this test, in state shared by the
// whole process. The first expectation holds only if nothing in the process has set the folder
// before.
TEST(StartupOptions, AssetPathsAndMissingAssets) {
  EXPECT_EQ(assetPath("images/logo.png"), "data/images/logo.png");  // before start-up sets it
  setAssetFolder("/usr/share/tarnvik");
  EXPECT_EQ(assetPath("images/logo.png"), "/usr/share/tarnvik/images/logo.png");
  // The starting value is put back so that later tests in the same process find the folder they
  // expect.
  setAssetFolder("data");

  EXPECT_EQ(missingAssetsText({}), "");
  reportMissingAsset("/p/images/logo.png");
  reportMissingAsset("/p/images/zoom_in.png");
  reportMissingAsset("/p/images/logo.png");  // reported twice, listed once
  // Taking the list also empties it, which the second call confirms. The result is therefore kept
  // in a variable for the text check below.
  const std::vector<std::string> missing = takeMissingAssets();
  EXPECT_EQ(missing, (std::vector<std::string>{"/p/images/logo.png", "/p/images/zoom_in.png"}));
  EXPECT_TRUE(takeMissingAssets().empty());
  EXPECT_EQ(missingAssetsText({"/p/data.osm"}), "Missing file: /p/data.osm");
  // Only the first path is named and the rest are counted: two entries give "(and 1 more)", while
  // a single entry gets no suffix.
  EXPECT_EQ(missingAssetsText(missing), "Missing file: /p/images/logo.png (and 1 more)");
}

TEST(StartupOptions, HelpTextUnderTheProgramsName) {
  const std::string help = startupHelpText("tarnvik");
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // test that does not search the whole text.
  EXPECT_EQ(help.rfind("Usage: tarnvik [--window-size", 0), 0u) << help;
  EXPECT_EQ(help.find("tarnvik.bin"), std::string::npos);
  // These are presence checks only, so the help text may be reordered or reworded around them. A
  // renamed option, key or environment variable must be changed here as well.
  for (const char* wanted : {"--window-size", "--testmode", "--log FILE", "--demo-speed N",
                             "-h, --help", "--version", "--log=FILE", "Ctrl+O", "Page Up", "F11", "A / B",
                             "TARNVIK_OVERPASS_URL", "XDG_CACHE_HOME", "TARNVIK_MAP_CACHE_MB",
                             "--no-settings", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "Exit status",
                             "OpenStreetMap contributors"}) {
    EXPECT_NE(help.find(wanted), std::string::npos) << wanted;
  }
  EXPECT_EQ(help.back(), '\n');
}

TEST(StartupOptions, FileArgumentsBecomeAbsoluteAgainstTheStartDirectory) {
  ScratchFolder scratch("tarnvik-startup-files");
  // The current directory belongs to the whole process, so it is remembered here and restored as
  // soon as the conversion is done. Otherwise later tests would run inside the scratch folder.
  const fs::path before = fs::current_path();
  fs::current_path(scratch.dir);
  std::vector<std::string> files = {"walk.gpx", "maps/area.osm", "/abs/x.gpx", "Weg ü.gpx"};
  // The conversion must run while the scratch folder is current, as relative names are resolved at
  // this moment: "walk.gpx" becomes the scratch path plus "walk.gpx". The test creates none of
  // these files, so they need not exist.
  makeFileArgumentsAbsolute(files);
  fs::current_path(before);
  EXPECT_EQ(files[0], (scratch.dir / "walk.gpx").u8string());
  EXPECT_EQ(files[1], (scratch.dir / "maps" / "area.osm").u8string());
  // A path that is already absolute must come through unchanged, whatever the current directory.
  EXPECT_EQ(files[2], "/abs/x.gpx");
  // The blank and the non-ASCII letter must survive the conversion. The expected path is taken as
  // UTF-8, the encoding in which the argument strings are compared here.
  EXPECT_EQ(files[3], (scratch.dir / "Weg ü.gpx").u8string());
}
