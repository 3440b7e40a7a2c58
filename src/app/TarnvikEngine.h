// SPDX-License-Identifier: GPL-3.0-or-later
// TarnvikEngine: the viewer. One engine (a GuiEngine) runs the main window
// and keeps its state in one EngineState (app/EngineState.h): plain records
// for the run and the self-test, the window, its controls, the document and
// its selection, the map and its picture cache, the view, the options, the
// work on worker threads and the drawing. The public operations are what the
// start-up, the self-test tour and the tests call; state() gives the records
// read-only. The operations are thin: the arithmetic, analysis, drawing,
// reading and download live in plain functions elsewhere, and the members keep
// the records and the widgets in step with them. The members are spread over
// several sources by concern:
//
//   TarnvikEngineStartup.cpp  start-up sequence (runTarnvik), main window creation
//   TarnvikEngineWindow.cpp   attach (from the control table), layout, options, fit-to-screen
//   TarnvikEngineInput.cpp    onFrame, onEvent and its steps, each control's action, the keys
//                             (through the key table), mouse position tests
//   TarnvikEngineFiles.cpp    loading GPX files, the sample, selecting tracks, status, dialogs
//   TarnvikEngineView.cpp     projection, zoom, pan, angles, perspectives
//   TarnvikEngineCursor.cpp   cursor, markers, free cursor, direction, cursor status
//   TarnvikEngineDrawing.cpp  drawTrack and the information tree
//   TarnvikEngineMap.cpp      map loading, map picture cache, map download errors
//   TarnvikEngineSelfTest.cpp the self-test tour
//   TarnvikEngineBackground.cpp reading and downloading on worker threads
//   TarnvikEngineSettings.cpp what is remembered between runs, the window's title
#pragma once

// The toolkit's records first: X11 headers (which SDL may pull in) define None.
#include "GuiTypes.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>
#include <cairo.h>

#include "GuiEngine.h"
#include "app/ControlId.h"
#include "app/EngineState.h"

class Gpx;
class GuiCheckBox;
class GuiMessageDialog;
class GuiFileDialog;
class GuiSaveFileDialog;
class GuiObject;
class Track;
class TrackProjection;
class WayPoint;
struct ControlRow;
struct KeyBinding;

// libcurl's global state for the whole run: initialised on construction
// (throws std::runtime_error "Could not initialize libcurl" on failure),
// cleaned up on destruction.
class CurlGlobal {
 public:
  CurlGlobal();
  ~CurlGlobal();
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;
};

struct StartupOptions;
class TarnvikEngine;

// The program: parses the command line, sets up log, assets, catalog, libcurl
// and the font, runs the engine and returns the exit status (0 success, 1 a
// fatal error or a failed self-test, 2 a usage error or an unusable log file).
int runTarnvik(int argc, char** argv);

// Creates the main window for `options` (design or given size, centred,
// resizable, desktop fullscreen on request) and stores it in MainAppWindow.
// Throws std::runtime_error when it cannot be made.
// `x` and `y`: the window's place on the screen (centred unless given).
AppWindow* createMainWindow(TarnvikEngine& engine, const StartupOptions& options,
                            int x = SDL_WINDOWPOS_CENTERED, int y = SDL_WINDOWPOS_CENTERED);

// Loads what start-up shows first (the test data, the sample, the files
// named on the command line) as chooseInitialContent decides.
void loadInitialContent(TarnvikEngine& engine, const StartupOptions& options);

// Milliseconds since the program was loaded (its static initialisation).
double millisecondsSinceStart();

// A window larger than the usable area of its screen with its frame (a size
// meant for another monitor) is fitted to that area as "Fit window to screen"
// does, so that its title bar and side panels stay in reach. True when it was.
bool fitWindowToItsScreen(SDL_Window* window);

// The horizontal pan of a wheel event over the canvas, in pixels: 50 per notch
// of a sideways scroll (a scroll to the right moves the picture left; a
// flipped direction is turned back), 0 for a vertical one.
double wheelPanPixels(const SDL_MouseWheelEvent& wheel);

class TarnvikEngine : public GuiEngine {
 public:
  // The state at its initial values; run.testChecked is the current tick count.
  // The toolkit must have its default font (GuiSetDefaultFontMemory) first.
  TarnvikEngine();
  // Releases the map picture and the flag images; the document and map go
  // with their records.
  ~TarnvikEngine() override;

  void onFrame(AppWindow* aw) override;
  void onEvent(AppWindow* aw, GuiEvent& event) override;

  // Everything the engine keeps, read-only: what the window shows is made
  // from it, and the tests assert on it. It changes through the operations.
  const EngineState& state() const { return mState; }
  // The document the selected track belongs to: what the tree, the figures and the
  // edits work on.
  DocumentState& selectedDocument() {
    return mState.documents.selected < 0 ? mState.documents.none
                                         : mState.documents.files[mState.documents.selected];
  }
  const DocumentState& selectedDocument() const {
    return mState.documents.selected < 0 ? mState.documents.none
                                         : mState.documents.files[mState.documents.selected];
  }

  // --- Start-up (TarnvikEngineStartup.cpp, TarnvikEngineWindow.cpp) -------------------------
  // Runs the self-test tour at `speed` (0.1 to 100) from the first frame on;
  // in test mode nothing is downloaded.
  void setTestMode(bool enabled, double speed = 1.0);
  // Builds the controls of the main window from mainWindowControls (once,
  // before any file is loaded).
  void attach(AppWindow* window, bool fullscreen);
  // `findMap` as for loadFile: false when the command line names the map.
  void loadInitialFile(const std::string& path, bool findMap = true);
  void loadInitialSample();
  void loadInitialMap(const std::string& path);
  // Loads the first default map file that exists; nothing when none does.
  void loadDefaultMap();

  // --- Status line (TarnvikEngineStatus.cpp) -------------------------------------------------
  // Shows `value` in the status line (and a log file records it).
  void setStatus(const std::string& value);

  // --- Controls (TarnvikEngineInput.cpp, TarnvikEngineWindow.cpp) ---------------------------
  // The action of each control of the main window, run by its command and by
  // its keys. pressButton: the buttons (`step` points for the cursor steps);
  // false for an id without a button.
  bool pressButton(int id, int step = 1);
  // An option's check box and flag (both null for an id that is no option).
  struct OptionControl {
    GuiCheckBox* box = nullptr;
    bool* value = nullptr;
  };
  OptionControl option(int id);
  // Flips the option `id` as its key does, box and flag together; an id that
  // is no option does nothing.
  void toggleOption(int id);
  // The widget of control `id` in the main window (the first of an id), null
  // before attach or for none.
  GuiObject* controlWidget(int id) const;
  // What the control table's rows run: the members their actions call, and
  // what they do that is more than a call of another member: the neighbour
  // tracks, the rotate buttons, the selectors' choices (-1, nothing chosen,
  // as the first), the legend chosen by the user, and the options' flags.
  void openFileDialog();
  // The track colouring's last choice: the density of the shown tracks.
  static constexpr int kDensityColouring = TrackColour::kKindCount;
  static constexpr double kOtherTrackWidth = 2.0;  // pixels, the tracks beside the selected one
  // Sorts the track list by date, name or distance (TrackListOrder).
  void sortTrackListBy(TrackListOrder order);
  void openMapDialog();
  // The "Save as" or "Export…" dialog (`purpose` SaveTrack or Export), offering
  // `suggested` as the name; its choice goes to onFilesChosen.
  void openSaveDialog(ChooserPurpose purpose, const std::string& suggested);
  // "Export…": the save dialog for a picture of the view or the graph, or the report page.
  void openExportDialog();
  void toggleMaximized();
  void applyPerspective(int perspective);
  void setFreeCursorMode(bool enabled);
  void updateDirection();
  void selectTrackBy(int delta);
  void rotateX(int delta);
  void rotateY(int delta);
  void rotateZ(int delta);
  void chooseStatistic(int mode);    // TrackGraph::Mode
  void chooseGraphAxis(int kind);    // GraphAxis::Kind
  void chooseTrackColour(int kind);  // TrackColour::Kind
  // The units selector's item: 0 km, 1 min/km, 2 mi, 3 min/mi, 4 nmi, 5
  // min/nmi (the unit system times two, plus one for a pace).
  void chooseUnits(int item);
  // The units of the settings file (0 the locale's system, else UnitSystem +
  // 1), shown in the selector.
  void useUnitSettings(int units, bool pace);
  // The Background choice's item `index`: 0 the vector map, then the tile
  // sources, last none (the background switched off, as M does).
  void chooseBackground(int index);
  void chooseLegend(bool shown);
  bool& centerCursorFlag();
  bool& followDirectionFlag();
  bool& showWaypointsFlag();
  bool& showHeightFlag();
  bool& showDirectFlag();
  bool& showMapFlag();
  bool& showPlacesFlag();
  bool& showLegendFlag();

  // --- View (TarnvikEngineView.cpp) ----------------------------------------------------------
  void resetView();
  void zoomBy(double factor);
  // Moves the picture by (dx, dy) canvas pixels, as a drag or a pan key does.
  void panBy(double dx, double dy);
  void centerOnCursor();
  bool angleInputFocused() const;
  // Canvas position of a point of `track` (own elevation with "Height" on, the
  // first point's otherwise). The track must have points.
  void project(Track* track, WayPoint* point, double& x, double& y, bool includePan) const;
  // Canvas position of a ground position in the view of `track`.
  void project(Track* track, double latitude, double longitude, double elevation, double& x,
               double& y, bool includePan) const;
  // The bounds of `track`, taken afresh when its identity or point count changed.
  ProjectionBounds projectionBounds(const Track* track) const;
  // Keeps `bounds` as those of `track` as it is now (worked out elsewhere).
  void keepProjectionBounds(const Track* track, const ProjectionBounds& bounds) const;

  // --- Cursor and markers (TarnvikEngineCursor.cpp) ------------------------------------------
  // The shown track, null without a document or selection.
  Track* currentTrack() const;
  // The user's choice of a track: shown (showTrack), and when it has points
  // that the map does not cover, its map looked for (findMapForChosenTrack).
  void selectTrack(int index);
  // Shows track `index` of the document: view, cursor and markers reset.
  void showTrack(int index);
  // -1 without a track, else the last point's index (0 for an empty track).
  int lastWaypoint() const;
  void setCursor(int index);
  void moveCursor(int delta);
  // Sets marker A (first) or B at the point cursor.
  void setMark(bool first);
  // The information tree for the shown track and markers. For a track of
  // more than kMarkFiguresAtOnce points the rows (and the A-B figures of the
  // status line) are worked out on a worker thread (startMarkFigures) and
  // shown when they come; the tree keeps the rows of the same track until
  // then, and is emptied for another track.
  void updateMarkInfo();
  static constexpr size_t kMarkFiguresAtOnce = 20000;

  // --- Drawing (TarnvikEngineDrawing.cpp) ----------------------------------------------------
  // Paints the track canvas and the statistics graph.
  void drawTrack();

  // --- Files and maps (TarnvikEngineFiles.cpp, TarnvikEngineMap.cpp) -------------------------
  // Loads a GPX file; when it is adopted, also its map (beside it, else
  // downloaded, else none), unless `findMap` is false or the map the user
  // chose still covers the new track. Reports in the status line; never throws.
  // Waits for the reading (see openFile for the program's way).
  void loadFile(const std::string& path, bool findMap = true);
  // Makes `loaded` the current document, the only one shown; with `join` it
  // joins those shown instead (selected only when none was). False (keeping
  // what is shown) when it is null or has no tracks, or joins but is shown already.
  // `figures`, when given, are those of `loaded` made beforehand (taken).
  bool adoptGpx(std::unique_ptr<Gpx> loaded, const std::string& path, bool join = false,
                TrackListFigures* figures = nullptr);
  // Reads the track files `paths` in the background on all cores, each joining
  // those shown as it comes; a folder among them gives its track files (one
  // level deep). With `replace` the first replaces what is shown.
  void addFiles(const std::vector<std::string>& paths, bool replace = false);
  // Index into state().documents.files of the file at `path`, -1 when it is not shown.
  int documentIndexOf(const std::string& path) const;
  // Selects track `track` of the `file`-th shown file (as a click in the track list).
  void selectListedTrack(int file, int track);
  // Shows or hides track `track` of the `file`-th file (its check box in the list).
  void setTrackShown(int file, int track, bool shown);
  // The "Add" dialog: the chosen track files join those shown.
  void openAddDialog();
  // Reads a map; on success it replaces the current one, else it stays.
  // Waits for the reading (see openMap for the program's way).
  void loadMap(const std::string& path);
  // Says why the map download failed: the explanation first and the
  // technical detail after it, in the status line and in a message dialog.
  // With a `retryDestination` the dialog offers "Try again", which downloads
  // that map again while the same track file is shown.
  void reportMapDownloadError(const std::string& explanation, const std::string& detail,
                              const std::string& retryDestination = std::string());
  // A track file that could not be read: `text` in the status line and in a
  // message dialog (the document shown stays).
  void reportTrackReadError(const std::string& text);
  // Stops the build of a map picture and releases the picture; the next
  // drawCachedMap builds it anew.
  void destroyMapCache();

  // --- Background work (TarnvikEngineBackground.cpp) -----------------------------------------
  // Reading files and downloading maps run on worker threads; the frame
  // handler shows their progress in the status line and adopts their results
  // on the main thread, as the loading functions above do.
  // Starts reading a GPX file (then its map, as loadFile does); a file being
  // read is dropped for it.
  void openFile(const std::string& path, bool findMap = true);
  // True while a file is read or a map read or downloaded.
  bool backgroundBusy() const;
  // Waits for everything running, the markers' figures too, adopting each
  // result in turn.
  void finishBackgroundWork();

  // --- Settings (TarnvikEngineSettings.cpp) --------------------------------------------------
  // From now on the program remembers: the options, selectors, dialog
  // folders, recent files and fit-to-screen state are set as `settings`
  // holds them, and every change is handed to `store` (looked at once a
  // frame; the store writes at most once a second). Called after attach,
  // before the first file is opened.
  void useSettings(Settings settings, std::unique_ptr<SettingsStore> store);
  // The settings as the window shows them now.
  SettingsValues currentSettings() const;
  // Hands the current settings to the store, if any, and waits until they
  // are written (at exit).
  void saveSettings();

  // --- Elevation (TarnvikEngineElevation.cpp) ------------------------------------------------
  // Heights come from the elevation files of `folder` (the command line's,
  // else `settingsFolder`, else the default); `settingsFolder` is written
  // back to the settings as it was. Called before the first file is opened.
  void useElevationFolder(const std::string& folder, const std::string& settingsFolder = {});
  // "Heights from elevation data": every point's height from the model.
  bool& modelHeightsFlag();
  // The option changed: the document is read again with the new choice.
  void chooseModelHeights(bool on);
  // What a reading took from the model, for the status line; the model's
  // refused files once each.
  void noteModelHeights(const ModelHeightsResult& heights);
  // Relief shading under the track: a finished shading taken (before the
  // canvas decides to draw), and the one shown drawn for the view, a new one
  // started on its own thread when the view shows another box.
  void collectHillShading();
  void drawHillShading(cairo_t* cr, const Track* track);
  // Opens the `index`-th recent file (newest first; nothing for none) and
  // shows "Recent files" in their selector again.
  void openRecentFile(int index);

  // --- Edits and saving (TarnvikEngineEdit.cpp) ----------------------------------------------
  // Runs an edit command (ControlId.h, ID_DELETE_POINT to ID_SAVE_AS) on the
  // selected track, at the cursor and the markers.
  void runEditCommand(int id);
  // The "Edit" drop-down's choice: shows its title again, then runs `id`.
  void chooseEdit(int id);
  // Asks for the selected track's (or waypoint's) new name in a small dialog;
  // its OK renames it (renameSelectedTrack) as an edit undo takes back.
  void openRenameDialog();
  void renameSelectedTrack(const std::string& name);
  // Does `edit` on the selected document; false (and the status line says
  // why) when it does not apply.
  bool applyEdit(const TrackEdit& edit);
  void undoEdit();
  void redoEdit();
  // Saves the selected document over its file; false (the status line and a
  // message box say why) when it could not be saved.
  bool saveDocument();
  // "Save as": the save dialog, whose choice comes to onFilesChosen.
  void saveDocumentAs();
  // Saves the selected document as `path` and makes it the document's file.
  bool saveDocumentTo(const std::string& path);
  // The selected document has edits its file does not hold.
  bool documentModified() const;
  // The main window's title: the file's name, with "*" before it while it has
  // unsaved edits.
  std::string documentWindowTitle() const;
  // Before the document is left (another file opened, `quit`): true when it
  // may go now; with unsaved edits asks Save, Discard or Cancel and false
  // (the answer opens `openNext` or ends the program).
  bool askBeforeLeaving(const std::string& openNext, bool quit);
  bool mayCloseMainWindow() override { return askBeforeLeaving(std::string(), true); }
  // The files chosen in a file dialog opened for `purpose` (one or, for AddTracks, several):
  // each purpose's action, and the dialog's folder remembered.
  void onFilesChosen(ChooserPurpose purpose, const std::vector<std::string>& paths);

  // --- Self-test tour (TarnvikEngineSelfTest.cpp) --------------------------------------------
  // The next step of the tour; a failed check throws std::runtime_error.
  void runTestStep(AppWindow* aw);

  // --- Test support: set up a case where no control does it ---------------------------------
  // The tour's next step waits a whole pacing interval from now.
  void postponeTestStepForTest();
  // The map picture cache, to wait for its build or change its settle time.
  MapCache& mapCacheForTest();
  // Puts the view as given, without the status line an operation writes.
  void setViewForTest(const ViewState& view);
  // Sets an option's flag and box to `value` without the option's action.
  void setOptionForTest(int id, bool value);
  // Unsets both markers.
  void clearMarksForTest();

 private:
  // --- Main window (TarnvikEngineWindow.cpp) -------------------------------------------------
  // Creates the widget of one row of the control table, adds it to the
  // window's root and keeps it in the row's field.
  GuiObject* createControl(const ControlRow& row);
  // Places the stretching parts and the right-hand column for the window's size.
  void layout(AppWindow* aw);
  // Ties a check box to an option flag: a click copies its state into *value
  // (and centres or turns the view for the two cursor options).
  void bindOption(GuiCheckBox* box, bool* value);
  // Flips an option from the keyboard, box and flag together; null does nothing.
  void toggleOption(GuiCheckBox* box, bool& value);
  // What a changed option does beyond its flag: "Center cursor" and "Follow
  // direction" centre (and turn) the view.
  void optionChanged(int id, bool value);
  void updateMaximizeLabel();
  // Size of the track canvas (the design size before attach).
  int canvasWidth() const;
  int canvasHeight() const;

  // --- View (TarnvikEngineView.cpp) ----------------------------------------------------------
  void rotateAngle(int& angle, int delta);
  void updateAngleInputs();
  // Reads the three angle fields; a bad text is reported in the status line
  // and gives false.
  bool applyAngleInputs();
  void zoomAt(double factor, double canvasX, double canvasY);
  // The projection of `track` in the current view on the track canvas.
  TrackProjection trackProjection(const Track& track) const;

  // --- Cursor and markers (TarnvikEngineCursor.cpp) ------------------------------------------
  void setFreeCursorPosition(int windowX, int windowY);
  void selectNearestWaypoint(int windowX, int windowY);
  void updateCursorStatus();
  // The status line's own members (TarnvikEngineStatus.cpp): shows the
  // cursor's text (none for empty) and keeps it as the cursor's; whether the
  // line shows the cursor's last text; shows the progress of the background
  // work, unless it is empty or shown.
  void showCursorStatus(const std::string& text);
  bool statusShowsCursor() const;
  void showBackgroundProgress(const std::string& text);
  MarkKey markKey() const;
  // Starts working out the figures of markKey() on a worker, unless a job
  // runs already (its result, when it no longer fits, starts the next).
  void startMarkFigures();
  // Adopts the figures that came: the tree's rows, and the status line
  // when it still shows the cursor's text.
  void adoptMarkFigures(MarkFigures figures);

  // --- Drawing (TarnvikEngineDrawing.cpp) ----------------------------------------------------
  void rebuildInfoTree();
  // Puts `rows` (infoTreeRows) into the tree.
  void showInfoRows(const std::vector<InfoRow>& rows);
  // What the track canvas and the graph show in this frame (see DrawingState).
  TrackScene canvasScene(const Track* track) const;
  GraphScene graphScene(const Track* track) const;

  // --- Input (TarnvikEngineInput.cpp) --------------------------------------------------------
  bool mouseOverCanvas() const;
  // Whether the window point lies on the track canvas or the statistics graph.
  bool pointOverCanvas(int x, int y) const;
  bool pointOverStatistics(int x, int y) const;
  // The point a left click at graph x `localX` picks along the graph's x-axis;
  // -1 without points.
  int graphPointAt(const Track& track, double localX) const;
  // The steps of onEvent. Each returns whether it consumed the event (the
  // commands always are).
  bool handleSystemEvent(const SDL_Event& raw);  // focus, lost textures, quit
  void onCommand(AppWindow* aw, GuiEvent& event);
  bool onKeyDown(AppWindow* aw, GuiEvent& event);
  bool onViewMouse(AppWindow* aw, GuiEvent& event);  // canvas, graph, drag
  void comboBoxChanged(int id);
  // A key of a selector: its next choice (after the last the first), as if
  // chosen in its list. False for an id without a selector.
  bool stepChoice(int id);
  // A key of the key table: its control's action (the option toggled, the
  // button pressed) or its pan.
  void runKeyBinding(const KeyBinding& binding, Uint16 mod);
  // A key while an angle field has the focus: Enter applies (and gives the
  // keys back to the view), Escape leaves the field, Tab and Shift+Tab move
  // between the three fields, Ctrl shortcuts act, everything else edits.
  void angleFieldKey(AppWindow* aw, GuiEvent& event);
  // Typed text for the focused angle field: digits and minus signs only.
  void typeIntoAngleField(AppWindow* aw, GuiEvent& event);
  // Focuses the next (1) or previous (-1) angle field, its text selected.
  void focusNextAngleField(int direction);
  // Lays out (the main window), draws and presents one window.
  void presentFrame(AppWindow* aw);

  // --- Files (TarnvikEngineFiles.cpp) --------------------------------------------------------
  // A file dropped on a window (SDL_DROPFILE, which hands over `file` to be
  // released with SDL_free): on the main window an .osm file becomes the map
  // the user chose, any other file opens as a track file; a drop on a dialog,
  // or while one is open, is ignored.
  void onDropFile(AppWindow* aw, char* file);
  // The end of a drop: one track file replaces what is shown, several files
  // or a folder join it.
  void onDropsComplete(AppWindow* aw);
  // Opens the track file after (`direction` > 0) or before the current one
  // in its folder (neighbourTrackFile), or says that there is none.
  void openNeighbourFile(int direction);
  // Opens a just created file dialog window modally, its name field focused.
  void openFileDialogWindow(AppWindow* dialog);
  // Creates and opens the file chooser for `extensions`, starting in the first
  // of `folders` that exists (the current folder for none); a failure is
  // reported in the status line and gives false.
  // Unless `desktop` is false, the desktop's chooser is asked first (askDesktopChooser).
  bool openChooserDialog(const std::string& title, const std::vector<std::string>& folders,
                         const std::vector<std::string>& extensions, bool desktop = true);
  // openSaveDialog, the desktop's chooser first unless `desktop` is false.
  void openSaveDialogWindow(ChooserPurpose purpose, const std::string& suggested, bool desktop);
  // Whether the desktop's file chooser is tried before ours: not with TARNVIK_FILE_DIALOG=own,
  // the settings' own-file-dialog, or in the self-test.
  bool desktopChooserWanted() const;
  // Asks the desktop's file chooser (the XDG portal) for `purpose`; true when the request is
  // under way, its answer to come through pollDesktopChooser. False (one log record) when
  // it is not wanted or cannot be asked: the caller opens ours. `ownDialog` opens ours when the
  // request fails later.
  bool askDesktopChooser(ChooserPurpose purpose, bool save, const std::string& title,
                         const std::string& folder, const std::vector<std::string>& extensions,
                         const std::string& suggested, std::function<void()> ownDialog);
  // Once a frame: the desktop chooser's choice goes to onFilesChosen; a failure opens ours.
  void pollDesktopChooser();

  // --- Export (TarnvikEngineExport.cpp) ------------------------------------------------------
  // The names an export is written as (".png", ".svg", ".pdf").
  static std::vector<std::string> exportExtensions();
  // The export dialog's row of options: what is written and its size.
  void addExportOptions(GuiSaveFileDialog& dialog);
  // Keeps the options of the export dialog that was accepted for startExport.
  void takeExportOptions(GuiFileDialog& dialog);
  // Writes what the export dialog chose to `path` on a worker, or says why not.
  void startExport(const std::string& path);
  // Reports the export that ended; once a frame.
  void pollExport();

  // The track selector filled with the selected file's tracks.
  void fillTrackChoice();
  // The track list (TarnvikEngineTrackList.cpp): its rows made again for the
  // shown files, the selection marked.
  void updateTrackList();
  // Marks the selected track's row in the track list.
  void markTrackListSelection();
  // A press at window (x, y) on the track list's header: sorts the list by
  // the column's figure (name, date or distance); false elsewhere.
  bool trackListHeaderPressed(int x, int y);
  // A row of the track list chosen (its item id): a press on its box shows or
  // hides the track, elsewhere it selects it.
  void trackListClicked(int row);
  // The shown tracks other than `track` (the selected one) drawn thin in their
  // colours under it, or in the density colouring every shown track counted.
  void drawOtherTracks(cairo_t* cr, const Track& track);
  // The palette colour of a track of the shown files.
  TrackColour::Rgb trackColourOf(const Track* track) const;
  // Every shown track of every file but the selected one, in its colour.
  std::vector<const Track*> shownTracks() const;
  // Starts reading `files` (those not shown or waiting yet) on all cores, or
  // queues them behind the reading that runs.
  void startJoining(std::vector<std::string> files);
  // Adopts the files that were read (each joining those shown, the first file
  // shown bringing its map), and at the end gives the summary and starts what
  // waits; once a frame.
  void adoptJoiningFiles();

  // --- Settings (TarnvikEngineSettings.cpp) --------------------------------------------------
  // Once a frame: the window's title and the recent files for a newly shown
  // document, the window's size and place, and the settings handed to the
  // store when they changed.
  void keepSettings();
  // Units and the splits page (TarnvikEngineUnits.cpp): the units shown in
  // the selector, the rows and the status line; the tab bar with the pages
  // "Figures" and "Splits" made beside the tree and laid out with it; the
  // splits of the selected track or section, worked out on a worker while
  // their page is shown, once a frame.
  void applyUnits(const Units& units);
  void attachPages();
  void layoutPages(const LayoutRect& info);
  void keepSplitsPage();
  void showSplits(const std::vector<Split>& splits, const std::vector<Split>& laps);
  // The recent files' selector: "Recent files" shown, then each file's name
  // and folder, newest first.
  void showRecentFiles();
  // The folder of `path`, chosen in the "Open OSM" (`map`) or "Open GPX" dialog.
  void rememberDialogFolder(const std::string& path, bool map);
  // --- Edits (TarnvikEngineEdit.cpp) -------------------------------------------------------
  // A new document read: its edit history starts.
  void startEditHistory(const std::string& path);
  // True when the edit history is the selected document's, after starting one
  // for it where no other file shown has unsaved edits; else false, said in
  // the status line.
  bool editsFollowSelection();
  // Shows the history's current document in place of the one shown,
  // keeping the view; the selected track, cursor and markers as given
  // (clamped to the new track).
  void showEditedDocument(int track, int cursor, int markA, int markB);
  // The answer to the question about unsaved changes.
  void onLeaveAnswer(ModalResult result);
  // The name of the last edit done, empty for none.
  std::string lastEditName() const;

  // --- Map (TarnvikEngineMap.cpp) ------------------------------------------------------------
  // Makes a map that was read the current one, or reports why it was not.
  void adoptMap(OsmReadResult result, const std::string& path);
  // The map of a GPX file that was read (beside it, in the cache folder, or
  // downloaded), unless `findMap` is false or the chosen map covers the track.
  void findMapFor(const std::string& gpxPath, bool findMap);
  // The map of a track (with points) chosen in the document shown, when the
  // map shown lies elsewhere (mapOverlapsTrack): as findMapFor, except when
  // the map shown is the one beside the file: one that fits another track of
  // the file stays on disk and the track's map is taken from, or downloaded
  // into, the cache folder (without one the status line says that the map
  // does not cover the track); one that fits none of them stays, as when
  // the file was opened. Nothing while a file or a map is read or downloaded.
  void findMapForChosenTrack();
  void drawMapLegend(cairo_t* cr);
  // The document's waypoints as named markers, in the view of `track`.
  void drawDocumentPlaces(cairo_t* cr, Track* track);
  // With the legend left to the canvas (no choice by the user yet): shows or
  // hides it, and its check box, as placeCanvasOverlays decided (`visible`).
  void updateLegendDefault(bool visible);
  // Paints the map picture of `track` through state().map.cache. When the
  // view or the map changed, the new picture is built on a worker thread and
  // the old one stands in until it is ready (mapCacheStandIn); the finished
  // build wakes the loop.
  void drawCachedMap(cairo_t* cr, Track* track);
  // Tile backgrounds (TarnvikEngineTiles.cpp). setUpTiles: the sources of the
  // run (built in, the settings file's, TARNVIK_TILE_URL, which becomes the
  // background). chosenTileSource: the tile source shown, null for the vector
  // map. collectTiles: takes the tiles that came, at the start of a frame.
  // drawTileBackground: paints the tiles under the track and asks for those
  // missing.
  void setUpTiles();
  // Fills the Background choice with the sources of the run and selects
  // what is shown.
  void showBackgroundChoice();
  // The background of the settings (a source's name, empty: the vector map),
  // unless TARNVIK_TILE_URL chose one for the run.
  void chooseKeptBackground(const std::string& name);
  // When `path` ends in .mbtiles: shows it as the background (a message in
  // the status line when it is no MBTiles file) and returns true.
  bool openTileFile(const std::string& path);
  // The tiles of other formats than PNG (JPEG, WebP) decoded by SDL_image
  // into a cairo image; null when they cannot be. Runs on the fetcher's workers.
  static cairo_surface_t* decodeTileWithSdlImage(const std::string& bytes);
  const TileSource* chosenTileSource() const;
  void chooseTileSource(int index);
  void collectTiles();
  void drawTileBackground(cairo_t* cr, Track* track);
  // Asks for a frame when the map picture's request that waits for the view
  // to rest is due.
  void frameWhenMapBuildIsDue();
  // How long the view rests before its map picture is built while the kept
  // one stands in well, ms.
  static constexpr double kMapSettleMs = 150;
  // At the start of a frame: takes the map picture that a build finished
  // (then logs how long it took and the longest frame gap meanwhile) and
  // starts the build waiting. True when the canvas shows a new picture.
  bool collectMapPicture();
  // Empties the map ("No OSM map loaded" in the map label).
  void clearMap();
  // Puts `text` (which begins with `fileName`, or not) into the map label,
  // the file name shortened where the whole does not fit; the full text is
  // then its tooltip.
  void showMapInfo(const std::string& text, const std::string& fileName);

  // --- Background work (TarnvikEngineBackground.cpp) -----------------------------------------
  // Starts reading a map; a map being read or downloaded is dropped for it.
  // While a GPX file is read, the map waits for that file's own map.
  // `chosen`: a map the user named (command line, Open OSM dialog, a drop): it
  // is kept for the tracks opened later that it covers, so no download replaces it.
  void openMap(const std::string& path, bool chosen = false);
  void startMapRead(const std::string& path, bool chosen = false);
  // Starts downloading the current track's area into `destination` (then
  // reading it); false, after reporting why, when nothing can be downloaded.
  bool startMapDownload(const std::string& destination);
  // A copy of the positions of `track` for a worker thread: the one made
  // with the reading while its track is adopted, else made now.
  std::shared_ptr<const Track> positionsFor(const Track& track) const;
  // Adopts what finished (the markers' figures too) and shows the progress
  // of what runs; once a frame.
  void pollBackgroundWork();
  // The end of an addition of files: the summary of those that failed.
  void finishAdding();
  // Stops everything running (Escape); what was shown stays.
  void cancelBackgroundWork();
  // A failed download: reportMapDownloadError the first time for
  // `destination` in this run, the status line alone after that.
  void reportDownloadFailure(const std::string& destination, const std::string& explanation,
                             const std::string& detail, bool retry = false);
  // The message dialog of an error over the main window, or null where none is
  // shown (test mode, another dialog open, no window).
  GuiMessageDialog* showErrorDialog(const std::string& title, const std::string& explanation,
                                    const std::string& detail);
  // The status line of a failed download (its message and detail on one line).
  std::string mapDownloadErrorStatus(const std::string& explanation,
                                     const std::string& detail) const;

  EngineState mState;
};
