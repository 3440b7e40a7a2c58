// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing of the track canvas (background grid, map, height lines, track
// line, direct line, flags, point dots, A-B section, cursor, marker flags) on
// cairo contexts the caller owns, and the colouring of the track line. The
// painter also draws the statistics graph below the canvas, through its
// GraphPainter (view/GraphPainter.h; the graph's arithmetic in
// view/TrackGraph.h).
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "view/CanvasCorners.h"
#include "view/GraphPainter.h"
#include "view/RecordFields.h"
#include "view/StrokeBands.h"
#include "view/TrackGraph.h"
#include "view/ViewProjection.h"

class LineLevels;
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
  bool showLegend = false;     // the legend is drawn (drawTrackPicture)
  // The corners the legend and the colour scale stand in (planOverlayCorners);
  // a legend without a free corner that the user asked for stands in the
  // lower left over everything, a colour scale without one in the top left.
  CanvasCorner legendCorner = CanvasCorner::None;
  CanvasCorner scaleCorner = CanvasCorner::None;
  bool showPlaces = false;     // the document's waypoints are drawn over the picture
  int markA = -1;              // marker point indices, -1 when unset
  int markB = -1;
  // The track line coloured by a value (TrackColour::Kind), kPlain for one
  // colour; `colourTitle` names the value over the colour scale (translated).
  int colourBy = 0;
  std::string colourTitle;
  std::string decimalPoint = ".";  // of the colour scale's numbers
  Units colourUnits;           // the units of the colour scale's end values
  // Flag images, not owned; a null surface or one in an error state is not drawn.
  cairo_surface_t* flagStart = nullptr;
  cairo_surface_t* flagFinish = nullptr;
  // Change counters. Bump `revision` when a document is loaded (a new track
  // may reuse the address of a destroyed one; tracks must not be changed in
  // place otherwise) and `mapRevision` whenever what the map painter draws
  // changes for the same view (a map loaded or cleared).
  unsigned long revision = 0;
  unsigned long mapRevision = 0;
  // Bumped whenever what the map painter draws beside the track changes
  // (the other tracks shown, their colouring).
  unsigned long beside = 0;
  // The credit of the background shown (a tile source's attribution); empty:
  // the OpenStreetMap data's.
  std::string mapCredit;

  // Drawn over the kept picture on every frame.
  int cursor = -1;             // cursor point index, -1 for none
  bool freeCursorMode = false;
  double freeLatitude = 0;     // degrees, the free cursor's position
  double freeLongitude = 0;
  cairo_surface_t* flagA = nullptr;
  cairo_surface_t* flagB = nullptr;

  // The fields of the picture under the cursor (down to mapRevision), and
  // those drawn over it.
  auto baseTie() const {
    return std::tie(track, points, bounds, view, showMap, showHeight, showDirect, showWaypoints,
                    showLegend, legendCorner, scaleCorner, showPlaces, markA, markB, colourBy,
                    colourTitle, decimalPoint, colourUnits, flagStart, flagFinish, revision,
                    mapRevision, beside, mapCredit);
  }
  auto overTie() const {
    return std::tie(cursor, freeCursorMode, freeLatitude, freeLongitude, flagA, flagB);
  }
  // The picture under the cursor is the same (every field down to mapRevision).
  bool sameBase(const TrackScene& o) const { return baseTie() == o.baseTie(); }
  // The whole picture is the same. A NaN anywhere compares unequal, which
  // only draws once more.
  bool operator==(const TrackScene& o) const {
    static_assert(RecordFields::fieldCount<TrackScene>() ==
                      std::tuple_size<decltype(baseTie())>::value +
                          std::tuple_size<decltype(overTie())>::value,
                  "a field of TrackScene is in neither baseTie() nor overTie()");
    return sameBase(o) && overTie() == o.overTie();
  }
  bool operator!=(const TrackScene& o) const { return !(*this == o); }
};

// Draws the map and what lies on it under the track: called once, right after
// the grid, when the scene's showMap or showPlaces is set and a track is
// drawable.
using MapPainter = std::function<void(cairo_t*)>;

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

// [SECTION] Track colouring

namespace TrackColour {

// What the track line is coloured by, in the order of the colour selector.
enum Kind : int { kPlain = 0, kSpeed = 1, kHeight = 2, kGradient = 3, kHeartRate = 4 };
constexpr int kKindCount = 5;

// The graph mode whose values colour the line (TrackGraph::Mode).
int graphMode(int kind);

// The value range the colour scale spans: from the 2nd to the 98th
// percentile of the finite values, so that a few stray values do not wash
// out the rest; `ok` is false without two distinct values.
struct Scale {
  double low = 0;
  double high = 1;
  bool ok = false;
};
Scale scaleOf(const std::vector<double>& values);

// The colour of a value at `t` (0 low .. 1 high, clamped) along the ramp
// deep indigo, violet, magenta, pink, light pink: lightness rising all the
// way, in hues the map's classes do not use.
struct Rgb {
  double r = 0, g = 0, b = 0;
};
Rgb rampColour(double t);

// The text of a value at an end of the colour scale: the number in the
// graph's form for `mode` (TrackGraph::Mode) with `decimalPoint`, its unit in `units`.
std::string scaleLabel(double value, int mode, const std::string& decimalPoint,
                       const Units& units = Units());

// Colour classes the line is drawn in: each class is stroked once.
constexpr int kClasses = 24;
// The class of `value` on `scale` (0 .. kClasses - 1), -1 for a value that is
// not finite; on a scale that is not ok (one value throughout) the middle
// class kClasses / 2.
int classOf(double value, const Scale& scale);
// The colour a class is stroked in: the ramp at the class's middle.
Rgb classColour(int colourClass);

// Running sums of a track's values (not finite ones count as none), for the
// mean of any run of points in constant time: the coloured line drawn from
// a simplification gives each piece the mean of the points it stands for.
class ValueSums {
 public:
  void assign(const std::vector<double>& values);
  void clear();
  // The mean of the finite values of points first .. last (inclusive, last
  // below the size assigned); NaN when none of them is finite.
  double mean(size_t first, size_t last) const;

 private:
  double mOffset = 0;                // subtracted before summing, for precision
  std::vector<double> mSum;          // mSum[i]: of points 0 .. i - 1
  std::vector<std::uint32_t> mCount; // how many of those are finite
};

}  // namespace TrackColour

// Draws both canvases. Keeps scratch buffers between frames, so one painter
// should live as long as the canvases and be reused.
class TrackPainter {
 public:
  TrackPainter();
  ~TrackPainter();
  TrackPainter(const TrackPainter&) = delete;
  TrackPainter& operator=(const TrackPainter&) = delete;

  // Paints the whole `width` x `height` canvas: always background and grid,
  // the rest only when the scene has a drawable track. Returns whether it had.
  bool drawCanvas(cairo_t* cr, int width, int height, const TrackScene& scene,
                  const MapPainter& map = MapPainter());

  // The corners of the canvas the scene's track and the boxes `taken` (what
  // else stands on the canvas) leave free for the legend (a box of
  // legendWidth x legendHeight; 0 x 0 for none) and, when the track is
  // coloured, the colour scale; kept while the view, track, size and boxes
  // stay.
  CornerPlan planOverlayCorners(const TrackScene& scene, int width, int height,
                                double legendWidth, double legendHeight,
                                const std::vector<CanvasBox>& taken = {});
  // The colour scale's box for the scene: its size, 0 x 0 when the track is
  // drawn in one colour.
  CanvasBox colourScaleBox(const TrackScene& scene);

  // Paints the whole statistics graph; returns false, touching nothing, when
  // the scene's track is null or has no points.
  bool drawGraph(cairo_t* cr, int width, int height, const GraphScene& scene) {
    return mGraph.drawGraph(cr, width, height, scene);
  }
  // GraphPainter::plot: where the samples of the graph as drawn lie.
  GraphAxis::Plot graphPlot(int width, int height) const { return mGraph.plot(width, height); }
  // Series made beforehand (TrackGraph::makeSeries): the next graph drawn anew
  // for their track, point count, mode and axis takes them instead of making
  // its own. Any other graph drawn anew lets them go.
  void offerGraphSeries(TrackGraph::Series series) { mGraph.offerGraphSeries(std::move(series)); }

  // The simplifications of the track line (LineLevels) are made once per
  // track and height option; for a long track on a worker thread, while the
  // canvas is drawn through every projected point. This waits until those of
  // the track drawn last are ready (for tests and benchmarks).
  void finishLineLevels();
  // Levels made beforehand (on a worker thread, from trackLocalPoints of
  // `track` with `bounds` and `showHeight`): the canvas takes them when it
  // next needs levels for that track, point count, bounds and height option,
  // instead of making them. Any other track's levels let them go.
  void offerLineLevels(const Track& track, const ProjectionBounds& bounds, bool showHeight,
                       LineLevels levels);
  // Off: the canvas is always drawn through every projected point, as while
  // the levels are being made (the picture the levels are compared with).
  void useLineLevels(bool on) { mUseLevels = on; }
  // Tracks of up to this many points get their levels at once, on the
  // drawing thread (a few milliseconds).
  static constexpr size_t kLevelsAtOnce = 20000;

 private:
  // The two kinds of point dot (track points, A-B section).
  enum DotKind { kWaypointDot = 0, kSectionDot = 1, kDotKinds = 2 };
  static constexpr int kPhases = 4;  // sub-pixel positions per axis of a dot image

  // One dot at (x, y), copied from its image when `copy`; none when it lies
  // wholly off the `width` x `height` canvas.
  void placeDot(cairo_t* cr, DotKind kind, double x, double y, bool copy, double width,
                double height);
 public:
  // Pixels a point dot keeps from the dot drawn before it: denser points get
  // no dot of their own, so that the line stays visible between the dots.
  static constexpr double kDotSpacing = 16;

 private:
  void drawCanvasBase(cairo_t* cr, int width, int height, const TrackScene& scene,
                      const TrackProjection& projection, const MapPainter& map);
  // The colour scale of a coloured track in the scene's corner.
  void drawSceneColourScale(cairo_t* cr, int width, int height, const TrackScene& scene);

  // A scene compared by the picture under the cursor alone (sameBase): the
  // cursor and the marker flags are drawn over the kept picture each frame.
  struct SceneBase {
    TrackScene scene;
    bool operator==(const SceneBase& o) const { return scene.sameBase(o.scene); }
  };
  // What the kept picture under the cursor was drawn for: the scene's base
  // on a canvas of this size and pixel format.
  struct CanvasCacheKey {
    SceneBase base;
    int width = 0;
    int height = 0;
    cairo_format_t format = CAIRO_FORMAT_INVALID;
    auto tie() const { return std::tie(base, width, height, format); }
    bool operator==(const CanvasCacheKey& o) const {
      static_assert(RecordFields::tiesEveryField<CanvasCacheKey>(),
                    "a field of CanvasCacheKey is not in tie()");
      return tie() == o.tie();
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
    auto tie() const {
      return std::tie(track, points, revision, bounds, view, showHeight, markA, markB, width,
                      height);
    }
    bool operator==(const LineCacheKey& o) const {
      static_assert(RecordFields::tiesEveryField<LineCacheKey>(),
                    "a field of LineCacheKey is not in tie()");
      return tie() == o.tie();
    }
  };
  // Projects the points (when the key changed) into mUnpannedXY and makes
  // mLine for them.
  void prepareLine(const TrackScene& scene, const TrackProjection& projection, int width,
                   int height);
  // mXY = mUnpannedXY moved by the offset.
  void panPoints(double offsetX, double offsetY);
  // The track's elements at the projection moved by offsetX, offsetY: from
  // the line's levels when they are ready, else through every point.
  void drawElements(cairo_t* cr, int width, int height, const TrackScene& scene,
                    const TrackProjection& projection, double offsetX, double offsetY);
  // The layers of the track's elements, each written once for both sources
  // of points (every projected point, or the line's levels; TrackPainter.cpp).
  template <typename Points>
  void drawLayers(cairo_t* cr, double width, double height, const TrackScene& scene,
                  const TrackProjection& projection, double offsetX, double offsetY,
                  Points& points);
  template <typename Points>
  void drawHeightLines(cairo_t* cr, const Track& track, const TrackProjection& projection,
                       double offsetX, double offsetY, Points& points);
  template <typename Points>
  void drawTrackLine(cairo_t* cr, double width, double height, Points& points);
  template <typename Points>
  void drawMarkers(cairo_t* cr, const TrackScene& scene, Points& points);
  template <typename Points>
  void drawDots(cairo_t* cr, DotKind kind, size_t first, size_t last, double width,
                double height, Points& points);
  template <typename Points>
  void drawSection(cairo_t* cr, size_t begin, size_t end, double width, double height,
                   Points& points);
  // The levels of the scene's track line when they are ready; starts making
  // them when they are not being made yet.
  const LineLevels* lineLevels(const TrackScene& scene, const Track& track);
  // The values and scale of the coloured line (mColourValues, mColourScale),
  // worked out when the track or what colours it changed.
  void prepareColours(const TrackScene& scene, const Track& track);
  LineCacheKey lineKey(const TrackScene& scene, const Track& track, int width, int height) const;
  // What the layer of the track's elements was drawn for (besides its pan).
  struct LayerKey {
    LineCacheKey line;
    bool showDirect = false;
    bool showWaypoints = false;
    cairo_surface_t* flagStart = nullptr;
    cairo_surface_t* flagFinish = nullptr;
    auto tie() const { return std::tie(line, showDirect, showWaypoints, flagStart, flagFinish); }
    bool operator==(const LayerKey& o) const {
      static_assert(RecordFields::tiesEveryField<LayerKey>(), "a field of LayerKey is not in tie()");
      return tie() == o.tie();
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
  std::vector<double> mColourValues;  // the values the track line is coloured by
  TrackColour::ValueSums mColourSums; // of mColourValues
  struct ColourKey {
    const Track* track = nullptr;
    size_t points = 0;
    unsigned long revision = 0;
    int kind = 0;
    auto tie() const { return std::tie(track, points, revision, kind); }
    bool operator==(const ColourKey& o) const {
      static_assert(RecordFields::tiesEveryField<ColourKey>(), "a field of ColourKey is not in tie()");
      return tie() == o.tie();
    }
  };
  ColourKey mColourKey;
  bool mColoursKept = false;
  // What the last corner plan was made for, and the plan.
  struct CornerKey {
    LineCacheKey line;
    double panX = 0, panY = 0;
    int colourBy = 0;
    std::string colourTitle;
    double legendWidth = 0, legendHeight = 0;
    cairo_surface_t* flagStart = nullptr;
    cairo_surface_t* flagFinish = nullptr;
    std::vector<CanvasBox> taken;
    auto tie() const {
      return std::tie(line, panX, panY, colourBy, colourTitle, legendWidth, legendHeight,
                      flagStart, flagFinish, taken);
    }
    bool operator==(const CornerKey& o) const {
      static_assert(RecordFields::tiesEveryField<CornerKey>(), "a field of CornerKey is not in tie()");
      return tie() == o.tie();
    }
  };
  CornerKey mCornerKey;
  bool mCornersKept = false;
  CornerPlan mCorners;
  bool mColourable = false;  // some point has a value to colour by
  // The line's levels for one track and height option, made or being made.
  struct LevelJob;
  std::unique_ptr<LevelJob> mLevelJob;
  std::unique_ptr<LevelJob> mOfferedLevels;  // offerLineLevels, until taken
  bool mUseLevels = true;
  std::vector<std::uint32_t> mSamples;  // scratch: points chosen along a step
  std::vector<double> mClassPath[TrackColour::kClasses];  // per colour class: x, y, move
  StrokeRecord mClassStrokes[TrackColour::kClasses];      // their strokes, as stroked
  TrackColour::Scale mColourScale; // of the coloured track line as last drawn
  // Each dot drawn once per kind and quarter-pixel phase, then copied: far
  // cheaper than a fill and a stroke per point. Created on first use.
  cairo_surface_t* mDots[kDotKinds][kPhases * kPhases] = {};
  // The canvas under the cursor as last drawn.
  cairo_surface_t* mCanvasImage = nullptr;
  CanvasCacheKey mCanvasKey;
  // The statistics graph, which drawGraph and offerGraphSeries hand on to.
  GraphPainter mGraph;
};
