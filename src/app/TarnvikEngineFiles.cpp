// SPDX-License-Identifier: GPL-3.0-or-later
// Opening GPX files (command line, dialog, built-in sample), adopting a
// document and selecting a track.
#include "app/TarnvikEngine.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <SDL.h>

#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/ManyFiles.h"
#include "gpx/TrackFiles.h"
#include "GuiComboBox.h"
#include "GuiFileDialog.h"
#include "GuiOpenFileDialog.h"
#include "GuiPortalFileChooser.h"
#include "GuiSaveFileDialog.h"
#include "holmark.h"
#include "GuiTextCtrl.h"
#include "app/Locale.h"
#include "gpx/Track.h"
#include "view/StatusText.h"
#include "map/MapStore.h"
#include "view/TrackAnalysis.h"
#include "app/res.h"
#include "map/MapDownload.h"
#include "map/MapOverlays.h"

namespace fs = std::filesystem;

namespace {
// The file dialog's size: as it was last left, within the screen of the main window.
void fileDialogSize(SDL_Window* main, const SettingsState& settings, int& width, int& height) {
  width = settings.fileDialogWidth;
  height = settings.fileDialogHeight;
  SDL_Rect bounds{0, 0, 0, 0};
  const int display = main ? SDL_GetWindowDisplayIndex(main) : 0;
  if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &bounds) != 0) bounds = SDL_Rect{};
  fitFileDialogSize(width, height, bounds.w, bounds.h);
}

// "*.gpx" and "*.GPX" for ".gpx": the desktop's chooser may compare case.
std::vector<std::string> globsOf(const std::vector<std::string>& extensions) {
  std::vector<std::string> globs;
  for (const std::string& extension : extensions) {
    std::string upper = extension;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    globs.push_back("*" + extension);
    if (upper != extension) globs.push_back("*" + upper);
  }
  return globs;
}

// The desktop chooser's filters for a purpose, the first the one it starts with.
std::vector<GuiPortalFileChooser::Filter> chooserFilters(ChooserPurpose purpose,
                                                         const std::vector<std::string>& extensions) {
  switch (purpose) {
    case ChooserPurpose::OpenTrack:
    case ChooserPurpose::AddTracks:
      return {{_("GPX files"), globsOf({".gpx"})},
              {_("All track files"), globsOf(extensions)},
              {_("All files"), {"*"}}};
    case ChooserPurpose::OpenMap:
      return {{_("OpenStreetMap files"), globsOf(extensions)}, {_("All files"), {"*"}}};
    case ChooserPurpose::SaveTrack:
      return {{_("GPX files"), globsOf({".gpx"})}};
    case ChooserPurpose::Export:
      return {{_("PNG, SVG or PDF"), globsOf(extensions)}};
  }
  return {};
}
}  // namespace

bool TarnvikEngine::desktopChooserWanted() const {
  const char* choice = std::getenv("TARNVIK_FILE_DIALOG");
  if (choice && std::string(choice) == "own") return false;
  return !mState.settings.ownFileDialog && !mState.run.testmode;
}

bool TarnvikEngine::askDesktopChooser(ChooserPurpose purpose, bool save, const std::string& title,
                                      const std::string& folder,
                                      const std::vector<std::string>& extensions,
                                      const std::string& suggested,
                                      std::function<void()> ownDialog) {
  if (!desktopChooserWanted()) return false;
  GuiPortalFileChooser::Request request;
  request.save = save;
  request.title = title;
  request.filters = chooserFilters(purpose, extensions);
  request.multiple = purpose == ChooserPurpose::OpenTrack || purpose == ChooserPurpose::AddTracks;
  request.folder = folder;
  request.suggestedName = suggested;
  auto portal = std::make_shared<GuiPortalFileChooser>();
  if (!portal->start(request, SDL_GetTicks())) {
    HM_INFO("Own file dialog: no desktop file chooser (%s)", portal->reason().c_str());
    return false;
  }
  mState.window.portal = std::move(portal);
  mState.window.portalFallback = std::move(ownDialog);
  mState.window.chooserPurpose = purpose;
  return true;
}

void TarnvikEngine::pollDesktopChooser() {
  if (!mState.window.portal) return;
  const GuiPortalFileChooser::State state = mState.window.portal->poll(SDL_GetTicks());
  if (state == GuiPortalFileChooser::State::Waiting) return;
  const std::shared_ptr<GuiPortalFileChooser> portal = std::move(mState.window.portal);
  const std::function<void()> ownDialog = std::move(mState.window.portalFallback);
  mState.window.portal.reset();
  mState.window.portalFallback = nullptr;
  const ChooserPurpose purpose = mState.window.chooserPurpose;
  mState.window.chooserPurpose = ChooserPurpose::OpenTrack;
  if (state == GuiPortalFileChooser::State::Chosen) {
    onFilesChosen(purpose, portal->paths());
  } else if (state == GuiPortalFileChooser::State::Failed) {
    HM_INFO("Own file dialog: the desktop file chooser failed (%s)", portal->reason().c_str());
    mState.window.chooserPurpose = purpose;
    if (ownDialog) ownDialog();
  }
}

void TarnvikEngine::openFileDialogWindow(AppWindow* dialog) {
  // Made at the size it was left at; it may still be made as small as at first.
  if (dialog->window) SDL_SetWindowMinimumSize(dialog->window, kFileDialogWidth, kFileDialogHeight);
  openModal(dialog->main_window);
  // A name can be typed at once, as in any file chooser.
  if (auto* chooser = dynamic_cast<GuiFileDialog*>(dialog->main_window)) {
    if (chooser->mFileNameInput) chooser->setFocus(chooser->mFileNameInput);
  }
}

void TarnvikEngine::loadInitialFile(const std::string& path, bool findMap) {
  std::error_code error;
  if (fs::is_directory(fs::u8path(path), error))
    addFiles({path});  // a folder's track files join one after the other
  else
    openFile(path, findMap);
}

void TarnvikEngine::loadInitialSample() {
  try {
    std::unique_ptr<Gpx> sample(analyzeXmlBuf(reinterpret_cast<const char*>(sample_gpx)));
    adoptGpx(std::move(sample), "sample.gpx");
  } catch (const std::exception& error) {
    setStatus(_("Could not load bundled sample: ") + std::string(error.what()));
  }
}

bool TarnvikEngine::openChooserDialog(const std::string& title,
                                      const std::vector<std::string>& folders,
                                      const std::vector<std::string>& extensions, bool desktop) {
  if (mState.window.portal) return false;  // the desktop's chooser is open
  try {
    // The first of `folders` that exists, else the folder the program was started from (the
    // current directory is the asset folder by now).
    std::string start = GuiFileDialog::startDirectory();
    for (const std::string& folder : folders) {
      std::error_code missing;
      if (!folder.empty() && fs::is_directory(fs::u8path(folder), missing)) {
        start = folder;
        break;
      }
    }
    const ChooserPurpose asked = mState.window.chooserPurpose;
    if (desktop && askDesktopChooser(asked, false, title, start, extensions, std::string(),
                                     [this, title, folders, extensions] {
                                       openChooserDialog(title, folders, extensions, false);
                                     }))
      return true;
    int dialogWidth = 0;
    int dialogHeight = 0;
    fileDialogSize(MainAppWindow ? MainAppWindow->window : nullptr, mState.settings, dialogWidth,
                   dialogHeight);
    AppWindow* dialog = createAppDialogAs<GuiOpenFileDialog>(
        this, title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, dialogWidth, dialogHeight,
        start, extensions);
    // Several track files can be chosen at once; opening shows the first, adding adds them all.
    const ChooserPurpose purpose = mState.window.chooserPurpose;
    const bool tracks = purpose == ChooserPurpose::OpenTrack || purpose == ChooserPurpose::AddTracks;
    if (auto* chooser = dialog ? dynamic_cast<GuiFileDialog*>(dialog->main_window) : nullptr) {
      chooser->setMultipleSelection(tracks);
      if (tracks) chooser->setRecentFiles(mState.settings.recentFiles);
      // The type filter; the dialog starts with every type the program reads.
      if (tracks) {
        chooser->setFilters({{_("GPX files"), {".gpx"}},
                             {_("All track files"), extensions},
                             {_("All files"), {}}},
                            1);
      } else if (asked == ChooserPurpose::OpenMap) {
        chooser->setFilters({{_("OpenStreetMap files"), extensions}, {_("All files"), {}}}, 0);
      }
    }
    if (dialog) {
      openFileDialogWindow(dialog);
      return true;
    }
  } catch (const std::exception& error) {
    setStatus(_("Could not open the file dialog: ") + std::string(error.what()));
  }
  return false;
}

void TarnvikEngine::openFileDialog() {
  // One modal dialog at a time (Ctrl+O also reaches the engine from a dialog).
  if (mModalWindow || mState.window.portal) return;
  mState.window.chooserPurpose = ChooserPurpose::OpenTrack;
  // The folder of the file shown, else the one this dialog was last left in.
  openChooserDialog(_("Open GPX"),
                    {fs::u8path(selectedDocument().path).parent_path().u8string(),
                     mState.settings.gpxFolder},
                    trackFileExtensions());
}

void TarnvikEngine::openSaveDialog(ChooserPurpose purpose, const std::string& suggested) {
  openSaveDialogWindow(purpose, suggested, true);
}

void TarnvikEngine::openSaveDialogWindow(ChooserPurpose purpose, const std::string& suggested,
                                         bool desktop) {
  if (mModalWindow || mState.window.portal) return;
  const bool exporting = purpose == ChooserPurpose::Export;
  // The folder of a suggested full path, else the track's, else the one a track was last
  // opened from, else the start folder.
  const fs::path name = fs::u8path(suggested);
  std::string start = GuiFileDialog::startDirectory();
  for (const fs::path& folder :
       {name.is_absolute() ? name.parent_path() : fs::path(),
        fs::u8path(selectedDocument().path).parent_path(), fs::u8path(mState.settings.gpxFolder)}) {
    std::error_code missing;
    if (!folder.empty() && fs::is_directory(folder, missing)) {
      start = folder.u8string();
      break;
    }
  }
  const std::string title = exporting ? _("Export") : _("Save track as");
  const std::vector<std::string> extensions =
      exporting ? exportExtensions() : std::vector<std::string>{".gpx"};
  if (desktop && askDesktopChooser(purpose, true, title, start, extensions,
                                   name.filename().u8string(), [this, purpose, suggested] {
                                     openSaveDialogWindow(purpose, suggested, false);
                                   }))
    return;
  try {
    int dialogWidth = 0;
    int dialogHeight = 0;
    fileDialogSize(MainAppWindow ? MainAppWindow->window : nullptr, mState.settings, dialogWidth,
                   dialogHeight);
    AppWindow* dialog = createAppDialogAs<GuiSaveFileDialog>(
        this, title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, dialogWidth, dialogHeight,
        start, extensions, name.filename().u8string());
    auto* chooser = dialog ? dynamic_cast<GuiSaveFileDialog*>(dialog->main_window) : nullptr;
    if (!chooser) return;
    if (exporting) addExportOptions(*chooser);
    mState.window.chooserPurpose = purpose;
    openFileDialogWindow(dialog);
  } catch (const std::exception& error) {
    setStatus(_("Could not open the file dialog: ") + std::string(error.what()));
  }
}

void TarnvikEngine::onFilesChosen(ChooserPurpose purpose, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  switch (purpose) {
    case ChooserPurpose::OpenMap:
      rememberDialogFolder(paths.front(), true);
      openMap(paths.front(), true);
      break;
    case ChooserPurpose::OpenTrack:
      rememberDialogFolder(paths.front(), false);
      openFile(paths.front());
      break;
    case ChooserPurpose::AddTracks:
      rememberDialogFolder(paths.front(), false);
      addFiles(paths);
      break;
    case ChooserPurpose::SaveTrack:
      saveDocumentTo(paths.front());
      break;
    case ChooserPurpose::Export:
      startExport(paths.front());
      break;
  }
}

void TarnvikEngine::loadFile(const std::string& path, bool findMap) {
  openFile(path, findMap);
  finishBackgroundWork();
}

void TarnvikEngine::findMapFor(const std::string& path, bool findMap) {
  // A map the user named stays: no map beside the track, no download.
  if (!findMap) return;
  if (mState.map.chosen && currentTrack() && osmMapCoversTrack(*mState.map.ways, *currentTrack()))
    return;
  // The map beside the track, else the one in the cache folder, else a
  // download of the selected track's area into the first writable of them.
  const Track* track = currentTrack();
  // A track without points has no area: only a map that is there is read,
  // and the last file's map does not stay behind the new file.
  const bool area = track && track->getWayPointCount() > 0;
  const MapPlaces places =
      mapPlaces(fs::u8path(path), track ? mapDownloadBox(*track) : std::nullopt, mapCacheFolder());
  const std::string existing = places.existing().u8string();
  const std::string destination = places.destination().u8string();
  // An extract the user put beside the track (<stem>.osm.pbf) comes after
  // an OSM file there.
  std::error_code error;
  std::string extract = places.beside.u8string() + ".pbf";
  if (!fs::is_regular_file(fs::u8path(extract), error)) extract.clear();
  if (!existing.empty() && (extract.empty() || existing == places.beside.u8string())) {
    startMapRead(existing);
  } else if (!extract.empty()) {
    startMapRead(extract);
  } else if (!area || !startMapDownload(destination)) {
    clearMap();
  }
}

void TarnvikEngine::findMapForChosenTrack() {
  const Track* track = currentTrack();
  if (!track || track->getWayPointCount() == 0) return;
  if (mState.background.gpxJob.busy() || mState.background.mapJob.busy() ||
      mState.background.downloadJob.busy() || !mState.background.mapQueue.empty())
    return;
  // A map of this place (the same test as the "does not cover" word) stays.
  if (!mState.map.ways->empty() && mapOverlapsTrack(*mState.map.ways, *track)) return;
  const std::string& path = selectedDocument().path;
  const MapPlaces places = mapPlaces(fs::u8path(path), mapDownloadBox(*track), mapCacheFolder());
  if (mState.map.path.empty() || mState.map.path != places.beside.u8string()) {
    findMapFor(path, true);
    return;
  }
  // The map beside the file is shown. When it is the map of another of the
  // file's tracks it stays where it is, and this track's map comes from the
  // cache folder. One that fits none of the tracks stays shown, as when the
  // file was opened (which said that it does not cover the track).
  bool anotherTracksMap = false;
  for (size_t i = 0; i < selectedDocument().gpx->getTrackCount() && !anotherTracksMap; ++i) {
    const Track* other = selectedDocument().gpx->getTrack(static_cast<long>(i));
    anotherTracksMap = other != track && mapOverlapsTrack(*mState.map.ways, *other);
  }
  if (!anotherTracksMap) return;
  std::error_code error;
  if (places.cached.empty()) {
    // Nowhere to keep another map: the track is shown on this one, with a word.
    setStatus(mapNotCoveringText(trackSelectedStatusText(path, selectedDocument().gpx.get(), *track,
                                                         windowDisplayStyle()),
                                 _));
  } else if (fs::is_regular_file(places.cached, error)) {
    startMapRead(places.cached.u8string());
  } else {
    startMapDownload(places.cached.u8string());
  }
}

void TarnvikEngine::onDropFile(AppWindow* aw, char* file) {
  const std::string path = file ? file : "";
  SDL_free(file);
  if (aw != mState.window.main || mModalWindow || path.empty()) return;
  std::string extension = fs::u8path(path).extension().u8string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".osm" || extension == ".mbtiles") {
    openMap(path, true);  // read in the background, as a map chosen in its dialog
  } else if (mState.background.dropping) {
    mState.background.drops.push_back(path);  // onDropsComplete opens them together
  } else {
    std::error_code error;
    if (fs::is_directory(fs::u8path(path), error))
      addFiles({path});
    else
      openFile(path, true);  // read in the background, as from the dialog
  }
}

void TarnvikEngine::onDropsComplete(AppWindow* aw) {
  std::vector<std::string> drops = std::move(mState.background.drops);
  mState.background.drops.clear();
  if (aw != mState.window.main || mModalWindow || drops.empty()) return;
  std::error_code error;
  if (drops.size() == 1 && !fs::is_directory(fs::u8path(drops.front()), error))
    openFile(drops.front(), true);
  else
    addFiles(drops);
}

void TarnvikEngine::addFiles(const std::vector<std::string>& paths, bool replace) {
  // Folders give their track files (one level deep, in the order Ctrl+N steps).
  std::vector<PathProblem> unreadable;
  std::vector<std::string> files = expandTrackPaths(paths, &unreadable);
  for (const PathProblem& problem : unreadable)
    setStatus(fs::u8path(problem.path).filename().u8string() + ": " + pathProblemText(problem, _));
  if (files.empty()) return;
  if (replace) {
    openFile(files.front(), true);
    files.erase(files.begin());
  }
  startJoining(std::move(files));
}

void TarnvikEngine::startJoining(std::vector<std::string> files) {
  BackgroundState& b = mState.background;
  // A file shown or waiting already is not added twice.
  std::vector<std::string> fresh;
  for (const std::string& file : files) {
    if (documentIndexOf(file) >= 0 ||
        std::find(b.addQueue.begin(), b.addQueue.end(), file) != b.addQueue.end())
      continue;
    fresh.push_back(file);
  }
  if (fresh.empty()) {
    if (!files.empty() && !b.many) setStatus(_("The files are shown already"));
    return;
  }
  if (b.many) {  // one reading at a time: these come after it
    b.addQueue.insert(b.addQueue.end(), fresh.begin(), fresh.end());
    b.addTotal += fresh.size();
    return;
  }
  b.addTotal += fresh.size();
  ManyFilesOptions options;
  options.notify = [] { GuiEngine::wake(); };
  // The list's figures of each file on the worker that read it.
  auto figures = std::make_shared<BackgroundState::JoiningFigures>();
  b.manyFigures = figures;
  options.prepare = [figures](FileReading& reading) {
    if (!reading.gpx) return;
    TrackListFigures made = trackListFigures(*reading.gpx, reading.path, _);
    std::lock_guard<std::mutex> hold(figures->lock);
    figures->byIndex[reading.index] = std::move(made);
  };
  b.many = std::make_unique<ManyFilesReader>(std::move(fresh), std::move(options));
  pollBackgroundWork();
}

void TarnvikEngine::openNeighbourFile(int direction) {
  // From the file last tried, so that one that cannot be opened is stepped
  // past; the built-in sample lies in no folder.
  const std::string& from =
      mState.documents.lastTried.empty() ? selectedDocument().path : mState.documents.lastTried;
  std::error_code error;
  const bool sample = from == "sample.gpx" && !fs::is_regular_file(fs::u8path(from), error);
  const std::string next = sample ? std::string() : neighbourTrackFile(from, direction);
  if (next.empty()) {
    setStatus(direction > 0 ? _("No next track file in this folder")
                            : _("No previous track file in this folder"));
    return;
  }
  openFile(next, true);  // read in the background, as from the dialog
  mState.background.stepPath = next;
}

bool TarnvikEngine::adoptGpx(std::unique_ptr<Gpx> loaded, const std::string& path, bool join,
                             TrackListFigures* figures) {
  if (!loaded || loaded->getTrackCount() == 0) {
    reportTrackReadError(_("No tracks found in ") + path);
    return false;
  }
  DocumentsState& documents = mState.documents;
  // A file shown already is not shown twice.
  if (join && documentIndexOf(path) >= 0) return false;
  // The new tracks may reuse the addresses of the old ones: forget the bounds
  // and make the map picture be drawn afresh.
  mState.projection.track = nullptr;
  mState.projection.pointCount = -1;
  ++mState.map.revision;
  // Figures being worked out hold the old document: it goes when they end,
  // and their result, made for it, starts the figures of the new one.
  DocumentState document;
  document.adopted = ++documents.adopted;
  document.gpx = std::move(loaded);
  document.path = path;
  document.shown.assign(document.gpx->getTrackCount(), 1);
  TrackListFigures made =
      figures && figures->entries.size() == document.gpx->getTrackCount()
          ? std::move(*figures)
          : trackListFigures(*document.gpx, path, _);
  document.entries = std::move(made.entries);
  document.totals = std::move(made.totals);
  document.bounds = std::move(made.bounds);
  const bool select = !join || documents.selected < 0;
  if (!join) documents.files.clear();
  documents.files.push_back(std::move(document));
  ++documents.shownRevision;
  if (!select) {
    // Joining tracks keep the selection; the view fits them all. Many files
    // joining in one frame make the list once.
    documents.listDirty = true;
    return true;
  }
  documents.selected = static_cast<int>(documents.files.size()) - 1;
  startEditHistory(path);
  fillTrackChoice();
  // The first track with points: an empty first track ("ACTIVE LOG" of many
  // devices) would show nothing and have no map.
  const int first = static_cast<int>(selectedDocument().gpx->firstTrackWithPoints());
  if (mState.controls.trackChoice) mState.controls.trackChoice->setSelectedId(first, false);
  showTrack(first);
  updateTrackList();
  return true;
}

int TarnvikEngine::documentIndexOf(const std::string& path) const {
  std::error_code error;
  const fs::path wanted = fs::weakly_canonical(fs::u8path(path), error);
  for (size_t i = 0; i < mState.documents.files.size(); ++i) {
    const std::string& shown = mState.documents.files[i].path;
    std::error_code otherError;
    const fs::path other = fs::weakly_canonical(fs::u8path(shown), otherError);
    if (shown == path || (!error && !otherError && other == wanted)) return static_cast<int>(i);
  }
  return -1;
}

void TarnvikEngine::fillTrackChoice() {
  if (!mState.controls.trackChoice) return;
  mState.controls.trackChoice->clear();
  const Gpx* gpx = selectedDocument().gpx.get();
  if (!gpx) return;
  // The file's tracks and routes by their index; its waypoints are places
  // (the track list and the map show them), not tracks to choose.
  for (size_t i = 0; i < gpx->getTrackCount(); ++i) {
    const Track* track = gpx->getTrack(static_cast<long>(i));
    if (track->kind() == TrackKind::Waypoint) continue;
    mState.controls.trackChoice->addItem(
        static_cast<int>(i), trackTitle(shownTrackName(track->getTrackName()), i, _));
  }
  mState.controls.trackChoice->setSelectedId(std::max(0, selectedDocument().selectedTrack), false);
}

void TarnvikEngine::selectTrack(int index) {
  if (!selectedDocument().gpx || index < 0 ||
      static_cast<size_t>(index) >= selectedDocument().gpx->getTrackCount())
    return;
  showTrack(index);
  findMapForChosenTrack();
}

void TarnvikEngine::showTrack(int index) {
  if (!selectedDocument().gpx || index < 0 ||
      static_cast<size_t>(index) >= selectedDocument().gpx->getTrackCount())
    return;
  selectedDocument().selectedTrack = index;
  if (mState.controls.trackChoice && mState.controls.trackChoice->getSelectedId() != index)
    mState.controls.trackChoice->setSelectedId(index, false);
  mState.view.zoom = 1.0;
  mState.view.panX = mState.view.panY = 0;
  selectedDocument().cursor = 0;
  selectedDocument().markA = selectedDocument().markB = -1;
  Track* track = currentTrack();
  if (track->getWayPointCount() == 0) selectedDocument().cursor = -1;
  updateDirection();  // "follow direction" turns to the new track's first segment
  markTrackListSelection();
  mState.projection.track = nullptr;  // the other tracks lie in the view's bounds too
  setStatus(trackSelectedStatusText(selectedDocument().path, selectedDocument().gpx.get(), *track,
                                    windowDisplayStyle()));
  updateMarkInfo();
}
