// TarnvikEngine: the viewer. One engine (a GuiEngine) holds the main window's
// controls, the loaded GPX document and OSM map, the view, cursor and marker
// state, the map picture cache and the self-test state. Its member operations
// are thin: the arithmetic, analysis, drawing, reading and download live in
// plain functions elsewhere, and the members keep the engine's state and its
// widgets in step with them. The members are spread over several sources by
// concern:
//
//   TarnvikEngineStartup.cpp  start-up sequence (runTarnvik), main window creation
//   TarnvikEngineWindow.cpp   attach, layout, options, fit-to-screen
//   TarnvikEngineInput.cpp    onFrame, onEvent, mouse position tests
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
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>
#include <cairo.h>

#include "GuiEngine.h"
#include "app/MainLayout.h"
#include "map/OsmMap.h"
#include "view/TrackPainter.h"
#include "view/ViewProjection.h"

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
struct MapCacheKey;

// Command source ids of the main window's controls; a control without an
// entry is created with id -1.
enum ControlId : int {
  ID_OPEN = 100,
  ID_PREVIOUS_TRACK = 101,
  ID_NEXT_TRACK = 102,
  ID_ZOOM_IN = 103,
  ID_ZOOM_OUT = 104,
  ID_RESET_VIEW = 105,
  ID_TRACK_CHOICE = 106,
  ID_CURSOR_PREVIOUS = 107,
  ID_CURSOR_NEXT = 108,
  ID_CURSOR_HOME = 109,
  ID_CURSOR_END = 110,
  ID_CURSOR_MODE = 111,
  ID_CENTER_VIEW = 112,
  ID_CENTER_CURSOR = 113,
  ID_FOLLOW_DIRECTION = 114,
  ID_SHOW_WAYPOINTS = 115,
  ID_SHOW_HEIGHT = 116,
  ID_SHOW_DIRECT = 117,
  ID_STAT_CHOICE = 118,
  ID_SET_MARK_A = 119,
  ID_SET_MARK_B = 120,
  ID_ROTATE_X_LEFT = 121,
  ID_ROTATE_X_RIGHT = 122,
  ID_ROTATE_Y_LEFT = 123,
  ID_ROTATE_Y_RIGHT = 124,
  ID_ROTATE_Z_LEFT = 125,
  ID_ROTATE_Z_RIGHT = 126,
  ID_OPEN_MAP = 127,
  ID_ANGLE_X = 128,
  ID_ANGLE_Y = 129,
  ID_ANGLE_Z = 130,
  ID_SHOW_MAP = 131,
  ID_PERSPECTIVE = 132,
  ID_MAXIMIZE_WINDOW = 133,
};

constexpr double kPi = 3.141592653589793;
constexpr double kMinZoom = 0.05;  // lower zoom limit
constexpr double kMaxZoom = 50.0;  // upper zoom limit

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
  // Builds the 50 controls of the main window (once, before any file is loaded).
  void attach(AppWindow* window, bool fullscreen);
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
  // Reads the three angle fields; a bad text is reported in the status line.
  void applyAngleInputs();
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
  static double pointDistance(WayPoint* a, WayPoint* b);
  static double trackDistance(const Track* track, int begin, int end);
  void updateMarkInfo();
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
  static std::string formatDuration(long seconds);
  static std::string formatClockTime(const std::string& timestamp);
  static std::string formatDecimal(double value, int precision, const char* unit);
  void rebuildInfoTree();

  // --- Input (TarnvikEngineInput.cpp) --------------------------------------------------------
  bool mouseOverCanvas() const;
  bool mouseOverStatistics() const;

  // --- Files (TarnvikEngineFiles.cpp) --------------------------------------------------------
  // `findMap` as for loadFile: false when the command line names the map.
  void loadInitialFile(const std::string& path, bool findMap = true);
  void loadInitialSample();
  void openFileDialog();
  // Loads a GPX file; when it is adopted, also its map (beside it, else
  // downloaded, else none), unless `findMap` is false or the map the user
  // chose still covers the new track. Reports in the status line; never throws.
  void loadFile(const std::string& path, bool findMap = true);
  // Makes `loaded` the current document; false (keeping the current one) when
  // it is null or has no tracks.
  bool adoptGpx(std::unique_ptr<Gpx> loaded, const std::string& path);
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
  static std::string xmlAttribute(const std::string& line, const std::string& name);
  static double xmlNumber(const std::string& text);
  // Reads a map; on success it replaces the current one, else it stays.
  void loadMap(const std::string& path);
  // loadMap for a map the user named (command line, Open OSM dialog): it is
  // kept for the tracks opened later that it covers, so no download replaces it.
  void loadChosenMap(const std::string& path);
  void drawMapLegend(cairo_t* cr);
  void drawMapGeometry(cairo_t* cr, Track* track);
  void drawMapLabels(cairo_t* cr, Track* track);
  void destroyMapCache();
  // Paints the map picture of `track`, rebuilt first when the view or the map changed.
  void drawCachedMap(cairo_t* cr, Track* track);
  static size_t writeDownloadedMap(char* data, size_t size, size_t count, void* stream);
  void reportMapDownloadError(const std::string& reason);
  // Downloads the current track's area into `destination`; true when it now
  // holds the new map. Never in test mode.
  bool downloadMap(const std::string& destination);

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
  GuiComboBox* mPerspective = nullptr;  // perspective presets
  GuiComboBox* mCursorMode = nullptr;   // "Waypoint" / "Free"
  GuiCheckBox* mCenterCursor = nullptr;
  GuiCheckBox* mFollowDirection = nullptr;
  GuiCheckBox* mShowWaypoints = nullptr;
  GuiCheckBox* mShowHeight = nullptr;
  GuiCheckBox* mShowDirect = nullptr;
  GuiCheckBox* mShowMap = nullptr;
  std::unique_ptr<Gpx> mGpx;            // the loaded document
  std::string mPath;                    // its path ("sample.gpx" for the built-in sample)
  std::string mMapPath;                 // path of the loaded map, empty for none
  bool mMapChosen = false;              // the loaded map is one the user named
  std::vector<OsmWay> mMapWays;         // the loaded map, empty for none
  // The right-hand column with each control's x at the design width.
  std::vector<std::pair<GuiObject*, int>> mRightControls;
  Uint32 mTestChecked = 0;              // ticks of the last self-test step
  unsigned int mTestStep = 0;           // next self-test step
  cairo_surface_t* mFlagStart = nullptr;  // flag images, owned
  cairo_surface_t* mFlagFinish = nullptr;
  cairo_surface_t* mFlagA = nullptr;
  cairo_surface_t* mFlagB = nullptr;
  cairo_surface_t* mMapCache = nullptr;   // the map picture, (3 W) x (3 H), owned
  Track* mMapCacheTrack = nullptr;        // track the picture was drawn for
  int mMapCacheWidth = 0;                 // canvas size it was drawn for
  int mMapCacheHeight = 0;
  int mMapCacheAngleX = 0;                // view angles it was drawn for, degrees
  int mMapCacheAngleY = 0;
  int mMapCacheAngleZ = 0;
  size_t mMapRevision = 0;                // bumped whenever the map or the track file changes
  size_t mMapCacheRevision = std::numeric_limits<size_t>::max();  // revision it was drawn for
  double mMapCacheZoom = 0.0;             // view it was drawn for
  double mMapCacheRotation = 0.0;
  double mMapCachePanX = 0.0;
  double mMapCachePanY = 0.0;
  int mSelectedTrack = -1;   // index of the shown track, -1 none
  int mCursor = -1;          // cursor point index, -1 none
  int mStatisticMode = 0;    // 0 height, 1 speed, 2 height and km/h
  int mMarkA = -1;           // marker point indices, -1 unset
  int mMarkB = -1;
  int mAngleX = 0;           // view angles, whole degrees 0 to 359
  int mAngleY = 0;
  int mAngleZ = 0;
  double mZoom = 1.0;        // zoom factor, kMinZoom to kMaxZoom
  double mPanX = 0.0;        // pan offset, pixels
  double mPanY = 0.0;
  double mRotation = 0.0;    // "follow direction" rotation, radians
  double mFreeCursorLatitude = 0.0;   // free cursor position, degrees
  double mFreeCursorLongitude = 0.0;
  bool mCenterCursorEnabled = false;     // "Center cursor"
  bool mFollowDirectionEnabled = false;  // "Follow direction"
  bool mShowWaypointsEnabled = false;    // "Waypoints"
  bool mShowHeightEnabled = false;       // "Height"
  bool mShowDirectEnabled = false;       // "Direct line"
  bool mShowMapEnabled = true;           // "OSM background"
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
  // The view fields as one record, and back.
  ViewState viewState() const;
  void setViewState(const ViewState& view);
  // The bounds of `track`, taken afresh when its identity or point count changed.
  ProjectionBounds projectionBounds(const Track* track) const;
  // Whether the window point lies on the track canvas or the statistics graph.
  bool pointOverCanvas(int x, int y) const;
  bool pointOverStatistics(int x, int y) const;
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
  // Remembers what the map picture was drawn for.
  void setMapCacheKey(const MapCacheKey& key);
  // Lays out (the main window), draws and presents one window.
  void presentFrame(AppWindow* aw);
  // Empties the map ("No OSM map loaded" in the map label).
  void clearMap();
  // Lays out, draws and presents the main window now (before a long blocking step).
  void presentNow();
  // Size of the track canvas (the design size before attach).
  int canvasWidth() const;
  int canvasHeight() const;

  // Benchmark aid: with the environment variable TARNVIK_EXIT_AFTER_FIRST_FRAME
  // set, the first presented frame of the main window is logged with its time
  // since start-up began and ends the main loop.
  bool mExitAfterFirstFrame = false;

 private:
  // What one frame's picture of each canvas shows. The canvases are drawn
  // again, and their pixels uploaded, only when it changes (or the panel was
  // resized); an idle frame copies the textures it has.
  struct CanvasFrame {
    const Track* track = nullptr;  // null: no drawable track (background and grid)
    long points = 0;
    ViewState view;
    bool showMap = false;
    bool showHeight = false;
    bool showDirect = false;
    bool showWaypoints = false;
    bool freeCursorMode = false;
    int cursor = -1;
    int markA = -1;
    int markB = -1;
    double freeLatitude = 0;
    double freeLongitude = 0;
    size_t revision = 0;  // mMapRevision
    bool operator==(const CanvasFrame& o) const;
  };
  struct GraphFrame {
    const Track* track = nullptr;
    long points = 0;
    int mode = 0;
    int cursor = -1;
    size_t revision = 0;
    bool operator==(const GraphFrame& o) const;
  };
  CanvasFrame canvasFrame(const Track* track) const;

  TrackPainter mPainter;  // scratch buffers of the two canvases, kept between frames
  CanvasFrame mCanvasFrame;     // what the canvas shows now
  GraphFrame mGraphFrame;       // what the graph shows now
  bool mCanvasDrawn = false;    // mCanvasFrame is valid
  bool mGraphDrawn = false;     // mGraphFrame is valid
};
