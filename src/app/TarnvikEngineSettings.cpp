// SPDX-License-Identifier: GPL-3.0-or-later
// What the program remembers between runs: the settings put into the window
// at start, their changes handed to the settings store once a frame, the
// dialogs' folders, the recent files, and the window's title for the file
// shown.
#include "app/TarnvikEngine.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>

#include <SDL.h>

#include "GuiCheckBox.h"
#include "GuiComboBox.h"
#include "app/Locale.h"
#include "tarnvik_version.h"

namespace fs = std::filesystem;

namespace {

// The built-in sample is shown under a name of no folder ("sample.gpx");
// every file opened has an absolute path.
bool isFilePath(const std::string& path) {
  return !path.empty() && fs::u8path(path).is_absolute();
}

}  // namespace

void TarnvikEngine::useSettings(Settings settings, std::unique_ptr<SettingsStore> store) {
  const SettingsValues& v = settings.values;
  // Sets the engine's value and the check box together so that they agree. An id without a value
  // is skipped; one without a box gets the value alone.
  auto setOption = [this](int id, bool value) {
    const OptionControl opt = option(id);
    if (!opt.value) return;
    *opt.value = value;
    if (opt.box) {
      opt.box->mPressed = value;
      opt.box->invalidate();
    }
  };
  setOption(ID_CENTER_CURSOR, v.centerCursor);
  setOption(ID_FOLLOW_DIRECTION, v.followDirection);
  setOption(ID_SHOW_WAYPOINTS, v.showWaypoints);
  setOption(ID_SHOW_HEIGHT, v.showHeight);
  setOption(ID_SHOW_DIRECT, v.showDirect);
  setOption(ID_SHOW_MAP, v.showMap);
  setOption(ID_SHOW_PLACES, v.showPlaces);
  setOption(ID_MODEL_HEIGHTS, v.modelHeights);
  // The command line's folder, if any, wins over the settings' for this run.
  useElevationFolder(mState.elevation.given, v.demFolder);
  if (v.legend == SettingsValues::Legend::Auto) {
    mState.options.legendChoice = LegendChoice::Auto;
  } else {
    const bool shown = v.legend == SettingsValues::Legend::Shown;
    chooseLegend(shown);
    setOption(ID_SHOW_LEGEND, shown);
  }
  // The selectors as if chosen in their lists (an index beyond the list is left alone).
  for (const auto& [id, index] : {std::pair<int, int>{ID_TRACK_COLOUR, v.trackColour},
                                  {ID_STAT_CHOICE, v.graphData},
                                  {ID_GRAPH_AXIS, v.graphAxis}}) {
    // Null when the control is missing or is no combo box; that selector is then skipped. A list
    // of three entries takes 0 to 2.
    auto* combo = dynamic_cast<GuiComboBox*>(controlWidget(id));
    if (!combo || index < 0 || index >= static_cast<int>(combo->mItems.size())) continue;
    combo->setSelectedIndex(index, false);
    combo->invalidate();
    comboBoxChanged(id);
  }
  useUnitSettings(v.units, v.pace);
  chooseKeptBackground(v.background);
  mState.settings.gpxFolder = v.gpxFolder;
  mState.settings.osmFolder = v.osmFolder;
  mState.settings.ownFileDialog = v.ownFileDialog;
  mState.settings.fileDialogWidth = v.fileDialogWidth;
  mState.settings.fileDialogHeight = v.fileDialogHeight;
  mState.settings.recentFiles = v.recentFiles;
  // Fills the list from mState.settings.recentFiles, so it has to follow the assignment above.
  showRecentFiles();
  mState.settings.placed = v.windowPlaced;
  mState.settings.x = v.windowX;
  mState.settings.y = v.windowY;
  mState.settings.width = v.windowWidth;
  mState.settings.height = v.windowHeight;
  // Comes after the copies above: v refers into settings, and the move may leave its strings and
  // lists empty.
  mState.settings.file = std::move(settings);
  mState.settings.store = std::move(store);
  // The call is a toggle: on a window already expanded it would undo the state wanted here.
  if (v.windowMaximised && !mState.window.expanded) toggleMaximized();
  // What was read is what the file holds: it is written again only for a change.
  mState.settings.file.values = currentSettings();
}

// Gathers the values from the live state without changing it. It starts from the values last held
// for the file, so a field not set below keeps what was read. keepSettings() compares the result
// with those values.
SettingsValues TarnvikEngine::currentSettings() const {
  const SettingsState& s = mState.settings;
  SettingsValues v = s.file.values;
  v.windowPlaced = s.placed;
  // Without a known place both coordinates are 0, so leftover numbers never count as a change.
  v.windowX = s.placed ? s.x : 0;
  v.windowY = s.placed ? s.y : 0;
  // A size not yet measured, or one too small, is raised to the minimum: a width of 0 gives
  // kMinWindowWidth.
  v.windowWidth = std::max(kMinWindowWidth, s.width);
  v.windowHeight = std::max(kMinWindowHeight, s.height);
  // Either sign is enough: the engine's own expanded state or the maximised flag of SDL.
  bool maximised = mState.window.expanded;
  if (mState.window.main && mState.window.main->window)
    maximised = maximised ||
                (SDL_GetWindowFlags(mState.window.main->window) & SDL_WINDOW_MAXIMIZED) != 0;
  v.windowMaximised = maximised;
  v.gpxFolder = s.gpxFolder;
  v.osmFolder = s.osmFolder;
  v.ownFileDialog = s.ownFileDialog;
  v.fileDialogWidth = std::max(s.fileDialogWidth, kFileDialogWidth);
  v.fileDialogHeight = std::max(s.fileDialogHeight, kFileDialogHeight);
  const OptionsState& o = mState.options;
  v.centerCursor = o.centerCursor;
  v.followDirection = o.followDirection;
  v.showWaypoints = o.showWaypoints;
  v.showHeight = o.showHeight;
  v.showDirect = o.showDirect;
  v.showMap = o.showMap;
  v.showPlaces = o.showPlaces;
  v.modelHeights = o.modelHeights;
  // The folder from the settings, not the one given for this run, so that a command line choice is
  // not written to the file.
  v.demFolder = mState.elevation.settingsFolder;
  switch (o.legendChoice) {
    case LegendChoice::Auto: v.legend = SettingsValues::Legend::Auto; break;
    case LegendChoice::Shown: v.legend = SettingsValues::Legend::Shown; break;
    case LegendChoice::Hidden: v.legend = SettingsValues::Legend::Hidden; break;
  }
  v.trackColour = o.trackColour;
  v.graphData = o.statisticMode;
  v.graphAxis = o.graphAxis;
  // 0 means that no units were chosen. Chosen systems are stored one higher, so the system
  // numbered 0 becomes 1.
  v.units = o.unitsChosen ? static_cast<int>(o.units.system) + 1 : 0;
  v.pace = o.units.pace;
  v.background = mState.tiles.kept;
  v.recentFiles = s.recentFiles;
  return v;
}

// Without a store the title and the window's size and place are still kept up to date; only the
// recent files and the saving are left out.
void TarnvikEngine::keepSettings() {
  SettingsState& s = mState.settings;
  AppWindow* aw = mState.window.main;
  const size_t files = mState.documents.files.size();
  if (s.documentSeen != selectedDocument().adopted || s.filesSeen != files) {
    // Worked out before documentSeen is overwritten. When only the number of files has changed,
    // the recent list stays as it is.
    const bool newDocument = s.documentSeen != selectedDocument().adopted;
    s.documentSeen = selectedDocument().adopted;
    s.filesSeen = files;
    const std::string& path = selectedDocument().path;
    const bool file = isFilePath(path);
    if (newDocument && file && s.store) {
      addRecentFile(s.recentFiles, path);
      s.store->used(path, std::time(nullptr));
      showRecentFiles();
    }
  }
  // The title names the file shown, marked while it has unsaved edits.
  if (aw && aw->window) {
    const std::string title = documentWindowTitle();
    // Compared first because this runs every frame, and the window system need only hear of a real
    // change.
    if (title != aw->title) {
      aw->title = title;
      SDL_SetWindowTitle(aw->window, aw->title.c_str());
    }
  }
  // The size and place to restore are those of the window as the user left
  // it, not fitted to the screen, maximised or fullscreen.
  if (aw && aw->window && !mState.window.expanded &&
      (SDL_GetWindowFlags(aw->window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN |
                                         SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MINIMIZED)) ==
          0) {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowPosition(aw->window, &x, &y);
    SDL_GetWindowSize(aw->window, &width, &height);
    if (width > 0 && height > 0) {
      s.placed = true;
      s.x = x;
      s.y = y;
      s.width = width;
      s.height = height;
    }
  }
  if (!s.store) return;
  const SettingsValues now = currentSettings();
  // The usual way out: nothing is handed to the store in a frame without a change. Otherwise the
  // new values go into the file object first, since text() is made from it.
  if (now == s.file.values) return;
  s.file.values = now;
  s.store->save(s.file.text());
}

// Called by runTarnvik after the main loop. Unlike keepSettings() it saves without comparing, and
// flush() comes last so that it covers this save too.
void TarnvikEngine::saveSettings() {
  SettingsState& s = mState.settings;
  if (!s.store) return;
  s.file.values = currentSettings();
  s.store->save(s.file.text());
  s.store->flush();
}

void TarnvikEngine::rememberDialogFolder(const std::string& path, bool map) {
  // "/maps/a.osm" gives "/maps". A bare "a.osm" has no parent, and the folder remembered before
  // stays.
  const std::string folder = fs::u8path(path).parent_path().u8string();
  if (folder.empty()) return;
  (map ? mState.settings.osmFolder : mState.settings.gpxFolder) = folder;
}

// The index counts from 0 in recentFiles, not in rows of the list, where row 0 is the heading. The
// list goes back to that heading even when the index is out of range.
void TarnvikEngine::openRecentFile(int index) {
  if (GuiComboBox* combo = mState.controls.recentFiles) {
    combo->setSelectedIndex(0, false);
    combo->invalidate();
  }
  // A copy, so that the path handed to openFile() stays valid should the recent list change while
  // the file is opened.
  const std::vector<std::string> recent = mState.settings.recentFiles;
  if (index < 0 || static_cast<size_t>(index) >= recent.size()) return;
  openFile(recent[static_cast<size_t>(index)], true);
}

void TarnvikEngine::showRecentFiles() {
  GuiComboBox* combo = mState.controls.recentFiles;
  if (!combo) return;
  combo->closeDropDown();
  combo->clear();
  combo->addItem(0, _("Recent files"));
  // Ids start at 1 because the heading has 0: the file at index 0 gets id 1.
  int id = 1;
  for (const std::string& path : mState.settings.recentFiles) {
    const fs::path file = fs::u8path(path);
    // "/tracks/a.gpx" is shown as "a.gpx  (/tracks)", which tells files of the same name apart.
    combo->addItem(id++, file.filename().u8string() + "  (" + file.parent_path().u8string() + ")");
  }
  combo->setSelectedIndex(0, false);
  combo->invalidate();
}
