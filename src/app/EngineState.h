// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer engine's state as plain records, one per concern: how the run
// goes, the main window, its controls, the document and its selection, the
// map, the view, the options, the work on worker threads and the drawing.
// TarnvikEngine keeps one EngineState and changes it through its operations;
// tests read it through TarnvikEngine::state().
#pragma once

// The toolkit's records first: X11 headers (which SDL may pull in) define None.
#include "GuiTypes.h"

#include <cstddef>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

class ElevationModel;

#include <SDL.h>
#include <cairo.h>

#include "app/BackgroundLoad.h"
#include "app/MainLayout.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "dem/HillShade.h"
#include "dem/TrackHeights.h"
#include "gpx/EditHistory.h"
#include "gpx/SafeSave.h"
#include "gpx/ManyFiles.h"
#include "map/MapCache.h"
#include "map/MapDownload.h"
#include "map/MapOverlays.h"
#include "map/OsmMap.h"
#include "map/OsmReader.h"
#include "tiles/TileFetcher.h"
#include "tiles/TileLayer.h"
#include "tiles/TileSource.h"
#include "view/LineLevels.h"
#include "view/RecordFields.h"
#include "view/ShownTracks.h"
#include "view/TrackAnalysis.h"
#include "view/TrackList.h"
#include "view/TrackTotals.h"
#include "view/TrackPainter.h"
#include "view/TrackSplits.h"
#include "view/ViewProjection.h"

enum class GpxRefusal;  // gpx/GpxAnalyzer.h

// What a file dialog was opened for; its choice goes to TarnvikEngine::onFilesChosen.
enum class ChooserPurpose {
  OpenTrack,  // "Open GPX": the chosen track file replaces what is shown
  AddTracks,  // "Add": the chosen track files join what is shown
  OpenMap,    // "Open OSM map"
  SaveTrack,  // "Save as": the document is written to the chosen name
  Export,     // "Export…": the view is written as a picture to the chosen name
};

class Gpx;
class GuiButton;
class GuiCairoPanel;
class GuiCheckBox;
class GuiComboBox;
class GuiLabel;
class GuiObject;
class GuiTabBar;
class GuiPortalFileChooser;
class GuiTextCtrl;
class GuiTreeListCtrl;
class Track;

// How this run goes: the self-test tour of "--testmode" and the benchmark aids.
struct RunState {
  bool testmode = false;     // the self-test tour is running
  bool testPassed = false;   // the tour ended with every check passed
  double testSpeed = 1.0;    // pace factor of the tour (0.1 to 100)
  Uint32 testChecked = 0;    // SDL ticks (ms) of the last tour step
  unsigned int testStep = 0; // next tour step
  // Benchmark aid: with the environment variable TARNVIK_EXIT_AFTER_FIRST_FRAME
  // set, the first presented frame of the main window is logged with its time
  // since start-up began and ends the main loop.
  bool exitAfterFirstFrame = false;
  // Benchmark aid (TARNVIK_LOG_FRAMES set): every frame the main window
  // presents is logged with its time since start.
  bool logFrames = false;
};

// The main window and the pointer over it.
struct WindowState {
  AppWindow* main = nullptr;  // the main window, set by attach
  bool expanded = false;      // the window fills the screen
  // Window position and size to restore, screen pixels.
  int restoreX = SDL_WINDOWPOS_CENTERED;
  int restoreY = SDL_WINDOWPOS_CENTERED;
  int restoreWidth = kWindowWidth;
  int restoreHeight = kWindowHeight;
  bool dragging = false;    // a right-button drag of the canvas is going on
  int dragX = 0;            // last mouse position of a drag, window pixels
  int dragY = 0;
  // What the file dialog that is open was opened for.
  ChooserPurpose chooserPurpose = ChooserPurpose::OpenTrack;
  // What the export dialog last wrote (ExportWhat) and the size typed there ("WxH", empty for
  // the canvas's or graph's size).
  int exportWhat = 0;
  std::string exportSize;
  bool exportLandscape = false;  // the report page's orientation
  // The desktop's file chooser while it is asked (null otherwise), and our dialog, which opens
  // when it fails.
  std::shared_ptr<GuiPortalFileChooser> portal;
  std::function<void()> portalFallback;
  // A window manager frames the window after it opened: until its frame is
  // known the window is fitted to the screen again (fitWindowToItsScreen).
  bool fitWhenFramed = false;
};

// The controls of the main window, as attach made them from the control
// table (null before attach). The window's root owns them.
struct ControlsState {
  GuiButton* open = nullptr;                // "Open GPX"
  GuiButton* previous = nullptr;            // previous track
  GuiButton* next = nullptr;                // next track
  GuiButton* maximize = nullptr;            // fit window to screen / restore window
  GuiComboBox* trackChoice = nullptr;       // track selector, item id = track index
  GuiComboBox* recentFiles = nullptr;       // "Recent files" and the files opened last
  GuiCairoPanel* canvas = nullptr;          // the track canvas
  GuiCairoPanel* statCanvas = nullptr;      // the statistics graph
  GuiLabel* status = nullptr;               // status line
  GuiTreeListCtrl* infoTree = nullptr;      // track information tree
  GuiTreeListCtrl* trackList = nullptr;     // the shown files' tracks, below the tree
  GuiLabel* mapInfo = nullptr;              // map information text
  GuiTextCtrl* angleXInput = nullptr;       // angle fields, degrees
  GuiTextCtrl* angleYInput = nullptr;
  GuiTextCtrl* angleZInput = nullptr;
  GuiComboBox* statChoice = nullptr;        // statistics selector
  GuiComboBox* graphAxisChoice = nullptr;   // the graph's x-axis (GraphAxis::Kind)
  GuiComboBox* trackColourChoice = nullptr; // what colours the track (TrackColour::Kind)
  GuiComboBox* background = nullptr;        // the vector map, the tile sources, none
  GuiComboBox* perspective = nullptr;       // perspective presets
  GuiComboBox* cursorMode = nullptr;        // "Point" / "Free"
  GuiCheckBox* centerCursor = nullptr;      // the option boxes (OptionsState's flags)
  GuiCheckBox* followDirection = nullptr;
  GuiCheckBox* showWaypoints = nullptr;
  GuiCheckBox* showHeight = nullptr;
  GuiCheckBox* showDirect = nullptr;
  GuiCheckBox* showMap = nullptr;
  GuiCheckBox* showPlaces = nullptr;
  GuiCheckBox* showLegend = nullptr;
  // The right-hand column with each control's x at the design width, pixels.
  std::vector<std::pair<GuiObject*, int>> rightControls;
};

// One loaded track file and what of it is selected.
struct DocumentState {
  // The loaded document, null for none; the markers' figures being worked
  // out on a worker hold it too, so it is replaced without waiting for them.
  std::shared_ptr<const Gpx> gpx;
  std::string path;          // its path ("sample.gpx" for the built-in sample)
  size_t adopted = 0;        // its number among the documents adopted in this run
  // Per track of `gpx`: its check box in the track list (drawn or not), and
  // what is worked out once when the file is adopted: its row of the list,
  // its totals and its projection bounds.
  std::vector<char> shown;
  std::vector<TrackListEntry> entries;
  std::vector<TrackTotals> totals;
  std::vector<ProjectionBounds> bounds;
  int selectedTrack = -1;    // index of the shown track, -1 none
  int cursor = -1;           // cursor point index, -1 none
  int markA = -1;            // marker point indices, -1 unset
  int markB = -1;
  double freeCursorLatitude = 0.0;  // free cursor position, degrees
  double freeCursorLongitude = 0.0;
};

// The loaded track files in the order they joined the view, and which of them
// holds the selected track: its selection (track, cursor, markers) is the
// window's; the others keep theirs for when one of their tracks is chosen.
struct DocumentsState {
  std::vector<DocumentState> files;
  int selected = -1;         // index into `files` of the selected track's file, -1 none
  size_t adopted = 0;        // documents adopted in this run (the last one's number)
  unsigned long shownRevision = 0;  // bumped whenever the tracks shown or their colouring change
  // The file last given to be read, shown or not: where Ctrl+N and Ctrl+P
  // step from, so that a file they cannot open is stepped past.
  std::string lastTried;
  // The track list's rows, in the order shown (item id = index), and its order.
  std::vector<TrackListEntry> listRows;
  TrackListOrder listOrder = TrackListOrder::Date;
  bool listDirty = false;    // the list is made again at the end of the frame's background work
  // What selectedDocument() gives while no file is loaded: always empty.
  DocumentState none;
};

// The loaded map and its picture.
struct MapState {
  std::string path;         // path of the loaded map, empty for none
  bool chosen = false;      // the loaded map is one the user named
  // The loaded map, empty for none (never null); the map picture's builds
  // hold it too while they run.
  std::shared_ptr<const std::vector<OsmWay>> ways =
      std::make_shared<const std::vector<OsmWay>>();
  size_t revision = 0;      // bumped whenever the map or the track file changes
  // The map picture, (3 W) x (3 H), with the track, canvas size, view and map
  // revision it was drawn for (cache.key()), and its builds on a worker
  // thread, each with its own reference to the ways it draws.
  MapCache cache;
  bool buildFrameAsked = false;  // a frame was asked for at buildFrameDue for the map build
  Uint32 buildFrameDue = 0;      // SDL ticks, ms
};

// The bounds of the track the projection last took them for, kept while that
// track and its point count stay.
struct ProjectionCache {
  const Track* track = nullptr;  // the track whose bounds `bounds` hold
  long pointCount = -1;          // its point count when they were taken
  ProjectionBounds bounds;       // degrees
};

// The options of the right-hand column and the selectors: what is shown and how.
struct OptionsState {
  bool centerCursor = false;     // "Center cursor"
  bool followDirection = false;  // "Follow direction"
  bool showWaypoints = false;    // "Point dots"
  bool showHeight = false;       // "Height"
  bool showDirect = false;       // "Direct line"
  bool showMap = true;           // "OSM background"
  bool showPlaces = true;        // "Places": the document's waypoints on the map
  bool showLegend = false;       // "Legend", as drawn now
  LegendChoice legendChoice = LegendChoice::Auto;  // by canvas size until the user chooses
  int statisticMode = 0;  // TrackGraph::Mode: 0 height, 1 speed, 2 height and km/h, ...
  int graphAxis = 0;      // GraphAxis::Kind of the graph's x-axis, distance first
  int trackColour = 0;    // TrackColour::Kind, 0: one colour
  Units units{localeUnitSystem(), false};  // of the figures (the units selector)
  bool unitsChosen = false; // picked in the selector (or the settings), not the locale's
  bool freeCursorMode = false;  // the cursor moves freely instead of along the points
  bool modelHeights = false;    // "Heights from elevation data": every point's from the model
};

// The elevation model heights are taken from: its folder (the command
// line's, else the settings', else the default) and the model of it, which
// the readings on worker threads share.
struct ElevationState {
  // Relief shading worked out on a thread of its own for a box of the view;
  // going, it is cancelled and waited for (a shading takes some 10 to 60 ms).
  struct ShadeWork {
    HillShadeBox box;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    HillShadePicture picture;
    std::thread thread;
    ~ShadeWork() {
      cancel = true;
      if (thread.joinable()) thread.join();
    }
  };
  std::string given;           // the command line's folder, empty for none
  std::string folder;
  std::string settingsFolder;  // the settings' value, written back as it was
  std::shared_ptr<const ElevationModel> model;
  size_t problemsShown = 0;  // the model's problems already in the status line
  // What the last reading took from the model, for the status line; the
  // map read after it names it again.
  std::string note;
  std::unique_ptr<ShadeWork> shadeWork;  // the shading being worked out, if any
  HillShadeBox shadeBox;                 // what `shade` shows
  HillShadePicture shade;                // the shading shown, empty for none
  size_t shadeCount = 0;                 // shadings taken, for the canvas's redraw
};

// A GPX file read on a worker thread.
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
  // The heights the reading took from the elevation model.
  ModelHeightsResult heights;
  // The track list's figures of the file (made on the worker, as for a file that joins).
  std::optional<TrackListFigures> listFigures;
};

// What the tree's rows and the status line's A-B figures are for: a track
// of the document adopted as the `document`-th, and its markers.
struct MarkKey {
  const Track* track = nullptr;
  size_t document = 0;
  int markA = -1;
  int markB = -1;
  Units units;  // the rows' units
  auto tie() const { return std::tie(track, document, markA, markB, units); }
  bool operator==(const MarkKey& o) const {
    static_assert(RecordFields::tiesEveryField<MarkKey>(), "a field of MarkKey is not in tie()");
    return tie() == o.tie();
  }
};

// The figures of a track and its markers, worked out on a worker thread.
struct MarkFigures {
  MarkKey key;
  std::vector<InfoRow> rows;
  bool sectioned = false;  // both markers are points: `section` holds their figures
  SectionStatistics section;
};

// Work on worker threads: the GPX file being read, the map being read, the
// map being downloaded, each with its path, and the markers' figures.
struct BackgroundState {
  BackgroundJob<GpxReading> gpxJob;
  std::string gpxJobPath;
  bool gpxJobFindsMap = true;  // the file's map is looked for once it is read
  // The file a Ctrl+N or Ctrl+P step opens: named as skipped when it fails.
  std::string stepPath;
  BackgroundJob<OsmReadResult> mapJob;
  std::string mapJobPath;
  bool mapJobChosen = false;   // the map being read is one the user named
  BackgroundJob<MapDownloadResult> downloadJob;
  std::string downloadJobPath;
  // Track files waiting to join those shown, read one after the other, and
  // the count of this run of additions: given, read, and those that failed
  // (file name and why).
  // Track files joining those shown, read on all cores (null when none are
  // read); those given meanwhile wait in addQueue; the failures of this run
  // of additions and how many files it gave.
  std::unique_ptr<ManyFilesReader> many;
  // The list figures of the files the reader read, made on its workers, by
  // the file's index among the reader's paths.
  struct JoiningFigures {
    std::mutex lock;
    std::map<size_t, TrackListFigures> byIndex;
  };
  std::shared_ptr<JoiningFigures> manyFigures;
  std::deque<std::string> addQueue;
  size_t addTotal = 0;
  std::vector<FileReading> addFailures;
  // Files dropped in one drop (between SDL_DROPBEGIN and SDL_DROPCOMPLETE).
  std::vector<std::string> drops;
  bool dropping = false;
  // Maps opened while a GPX file was read, and whether the user named them.
  std::deque<std::pair<std::string, bool>> mapQueue;
  // The copy of the first track's positions a reading made, while its track
  // is adopted (findMapFor), as readyRows.
  const Track* readyPositionsTrack = nullptr;
  std::shared_ptr<const Track> readyPositions;
  // The first track's rows a reading made, while their track is adopted;
  // taken by the next tree rebuild when it is for that track without
  // markers, and let go by any rebuild.
  const Track* readyRowsTrack = nullptr;
  std::vector<InfoRow> readyRows;
  std::string status;  // the progress text last shown
  FrameGapLog gpxGaps, mapGaps, downloadGaps;  // frame gaps while each job runs, for the log
  FrameGapLog mapPictureGaps;      // the same from a map picture asked for until it is shown
  bool mapPictureWatched = false;  // mapPictureGaps runs
  std::set<std::string> downloadErrorShown;  // maps whose failure had its message box
  // The download that the open error dialog's "Try again" repeats: the map's
  // destination and the track file it is for (empty when the dialog offers none).
  std::string retryDestination, retrySource;
  // The markers' figures. The record is declared after the document, whose
  // tracks the job reads: destroyed (and joined) first; a document is
  // replaced only after it has ended.
  BackgroundJob<MarkFigures> markJob;
  // A picture or report being written: empty when it was written, else why not.
  BackgroundJob<std::string> exportJob;
  std::string exportPath;
  MarkKey treeKey;               // what the tree's rows are for
  MarkFigures sectionFigures;    // the last A-B figures (sectioned), rows left out
  std::string cursorStatusShown; // the last text updateCursorStatus showed
};

// The drawing of the two canvases. A canvas is drawn again, and its pixels
// uploaded, only when its scene differs from the one it shows (or the panel
// was resized); an idle frame copies the textures it has.
struct DrawingState {
  cairo_surface_t* flagStart = nullptr;  // flag images, owned by the engine
  cairo_surface_t* flagFinish = nullptr;
  cairo_surface_t* flagA = nullptr;
  cairo_surface_t* flagB = nullptr;
  TrackPainter painter;       // scratch buffers of the two canvases, kept between frames
  ShownTracks::DensityRaster density;  // the density colouring's counts of the last picture
  // The other shown tracks (or their density) drawn for a view three canvases
  // wide and high around `view`'s pan: a pan within a canvas of it copies it
  // shifted; anything else in the key draws it again. Owned by the engine.
  struct BesideLayer {
    cairo_surface_t* surface = nullptr;
    ViewState view;            // the view it was drawn for, its pan the centre
    ProjectionBounds bounds;
    int width = 0, height = 0;  // the canvas size
    unsigned long revision = 0; // documents.shownRevision
    bool density = false;
    bool height3d = false;      // "Height" on
    const Track* selected = nullptr;  // the track drawn over it (not in it)
  } beside;
  TrackScene canvasScene;     // what the canvas shows now
  GraphScene graphScene;      // what the graph shows now
  bool canvasDrawn = false;   // canvasScene is valid
  bool graphDrawn = false;    // graphScene is valid
};

// What the program remembers between runs (app/Settings.h): the settings
// as read and last handed to the writer, the folders of the file choosers,
// the recent files and the window's size and place when not maximised.
struct SettingsState {
  // The writer of the settings and recently-used files; null when nothing
  // is remembered (the self-test, "--no-settings", an engine made by a test).
  std::unique_ptr<SettingsStore> store;
  Settings file;            // the settings file as read; its values as last handed to `store`
  std::string gpxFolder;    // the folder of the file last chosen in "Open GPX", empty for none
  std::string osmFolder;    // the same for "Open OSM"
  bool ownFileDialog = false;  // our file dialog even where the desktop has its chooser
  int fileDialogWidth = 0;     // the size our file dialog was left at; 0: its first size
  int fileDialogHeight = 0;
  std::vector<std::string> recentFiles;  // newest first
  size_t documentSeen = 0;  // document.adopted when the title and recent files were made
  size_t filesSeen = 0;     // the count of files shown then
  // The window when neither fitted to the screen nor maximised, screen pixels.
  bool placed = false;      // x and y hold its place (else it was centred)
  int x = 0;
  int y = 0;
  int width = kWindowWidth;
  int height = kWindowHeight;
};

// The splits page beside the information tree: its tab bar, its list, the
// splits of which track, section and units it shows, and the worker that
// cuts a track into splits.
struct SplitsResult {
  MarkKey key;
  std::vector<Split> splits;
  std::vector<Split> laps;  // the laps the file recorded (lapSplits), of the whole track
};
struct SplitsState {
  GuiTabBar* tabs = nullptr;        // "Figures" (the tree) and "Splits" (the list)
  GuiTreeListCtrl* list = nullptr;  // one row per split
  bool shown = false;               // the list shows the splits of `key`
  MarkKey key;
  BackgroundJob<SplitsResult> job; // the splits being worked out (their key in the result)
};

// The whole state, in the order it is built; it is destroyed in reverse, so
// the work on worker threads ends before the document and the map it reads go.
// The edits of the shown document and its saving.
struct EditState {
  // The edits of the document shown (null before one is); its current
  // document is mState.document.gpx.
  std::shared_ptr<EditHistory> history;
  // The document before the last edit, kept until the next one so that no
  // track of the new one takes the address of a track the frames last drew.
  std::shared_ptr<const Gpx> previous;
  GpxSaveState save;         // what the saves know of the file
  bool converted = false;    // read from another format: saved only through "Save as"
  // What waits for the question about unsaved changes: a file to open, or
  // the end of the program.
  std::string pendingOpen;
  bool pendingQuit = false;
  bool asking = false;       // the question is shown
  bool discarded = false;    // the user chose to leave the edits unsaved
  std::vector<size_t> spikes;  // the spikes last shown, removed by the next "remove spikes"
};

// The tile backgrounds: the sources of the run, the one chosen, its fetcher
// and the decoded tiles.
struct TileState {
  std::vector<TileSource> sources;  // allTileSources of the run
  int chosen = -1;                  // index into sources; -1: the vector map
  std::unique_ptr<TileFetcher> fetcher;  // made with the first tile background
  TileLayer layer;
  bool offline = false;  // the status line says so
  size_t choiceItems = 0;  // items the Background choice was filled with
  // The background kept with the settings (a source's name, empty: the
  // vector map); a source of the run only (TARNVIK_TILE_URL) is not kept.
  std::string kept;
  int missing = 0;       // tiles drawn as grid in the last frame
};

struct EngineState {
  RunState run;
  WindowState window;
  ControlsState controls;
  DocumentsState documents;
  MapState map;
  ViewState view;  // the projection, the canvas redraw and the map cache take it whole
  mutable ProjectionCache projection;  // filled by the const projection functions
  OptionsState options;
  BackgroundState background;
  DrawingState drawing;
  SettingsState settings;
  ElevationState elevation;
  EditState edit;
  SplitsState splits;
  TileState tiles;
};
