// The drawing of the track canvas (background grid, map, height lines, track
// line, direct line, flags, point dots, A-B section, cursor, marker flags)
// and of the statistics graph below it (grid, height and speed series,
// maximum and cursor labels), on cairo contexts the caller owns. The pure
// arithmetic of the graph (values, coordinates, label placement) is exposed
// for tests.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/global.h"
#include "view/ViewProjection.h"

class Track;
class TrackProjection;

// What the track canvas shows.
struct TrackScene {
  // The drawn track's projection for this canvas (built with the canvas size,
  // the view, the cached bounds and the "Height" option); null when no track
  // is drawable (no document, no selection, or a track without points).
  const TrackProjection* projection = nullptr;
  bool showMap = false;        // "OSM background" is on and a map is loaded
  bool showHeight = false;     // draw the height lines
  bool showDirect = false;     // draw the straight line from marker A to B
  bool showWaypoints = false;  // draw a dot on every point
  int cursor = -1;             // cursor point index, -1 for none
  int markA = -1;              // marker point indices, -1 when unset
  int markB = -1;
  bool freeCursorMode = false;
  double freeLatitude = 0;     // degrees, the free cursor's position
  double freeLongitude = 0;
  // Flag images, not owned; a null surface or one in an error state is not drawn.
  cairo_surface_t* flagStart = nullptr;
  cairo_surface_t* flagFinish = nullptr;
  cairo_surface_t* flagA = nullptr;
  cairo_surface_t* flagB = nullptr;
  // Change counters. The painter keeps the picture under the cursor while
  // the view, the options, the markers, the start and finish images, the size
  // and these numbers stay the same. Bump `revision` when a document is
  // loaded (a new track may reuse the address of a destroyed one; tracks must
  // not be changed in place otherwise) and `mapRevision` whenever what the
  // map painter draws changes for the same view (a map loaded or cleared).
  unsigned long revision = 0;
  unsigned long mapRevision = 0;
};

// The note the graph shows instead of a speed series when the track has no
// speed anywhere (message id; the caller passes its translation).
constexpr const char* kNoSpeedNote = N_("No speeds: the track has no usable time stamps");

// What the statistics graph shows.
struct GraphScene {
  const Track* track = nullptr;  // null or empty: the graph is left as it is
  int mode = 0;                  // 0 height, 1 speed, 2 height and speed
  int cursor = -1;               // cursor point index, -1 for none
  std::string maxText = "Max: "; // translated prefix of the maximum label
  std::string noSpeedText = kNoSpeedNote;  // translated note of a graph without speeds
  // Change counter of the document: the painter keeps the picture of the
  // series for a track until the track (address or point count), the mode,
  // the size or this number changes. Bump it when a document is loaded, since
  // a new track may reuse the address of a destroyed one; tracks must not be
  // changed in place otherwise.
  unsigned long revision = 0;
};

// Draws the map under the track: called once, right after the grid, when the
// scene's showMap is set and a track is drawable.
using MapPainter = std::function<void(cairo_t*)>;

// [SECTION] Graph arithmetic

namespace TrackGraph {

constexpr double kInset = 12;  // pixels of margin on every side

// The value of a point that has none: no speed ends there.
constexpr double kNoSpeed = std::numeric_limits<double>::quiet_NaN();

// The graph value of point `index`: mode 0 the elevation in metres, any other
// mode the speed in km/h of the step ending there (0 for index 0), kNoSpeed
// when the point starts a track segment or the step has no time
// (gpsmath::timeStep); such samples are left out of the series.
double valueAt(const Track& track, size_t index, int mode);

// True when some step of the track has a speed.
bool hasSpeeds(const Track& track);

// "352 m" for mode 0, "12.3 km/h" for the others; "-" for a value that is
// not finite.
std::string formatValue(double value, int mode);

// Vertical range of a series: span is max(1, maximum - minimum).
struct Range {
  double minimum = 0;
  double maximum = 0;
  double span = 1;
};
Range rangeOf(const double* values, size_t count);

// Sample positions on a `width` x `height` graph of `count` samples.
double sampleX(size_t index, size_t count, double width);
double sampleY(double value, const Range& range, double height);

// A text's baseline position.
struct LabelPosition {
  double x = 0;
  double y = 0;
};

// The position drawStatLabel uses: x clamped into [4, max(4, W - w - 10)],
// y into [13, max(13, H - 5)].
LabelPosition clampLabel(LabelPosition at, double textWidth, double width, double height);

// The cursor label's requested baseline: right of the cursor line when it
// fits, else left of it, 6 pixels above the sample; moved down to baseline 32
// when its box would run into the maximum label's box at the top left.
LabelPosition cursorLabel(double cursorX, double cursorY, double textWidth, double maxTextWidth,
                          double width, double height);

}  // namespace TrackGraph

// Draws both canvases. Keeps scratch buffers between frames, so one painter
// should live as long as the canvases and be reused.
class TrackPainter {
 public:
  TrackPainter() = default;
  ~TrackPainter();
  TrackPainter(const TrackPainter&) = delete;
  TrackPainter& operator=(const TrackPainter&) = delete;

  // Paints the whole `width` x `height` canvas: always background and grid,
  // the rest only when the scene has a drawable track. Returns whether it had.
  bool drawCanvas(cairo_t* cr, int width, int height, const TrackScene& scene,
                  const MapPainter& map = MapPainter());

  // Paints the whole statistics graph; returns false, touching nothing, when
  // the scene's track is null or has no points.
  bool drawGraph(cairo_t* cr, int width, int height, const GraphScene& scene);

 private:
  // The two kinds of point dot (track points, A-B section).
  enum DotKind { kWaypointDot = 0, kSectionDot = 1, kDotKinds = 2 };
  static constexpr int kPhases = 4;  // sub-pixel positions per axis of a dot image

  void drawDots(cairo_t* cr, DotKind kind, size_t begin, size_t end, double width,
                double height);
  void drawGraphSeries(cairo_t* cr, int width, int height, const Track& track, int mode);
  void drawCanvasBase(cairo_t* cr, int width, int height, const TrackScene& scene,
                      const MapPainter& map);

  // What the kept picture under the cursor was drawn for.
  struct CanvasCacheKey {
    const Track* track = nullptr;
    size_t pointCount = 0;
    ViewState view;
    ProjectionBounds bounds;
    bool useElevation = false;
    int width = 0;
    int height = 0;
    cairo_format_t format = CAIRO_FORMAT_INVALID;
    bool showMap = false;
    unsigned long mapRevision = 0;
    unsigned long revision = 0;
    bool showHeight = false;
    bool showDirect = false;
    bool showWaypoints = false;
    int markA = -1;
    int markB = -1;
    cairo_surface_t* flagStart = nullptr;
    cairo_surface_t* flagFinish = nullptr;
    bool operator==(const CanvasCacheKey& o) const {
      return track == o.track && pointCount == o.pointCount && view.angleX == o.view.angleX &&
             view.angleY == o.view.angleY && view.angleZ == o.view.angleZ &&
             view.zoom == o.view.zoom && view.panX == o.view.panX && view.panY == o.view.panY &&
             view.rotation == o.view.rotation && bounds.minLat == o.bounds.minLat &&
             bounds.maxLat == o.bounds.maxLat && bounds.minLon == o.bounds.minLon &&
             bounds.maxLon == o.bounds.maxLon && useElevation == o.useElevation &&
             width == o.width && height == o.height && format == o.format &&
             showMap == o.showMap && mapRevision == o.mapRevision && revision == o.revision &&
             showHeight == o.showHeight && showDirect == o.showDirect &&
             showWaypoints == o.showWaypoints && markA == o.markA && markB == o.markB &&
             flagStart == o.flagStart && flagFinish == o.flagFinish;
    }
  };
  CanvasCacheKey canvasKey(const TrackScene& scene, int width, int height,
                           cairo_format_t format) const;

  // What the cached picture of the graph's series was drawn for.
  struct GraphCacheKey {
    const Track* track = nullptr;
    size_t pointCount = 0;
    int mode = 0;
    int width = 0;
    int height = 0;
    unsigned long revision = 0;
    cairo_format_t format = CAIRO_FORMAT_INVALID;  // of the target surface
    bool operator==(const GraphCacheKey& o) const {
      return track == o.track && pointCount == o.pointCount && mode == o.mode &&
             width == o.width && height == o.height && revision == o.revision &&
             format == o.format;
    }
  };
  cairo_surface_t* dotImage(DotKind kind, int phaseX, int phaseY);

  std::vector<double> mXY;         // projected points, x and y interleaved
  std::vector<double> mPrimary;    // graph values of the primary series
  std::vector<double> mSecondary;  // speeds of the secondary series
  // Each dot drawn once per kind and quarter-pixel phase, then copied: far
  // cheaper than a fill and a stroke per point. Created on first use.
  cairo_surface_t* mDots[kDotKinds][kPhases * kPhases] = {};
  // The canvas under the cursor as last drawn.
  cairo_surface_t* mCanvasImage = nullptr;
  CanvasCacheKey mCanvasKey;
  // Background, grid and series of the graph as last drawn, with their ranges.
  cairo_surface_t* mGraphImage = nullptr;
  GraphCacheKey mGraphKey;
  TrackGraph::Range mRange;
  TrackGraph::Range mSpeedRange;
  bool mSpeedless = false;  // the speed series is left out: the track has no speeds
};
