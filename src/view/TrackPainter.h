// The drawing of the track canvas (background grid, map, height lines, track
// line, direct line, flags, point dots, A-B section, cursor, marker flags)
// and of the statistics graph below it (grid, height and speed series,
// maximum and cursor labels), on cairo contexts the caller owns. The pure
// arithmetic of the graph (values, coordinates, label placement) is exposed
// for tests.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "translation.h"
#include "view/ViewProjection.h"

class Track;
class TrackProjection;

// What the track canvas shows: one record per frame, compared whole to decide
// whether the canvas is drawn again. The fields down to `mapRevision` make the
// picture under the cursor, which the painter keeps and copies while they stay
// (sameBase); the rest is drawn over it on every frame.
struct TrackScene {
  // The drawn track; null, or a track without points, when none is drawable
  // (no document, no selection): then only background and grid are drawn.
  const Track* track = nullptr;
  size_t points = 0;           // its point count when the scene was taken
  ProjectionBounds bounds;     // the track's projection bounds
  ViewState view;
  bool showMap = false;        // "OSM background" is on and a map is loaded
  bool showHeight = false;     // points at their own elevation, with height lines
  bool showDirect = false;     // draw the straight line from marker A to B
  bool showWaypoints = false;  // draw a dot on every point
  bool showLegend = false;     // the map painter draws the legend
  bool showPlaces = false;     // the document's waypoints are drawn over the picture
  int markA = -1;              // marker point indices, -1 when unset
  int markB = -1;
  // Flag images, not owned; a null surface or one in an error state is not drawn.
  cairo_surface_t* flagStart = nullptr;
  cairo_surface_t* flagFinish = nullptr;
  // Change counters. Bump `revision` when a document is loaded (a new track
  // may reuse the address of a destroyed one; tracks must not be changed in
  // place otherwise) and `mapRevision` whenever what the map painter draws
  // changes for the same view (a map loaded or cleared).
  unsigned long revision = 0;
  unsigned long mapRevision = 0;

  // Drawn over the kept picture on every frame.
  int cursor = -1;             // cursor point index, -1 for none
  bool freeCursorMode = false;
  double freeLatitude = 0;     // degrees, the free cursor's position
  double freeLongitude = 0;
  cairo_surface_t* flagA = nullptr;
  cairo_surface_t* flagB = nullptr;

  // The picture under the cursor is the same (every field down to mapRevision).
  bool sameBase(const TrackScene& o) const;
  // The whole picture is the same. A NaN anywhere compares unequal, which
  // only draws once more.
  bool operator==(const TrackScene& o) const;
  bool operator!=(const TrackScene& o) const { return !(*this == o); }
};

// The note the graph shows instead of a speed series when the track has no
// speed anywhere (message id; the caller passes its translation).
constexpr const char* kNoSpeedNote = N_("No speeds: the track has no usable time stamps");

// What the statistics graph shows.
struct GraphScene {
  const Track* track = nullptr;  // null or empty: the graph is left as it is
  size_t points = 0;             // its point count when the scene was taken
  int mode = 0;                  // 0 height, 1 speed, 2 height and speed
  int cursor = -1;               // cursor point index, -1 for none
  std::string maxText = "Max: "; // translated prefix of the maximum label
  std::string decimalPoint = ".";  // decimal separator of the labels' numbers
  std::string noSpeedText = kNoSpeedNote;  // translated note of a graph without speeds
  // Change counter of the document: the painter keeps the picture of the
  // series for a track until the track (address or point count), the mode,
  // the size or this number changes. Bump it when a document is loaded, since
  // a new track may reuse the address of a destroyed one; tracks must not be
  // changed in place otherwise.
  unsigned long revision = 0;

  bool operator==(const GraphScene& o) const;
  bool operator!=(const GraphScene& o) const { return !(*this == o); }
};

// Draws the map and what lies on it under the track: called once, right after
// the grid, when the scene's showMap or showPlaces is set and a track is
// drawable.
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

// "352 m" for mode 0, "12.3 km/h" for the others, with `decimalPoint` as the
// separator; "-" for a value that is not finite.
std::string formatValue(double value, int mode, const std::string& decimalPoint = ".");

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

// The scale labels at the foot of the axes, each with its unit: the primary
// series' minimum at the left axis, and in mode 2 the speed minimum at the
// right one. (The maximum label at the top left gives the tops.)
struct AxisLabel {
  std::string text;
  bool right = false;      // at the right axis, else the left one
  bool secondary = false;  // in the colour of the speed series of mode 2
};
// Without speeds (`speeds` false) the speed axis has no label.
std::vector<AxisLabel> axisLabels(int mode, const Range& primary, const Range& speed,
                                  const std::string& decimalPoint = ".", bool speeds = true);

}  // namespace TrackGraph

// The points of a projected track line that a picture can show, as indices
// into the track, for the points begin .. end (inclusive). `xy` holds the
// projected points of the whole track, x and y interleaved. A point is left out
// when it lies closer than `tolerance` pixels to the last point kept, so no
// left-out point is further than that from the line drawn; the first and last
// finite point of every track segment and the points of `exact` (sorted; the
// markers) are always kept. Points that are not finite are left out. A piece
// of line never bridges a segment break: kLineBreak stands between the pieces
// of two segments.
constexpr std::uint32_t kLineBreak = 0xFFFFFFFFu;
void simplifyProjectedLine(const Track& track, const double* xy, size_t begin, size_t end,
                           double tolerance, const std::vector<size_t>& exact,
                           std::vector<std::uint32_t>& out);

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
 public:
  // Pixels a point dot keeps from the dot drawn before it: denser points get
  // no dot of their own, so that the line stays visible between the dots.
  static constexpr double kDotSpacing = 16;

 private:
  void drawGraphSeries(cairo_t* cr, int width, int height, const Track& track, int mode);
  void drawCanvasBase(cairo_t* cr, int width, int height, const TrackScene& scene,
                      const TrackProjection& projection, const MapPainter& map);

  // What the kept picture under the cursor was drawn for: the scene (its
  // base part counts) on a canvas of this size and pixel format.
  struct CanvasCacheKey {
    TrackScene scene;
    int width = 0;
    int height = 0;
    cairo_format_t format = CAIRO_FORMAT_INVALID;
    bool operator==(const CanvasCacheKey& o) const {
      return scene.sameBase(o.scene) && width == o.width && height == o.height &&
             format == o.format;
    }
  };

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

  // The projection of every point before the pan, and the simplified line,
  // for the view, size and options they were made for: panning only moves them.
  struct LineCacheKey {
    const Track* track = nullptr;
    size_t points = 0;
    unsigned long revision = 0;
    ProjectionBounds bounds;
    ViewState view;  // with panX and panY 0
    bool showHeight = false;
    int markA = -1, markB = -1;
    int width = 0, height = 0;
    bool operator==(const LineCacheKey& o) const;
  };
  // Projects the points (when the key changed) into mUnpannedXY and makes
  // mLine for them.
  void prepareLine(const TrackScene& scene, const TrackProjection& projection, int width,
                   int height);
  // mXY = mUnpannedXY moved by the offset.
  void panPoints(double offsetX, double offsetY);
  void drawTrackElements(cairo_t* cr, int width, int height, const TrackScene& scene,
                         const TrackProjection& projection, double offsetX, double offsetY);
  // What the layer of the track's elements was drawn for (besides its pan).
  struct LayerKey {
    LineCacheKey line;
    bool showDirect = false;
    bool showWaypoints = false;
    cairo_surface_t* flagStart = nullptr;
    cairo_surface_t* flagFinish = nullptr;
    bool operator==(const LayerKey& o) const {
      return line == o.line && showDirect == o.showDirect && showWaypoints == o.showWaypoints &&
             flagStart == o.flagStart && flagFinish == o.flagFinish;
    }
  };

  std::vector<double> mXY;         // projected points, x and y interleaved
  std::vector<double> mUnpannedXY; // the same before the pan
  std::vector<std::uint32_t> mLine;  // simplifyProjectedLine of the whole track
  LineCacheKey mLineKey;
  bool mLineKept = false;
  // The track's elements on a transparent surface of 3 x 3 canvases, the
  // canvas's own place in its middle when the pan is mLayerPanX, mLayerPanY.
  cairo_surface_t* mLayer = nullptr;
  LayerKey mLayerKey;
  bool mLayerValid = false;
  double mLayerPanX = 0, mLayerPanY = 0;
  // What the last frame drawn without the layer showed: a whole-pixel pan
  // from it starts a drag, which makes the layer.
  LayerKey mDirectKey;
  bool mDirectValid = false;
  double mDirectPanX = 0, mDirectPanY = 0;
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
