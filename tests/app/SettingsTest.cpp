// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file without a window: round trips, damaged contents (each
// with the defaults it gives and nothing else lost), the atomic writer, the
// store's coalescing, the window's place on the screens and its title.
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ScratchFolder.h"
#include "app/MainLayout.h"
#include "app/SettingsStore.h"
#include "tiles/TileSource.h"

namespace fs = std::filesystem;

namespace {

SettingsValues changedValues() {
  SettingsValues v;
  v.windowWidth = 1280;
  v.windowHeight = 800;
  v.windowPlaced = true;
  v.windowX = -40;
  v.windowY = 25;
  v.windowMaximised = true;
  v.gpxFolder = "/home/ann/Tracks 2026";
  v.osmFolder = " /odd \"folder\"\\ with\ttabs ";
  v.ownFileDialog = true;
  v.fileDialogWidth = 900;
  v.fileDialogHeight = 640;
  v.centerCursor = true;
  v.followDirection = true;
  v.showWaypoints = true;
  v.showHeight = true;
  v.showDirect = true;
  v.showMap = false;
  v.showPlaces = false;
  v.legend = SettingsValues::Legend::Hidden;
  v.trackColour = 4;
  v.graphData = 7;
  v.graphAxis = 2;
  v.modelHeights = true;
  v.demFolder = "/data/srtm tiles";
  v.units = 2;  // imperial
  v.pace = true;
  v.background = "OpenTopoMap";
  v.recentFiles = {"/a/ride=1.gpx", "/b/#walk.gpx", "/c/ärger.fit"};
  return v;
}

Settings parsed(const std::string& text) {
  Settings settings;
  settings.parse(text);
  return settings;
}

std::string readFile(const fs::path& path) {
  std::string text;
  readWholeFile(path.string(), text);
  return text;
}

}  // namespace

TEST(Settings, EmptyTextGivesTheDefaults) {
  const Settings settings = parsed("");
  EXPECT_TRUE(settings.values == SettingsValues());
  EXPECT_TRUE(settings.problems.empty());
}

TEST(Settings, RoundTripKeepsEveryValue) {
  Settings written;
  written.values = changedValues();
  const std::string text = written.text();
  const Settings read = parsed(text);
  EXPECT_TRUE(read.problems.empty()) << read.problems.front();
  EXPECT_TRUE(read.values == changedValues()) << text;
  // Written again unchanged, the text is the same.
  EXPECT_EQ(read.text(), text);
  // The defaults round-trip too.
  Settings defaults;
  EXPECT_TRUE(parsed(defaults.text()).values == SettingsValues()) << defaults.text();
}

TEST(Settings, TextNamesTheDocumentedKeys) {
  Settings settings;
  settings.values = changedValues();
  const std::string text = settings.text();
  for (const char* line :
       {"[window]\n", "width = 1280\n", "height = 800\n", "x = -40\n", "y = 25\n",
        "maximised = true\n", "[dialogs]\n", "gpx-folder = /home/ann/Tracks 2026\n",
        "own-file-dialog = true\n", "width = 900\n", "height = 640\n", "[options]\n", "legend = off\n", "places = false\n", "height = true\n",
        "direct-line = true\n", "center-cursor = true\n", "follow-direction = true\n",
        "waypoints = true\n", "map = false\n", "colouring = heart-rate\n",
        "units = imperial\n", "pace = true\n", "background = OpenTopoMap\n", "[graph]\n",
        "data = temperature\n", "axis = clock-time\n", "[elevation]\n", "heights = true\n",
        "folder = /data/srtm tiles\n", "[recent]\n", "file1 = /a/ride=1.gpx\n",
        "file3 = /c/ärger.fit\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

// Each damaged content: what it gives, and that the good lines around it are read.
TEST(Settings, DamagedContentsFallBackForWhatCannotBeRead) {
  struct Case {
    const char* name;
    std::string bad;                                 // lines put among good ones
    size_t problems;                                 // how many are reported
    std::function<void(SettingsValues&)> expected;  // the defaults changed by the good lines
  };
  const std::string good = "[options]\nplaces = false\n[window]\nheight = 700\n";
  auto goodValues = [](SettingsValues& v) {
    v.showPlaces = false;
    v.windowHeight = 700;
  };
  const std::vector<Case> cases = {
      {"no equals sign", "[window]\nwidth 1300\n", 1, goodValues},
      {"not a number", "[window]\nwidth = wide\n", 1, goodValues},
      {"number with rubbish", "[window]\nwidth = 1300px\n", 1, goodValues},
      {"too small", "[window]\nwidth = 20\n", 1, goodValues},
      {"too large", "[window]\nwidth = 99999999999999\n", 1, goodValues},
      {"bad flag", "[options]\nmap = perhaps\n", 1, goodValues},
      {"unknown colouring", "[options]\ncolouring = purple\n", 1, goodValues},
      {"unknown axis", "[graph]\naxis = 7\n", 1, goodValues},
      {"unknown legend", "[options]\nlegend = sometimes\n", 1, goodValues},
      {"unknown units", "[options]\nunits = furlongs\n", 1, goodValues},
      {"units in capitals", "[options]\nunits = Imperial\n", 1, goodValues},
      {"bad pace flag", "[options]\npace = fast\n", 1, goodValues},
      {"units by the locale", "[options]\nunits = auto\npace = yes\n", 0,
       [&](SettingsValues& v) {
         goodValues(v);
         v.pace = true;
       }},
      {"nautical units", "[options]\nunits = nautical\n", 0,
       [&](SettingsValues& v) {
         goodValues(v);
         v.units = 3;
       }},
      {"file dialog smaller than at first", "[dialogs]\nwidth = 400\nheight = 459\n", 2,
       goodValues},
      {"file dialog size", "[dialogs]\nwidth = 1000\nheight = 700\n", 0,
       [&](SettingsValues& v) {  // and the window's height stays the [window] one
         goodValues(v);
         v.fileDialogWidth = 1000;
         v.fileDialogHeight = 700;
       }},
      {"unclosed quote", "[dialogs]\ngpx-folder = \"/home\n", 1, goodValues},
      {"bad escape", "[dialogs]\ngpx-folder = \"/ho\\qme\"\n", 1, goodValues},
      {"broken header", "[window\nwidth = 1300\n", 1,
       [&](SettingsValues& v) {  // the width lies in the section before it: [window]
         goodValues(v);
         v.windowWidth = 1300;
       }},
      {"only x of the place", "[window]\nx = 10\n", 0, goodValues},
      {"unknown key in a known section", "[window]\nopacity = 0.5\n", 1, goodValues},
      {"foreign section", "[plugins]\nsomething = 1\n", 0, goodValues},
      {"recent file number out of range", "[recent]\nfile11 = /x.gpx\nfile0 = /y.gpx\n", 2,
       goodValues},
      {"binary rubbish", std::string("\x01\x02\xff\xfe=\n", 6), 1, goodValues},
      {"Windows line ends", "[window]\r\nwidth = 1300\r\n", 0,
       [&](SettingsValues& v) {
         goodValues(v);
         v.windowWidth = 1300;
       }},
  };
  for (const Case& c : cases) {
    const Settings settings = parsed(good + c.bad + "[graph]\ndata = speed\n");
    SettingsValues expected;
    c.expected(expected);
    expected.graphData = 1;
    EXPECT_TRUE(settings.values == expected) << c.name << "\n" << settings.text();
    EXPECT_EQ(settings.problems.size(), c.problems) << c.name;
  }
}

// The remembered size of the file dialog on screens of several sizes: cut to the screen,
// never below the first size.
TEST(Settings, FileDialogSizeFitsTheScreen) {
  const struct {
    int width, height, screenWidth, screenHeight, expectedWidth, expectedHeight;
  } cases[] = {
      {900, 640, 1920, 1080, 900, 640},   // fits
      {3000, 2000, 1920, 1080, 1920, 1080},  // left on a larger screen
      {3000, 640, 1280, 1024, 1280, 640},  // one side too wide
      {900, 640, 500, 400, 560, 460},     // a screen smaller than the first size
      {300, 200, 1920, 1080, 560, 460},   // below the first size
      {900, 640, 0, 0, 900, 640},         // screen unknown
  };
  for (const auto& c : cases) {
    int w = c.width;
    int h = c.height;
    fitFileDialogSize(w, h, c.screenWidth, c.screenHeight);
    EXPECT_EQ(w, c.expectedWidth) << c.width << "x" << c.height << " on " << c.screenWidth;
    EXPECT_EQ(h, c.expectedHeight) << c.width << "x" << c.height << " on " << c.screenWidth;
  }
}

TEST(Settings, UnknownLinesAreKeptWhenWrittenBack) {
  const std::string text =
      "# written by hand\n"
      "[window]\n"
      "width = 1300\n"
      "opacity = 0.5\n"
      "this line is broken\n"
      "\n"
      "[plugins]\n"
      "colour = teal\n"
      "[options]\n"
      "legend = off\n";
  Settings settings = parsed(text);
  EXPECT_EQ(settings.values.windowWidth, 1300);
  EXPECT_EQ(settings.values.legend, SettingsValues::Legend::Hidden);
  settings.values.windowWidth = 1500;
  settings.values.showMap = false;
  const std::string out = settings.text();
  for (const char* kept : {"# written by hand\n", "opacity = 0.5\n", "[plugins]\ncolour = teal\n",
                           "width = 1500\n", "legend = off\n", "map = false\n"})
    EXPECT_NE(out.find(kept), std::string::npos) << kept << " in\n" << out;
  EXPECT_EQ(out.find("this line is broken"), std::string::npos) << out;
  EXPECT_EQ(out.find("width = 1300"), std::string::npos) << out;
  // Read again, everything the program knows is there once.
  const Settings again = parsed(out);
  EXPECT_EQ(again.values.windowWidth, 1500);
  EXPECT_FALSE(again.values.showMap);
  EXPECT_EQ(again.values.legend, SettingsValues::Legend::Hidden);
}

// The user's tile sources are sections the settings do not know: written
// back as they were, every one of them, however often the section's name.
TEST(Settings, TileSourcesSurviveAWriteBack) {
  const std::string text =
      "[options]\nbackground = Cycle\n"
      "[tile source]\nname = Cycle\nurl = https://{s}.cycle.example/{z}/{x}/{y}.png\n"
      "[tile source]\nname = Topo\nurl = https://topo.example/{z}/{x}/{y}.png\nmax zoom = 17\n";
  Settings settings = parsed(text);
  EXPECT_EQ(settings.values.background, "Cycle");
  settings.values.background = "Topo";
  settings.values.windowWidth = 1400;
  const std::string out = settings.text();
  std::vector<std::string> problems;
  const std::vector<TileSource> sources = tileSourcesFromSettings(out, &problems);
  ASSERT_EQ(sources.size(), 2u) << out;
  EXPECT_EQ(sources[0].name, "Cycle");
  EXPECT_EQ(sources[1].name, "Topo");
  EXPECT_EQ(sources[1].maxZoom, 17);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(parsed(out).values.background, "Topo");
}

TEST(Settings, RecentFilesNewestFirstTenAtMost) {
  std::vector<std::string> recent;
  for (int i = 0; i < 12; ++i) addRecentFile(recent, "/t/" + std::to_string(i) + ".gpx");
  ASSERT_EQ(recent.size(), SettingsValues::kRecentFiles);
  EXPECT_EQ(recent.front(), "/t/11.gpx");
  EXPECT_EQ(recent.back(), "/t/2.gpx");
  addRecentFile(recent, "/t/5.gpx");  // opened again: moves to the front, once
  EXPECT_EQ(recent.front(), "/t/5.gpx");
  EXPECT_EQ(std::count(recent.begin(), recent.end(), "/t/5.gpx"), 1);
  EXPECT_EQ(recent.size(), SettingsValues::kRecentFiles);
  // Read back in the order of their numbers, duplicates once.
  const Settings read = parsed("[recent]\nfile2 = /b.gpx\nfile1 = /a.gpx\nfile3 = /a.gpx\n");
  EXPECT_EQ(read.values.recentFiles, (std::vector<std::string>{"/a.gpx", "/b.gpx"}));
}

TEST(Settings, FilePathFollowsXdgConfigHome) {
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const char* savedHome = std::getenv("HOME");
  const std::string config = savedConfig ? savedConfig : "";
  const std::string home = savedHome ? savedHome : "";
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  setenv("HOME", "/home/ann", 1);
  EXPECT_EQ(settingsFilePath(), "/cfg/tarnvik/settings.ini");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
  EXPECT_EQ(settingsFilePath(), "/home/ann/.config/tarnvik/settings.ini");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(settingsFilePath(), "/home/ann/.config/tarnvik/settings.ini");
  savedConfig ? setenv("XDG_CONFIG_HOME", config.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

TEST(Settings, FilesThatCannotBeReadGiveTheDefaults) {
  ScratchFolder folder;
  // Missing: the defaults, no problem.
  Settings missing = readSettingsFile((folder.dir / "none.ini").string());
  EXPECT_TRUE(missing.values == SettingsValues());
  EXPECT_TRUE(missing.problems.empty());
  // A folder in its place, a binary file: the defaults and one problem.
  fs::create_directory((folder.dir / "dir.ini").string());
  Settings directory = readSettingsFile((folder.dir / "dir.ini").string());
  EXPECT_TRUE(directory.values == SettingsValues());
  EXPECT_EQ(directory.problems.size(), 1u);
  folder.write("binary.ini", std::string("[window]\nwidth = 1300\n\0\0\0", 25));
  Settings binary = readSettingsFile((folder.dir / "binary.ini").string());
  EXPECT_TRUE(binary.values == SettingsValues());
  EXPECT_EQ(binary.problems.size(), 1u);
  // Unreadable (unless the tests run as root, who reads it anyway).
  folder.write("locked.ini", "[window]\nwidth = 1300\n");
  ::chmod((folder.dir / "locked.ini").string().c_str(), 0);
  Settings locked = readSettingsFile((folder.dir / "locked.ini").string());
  if (::geteuid() != 0) {
    EXPECT_TRUE(locked.values == SettingsValues());
    EXPECT_EQ(locked.problems.size(), 1u);
  }
  ::chmod((folder.dir / "locked.ini").string().c_str(), 0600);
}

TEST(Settings, AtomicWriteMakesTheFolderAndLeavesNoTemporaryFile) {
  ScratchFolder folder;
  const fs::path target = fs::path((folder.dir / "config").string()) / "tarnvik" / "settings.ini";
  std::string error;
  ASSERT_TRUE(writeFileAtomically(target.string(), "one\n", error)) << error;
  EXPECT_EQ(readFile(target), "one\n");
  struct stat made {};
  ASSERT_EQ(::stat(target.parent_path().c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0700u);
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(writeFileAtomically(target.string(), "two\n", error)) << error;
  EXPECT_EQ(readFile(target), "two\n");
  struct stat kept {};
  ASSERT_EQ(::stat(target.c_str(), &kept), 0);
  EXPECT_EQ(kept.st_mode & 0777, 0640u);  // the old file's permissions stay
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(target.parent_path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
  // A folder that cannot be written: false, the old file as it was.
  if (::geteuid() != 0) {
    ::chmod(target.parent_path().c_str(), 0500);
    EXPECT_FALSE(writeFileAtomically(target.string(), "three\n", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readFile(target), "two\n");
    ::chmod(target.parent_path().c_str(), 0700);
  }
}

TEST(SettingsStore, CoalescesAndFlushes) {
  ScratchFolder folder;
  const std::string path = (folder.dir / "settings.ini").string();
  std::vector<std::string> warnings;
  {
    SettingsStore store(path, "", [&](const std::string& w) { warnings.push_back(w); },
                        std::chrono::milliseconds(60000));
    store.save("first\n");
    // The first text goes out at once (no write for a whole interval before).
    for (int i = 0; i < 400 && store.settingsWrites() < 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(store.settingsWrites(), 1);
    // Within the interval, texts replace each other and wait.
    for (int i = 0; i < 50; ++i) store.save("text " + std::to_string(i) + "\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(store.settingsWrites(), 1);
    EXPECT_EQ(readFile(path), "first\n");
    // flush writes the latest one, once.
    store.flush();
    EXPECT_EQ(store.settingsWrites(), 2);
    EXPECT_EQ(readFile(path), "text 49\n");
    store.save("last\n");
  }  // the destructor flushes
  EXPECT_EQ(readFile(path), "last\n");
  EXPECT_TRUE(warnings.empty());
  // A file that cannot be written is named in a warning.
  {
    SettingsStore store((folder.dir / "settings.ini").string() + "/below-a-file.ini", "",
                        [&](const std::string& w) { warnings.push_back(w); });
    store.save("x\n");
    store.flush();
  }
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings.front().rfind("Settings not saved: ", 0), 0u) << warnings.front();
}

TEST(MainWindowPlace, RememberedPlaceStaysOnTheScreens) {
  const std::vector<LayoutRect> screens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  struct Case {
    LayoutRect wanted;
    bool placed;
    LayoutRect expected;
  };
  const Case cases[] = {
      {{100, 50, 1200, 800}, true, {100, 50, 1200, 800}},       // on the first screen
      {{2000, 100, 1100, 720}, true, {2000, 100, 1100, 720}},   // on the second
      {{2500, 500, 1100, 720}, true, {2100, 304, 1100, 720}},   // sticks out of the second
      {{9000, -5000, 1100, 720}, true, {820, 0, 1100, 720}},    // on no screen: the primary
      {{-500, 10, 1100, 720}, true, {0, 10, 1100, 720}},        // sticks out to the left
      {{0, 0, 4000, 3000}, true, {0, 0, 1920, 1080}},           // larger than the screen
      {{0, 0, 1200, 800}, false, {360, 140, 1200, 800}},        // size only: centred
      {{0, 0, 300, 200}, false, {535, 215, kMinWindowWidth, kMinWindowHeight}},
  };
  for (const Case& c : cases) {
    const LayoutRect r = placeWindowOnScreens(c.wanted, c.placed, screens);
    EXPECT_EQ(r.x, c.expected.x) << c.wanted.x << "," << c.wanted.y;
    EXPECT_EQ(r.y, c.expected.y) << c.wanted.x << "," << c.wanted.y;
    EXPECT_EQ(r.w, c.expected.w) << c.wanted.x << "," << c.wanted.y;
    EXPECT_EQ(r.h, c.expected.h) << c.wanted.x << "," << c.wanted.y;
  }
  // A screen smaller than the smallest window: the smallest window at its corner.
  const LayoutRect small = placeWindowOnScreens({50, 50, 1100, 720}, true, {{0, 0, 800, 600}});
  EXPECT_EQ(small.w, kMinWindowWidth);
  EXPECT_EQ(small.h, kMinWindowHeight);
  EXPECT_EQ(small.x, 0);
  EXPECT_EQ(small.y, 0);
}

TEST(MainWindowTitle, NamesTheFileShown) {
  EXPECT_EQ(mainWindowTitle("", "Tarnvik 0.1.0"), "Tarnvik 0.1.0");
  EXPECT_EQ(mainWindowTitle("/home/ann/walk.gpx", "Tarnvik 0.1.0"),
            "walk.gpx \u2014 Tarnvik 0.1.0");
  EXPECT_EQ(mainWindowTitle("/tracks/Ärger am Berg.fit", "T 1"), "Ärger am Berg.fit \u2014 T 1");
}
