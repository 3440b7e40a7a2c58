// TarnvikEngine: the viewer. One engine (a GuiEngine) holds the main window's
// controls, the loaded GPX document and OSM map, the view, cursor and marker
// state, the map picture cache and the self-test state. Its member operations
// are thin: the arithmetic, analysis, drawing, reading and download live in
// plain functions elsewhere, and the members keep the engine's state and its
// widgets in step with them. The members are spread over several sources by
// concern:
//
//   TarnvikEngineStartup.cpp  start-up sequence (runTarnvik), main window creation
//   TarnvikEngineWindow.cpp   attach (from the control table), layout, options, fit-to-screen
//   TarnvikEngineInput.cpp    onFrame, onEvent and its steps, each control's action, the keys
//                             (through the key table), mouse position tests
//   TarnvikEngineFiles.cpp    loading GPX files, the sample, selecting tracks, status, dialogs
//   TarnvikEngineView.cpp     projection, zoom, pan, angles, perspectives
//   TarnvikEngineCursor.cpp   cursor, markers, free cursor, direction, cursor status
//   TarnvikEngineDrawing.cpp  drawTrack and the information tree
//   TarnvikEngineMap.cpp      map loading, map picture cache, map download
//   TarnvikEngineSelfTest.cpp the self-test tour
#pragma once

// The toolkit's records first: X11 headers (which SDL may pull in) define None.
#include "GuiTypes.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>
#include <cairo.h>

#include "GuiEngine.h"
#include "app/BackgroundLoad.h"
#include "app/ControlId.h"
#include "app/MainLayout.h"
#include "map/MapCache.h"
#include "map/MapDownload.h"
#include "map/MapOverlays.h"
#include "map/OsmMap.h"
#include "map/OsmReader.h"
#include "view/LineLevels.h"
#include "view/TrackAnalysis.h"
#include "view/TrackPainter.h"
#include "view/ViewProjection.h"

enum class GpxRefusal;  // gpx/GpxAnalyzer.h

class Gpx;
class GuiButton;
class GuiCairoPanel;
class GuiCheckBox;
class GuiComboBox;
class GuiLabel;
class GuiObject;
class GuiTextCtrl;
class GuiTreeListCtrl;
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
AppWindow* createMainWindow(TarnvikEngine& engine, const StartupOptions& options);

// Loads what start-up shows first (the test data, the sample, the files
// named on the command line) as chooseInitialContent decides.
void loadInitialContent(TarnvikEngine& engine, const StartupOptions& options);

// Milliseconds since the program was loaded (its static initialisation).
double millisecondsSinceStart();

class TarnvikEngine : public GuiEngine {
 public:
  // Every field at its initial value; mTestChecked is the current tick count.
  // The toolkit must have its default font (GuiSetDefaultFontMemory) first.
  TarnvikEngine();
  // Releases the map picture and the flag images; the document and map go
  // with their containers.
  ~TarnvikEngine() override;

  void onFrame(AppWindow* aw) override;
  void onEvent(AppWindow* aw, GuiEvent& event) override;

  // --- Main window (TarnvikEngineWindow.cpp) -------------------------------------------------
  // Builds the 50 controls of the main window from mainWindowControls (once,
  // before any file is loaded).
  void attach(AppWindow* window, bool fullscreen);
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
  // Fits the window to the screen's usable area, or restores the size it had.
  void toggleMaximized();
  void updateMaximizeLabel();

  // --- View (TarnvikEngineView.cpp) ----------------------------------------------------------
  void rotateAngle(int& angle, int delta);
  void applyPerspective(int perspective);
  bool angleInputFocused() const;
  void updateAngleInputs();
  // Reads the three angle fields; a bad text is reported in the status line
  // and gives false.
  bool applyAngleInputs();
  void resetView();
  void zoomBy(double factor);
  void zoomAt(double factor, double canvasX, double canvasY);
  void centerOnCursor();
  // Canvas position of a point of `track` (own elevation with "Height" on, the
  // first point's otherwise). The track must have points.
  void project(Track* track, WayPoint* point, double& x, double& y, bool includePan) const;
  // Canvas position of a ground position in the view of `track`.
  void project(Track* track, double latitude, double longitude, double elevation, double& x,
               double& y, bool includePan) const;

  // --- Cursor and markers (TarnvikEngineCursor.cpp) ------------------------------------------
  // The shown track, null without a document or selection.
  Track* currentTrack() const;
  // The information tree for the shown track and markers. For a track of
  // more than kMarkFiguresAtOnce points the rows (and the A-B figures of the
  // status line) are worked out on a worker thread (startMarkFigures) and
  // shown when they come; the tree keeps the rows of the same track until
  // then, and is emptied for another track.
  void updateMarkInfo();
  static constexpr size_t kMarkFiguresAtOnce = 20000;
  // -1 without a track, else the last point's index (0 for an empty track).
  int lastWaypoint() const;
  void setCursor(int index);
  void moveCursor(int delta);
  // Sets marker A (first) or B at the waypoint cursor.
  void setMark(bool first);
  void setFreeCursorMode(bool enabled);
  void setFreeCursorPosition(int windowX, int windowY);
  void updateDirection();
  void selectNearestWaypoint(int windowX, int windowY);
  void updateCursorStatus();

  // --- Drawing (TarnvikEngineDrawing.cpp) ----------------------------------------------------
  // Paints the track canvas and the statistics graph.
  void drawTrack();
  void rebuildInfoTree();
  // Puts `rows` (infoTreeRows) into the tree.
  void showInfoRows(const std::vector<InfoRow>& rows);

  // --- Input (TarnvikEngineInput.cpp) --------------------------------------------------------
  bool mouseOverCanvas() const;
  // The steps of onEvent. Each returns whether it consumed the event (the
  // commands always are).
  bool handleSystemEvent(const SDL_Event& raw);  // focus, lost textures, quit
  void onCommand(AppWindow* aw, GuiEvent& event);
  bool onKeyDown(AppWindow* aw, GuiEvent& event);
  bool onViewMouse(AppWindow* aw, GuiEvent& event);  // canvas, graph, drag
  // The action of each control of the main window, run by its command and by
  // its keys. pressButton: the buttons (`step` points for the cursor steps);
  // false for an id without a button.
  bool pressButton(int id, int step = 1);
  void comboBoxChanged(int id);
  // A key of a selector: its next choice (after the last the first), as if
  // chosen in its list. False for an id without a selector.
  bool stepChoice(int id);
  // An option's check box and flag (both null for an id that is no option).
  struct OptionControl {
    GuiCheckBox* box = nullptr;
    bool* value = nullptr;
  };
  OptionControl option(int id);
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

  // --- Files (TarnvikEngineFiles.cpp) --------------------------------------------------------
  // `findMap` as for loadFile: false when the command line names the map.
  void loadInitialFile(const std::string& path, bool findMap = true);
  void loadInitialSample();
  void openFileDialog();
  // Loads a GPX file; when it is adopted, also its map (beside it, else
  // downloaded, else none), unless `findMap` is false or the map the user
  // chose still covers the new track. Reports in the status line; never throws.
  // Waits for the reading (see openFile for the program's way).
  void loadFile(const std::string& path, bool findMap = true);
  // Makes `loaded` the current document; false (keeping the current one) when
  // it is null or has no tracks.
  bool adoptGpx(std::unique_ptr<Gpx> loaded, const std::string& path);
  // A file dropped on a window (SDL_DROPFILE, which hands over `file` to be
  // released with SDL_free): on the main window an .osm file becomes the map
  // the user chose, any other file opens as a track file; a drop on a dialog,
  // or while one is open, is ignored.
  void onDropFile(AppWindow* aw, char* file);
  // Opens the track file after (`direction` > 0) or before the current one
  // in its folder (neighbourTrackFile), or says that there is none.
  void openNeighbourFile(int direction);
  void selectTrack(int index);
  void setStatus(const std::string& value);

  // --- Self-test tour (TarnvikEngineSelfTest.cpp) --------------------------------------------
  // The next step of the tour; a failed check throws std::runtime_error.
  void runTestStep(AppWindow* aw);

  // --- Map (TarnvikEngineMap.cpp) ------------------------------------------------------------
  void loadInitialMap(const std::string& path);
  // Loads the first default map file that exists; nothing when none does.
  void loadDefaultMap();
  void openMapDialog();
  // Reads a map; on success it replaces the current one, else it stays.
  // Waits for the reading (see openMap for the program's way).
  void loadMap(const std::string& path);
  // Makes a map that was read the current one, or reports why it was not.
  void adoptMap(OsmReadResult result, const std::string& path);
  // openMap for a map the user named (command line, Open OSM dialog): it is
  // kept for the tracks opened later that it covers, so no download replaces it.
  void loadChosenMap(const std::string& path);
  // The map of a GPX file that was read (beside it, in the cache folder, or
  // downloaded), unless `findMap` is false or the chosen map covers the track.
  void findMapFor(const std::string& gpxPath, bool findMap);
  void drawMapLegend(cairo_t* cr);
  // The document's waypoints as named markers, in the view of `track`.
  void drawDocumentPlaces(cairo_t* cr, Track* track);
  // Over the finished canvas picture of `track`: the scale bar and the north arrow.
  void drawScaleAndNorthArrow(cairo_t* cr, Track* track);
  // With the legend left to the canvas size (no choice by the user yet):
  // shows or hides it, and its check box, for the canvas's current size.
  void updateLegendDefault();
  // Stops the build of a map picture and releases the picture; the next
  // drawCachedMap builds it anew.
  void destroyMapCache();
  // Paints the map picture of `track` through mMapCache. When the view or the
  // map changed, the new picture is built on a worker thread and the old one
  // stands in until it is ready (mapCacheStandIn); the finished build wakes
  // the loop.
  void drawCachedMap(cairo_t* cr, Track* track);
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
  // Says why the map download failed: the explanation first and the
  // technical detail after it, in the status line and in a message dialog.
  void reportMapDownloadError(const std::string& explanation, const std::string& detail);
  // Downloads the current track's area into `destination`; true when it now
  // holds the new map. Never in test mode.
  bool downloadMap(const std::string& destination);

  // --- Background work (TarnvikEngineBackground.cpp) -----------------------------------------
  // Reading files and downloading maps run on worker threads; the frame
  // handler shows their progress in the status line and adopts their results
  // on the main thread, as the loading functions above do.
  // Starts reading a GPX file (then its map, as loadFile does); a file being
  // read is dropped for it.
  void openFile(const std::string& path, bool findMap = true);
  // Starts reading a map; a map being read or downloaded is dropped for it.
  // While a GPX file is read, the map waits for that file's own map.
  // `chosen`: a map the user named (see loadChosenMap).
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
  // Waits for everything running, the markers' figures too, adopting each
  // result in turn.
  void finishBackgroundWork();
  // True while a file is read or a map read or downloaded.
  bool backgroundBusy() const;
  // Stops everything running (Escape); what was shown stays.
  void cancelBackgroundWork();
  // A failed download: reportMapDownloadError the first time for
  // `destination` in this run, the status line alone after that.
  void reportDownloadFailure(const std::string& destination, const std::string& explanation,
                             const std::string& detail);
  // The status line of a failed download (its message and detail on one line).
  std::string mapDownloadErrorStatus(const std::string& explanation,
                                     const std::string& detail) const;

  // --- Kept for the engine's interface; nothing calls them ----------------------------------
  // The engine's interface names these members, so they stay; the program and
  // the tests call the functions they forward to directly (gpsmath, the
  // formatters of view/TrackAnalysis.h, the map reader, renderer and download).
  // Cursor (TarnvikEngineCursor.cpp)
  static double pointDistance(WayPoint* a, WayPoint* b);
  static double trackDistance(const Track* track, int begin, int end);
  // Drawing (TarnvikEngineDrawing.cpp)
  static std::string formatDuration(long seconds);
  static std::string formatClockTime(const std::string& timestamp);
  static std::string formatDecimal(double value, int precision, const char* unit);
  // Input (TarnvikEngineInput.cpp)
  bool mouseOverStatistics() const;
  // Map (TarnvikEngineMap.cpp)
  static std::string xmlAttribute(const std::string& line, const std::string& name);
  static double xmlNumber(const std::string& text);
  // Draw all ways, then all labels, of the map into a context in canvas coordinates.
  void drawMapGeometry(cairo_t* cr, Track* track);
  void drawMapLabels(cairo_t* cr, Track* track);
  static size_t writeDownloadedMap(char* data, size_t size, size_t count, void* stream);

  // --- Fields --------------------------------------------------------------------------------
  bool mTestmode = false;       // the self-test tour is running
  bool mTestPassed = false;     // the tour ended with every check passed
  double mTestSpeed = 1.0;      // pace factor of the tour (0.1 to 100)
  AppWindow* mWindow = nullptr; // the main window, set by attach
  GuiButton* mOpen = nullptr;       // "Open GPX"
  GuiButton* mPrevious = nullptr;   // previous track
  GuiButton* mNext = nullptr;       // next track
  GuiButton* mMaximize = nullptr;   // fit window to screen / restore window
  GuiComboBox* mTrackChoice = nullptr;  // track selector, item id = track index
  GuiCairoPanel* mCanvas = nullptr;     // the track canvas
  GuiCairoPanel* mStatCanvas = nullptr; // the statistics graph
  GuiLabel* mStatus = nullptr;          // status line
  GuiTreeListCtrl* mInfoTree = nullptr; // track information tree
  GuiLabel* mMapInfo = nullptr;         // map information text
  GuiTextCtrl* mAngleXInput = nullptr;  // angle fields, degrees
  GuiTextCtrl* mAngleYInput = nullptr;
  GuiTextCtrl* mAngleZInput = nullptr;
  GuiComboBox* mStatChoice = nullptr;   // statistics selector
  GuiComboBox* mGraphAxisChoice = nullptr;   // the graph's x-axis (GraphAxis::Kind)
  GuiComboBox* mTrackColourChoice = nullptr; // what colours the track (TrackColour::Kind)
  GuiComboBox* mPerspective = nullptr;  // perspective presets
  GuiComboBox* mCursorMode = nullptr;   // "Waypoint" / "Free"
  GuiCheckBox* mCenterCursor = nullptr;
  GuiCheckBox* mFollowDirection = nullptr;
  GuiCheckBox* mShowWaypoints = nullptr;
  GuiCheckBox* mShowHeight = nullptr;
  GuiCheckBox* mShowDirect = nullptr;
  GuiCheckBox* mShowMap = nullptr;
  GuiCheckBox* mShowPlaces = nullptr;
  GuiCheckBox* mShowLegend = nullptr;
  std::unique_ptr<Gpx> mGpx;            // the loaded document
  std::string mPath;                    // its path ("sample.gpx" for the built-in sample)
  std::string mMapPath;                 // path of the loaded map, empty for none
  bool mMapChosen = false;              // the loaded map is one the user named
  // The loaded map, empty for none (never null); the map picture's builds
  // hold it too while they run.
  std::shared_ptr<const std::vector<OsmWay>> mMapWays =
      std::make_shared<const std::vector<OsmWay>>();
  // Work on worker threads (TarnvikEngineBackground.cpp): the GPX file being
  // read, the map being read, the map being downloaded, each with its path.
  struct GpxReading {
    std::unique_ptr<Gpx> gpx;
    GpxRefusal refusal{};  // why the file was not read (GpxRefusal::None: it was)
    bool cancelled = false;
    // The information tree's rows of the first track without markers, made
    // on the worker: what the tree shows first (a long track's figures take
    // a while).
    std::vector<InfoRow> firstRows;
    // For a long first track, what its first frames would otherwise work
    // out over every point on the main thread: the graph's series (for the
    // graph's mode and axis when the reading began), the line's levels (for
    // `levelsBounds` and `levelsHeight`) and the copy of its positions that
    // a map download or an extract's reading takes.
    TrackGraph::Series firstSeries;
    bool levelsMade = false;
    LineLevels firstLevels;
    ProjectionBounds levelsBounds;
    bool levelsHeight = false;
    std::shared_ptr<const Track> firstPositions;
  };
  // That copy while its track is adopted (findMapFor), as mReadyRows.
  const Track* mReadyPositionsTrack = nullptr;
  std::shared_ptr<const Track> mReadyPositions;
  // Those rows while their track is adopted; taken by the next tree rebuild
  // when it is for that track without markers, and let go by any rebuild.
  const Track* mReadyRowsTrack = nullptr;
  std::vector<InfoRow> mReadyRows;
  BackgroundJob<GpxReading> mGpxJob;
  std::string mGpxJobPath;
  bool mGpxJobFindsMap = true;
  BackgroundJob<OsmReadResult> mMapJob;
  std::string mMapJobPath;
  bool mMapJobChosen = false;
  BackgroundJob<MapDownloadResult> mDownloadJob;
  std::string mDownloadJobPath;
  // What the tree's rows and the status line's A-B figures are for: a track
  // of the document adopted as the `document`-th, and its markers.
  struct MarkKey {
    const Track* track = nullptr;
    size_t document = 0;
    int markA = -1;
    int markB = -1;
    bool operator==(const MarkKey& o) const {
      return track == o.track && document == o.document && markA == o.markA && markB == o.markB;
    }
  };
  struct MarkFigures {
    MarkKey key;
    std::vector<InfoRow> rows;
    bool sectioned = false;   // both markers are points: `section` holds their figures
    SectionStatistics section;
  };
  MarkKey markKey() const;
  // Starts working out the figures of markKey() on a worker, unless a job
  // runs already (its result, when it no longer fits, starts the next).
  void startMarkFigures();
  // Adopts the figures that came: the tree's rows, and the status line
  // when it still shows the cursor's text.
  void adoptMarkFigures(MarkFigures figures);
  // Declared after mGpx, whose tracks it reads: destroyed (and joined) first;
  // a document is replaced only after it has ended.
  BackgroundJob<MarkFigures> mMarkJob;
  MarkKey mTreeKey;                // what the tree's rows are for
  MarkFigures mSectionFigures;     // the last A-B figures (sectioned), rows left out
  size_t mDocumentCount = 0;       // documents adopted
  std::string mCursorStatusShown;  // the last text updateCursorStatus showed
  std::string mBackgroundStatus;         // the progress text last shown
  FrameGapLog mGpxGaps, mMapGaps, mDownloadGaps;  // frame gaps while each job runs, for the log
  FrameGapLog mMapPictureGaps;     // the same from a map picture asked for until it is shown
  bool mMapPictureWatched = false;  // mMapPictureGaps runs
  bool mMapFrameAsked = false;      // a frame was asked for at mMapFrameDue for the map build
  Uint32 mMapFrameDue = 0;
  std::set<std::string> mDownloadErrorShown;  // maps whose failure had its message box
  // Maps opened while a GPX file was read, and whether the user named them.
  std::deque<std::pair<std::string, bool>> mMapQueue;
  // The right-hand column with each control's x at the design width.
  std::vector<std::pair<GuiObject*, int>> mRightControls;
  Uint32 mTestChecked = 0;              // ticks of the last self-test step
  unsigned int mTestStep = 0;           // next self-test step
  cairo_surface_t* mFlagStart = nullptr;  // flag images, owned
  cairo_surface_t* mFlagFinish = nullptr;
  cairo_surface_t* mFlagA = nullptr;
  cairo_surface_t* mFlagB = nullptr;
  // The map picture, (3 W) x (3 H), with the track, canvas size, view and map
  // revision it was drawn for (mMapCache.key()), and its builds on a worker
  // thread, each with its own reference to the ways it draws.
  MapCache mMapCache;
  size_t mMapRevision = 0;                // bumped whenever the map or the track file changes
  int mSelectedTrack = -1;   // index of the shown track, -1 none
  int mCursor = -1;          // cursor point index, -1 none
  int mStatisticMode = 0;    // TrackGraph::Mode: 0 height, 1 speed, 2 height and km/h, ...
  int mGraphAxis = 0;        // GraphAxis::Kind of the graph's x-axis, distance first
  int mTrackColour = 0;      // TrackColour::Kind, 0: one colour
  int mMarkA = -1;           // marker point indices, -1 unset
  int mMarkB = -1;
  // The view, one record: the projection, the canvas redraw and the map cache
  // take it whole. The named view fields below are its members under their
  // own names, not copies.
  ViewState mView;
  int& mAngleX = mView.angleX;       // view angles, whole degrees 0 to 359
  int& mAngleY = mView.angleY;
  int& mAngleZ = mView.angleZ;
  double& mZoom = mView.zoom;        // zoom factor, kMinZoom to kMaxZoom
  double& mPanX = mView.panX;        // pan offset, pixels
  double& mPanY = mView.panY;
  double& mRotation = mView.rotation;  // "follow direction" rotation, radians
  double mFreeCursorLatitude = 0.0;   // free cursor position, degrees
  double mFreeCursorLongitude = 0.0;
  bool mCenterCursorEnabled = false;     // "Center cursor"
  bool mFollowDirectionEnabled = false;  // "Follow direction"
  bool mShowWaypointsEnabled = false;    // "Waypoints"
  bool mShowHeightEnabled = false;       // "Height"
  bool mShowDirectEnabled = false;       // "Direct line"
  bool mShowMapEnabled = true;           // "OSM background"
  bool mShowPlacesEnabled = true;        // "Places": the document's waypoints on the map
  bool mShowLegendEnabled = false;       // "Legend", as drawn now
  LegendChoice mLegendChoice = LegendChoice::Auto;  // by canvas size until the user chooses
  bool mFreeCursorMode = false;  // the cursor moves freely instead of along the points
  bool mDragging = false;        // a right-button drag of the canvas is going on
  bool mOpeningMap = false;      // the open dialog was opened for a map
  bool mWindowExpanded = false;  // the window fills the screen
  mutable Track* mProjectionTrack = nullptr;  // track whose bounds mProjection* hold
  mutable long mProjectionPointCount = -1;    // its point count when they were taken
  mutable double mProjectionMinLat = 0.0;     // cached bounds, degrees
  mutable double mProjectionMaxLat = 0.0;
  mutable double mProjectionMinLon = 0.0;
  mutable double mProjectionMaxLon = 0.0;
  int mRestoreX = SDL_WINDOWPOS_CENTERED;  // window position and size to restore
  int mRestoreY = SDL_WINDOWPOS_CENTERED;
  int mRestoreWidth = kWindowWidth;
  int mRestoreHeight = kWindowHeight;
  int mDragX = 0;  // last mouse position of a drag, window pixels
  int mDragY = 0;

  // --- Helpers -------------------------------------------------------------------------------
  // The view as one record.
  const ViewState& viewState() const { return mView; }
  // The bounds of `track`, taken afresh when its identity or point count changed.
  ProjectionBounds projectionBounds(const Track* track) const;
  // Keeps `bounds` as those of `track` as it is now (worked out elsewhere).
  void keepProjectionBounds(const Track* track, const ProjectionBounds& bounds) const;
  // Whether the window point lies on the track canvas or the statistics graph.
  bool pointOverCanvas(int x, int y) const;
  bool pointOverStatistics(int x, int y) const;
  // The point a left click at graph x `localX` picks along the graph's x-axis;
  // -1 without points.
  int graphPointAt(const Track& track, double localX) const;
  // Opens a just created file dialog window modally, its name field focused.
  void openFileDialogWindow(AppWindow* dialog);
  // Creates and opens the file chooser for `extensions`, starting in the folder
  // of `beside` (the current folder when empty); a failure is reported in the
  // status line and gives false.
  bool openChooserDialog(const std::string& title, const std::string& beside,
                         const std::vector<std::string>& extensions);
  // What a changed option does beyond its flag: "Center cursor" and "Follow
  // direction" centre (and turn) the view.
  void optionChanged(int id, bool value);
  // The projection of `track` in the current view on the track canvas.
  TrackProjection trackProjection(const Track& track) const;
  // Lays out (the main window), draws and presents one window.
  void presentFrame(AppWindow* aw);
  // Empties the map ("No OSM map loaded" in the map label).
  void clearMap();
  // Puts `text` (which begins with `fileName`, or not) into the map label,
  // the file name shortened where the whole does not fit; the full text is
  // then its tooltip.
  void showMapInfo(const std::string& text, const std::string& fileName);
  // Lays out, draws and presents the main window now (before a long blocking step).
  void presentNow();
  // Size of the track canvas (the design size before attach).
  int canvasWidth() const;
  int canvasHeight() const;

  // Benchmark aid: with the environment variable TARNVIK_EXIT_AFTER_FIRST_FRAME
  // set, the first presented frame of the main window is logged with its time
  // since start-up began and ends the main loop.
  bool mExitAfterFirstFrame = false;
  // Benchmark aid (TARNVIK_LOG_FRAMES set): every frame the main window
  // presents is logged with its time since start.
  bool mLogFrames = false;

 private:
  // What the track canvas and the graph show in this frame. A canvas is drawn
  // again, and its pixels uploaded, only when its scene differs from the one it
  // shows (or the panel was resized); an idle frame copies the textures it has.
  TrackScene canvasScene(const Track* track) const;
  GraphScene graphScene(const Track* track) const;

  TrackPainter mPainter;  // scratch buffers of the two canvases, kept between frames
  TrackScene mCanvasScene;      // what the canvas shows now
  GraphScene mGraphScene;       // what the graph shows now
  bool mCanvasDrawn = false;    // mCanvasScene is valid
  bool mGraphDrawn = false;     // mGraphScene is valid
};
