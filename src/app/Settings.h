// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's settings file: what the program remembers between runs (the
// window's place, the dialogs' folders, the options, the recent files) as a
// plain ini file of "[section]" headers and "key = value" lines. Reading
// never fails: what cannot be read keeps its default and is named in the
// problems; lines the program does not know (comments, keys of another
// version) are kept and written back as they were.
#pragma once

#include <string>
#include <vector>

#include "app/MainLayout.h"

// The first (and smallest) size of the program's own file dialog.
constexpr int kFileDialogWidth = 560;
constexpr int kFileDialogHeight = 460;

// The values of the settings, at their defaults.
struct SettingsValues {
  // The window's size and place when it is not maximised, screen pixels.
  int windowWidth = kWindowWidth;
  int windowHeight = kWindowHeight;
  bool windowPlaced = false;  // windowX and windowY hold a place (else centred)
  int windowX = 0;
  int windowY = 0;
  bool windowMaximised = false;  // fitted to the screen
  // The folder each file chooser was last left in; empty for none.
  std::string gpxFolder;
  std::string osmFolder;
  // The program's own file dialog even where the desktop offers its chooser.
  bool ownFileDialog = false;
  // The size the program's own file dialog was last left at, at least its first size.
  int fileDialogWidth = kFileDialogWidth;
  int fileDialogHeight = kFileDialogHeight;
  // The option boxes.
  bool centerCursor = false;
  bool followDirection = false;
  bool showWaypoints = false;
  bool showHeight = false;
  bool showDirect = false;
  bool showMap = true;
  bool showPlaces = true;
  bool modelHeights = false;  // every point's height from the elevation model
  // The folder of elevation files; empty for the default.
  std::string demFolder;
  enum class Legend { Auto, Shown, Hidden } legend = Legend::Auto;  // Auto: by canvas size
  // The selectors, as their item indices (TrackColour::Kind, TrackGraph::Mode,
  // GraphAxis::Kind).
  int trackColour = 0;
  int graphData = 0;
  int graphAxis = 0;
  // The units: 0 the locale's unit system, else UnitSystem + 1; speeds as a pace.
  int units = 0;
  bool pace = false;
  // The background by its tile source's name; empty: the vector map.
  std::string background;
  // The files opened last, newest first, at most kRecentFiles.
  std::vector<std::string> recentFiles;

  static constexpr size_t kRecentFiles = 10;

  bool operator==(const SettingsValues& o) const;
  bool operator!=(const SettingsValues& o) const { return !(*this == o); }
};

// The file dialog's remembered size made to fit a screen whose usable area is `screenWidth` x
// `screenHeight`: each side cut to the screen, never below the dialog's first size (a side
// of the screen unknown, 0 or less, cuts nothing).
void fitFileDialogSize(int& width, int& height, int screenWidth, int screenHeight);

// `path` first in `recent`, any other copy of it dropped, at most
// SettingsValues::kRecentFiles kept.
void addRecentFile(std::vector<std::string>& recent, const std::string& path);

class Settings {
 public:
  // Reads the text of a settings file. Every line that cannot be read (no
  // "=", an unknown section or key kept aside, a value out of range) leaves
  // its setting at the default and adds a problem ("line 3: ..."); the
  // rest is read.
  void parse(const std::string& text);
  // The file's text for `values`: the lines read by parse in their order,
  // with the known keys set to `values` (those missing added to their
  // sections), unknown keys and comments as they were, unreadable lines
  // dropped.
  std::string text() const;

  SettingsValues values;
  std::vector<std::string> problems;  // what parse could not read, one text each

 private:
  // A line of the file as read: a section header, an entry, or anything
  // else kept verbatim (comments, blank lines, unknown entries).
  struct Line {
    std::string section;  // the section it lies in ("" before the first header)
    std::string key;      // a known key; empty for a line kept verbatim
    std::string raw;      // the line as read, for one kept verbatim
    bool header = false;  // a "[section]" line (raw holds it)
  };
  std::vector<Line> mLines;
};

// The settings file: $XDG_CONFIG_HOME/tarnvik/settings.ini, with
// ~/.config for an unset or relative XDG_CONFIG_HOME. Empty when neither
// it nor HOME is set.
std::string settingsFilePath();

// Reads the settings file at `path`: a missing file gives the defaults and
// no problem; an unreadable one the defaults and one problem.
Settings readSettingsFile(const std::string& path);

// The whole content of the file at `path`; false when it cannot be read.
bool readWholeFile(const std::string& path, std::string& text);

// Writes `text` to `path` atomically: a temporary file in the same folder,
// flushed to the disk, renamed over `path`; the folder is made (mode 0700)
// when missing. False with `error` set when it could not be written (the
// old file then stays as it was).
bool writeFileAtomically(const std::string& path, const std::string& text, std::string& error);
