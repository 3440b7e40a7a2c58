// Index of this file:
// [SECTION] Helpers
// [SECTION] Track canvas
// [SECTION] Graph arithmetic
// [SECTION] Statistics graph
#include "view/TrackPainter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "gpx/Sensor.h"
#include "gpx/Track.h"
#include "view/GraphAxis.h"
#include "view/LineLevels.h"
#include "view/StrokeBands.h"
#include "view/TrackAnalysis.h"
#include "view/TrackProjection.h"
#include "gpx/WayPoint.h"
#include "view/gpsmath.h"

//-----------------------------------------------------------------------------
// [SECTION] Helpers
//-----------------------------------------------------------------------------

namespace {

constexpr double kTwoPi = 2 * 3.141592653589793;
constexpr int kSegmentsPerStroke = 128;  // keeps cairo's paths short
// Points of the track line closer than this to the last point drawn are left
// out (pixels): at most a few grey levels of the line's edge change.
constexpr double kLineTolerance = 0.25;

bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

void drawColourScale(cairo_t* cr, const std::string& title, const TrackColour::Scale& scale,
                     int mode);
// Per colour class of the line: x, y and whether a run starts there.
using ClassPaths = std::vector<double>[TrackColour::kClasses];
using ClassStrokes = StrokeRecord[TrackColour::kClasses];
void strokeClassPaths(cairo_t* cr, const ClassPaths& paths, ClassStrokes& records);

// Paints `flag` with the centre of its bottom edge on (x, y). Skips a missing
// image, one that failed to load, and a position that is not finite.
void drawFlag(cairo_t* cr, cairo_surface_t* flag, double x, double y) {
  if (!flag || cairo_surface_status(flag) != CAIRO_STATUS_SUCCESS) return;
  if (cairo_surface_get_type(flag) != CAIRO_SURFACE_TYPE_IMAGE || !finite(x, y)) return;
  const double w = cairo_image_surface_get_width(flag);
  const double h = cairo_image_surface_get_height(flag);
  const double left = x - w / 2;
  const double top = y - h;
  cairo_set_source_surface(cr, flag, left, top);
  cairo_rectangle(cr, left, top, w, h);
  cairo_fill(cr);
}

// A filled circle with an outline of width 1.
struct DotStyle {
  double radius;
  double fill[3];
  double outline[3];
};
const DotStyle kDotStyles[] = {
    {3.5, {0.10, 0.32, 0.60}, {0.95, 0.98, 1.0}},  // track points
    {4.0, {0.82, 0.12, 0.10}, {1.0, 0.92, 0.90}},  // the A-B section
};

void drawDot(cairo_t* cr, const DotStyle& style, double x, double y) {
  cairo_new_path(cr);
  cairo_arc(cr, x, y, style.radius, 0, kTwoPi);
  cairo_set_source_rgb(cr, style.fill[0], style.fill[1], style.fill[2]);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, style.outline[0], style.outline[1], style.outline[2]);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// Dot images are kDotImageSize pixels square with the dot's centre at
// kDotOrigin plus the phase: room for radius 4, the outline and antialiasing.
constexpr int kDotImageSize = 14;
constexpr int kDotOrigin = 6;

// True when a picture of the target can be kept between frames: the target is
// a plain image surface and user space is device space. Other targets are
// drawn on directly.
bool keepsPictures(cairo_t* cr) {
  return identityMatrix(cr) &&
         cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE;
}

// Copies the kept picture `image` onto `cr` (which keepsPictures), first
// drawing it anew with draw(context of the image) into an image of the
// target's format when `stale` or when there is none. False, with `image`
// released, when no image could be had; the caller then draws directly.
template <typename Draw>
bool copyKeptPicture(cairo_t* cr, cairo_surface_t*& image, bool stale, int width, int height,
                     Draw draw) {
  if (!image || stale) {
    if (image) cairo_surface_destroy(image);
    cairo_surface_t* target = cairo_get_target(cr);
    image = cairo_surface_create_similar_image(target, cairo_image_surface_get_format(target),
                                               width, height);
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
      cairo_t* context = cairo_create(image);
      draw(context);
      cairo_destroy(context);
    }
  }
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    image = nullptr;
    return false;
  }
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  return true;
}

// Builds a stroked polyline, leaving out the segments that lie wholly beyond
// one edge of the canvas (further out than any stroke of the canvas reaches),
// and with `chunk` > 0 stroking after every `chunk` segments added and going
// on from the last point. What the canvas shows is the same as for the whole
// line; the left-out segments only cost time. The strokes are recorded and
// stroked by finish() with the pen `cr` has then, in bands where they can be
// (strokeRecords).
class CanvasPolyline {
 public:
  CanvasPolyline(cairo_t* cr, double width, double height, int chunk)
      : mCr(cr), mWidth(width), mHeight(height), mChunk(chunk) {}

  // The next point; the first one only starts the line.
  void add(double x, double y) {
    const int code = outcode(x, y);
    if (mStarted) {
      if (code & mLastCode) {
        mPending = true;  // beyond an edge with the previous point
      } else {
        if (mPending) mRecord.moveTo(mLastX, mLastY);
        mPending = false;
        mRecord.lineTo(x, y);
      }
      // The strokes end at the same points whatever is left out, so that a
      // larger surface (the drag layer) shows the canvas's pixels.
      if (mChunk > 0 && ++mSegments == mChunk) {
        if (!mPending) mRecord.stroke();
        mPending = true;
        mSegments = 0;
      }
    }
    mStarted = true;
    mLastX = x;
    mLastY = y;
    mLastCode = code;
  }
  // Strokes what was added so far; the line goes on from the last point.
  void cut() {
    if (!mPending) mRecord.stroke();
    mPending = true;
  }
  // Lifts the pen: the next point starts a new piece of the line.
  void breakLine() {
    mStarted = false;
    mPending = true;
  }
  void finish() {
    mRecord.stroke();
    strokeRecord(mCr, mRecord);
    mRecord.clear();
  }

  bool started() const { return mStarted; }
  double lastX() const { return mLastX; }
  double lastY() const { return mLastY; }

 private:
  static constexpr double kReach = 8;  // pixels: wider than every stroke and join here
  int outcode(double x, double y) const {
    return (x < -kReach ? 1 : 0) | (x > mWidth + kReach ? 2 : 0) | (y < -kReach ? 4 : 0) |
           (y > mHeight + kReach ? 8 : 0);
  }

  cairo_t* mCr;
  StrokeRecord mRecord;
  double mWidth, mHeight;
  int mChunk;
  bool mStarted = false;
  bool mPending = true;  // a move to the last point is due before the next segment
  double mLastX = 0, mLastY = 0;
  int mLastCode = 0;
  int mSegments = 0;
};

// The pen of the plain track line, on a new path.
void setTrackLinePen(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_set_source_rgb(cr, 0.08, 0.38, 0.70);
  cairo_set_line_width(cr, 2.5);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

// The pen of the A-B section, on a new path.
void setSectionPen(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_set_source_rgb(cr, 0.82, 0.12, 0.10);
  cairo_set_line_width(cr, 4);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

// Adds the height line from (x, y) down to its ground point (gx, gy) unless
// either is not finite, a stroke of its own after every kSegmentsPerStroke lines.
void addHeightLine(StrokeRecord& record, double x, double y, double gx, double gy,
                   int& lines) {
  if (!finite(x, y) || !finite(gx, gy)) return;
  record.moveTo(x, y);
  record.lineTo(gx, gy);
  if (++lines == kSegmentsPerStroke) {
    record.stroke();
    lines = 0;
  }
}

bool validIndex(int index, size_t count) {
  return index >= 0 && static_cast<size_t>(index) < count;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Track canvas
//-----------------------------------------------------------------------------

namespace {

// Background and grid, on every frame with or without a track.
void drawCanvasGrid(cairo_t* cr, int width, int height) {
  const double W = width;
  const double H = height;
  cairo_new_path(cr);
  cairo_set_source_rgb(cr, 0.96, 0.97, 0.98);
  cairo_paint(cr);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgb(cr, 0.88, 0.90, 0.92);
  for (int x = 0; x < width; x += 50) {
    cairo_move_to(cr, x, 0);
    cairo_line_to(cr, x, H);
  }
  for (int y = 0; y < height; y += 50) {
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, W, y);
  }
  cairo_stroke(cr);
}

}  // namespace

void simplifyProjectedLine(const Track& track, const double* xy, size_t begin, size_t end,
                           double tolerance, const std::vector<size_t>& exact,
                           std::vector<std::uint32_t>& out) {
  out.clear();
  const size_t n = track.getWayPointCount();
  if (n == 0 || begin > end || end >= n) return;
  const double limit = tolerance * tolerance;
  auto nextExact = std::lower_bound(exact.begin(), exact.end(), begin);
  bool inPiece = false;  // a point of the current piece has been kept
  bool held = false;     // `heldIndex` was left out so far; kept if it ends the piece
  size_t heldIndex = 0;
  double lastX = 0, lastY = 0;
  for (size_t i = begin; i <= end; ++i) {
    if (i > begin && !track.continuesSegment(i) && inPiece) {
      if (held) out.push_back(static_cast<std::uint32_t>(heldIndex));
      out.push_back(kLineBreak);
      inPiece = held = false;
    }
    const bool mustKeep = nextExact != exact.end() && *nextExact == i;
    if (mustKeep) ++nextExact;
    const double x = xy[2 * i], y = xy[2 * i + 1];
    if (!finite(x, y)) continue;
    const double dx = x - lastX, dy = y - lastY;
    if (inPiece && !mustKeep && dx * dx + dy * dy < limit) {
      held = true;
      heldIndex = i;
      continue;
    }
    out.push_back(static_cast<std::uint32_t>(i));
    inPiece = true;
    held = false;
    lastX = x;
    lastY = y;
  }
  if (held) out.push_back(static_cast<std::uint32_t>(heldIndex));
}

bool TrackPainter::LineCacheKey::operator==(const LineCacheKey& o) const {
  return track == o.track && points == o.points && revision == o.revision &&
         bounds == o.bounds && view == o.view && showHeight == o.showHeight &&
         markA == o.markA && markB == o.markB && width == o.width && height == o.height;
}

TrackPainter::LineCacheKey TrackPainter::lineKey(const TrackScene& scene, const Track& track,
                                                 int width, int height) const {
  LineCacheKey key;
  key.track = &track;
  key.points = track.getWayPointCount();
  key.revision = scene.revision;
  key.bounds = scene.bounds;
  key.view = scene.view;
  key.view.panX = key.view.panY = 0;
  key.showHeight = scene.showHeight;
  key.markA = scene.markA;
  key.markB = scene.markB;
  key.width = width;
  key.height = height;
  return key;
}

void TrackPainter::prepareLine(const TrackScene& scene, const TrackProjection& projection,
                               int width, int height) {
  const Track& track = projection.track();
  const size_t n = track.getWayPointCount();
  const LineCacheKey key = lineKey(scene, track, width, height);
  if (!mLineKept || !(key == mLineKey) || mUnpannedXY.size() != 2 * n) {
    mUnpannedXY.resize(2 * n);
    for (size_t i = 0; i < n; ++i) {
      projection.project(i, mUnpannedXY[2 * i], mUnpannedXY[2 * i + 1], false);
    }
    std::vector<size_t> exact;
    for (int mark : {scene.markA, scene.markB}) {
      if (validIndex(mark, n)) exact.push_back(static_cast<size_t>(mark));
    }
    std::sort(exact.begin(), exact.end());
    simplifyProjectedLine(track, mUnpannedXY.data(), 0, n - 1, kLineTolerance, exact, mLine);
    mLineKey = key;
    // A key holding a NaN never compares equal: such a view is projected anew each time.
    mLineKept = true;
  }
}

void TrackPainter::panPoints(double offsetX, double offsetY) {
  // Added as the projection adds the pan.
  const size_t count = mUnpannedXY.size() / 2;
  mXY.resize(2 * count);
  for (size_t i = 0; i < count; ++i) {
    mXY[2 * i] = mUnpannedXY[2 * i] + offsetX;
    mXY[2 * i + 1] = mUnpannedXY[2 * i + 1] + offsetY;
  }
}

bool TrackScene::sameBase(const TrackScene& o) const {
  return track == o.track && points == o.points && bounds == o.bounds && view == o.view &&
         showMap == o.showMap && showHeight == o.showHeight && showDirect == o.showDirect &&
         showWaypoints == o.showWaypoints && showLegend == o.showLegend &&
         showPlaces == o.showPlaces && markA == o.markA && markB == o.markB &&
         colourBy == o.colourBy && colourTitle == o.colourTitle && flagStart == o.flagStart &&
         flagFinish == o.flagFinish && revision == o.revision &&
         mapRevision == o.mapRevision;
}

bool TrackScene::operator==(const TrackScene& o) const {
  return sameBase(o) && cursor == o.cursor && freeCursorMode == o.freeCursorMode &&
         freeLatitude == o.freeLatitude && freeLongitude == o.freeLongitude &&
         flagA == o.flagA && flagB == o.flagB;
}

bool GraphScene::operator==(const GraphScene& o) const {
  return track == o.track && points == o.points && mode == o.mode && axis == o.axis &&
         cursor == o.cursor && maxText == o.maxText && noSpeedText == o.noSpeedText &&
         decimalPoint == o.decimalPoint &&
         revision == o.revision;
}

bool TrackPainter::drawCanvas(cairo_t* cr, int width, int height, const TrackScene& scene,
                              const MapPainter& map) {
  if (!scene.track || scene.track->getWayPointCount() == 0) {
    drawCanvasGrid(cr, width, height);
    return false;
  }
  const Track& track = *scene.track;
  const size_t n = track.getWayPointCount();
  const TrackProjection projection(track, scene.view, scene.bounds, width, height,
                                   scene.showHeight);

  // Everything under the cursor is drawn once per view, options, markers, map
  // and size, and copied while none of them changes (the cursor moving, idle
  // frames).
  bool copied = false;
  if (keepsPictures(cr)) {
    const CanvasCacheKey key{scene, width, height,
                             cairo_image_surface_get_format(cairo_get_target(cr))};
    const bool stale = !(key == mCanvasKey);
    mCanvasKey = key;
    copied = copyKeptPicture(cr, mCanvasImage, stale, width, height, [&](cairo_t* image) {
      drawCanvasBase(image, width, height, scene, projection, map);
    });
    if (copied) cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);  // as the track line leaves it
  }
  if (!copied) drawCanvasBase(cr, width, height, scene, projection, map);

  // The cursor and the marker flags, on every frame.
  auto position = [&](size_t i, double& x, double& y) { projection.project(i, x, y, true); };
  const bool haveA = validIndex(scene.markA, n);
  const bool haveB = validIndex(scene.markB, n);
  // Cursor.
  if (scene.freeCursorMode) {
    double x = 0, y = 0;
    projection.project(scene.freeLatitude, scene.freeLongitude, projection.groundElevation(), x, y,
                       true);
    if (finite(x, y)) {
      cairo_new_path(cr);
      cairo_move_to(cr, x - 9, y);
      cairo_line_to(cr, x + 9, y);
      cairo_move_to(cr, x, y - 9);
      cairo_line_to(cr, x, y + 9);
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, 5, 0, kTwoPi);
      cairo_set_source_rgb(cr, 0.92, 0.32, 0.10);
      cairo_set_line_width(cr, 2.5);
      cairo_stroke(cr);
    }
  } else if (validIndex(scene.cursor, n)) {
    double x = 0, y = 0;
    position(static_cast<size_t>(scene.cursor), x, y);
    if (finite(x, y)) {
      cairo_new_path(cr);
      cairo_arc(cr, x, y, 7, 0, kTwoPi);
      cairo_set_source_rgb(cr, 1.0, 0.72, 0.05);
      cairo_set_line_width(cr, 3);
      cairo_stroke(cr);
    }
  }

  // Marker flags.
  double x = 0, y = 0;
  if (haveA) {
    position(static_cast<size_t>(scene.markA), x, y);
    drawFlag(cr, scene.flagA, x, y);
  }
  if (haveB) {
    position(static_cast<size_t>(scene.markB), x, y);
    drawFlag(cr, scene.flagB, x, y);
  }
  return true;
}

// Everything under the cursor, from the background to the A-B section.
void TrackPainter::drawCanvasBase(cairo_t* cr, int width, int height, const TrackScene& scene,
                                  const TrackProjection& projection, const MapPainter& map) {
  drawCanvasGrid(cr, width, height);

  if ((scene.showMap || scene.showPlaces) && map) {
    cairo_save(cr);
    map(cr);
    cairo_restore(cr);
    cairo_new_path(cr);
  }

  // While the view is dragged (the pan moves by whole pixels and nothing else
  // changes) the track's elements are drawn once into a layer three times the
  // canvas each way and copied at the pan's offset: the same pixels as drawing
  // them afresh. Any other change draws them straight onto the canvas.
  const double panX = scene.view.panX, panY = scene.view.panY;
  LayerKey key;
  key.line = lineKey(scene, *scene.track, width, height);
  key.showDirect = scene.showDirect;
  key.showWaypoints = scene.showWaypoints;
  key.flagStart = scene.flagStart;
  key.flagFinish = scene.flagFinish;
  const auto wholeShift = [&](double fromX, double fromY) {
    const double dx = panX - fromX, dy = panY - fromY;
    return (dx != 0 || dy != 0) && dx == std::round(dx) && dy == std::round(dy) &&
           std::fabs(dx) <= width && std::fabs(dy) <= height;
  };
  const bool reuse = mLayerValid && mLayerKey == key && wholeShift(mLayerPanX, mLayerPanY);
  const bool dragged = mDirectValid && mDirectKey == key && wholeShift(mDirectPanX, mDirectPanY);
  if (!reuse && !dragged) {
    mDirectKey = key;
    mDirectValid = true;
    mDirectPanX = panX;
    mDirectPanY = panY;
    drawElements(cr, width, height, scene, projection, panX, panY);
    return;
  }
  if (!reuse) {
    const int layerW = 3 * width, layerH = 3 * height;
    mLayerValid = false;
    if (!mLayer || cairo_image_surface_get_width(mLayer) != layerW ||
        cairo_image_surface_get_height(mLayer) != layerH) {
      if (mLayer) cairo_surface_destroy(mLayer);
      mLayer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, layerW, layerH);
    }
    if (cairo_surface_status(mLayer) != CAIRO_STATUS_SUCCESS) {
      // No memory for the layer: drawn straight onto the canvas.
      cairo_surface_destroy(mLayer);
      mLayer = nullptr;
      drawElements(cr, width, height, scene, projection, panX, panY);
      return;
    }
    cairo_t* layer = cairo_create(mLayer);
    cairo_set_operator(layer, CAIRO_OPERATOR_CLEAR);
    cairo_paint(layer);
    cairo_set_operator(layer, CAIRO_OPERATOR_OVER);
    drawElements(layer, layerW, layerH, scene, projection, panX + width, panY + height);
    cairo_destroy(layer);
    cairo_surface_flush(mLayer);
    mLayerKey = key;
    mLayerValid = true;
    mLayerPanX = panX;
    mLayerPanY = panY;
  }
  cairo_save(cr);
  cairo_set_source_surface(cr, mLayer, panX - mLayerPanX - width, panY - mLayerPanY - height);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);  // as the track line leaves it
}

// The track's elements over the background: height lines, track line, direct
// line, start and finish flags, dots, A-B section; at the points of mXY (the
// projection moved by offsetX, offsetY) on a `width` x `height` surface.
void TrackPainter::drawTrackElements(cairo_t* cr, int width, int height, const TrackScene& scene,
                                     const TrackProjection& projection, double offsetX,
                                     double offsetY) {
  const double W = width;
  const double H = height;
  const Track& track = *scene.track;
  const size_t n = track.getWayPointCount();
  auto px = [this](size_t i) { return mXY[2 * i]; };
  auto py = [this](size_t i) { return mXY[2 * i + 1]; };

  // Height lines from each point down to the ground level of the view.
  if (scene.showHeight) {
    cairo_set_source_rgba(cr, 0.30, 0.34, 0.38, 0.42);
    cairo_set_line_width(cr, 1);
    const double ground = projection.groundElevation();
    StrokeRecord heightLines;
    int lines = 0;
    for (size_t i = 0; i < n; ++i) {
      const WayPoint* point = track.getWayPoint(static_cast<long>(i));
      double gx = 0, gy = 0;
      projection.project(point->getLatitude(), point->getLongitude(), ground, gx, gy, false);
      addHeightLine(heightLines, px(i), py(i), gx + offsetX, gy + offsetY, lines);
    }
    heightLines.stroke();
    strokeRecord(cr, heightLines);
  }

  // Track line, in strokes of at most 128 segments, one piece per track
  // segment (nothing crosses the gap between two). Points that are not
  // finite are skipped, the first point included.
  setTrackLinePen(cr);
  prepareColours(scene, track);
  const bool coloured = mColourable;
  if (coloured) {
    drawColouredLine(cr, track, W, H);
  } else {
    CanvasPolyline line(cr, W, H, kSegmentsPerStroke);
    for (const std::uint32_t i : mLine) {
      if (i == kLineBreak) {
        line.breakLine();
      } else {
        line.add(px(i), py(i));
      }
    }
    line.finish();
  }

  const bool haveA = validIndex(scene.markA, n);
  const bool haveB = validIndex(scene.markB, n);
  const size_t a = haveA ? static_cast<size_t>(scene.markA) : 0;
  const size_t b = haveB ? static_cast<size_t>(scene.markB) : 0;

  // Direct line from A to B.
  if (scene.showDirect && haveA && haveB && finite(px(a), py(a)) && finite(px(b), py(b))) {
    cairo_set_source_rgb(cr, 0.75, 0.25, 0.12);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, px(a), py(a));
    cairo_line_to(cr, px(b), py(b));
    cairo_stroke(cr);
  }

  // Start and finish flags; on a one-point track the finish stands on top.
  drawFlag(cr, scene.flagStart, px(0), py(0));
  drawFlag(cr, scene.flagFinish, px(n - 1), py(n - 1));

  // Point dots.
  if (scene.showWaypoints) drawDots(cr, kWaypointDot, 0, n - 1, W, H);

  // A-B section, in track order whichever marker comes first.
  if (haveA && haveB) {
    const size_t begin = std::min(a, b), end = std::max(a, b);
    setSectionPen(cr);
    // The markers are points of the simplified line: the section is its part
    // between them.
    CanvasPolyline section(cr, W, H, 0);
    const auto from = std::find_if(mLine.begin(), mLine.end(), [begin](std::uint32_t i) {
      return i != kLineBreak && i >= begin;
    });
    for (auto it = from; it != mLine.end(); ++it) {
      if (*it == kLineBreak) {
        section.breakLine();
        continue;
      }
      if (*it > end) break;
      section.add(px(*it), py(*it));
    }
    section.finish();
    drawDots(cr, kSectionDot, begin, end, W, H);
  }

  if (coloured)
    drawColourScale(cr, scene.colourTitle, mColourScale, TrackColour::graphMode(scene.colourBy));
}

// The levels of one track line, made on the drawing thread or on a worker
// of their own from a copy of the points (so the track may go meanwhile).
struct TrackPainter::LevelJob {
  const Track* track = nullptr;
  size_t points = 0;
  unsigned long revision = 0;
  ProjectionBounds bounds;
  bool showHeight = false;
  LineLevels levels;
  std::atomic<bool> cancel{false};
  std::atomic<bool> done{false};
  std::thread thread;

  bool madeFor(const TrackScene& scene, const Track& t) const {
    return offeredFor(scene, t) && revision == scene.revision;
  }
  // The same but for the revision, which levels made beforehand do not know.
  bool offeredFor(const TrackScene& scene, const Track& t) const {
    return track == &t && points == t.getWayPointCount() && bounds == scene.bounds &&
           showHeight == scene.showHeight;
  }
  ~LevelJob() {
    cancel.store(true, std::memory_order_relaxed);
    if (thread.joinable()) thread.join();
  }
};

const LineLevels* TrackPainter::lineLevels(const TrackScene& scene, const Track& track) {
  if (mLevelJob && mLevelJob->madeFor(scene, track)) {
    if (!mLevelJob->done.load(std::memory_order_acquire)) return nullptr;
    if (mLevelJob->thread.joinable()) mLevelJob->thread.join();
    return &mLevelJob->levels;
  }
  mLevelJob.reset();  // a job for another track stops at its next check
  if (mOfferedLevels && mOfferedLevels->offeredFor(scene, track)) {
    mOfferedLevels->revision = scene.revision;
    mLevelJob = std::move(mOfferedLevels);
    return &mLevelJob->levels;
  }
  mOfferedLevels.reset();
  auto job = std::make_unique<LevelJob>();
  job->track = &track;
  job->points = track.getWayPointCount();
  job->revision = scene.revision;
  job->bounds = scene.bounds;
  job->showHeight = scene.showHeight;
  TrackLocalPoints points = trackLocalPoints(track, scene.bounds, scene.showHeight);
  if (job->points <= kLevelsAtOnce) {
    job->levels.build(points);
    job->done.store(true, std::memory_order_release);
    mLevelJob = std::move(job);
    return &mLevelJob->levels;
  }
  LevelJob* running = job.get();
  job->thread = std::thread([running, local = std::move(points)] {
    running->levels.build(local, &running->cancel, LineLevels::buildThreads());
    running->done.store(true, std::memory_order_release);
  });
  mLevelJob = std::move(job);
  return nullptr;
}

void TrackPainter::offerLineLevels(const Track& track, const ProjectionBounds& bounds,
                                   bool showHeight, LineLevels levels) {
  auto offer = std::make_unique<LevelJob>();
  offer->track = &track;
  offer->points = track.getWayPointCount();
  offer->bounds = bounds;
  offer->showHeight = showHeight;
  offer->levels = std::move(levels);
  offer->done.store(true, std::memory_order_release);
  mOfferedLevels = std::move(offer);
}

void TrackPainter::finishLineLevels() {
  if (mLevelJob && mLevelJob->thread.joinable()) mLevelJob->thread.join();
}

void TrackPainter::prepareColours(const TrackScene& scene, const Track& track) {
  const ColourKey key{&track, track.getWayPointCount(), scene.revision, scene.colourBy};
  if (mColoursKept && key == mColourKey) return;
  mColourValues.clear();
  if (scene.colourBy != TrackColour::kPlain)
    TrackGraph::seriesValues(track, TrackColour::graphMode(scene.colourBy), mColourValues);
  // A track without a single value of the kind (no heart rate) keeps its one colour.
  mColourable = std::any_of(mColourValues.begin(), mColourValues.end(),
                            [](double v) { return std::isfinite(v); });
  mColourScale = TrackColour::scaleOf(mColourValues);
  if (mColourable) {
    mColourSums.assign(mColourValues);
  } else {
    mColourSums.clear();
  }
  mColourKey = key;
  mColoursKept = true;
}

void TrackPainter::drawElements(cairo_t* cr, int width, int height, const TrackScene& scene,
                                const TrackProjection& projection, double offsetX,
                                double offsetY) {
  if (const LineLevels* levels = mUseLevels ? lineLevels(scene, *scene.track) : nullptr) {
    if (levels->count() > 0) {
      drawLevelElements(cr, width, height, scene, projection, offsetX, offsetY, *levels);
      if (mLineKept) {
        // The projection of every point is not needed any more.
        mXY = std::vector<double>();
        mUnpannedXY = std::vector<double>();
        mLine = std::vector<std::uint32_t>();
        mLineKept = false;
      }
      return;
    }
  }
  // Every point through the point form (kept while only the pan changes).
  prepareLine(scene, projection, width, height);
  panPoints(offsetX, offsetY);
  drawTrackElements(cr, width, height, scene, projection, offsetX, offsetY);
}

namespace {

// The points of the step from `from` to `to` (from < to) chosen `count`
// times evenly by their number, `to` last.
void stepSamples(size_t from, size_t to, size_t count, std::vector<std::uint32_t>& out) {
  out.clear();
  const size_t span = to - from;
  count = std::max<size_t>(1, std::min(count, span));
  for (size_t q = 1; q <= count; ++q)
    out.push_back(static_cast<std::uint32_t>(from + span * q / count));
}

// Calls first(e) for every entry e of the ranges that starts a range or a
// piece, and step(e) for every other one: the end of the step from e - 1.
template <typename First, typename Step>
void forEachStep(const LineLevel& level, const std::vector<EntryRange>& ranges, First first,
                 Step step) {
  for (const EntryRange& range : ranges)
    for (size_t e = range.begin; e <= range.end; ++e) {
      if (e == range.begin || level.pieceStart[e]) {
        first(e);
      } else {
        step(e);
      }
    }
}

constexpr double kHeightLinesPerPixel = 4;  // along the line, at most
constexpr double kColourPiece = 2;          // pixels: the longest piece of one colour

}  // namespace

// The points of a level make the line; what runs between two of them (a
// step of the level, standing for the track's points in between) is drawn
// from those points where a picture shows more than the line: height lines
// and dots from points chosen evenly along the step, colours from the points
// each pixel of it stands for.
void TrackPainter::drawLevelElements(cairo_t* cr, int width, int height, const TrackScene& scene,
                                     const TrackProjection& projection, double offsetX,
                                     double offsetY, const LineLevels& levels) {
  const double W = width;
  const double H = height;
  const Track& track = *scene.track;
  const size_t n = track.getWayPointCount();
  const ViewProjector& projector = projection.projector();
  const double scale = projector.scale();
  const LineLevel& level = levels.level(levels.pick(scale, kLineTolerance));
  const std::vector<std::uint32_t>& index = level.index;
  auto at = [&](size_t i, double& x, double& y) {
    projection.project(i, x, y, false);
    x += offsetX;
    y += offsetY;
  };
  // The chunks that reach the canvas: within the widest stroke and dot, and
  // the pixel a chosen point may lie off the level's line.
  const LocalToCanvas map(projector);
  const double reach = 9 + level.tolerance * scale;
  std::vector<EntryRange> ranges;
  visibleRanges(level, map, offsetX, offsetY, W, H, reach, scene.showHeight, ranges);

  // Height lines from points down to the ground level of the view.
  if (scene.showHeight) {
    cairo_set_source_rgba(cr, 0.30, 0.34, 0.38, 0.42);
    cairo_set_line_width(cr, 1);
    const double ground = projection.groundElevation();
    StrokeRecord heightLines;
    int lines = 0;
    auto heightLine = [&](size_t i) {
      const WayPoint* point = track.getWayPoint(static_cast<long>(i));
      double x = 0, y = 0, gx = 0, gy = 0;
      at(i, x, y);
      projection.project(point->getLatitude(), point->getLongitude(), ground, gx, gy, false);
      addHeightLine(heightLines, x, y, gx + offsetX, gy + offsetY, lines);
    };
    double lastX = 0, lastY = 0;
    forEachStep(
        level, ranges,
        [&](size_t e) {
          heightLine(index[e]);
          at(index[e], lastX, lastY);
        },
        [&](size_t e) {
          double x = 0, y = 0;
          at(index[e], x, y);
          const double pixels = std::hypot(x - lastX, y - lastY);
          const size_t count = std::isfinite(pixels)
                                   ? static_cast<size_t>(std::ceil(pixels * kHeightLinesPerPixel))
                                   : 1;
          stepSamples(index[e - 1], index[e], count, mSamples);
          for (const std::uint32_t i : mSamples) heightLine(i);
          lastX = x;
          lastY = y;
        });
    heightLines.stroke();
    strokeRecord(cr, heightLines);
  }

  // Track line, in strokes of at most 128 segments of the level (so that a
  // bigger surface strokes the same pieces), one piece per track segment.
  // The markers are points of it.
  setTrackLinePen(cr);
  prepareColours(scene, track);
  const bool haveA = validIndex(scene.markA, n);
  const bool haveB = validIndex(scene.markB, n);
  const size_t a = haveA ? static_cast<size_t>(scene.markA) : 0;
  const size_t b = haveB ? static_cast<size_t>(scene.markB) : 0;
  std::vector<size_t> exact;
  if (haveA) exact.push_back(a);
  if (haveB) exact.push_back(b);
  std::sort(exact.begin(), exact.end());
  if (mColourable) {
    // Each step in pieces of at most kColourPiece pixels, each in the colour
    // of the mean value of the points it stands for (or of the value at its
    // start, when none of them has one). The pieces are cut by the step's
    // length in the track's own coordinates, in units of a power of two at
    // most kColourPiece pixels long: turning the view, or zooming within an
    // octave, keeps every piece and its colour, so noisy values do not
    // flicker. Consecutive pieces of one class make one run of the class's
    // path, and within a step one segment.
    using namespace TrackColour;
    for (auto& path : mClassPath) path.clear();
    const double unit = std::exp2(std::floor(std::log2(kColourPiece / scale)));
    const bool cut = unit > 0 && std::isfinite(unit);
    int runClass = -1;     // the class of the piece drawn last, -1 when none adjoins
    bool runInStep = false;  // that piece lies in the step being drawn
    double lastX = 0, lastY = 0;
    const double margin = 4;
    auto outside = [&](double x0, double y0, double x1, double y1) {
      return (x0 < -margin && x1 < -margin) || (y0 < -margin && y1 < -margin) ||
             (x0 > W + margin && x1 > W + margin) || (y0 > H + margin && y1 > H + margin);
    };
    forEachStep(
        level, ranges,
        [&](size_t e) {
          at(index[e], lastX, lastY);
          runClass = -1;
        },
        [&](size_t e) {
          double x = 0, y = 0;
          at(index[e], x, y);
          const size_t from = index[e - 1], to = index[e];
          if (!finite(x, y) || !finite(lastX, lastY) || outside(lastX, lastY, x, y)) {
            runClass = -1;
          } else {
            const size_t span = to - from;
            const double length = level.arc[e] - level.arc[e - 1];
            const size_t pieces =
                cut && length > 0 ? static_cast<size_t>(std::ceil(length / unit)) : 1;
            const size_t count = std::max<size_t>(1, std::min(span, pieces));
            runInStep = false;
            for (size_t q = 1; q <= count; ++q) {
              const size_t lo = from + span * (q - 1) / count, hi = from + span * q / count;
              double value = mColourSums.mean(lo + 1, hi);
              if (!std::isfinite(value)) value = mColourValues[lo];
              const int c = std::max(0, classOf(value, mColourScale));
              const double f = static_cast<double>(q) / count;
              const double x1 = lastX + (x - lastX) * f, y1 = lastY + (y - lastY) * f;
              std::vector<double>& path = mClassPath[c];
              if (c == runClass && runInStep) {
                path[path.size() - 3] = x1;  // the same segment, longer
                path[path.size() - 2] = y1;
              } else {
                if (c != runClass) {
                  const double f0 = static_cast<double>(q - 1) / count;
                  path.insert(path.end(),
                              {lastX + (x - lastX) * f0, lastY + (y - lastY) * f0, 1.0});
                }
                path.insert(path.end(), {x1, y1, 0.0});
              }
              runClass = c;
              runInStep = true;
            }
          }
          lastX = x;
          lastY = y;
        });
    strokeClassPaths(cr, mClassPath, mClassStrokes);
  } else {
    CanvasPolyline line(cr, W, H, 0);
    double x = 0, y = 0;
    for (const EntryRange& range : ranges) {
      line.breakLine();
      for (size_t e = range.begin; e <= range.end; ++e) {
        if (e > range.begin && level.pieceStart[e]) {
          line.breakLine();
        } else if (e > range.begin) {
          for (const size_t m : exact)
            if (m > index[e - 1] && m < index[e]) {
              at(m, x, y);
              if (finite(x, y)) line.add(x, y);
            }
        }
        at(index[e], x, y);
        if (finite(x, y)) line.add(x, y);
        if (e % kSegmentsPerStroke == 0) line.cut();
      }
    }
    line.finish();
  }

  // Direct line from A to B.
  double ax = 0, ay = 0, bx = 0, by = 0;
  if (haveA) at(a, ax, ay);
  if (haveB) at(b, bx, by);
  if (scene.showDirect && haveA && haveB && finite(ax, ay) && finite(bx, by)) {
    cairo_set_source_rgb(cr, 0.75, 0.25, 0.12);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, ax, ay);
    cairo_line_to(cr, bx, by);
    cairo_stroke(cr);
  }

  // Start and finish flags; on a one-point track the finish stands on top.
  double x = 0, y = 0;
  at(0, x, y);
  drawFlag(cr, scene.flagStart, x, y);
  at(n - 1, x, y);
  drawFlag(cr, scene.flagFinish, x, y);

  // Point dots between `first` and `last`: the first point, then where the
  // level's line has run on another kDotSpacing pixels at this zoom (its
  // length in the track's own coordinates times the scale, so that the same
  // points keep their dots however the view is panned or cut into chunks),
  // the point there, unless it lies nearer than three quarters of that to
  // the dot before (a steep or turned-away stretch).
  const bool copy = identityMatrix(cr);
  auto dots = [&](DotKind kind, size_t first, size_t last) {
    const double spacing = kDotSpacing / scale;
    double lastX = 0, lastY = 0;
    bool any = false;
    auto dot = [&](size_t i) {
      double px = 0, py = 0;
      at(i, px, py);
      if (!finite(px, py)) return;
      if (any && std::hypot(px - lastX, py - lastY) < 0.75 * kDotSpacing) return;
      any = true;
      lastX = px;
      lastY = py;
      placeDot(cr, kind, px, py, copy, W, H);
    };
    dot(first);
    if (!(spacing > 0) || !std::isfinite(spacing)) return;
    for (const EntryRange& range : ranges)
      for (size_t e = std::max<size_t>(range.begin, 1); e <= range.end; ++e) {
        const size_t from = index[e - 1], to = index[e];
        if (level.pieceStart[e] || to <= first || from >= last) continue;
        const double a0 = level.arc[e - 1], a1 = level.arc[e];
        const double k0 = std::floor(a0 / spacing) + 1, k1 = std::floor(a1 / spacing);
        if (k1 < k0) continue;
        if (k1 - k0 + 1 >= static_cast<double>(to - from)) {
          for (size_t i = from + 1; i <= to; ++i)
            if (i > first && i <= last) dot(i);
          continue;
        }
        for (double k = k0; k <= k1; ++k) {
          const double f = (k * spacing - a0) / (a1 - a0);
          const size_t i =
              from + static_cast<size_t>(std::ceil(f * static_cast<double>(to - from)));
          if (i > first && i <= last) dot(std::min(i, to));
        }
      }
  };
  if (scene.showWaypoints) dots(kWaypointDot, 0, n - 1);

  // A-B section, in track order whichever marker comes first: the line's
  // part between them, from the one to the other exactly.
  if (haveA && haveB) {
    const size_t begin = std::min(a, b), end = std::max(a, b);
    setSectionPen(cr);
    CanvasPolyline section(cr, W, H, 0);
    // Entries s .. t hold the section; s stands for `begin` and t for `end`
    // where those are no points of the level.
    const size_t e0 = static_cast<size_t>(
        std::lower_bound(index.begin(), index.end(), begin) - index.begin());
    const size_t e1 = static_cast<size_t>(
        std::upper_bound(index.begin(), index.end(), end) - index.begin());
    const bool keptBegin = e0 < index.size() && index[e0] == begin;
    const bool keptEnd = e1 > 0 && index[e1 - 1] == end;
    const size_t s = keptBegin || e0 == 0 ? e0 : e0 - 1;
    const size_t t = keptEnd || e1 == index.size() ? e1 - 1 : e1;
    auto pointOf = [&](size_t e) {
      if (e == s && !keptBegin && e0 > 0) return begin;
      if (e == t && !keptEnd && e1 < index.size()) return end;
      return static_cast<size_t>(index[e]);
    };
    if (e1 > 0 && s <= t && t < index.size()) {
      for (const EntryRange& range : ranges) {
        const size_t from = std::max(range.begin, s), to = std::min(range.end, t);
        section.breakLine();
        for (size_t e = from; e <= to && from <= to; ++e) {
          if (e > from && level.pieceStart[e]) section.breakLine();
          at(pointOf(e), x, y);
          if (finite(x, y)) section.add(x, y);
        }
      }
    }
    section.finish();
    dots(kSectionDot, begin, end);
  }

  if (mColourable)
    drawColourScale(cr, scene.colourTitle, mColourScale, TrackColour::graphMode(scene.colourBy));
}

TrackPainter::TrackPainter() = default;

TrackPainter::~TrackPainter() {
  for (auto& kind : mDots)
    for (cairo_surface_t*& image : kind)
      if (image) cairo_surface_destroy(image);
  if (mGraphImage) cairo_surface_destroy(mGraphImage);
  if (mCanvasImage) cairo_surface_destroy(mCanvasImage);
  if (mLayer) cairo_surface_destroy(mLayer);
}

cairo_surface_t* TrackPainter::dotImage(DotKind kind, int phaseX, int phaseY) {
  cairo_surface_t*& image = mDots[kind][phaseY * kPhases + phaseX];
  if (!image) {
    image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kDotImageSize, kDotImageSize);
    cairo_t* cr = cairo_create(image);
    drawDot(cr, kDotStyles[kind], kDotOrigin + static_cast<double>(phaseX) / kPhases,
            kDotOrigin + static_cast<double>(phaseY) / kPhases);
    cairo_destroy(cr);
  }
  return image;
}

// The dots of the points begin .. end, in that order, each over the ones
// before, leaving out every point nearer than kDotSpacing to the point kept
// last, on the canvas or off it (zoomed in far enough, every point has its dot). A dot is copied from
// the image of its quarter-pixel phase (at most 1/8 pixel from its exact
// place); dots wholly off the canvas are skipped.
void TrackPainter::drawDots(cairo_t* cr, DotKind kind, size_t begin, size_t end, double width,
                            double height) {
  const bool copy = identityMatrix(cr);
  bool drawnOne = false;
  double lastX = 0, lastY = 0;
  for (size_t i = begin; i <= end; ++i) {
    const double x = mXY[2 * i], y = mXY[2 * i + 1];
    // Which points keep a dot is decided along the whole track, on the canvas
    // or not, so a pan (or a kept layer wider than the canvas) keeps the same
    // dots in place.
    if (drawnOne) {
      const double dx = x - lastX, dy = y - lastY;
      if (dx * dx + dy * dy < kDotSpacing * kDotSpacing) continue;
    }
    drawnOne = true;
    lastX = x;
    lastY = y;
    placeDot(cr, kind, x, y, copy, width, height);
  }
}

void TrackPainter::placeDot(cairo_t* cr, DotKind kind, double x, double y, bool copy,
                            double width, double height) {
  const DotStyle& style = kDotStyles[kind];
  const double reach = style.radius + 1;
  if (!(x > -reach && x < width + reach && y > -reach && y < height + reach)) return;
  if (!copy) {
    drawDot(cr, style, x, y);
    return;
  }
  const double qx = std::round(x * kPhases), qy = std::round(y * kPhases);
  const double ix = std::floor(qx / kPhases), iy = std::floor(qy / kPhases);
  const int phaseX = static_cast<int>(qx - ix * kPhases);
  const int phaseY = static_cast<int>(qy - iy * kPhases);
  const double left = ix - kDotOrigin, top = iy - kDotOrigin;
  cairo_surface_t* image = dotImage(kind, phaseX, phaseY);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    drawDot(cr, style, x, y);
    return;
  }
  cairo_set_source_surface(cr, image, left, top);
  cairo_rectangle(cr, left, top, kDotImageSize, kDotImageSize);
  cairo_fill(cr);
}

//-----------------------------------------------------------------------------
// [SECTION] Track colouring
//-----------------------------------------------------------------------------

namespace TrackColour {

int graphMode(int kind) {
  switch (kind) {
    case kSpeed: return TrackGraph::kSpeed;
    case kHeight: return TrackGraph::kHeight;
    case kGradient: return TrackGraph::kGradient;
    case kHeartRate: return TrackGraph::kHeartRate;
    default: return TrackGraph::kHeight;
  }
}

Scale scaleOf(const std::vector<double>& values) {
  std::vector<double> finiteValues;
  finiteValues.reserve(values.size());
  for (double v : values)
    if (std::isfinite(v)) finiteValues.push_back(v);
  Scale scale;
  if (finiteValues.empty()) return scale;
  auto percentile = [&](double p) {
    const size_t k = static_cast<size_t>(std::lround(p * static_cast<double>(finiteValues.size() - 1)));
    std::nth_element(finiteValues.begin(), finiteValues.begin() + static_cast<long>(k),
                     finiteValues.end());
    return finiteValues[k];
  };
  scale.low = percentile(0.02);
  scale.high = percentile(0.98);
  scale.ok = scale.high > scale.low;
  if (!scale.ok) scale.high = scale.low + 1;
  return scale;
}

Rgb rampColour(double t) {
  static const Rgb stops[] = {
      {0.17, 0.32, 0.80}, {0.10, 0.70, 0.85}, {0.20, 0.72, 0.25}, {0.95, 0.80, 0.10},
      {0.85, 0.15, 0.10}};
  constexpr int last = 4;
  const double x = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0) * last;
  const int i = std::min(last - 1, static_cast<int>(x));
  const double f = x - i;
  return {stops[i].r + (stops[i + 1].r - stops[i].r) * f,
          stops[i].g + (stops[i + 1].g - stops[i].g) * f,
          stops[i].b + (stops[i + 1].b - stops[i].b) * f};
}

int classOf(double value, const Scale& scale) {
  if (!std::isfinite(value)) return -1;
  const double t = (value - scale.low) / (scale.high - scale.low);
  return std::clamp(static_cast<int>(std::floor(t * kClasses)), 0, kClasses - 1);
}

void ValueSums::assign(const std::vector<double>& values) {
  const size_t n = values.size();
  const auto first = std::find_if(values.begin(), values.end(),
                                  [](double v) { return std::isfinite(v); });
  mOffset = first == values.end() ? 0 : *first;
  mSum.resize(n + 1);
  mCount.resize(n + 1);
  mSum[0] = 0;
  mCount[0] = 0;
  for (size_t i = 0; i < n; ++i) {
    const bool ok = std::isfinite(values[i]);
    mSum[i + 1] = mSum[i] + (ok ? values[i] - mOffset : 0);
    mCount[i + 1] = mCount[i] + (ok ? 1 : 0);
  }
}

void ValueSums::clear() {
  mSum.clear();
  mCount.clear();
}

double ValueSums::mean(size_t first, size_t last) const {
  if (first > last || last + 1 >= mSum.size()) return std::numeric_limits<double>::quiet_NaN();
  const std::uint32_t count = mCount[last + 1] - mCount[first];
  if (count == 0) return std::numeric_limits<double>::quiet_NaN();
  return mOffset + (mSum[last + 1] - mSum[first]) / count;
}

}  // namespace TrackColour

namespace {

// Strokes each colour class's path (x, y, move triples) in the class's
// colour, with round caps, in strokes of at most kSegmentsPerStroke segments
// counted over the whole path, in bands where they can be (strokeRecords).
// `records` are the strokes' records, kept for their memory.
void strokeClassPaths(cairo_t* cr, const ClassPaths& paths, ClassStrokes& records) {
  using namespace TrackColour;
  StrokePen pens[kClasses];
  const StrokeRecord* order[kClasses];
  for (int c = 0; c < kClasses; ++c) {
    order[c] = &records[c];
    const Rgb colour = rampColour((c + 0.5) / kClasses);
    pens[c] = StrokePen{colour.r, colour.g, colour.b, 1, 2.5, CAIRO_LINE_JOIN_ROUND,
                        CAIRO_LINE_CAP_ROUND, 10};
    const std::vector<double>& path = paths[c];
    StrokeRecord& record = records[c];
    record.clear();
    int segments = 0;
    for (size_t k = 0; k + 2 < path.size(); k += 3) {
      if (path[k + 2] != 0) {
        record.moveTo(path[k], path[k + 1]);
      } else {
        record.lineTo(path[k], path[k + 1]);
        if (++segments == kSegmentsPerStroke) {
          record.stroke();
          record.moveTo(path[k], path[k + 1]);
          segments = 0;
        }
      }
    }
    record.stroke();
  }
  strokeRecords(cr, order, pens, kClasses);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

}  // namespace

// Each step of the line takes the colour of the value at its end point (the
// speed of that step, the height there); a step whose end has no value (the
// first step after a pause without time) takes the value of its start. The
// steps are sorted into colour classes and each class is stroked once, in
// runs of consecutive steps so that the joins stay round.
void TrackPainter::drawColouredLine(cairo_t* cr, const Track& track, double width,
                                    double height) {
  using namespace TrackColour;
  const size_t n = track.getWayPointCount();
  for (auto& path : mClassPath) path.clear();
  // The end point of the last step added to each class, to continue its run.
  std::vector<size_t> lastStep(kClasses, static_cast<size_t>(-1));
  const double reach = 4;
  auto outside = [&](double x0, double y0, double x1, double y1) {
    return (x0 < -reach && x1 < -reach) || (y0 < -reach && y1 < -reach) ||
           (x0 > width + reach && x1 > width + reach) ||
           (y0 > height + reach && y1 > height + reach);
  };
  // Steps shorter than half a pixel are joined to the next one (the line
  // covers the same pixels; its colour then comes from the joined step's end).
  constexpr double kMinColourStepSquared = 0.25;
  size_t from = 0;  // the point the next step starts at
  for (size_t i = 1; i < n; ++i) {
    const double x1 = mXY[2 * i], y1 = mXY[2 * i + 1];
    if (!track.continuesSegment(i) || !finite(mXY[2 * from], mXY[2 * from + 1])) {
      from = i;
      continue;
    }
    if (!finite(x1, y1)) continue;
    const double x0 = mXY[2 * from], y0 = mXY[2 * from + 1];
    const double dx = x1 - x0, dy = y1 - y0;
    const bool segmentGoesOn = i + 1 < n && track.continuesSegment(i + 1);
    if (dx * dx + dy * dy < kMinColourStepSquared && segmentGoesOn) continue;
    if (!outside(x0, y0, x1, y1)) {
      double value = mColourValues[i];
      if (!std::isfinite(value)) value = mColourValues[from];
      const int c = std::max(0, classOf(value, mColourScale));
      std::vector<double>& path = mClassPath[c];
      if (lastStep[c] != from) path.insert(path.end(), {x0, y0, 1.0});
      path.insert(path.end(), {x1, y1, 0.0});
      lastStep[c] = i;
    }
    from = i;
  }
  strokeClassPaths(cr, mClassPath, mClassStrokes);
}

namespace {

// The colour scale of a coloured track in the canvas's top left corner: the
// title, a bar of the colours and the values at both ends.
void drawColourScale(cairo_t* cr, const std::string& title, const TrackColour::Scale& scale,
                     int mode) {
  const double left = 10, top = 10, barWidth = 120, barHeight = 8;
  const std::string low = TrackGraph::formatValue(scale.low, mode);
  const std::string high = TrackGraph::formatValue(scale.ok ? scale.high : scale.low, mode);
  cairo_save(cr);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, title.c_str(), &extents);
  const double boxWidth = std::max(barWidth, extents.x_advance) + 12;
  cairo_rectangle(cr, left - 6, top - 4, boxWidth, 44);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.15, 0.16, 0.17);
  cairo_move_to(cr, left, top + 9);
  cairo_show_text(cr, title.c_str());
  cairo_pattern_t* ramp = cairo_pattern_create_linear(left, 0, left + barWidth, 0);
  for (int k = 0; k <= 4; ++k) {
    const TrackColour::Rgb c = TrackColour::rampColour(k / 4.0);
    cairo_pattern_add_color_stop_rgb(ramp, k / 4.0, c.r, c.g, c.b);
  }
  cairo_rectangle(cr, left, top + 13, barWidth, barHeight);
  cairo_set_source(cr, ramp);
  cairo_fill(cr);
  cairo_pattern_destroy(ramp);
  cairo_set_source_rgb(cr, 0.15, 0.16, 0.17);
  cairo_move_to(cr, left, top + 33);
  cairo_show_text(cr, low.c_str());
  cairo_text_extents(cr, high.c_str(), &extents);
  cairo_move_to(cr, left + barWidth - extents.x_advance, top + 33);
  cairo_show_text(cr, high.c_str());
  cairo_restore(cr);
  cairo_new_path(cr);
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Graph arithmetic
//-----------------------------------------------------------------------------

namespace TrackGraph {

double sensorValue(const Track& track, size_t index, int mode) {
  // The sensor modes follow the order of the sensor kinds.
  const int slot = mode - kHeartRate;
  if (slot < 0 || slot >= static_cast<int>(kSensorCount)) return kNoSpeed;
  const Sensor sensor = kSensors[slot];
  double value = 0;
  if (!track.hasSensor(sensor) || !track.getSensorValue(sensor, index, value)) return kNoSpeed;
  return value;
}

double gradientAt(const Track& track, size_t index) {
  const size_t n = track.getWayPointCount();
  if (index >= n) return kNoSpeed;
  auto point = [&](size_t i) { return track.getWayPoint(static_cast<long>(i)); };
  size_t back = index;
  double behind = 0;
  while (back > 0 && track.continuesSegment(back)) {
    const double step = gpsmath::pointDistance(point(back - 1), point(back));
    if (behind + step > kGradientReach) break;
    behind += step;
    --back;
  }
  size_t ahead = index;
  double before = 0;
  while (ahead + 1 < n && track.continuesSegment(ahead + 1)) {
    const double step = gpsmath::pointDistance(point(ahead), point(ahead + 1));
    if (before + step > kGradientReach) break;
    before += step;
    ++ahead;
  }
  const double run = behind + before;
  if (run < kGradientMinRun) return kNoSpeed;
  return 100 * (point(ahead)->getElevation() - point(back)->getElevation()) / run;
}

double valueAt(const Track& track, size_t index, int mode) {
  if (mode == kHeight) return track.getWayPoint(static_cast<long>(index))->getElevation();
  if (mode == kGradient) return gradientAt(track, index);
  if (mode >= kHeartRate) return sensorValue(track, index, mode);
  if (index == 0) return 0;
  const WayPoint& p = *track.getWayPoint(static_cast<long>(index - 1));
  const WayPoint& q = *track.getWayPoint(static_cast<long>(index));
  double seconds = 0;
  if (!track.continuesSegment(index) || !gpsmath::timeStep(p, q, seconds)) return kNoSpeed;
  return gpsmath::segmentSpeedKmh(p, q);
}

void seriesValues(const Track& track, int mode, std::vector<double>& out) {
  const size_t n = track.getWayPointCount();
  out.resize(n);
  if (mode != kGradient) {
    for (size_t i = 0; i < n; ++i) out[i] = valueAt(track, i, mode);
    return;
  }
  // The gradient of every point with two moving ends: `metres` holds the
  // distance from the segment's start, the window [back, ahead] of each
  // point is the one gradientAt walks to.
  std::vector<double> metres(n);
  auto point = [&](size_t i) { return track.getWayPoint(static_cast<long>(i)); };
  for (size_t i = 0; i < n; ++i)
    metres[i] = i > 0 && track.continuesSegment(i)
                    ? metres[i - 1] + gpsmath::pointDistance(point(i - 1), point(i))
                    : 0;
  size_t back = 0, ahead = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i == 0 || !track.continuesSegment(i)) back = ahead = i;
    while (back < i && metres[i] - metres[back] > kGradientReach) ++back;
    if (ahead < i) ahead = i;
    while (ahead + 1 < n && track.continuesSegment(ahead + 1) &&
           metres[ahead + 1] - metres[i] <= kGradientReach)
      ++ahead;
    const double run = metres[ahead] - metres[back];
    out[i] = run < kGradientMinRun
                 ? kNoSpeed
                 : 100 * (point(ahead)->getElevation() - point(back)->getElevation()) / run;
  }
}

bool hasSpeeds(const Track& track) { return hasValues(track, kSpeed); }

bool hasValues(const Track& track, int mode) {
  if (mode == kHeight || mode == kGradient) return track.getWayPointCount() > 0;
  if (mode >= kHeartRate && mode - kHeartRate < static_cast<int>(kSensorCount))
    return track.hasSensor(kSensors[mode - kHeartRate]);
  const size_t first = mode == kSpeed || mode == kHeightSpeed ? 1 : 0;
  for (size_t i = first; i < track.getWayPointCount(); ++i)
    if (std::isfinite(valueAt(track, i, mode))) return true;
  return false;
}

bool Series::madeFor(const Track& t, int m, int a) const {
  return track == &t && points == t.getWayPointCount() && mode == m && axis == a;
}

void makeSeries(const Track& track, int mode, int axis, Series& out) {
  out.track = &track;
  out.points = track.getWayPointCount();
  out.mode = mode;
  out.axis = axis;
  out.axisKind = GraphAxis::effectiveKind(track, axis);
  GraphAxis::positions(track, out.axisKind, out.positions);
  if (out.axisKind == GraphAxis::kDistance) {
    out.metres = out.positions;
  } else {
    GraphAxis::positions(track, GraphAxis::kDistance, out.metres);
  }
  out.speedless = missingNote(mode) != nullptr && !hasValues(track, mode);
  seriesValues(track, mode == kHeightSpeed ? kHeight : mode, out.primary);
  out.secondary.clear();
  if (mode == kHeightSpeed && !out.speedless) seriesValues(track, kSpeed, out.secondary);
}

const char* unitOf(int mode) {
  switch (mode) {
    case kHeight: return " m";
    case kGradient: return " %";
    case kHeartRate: return " bpm";
    case kCadence: return " rpm";
    case kPower: return " W";
    case kTemperature: return " °C";
    default: return " km/h";
  }
}

std::string formatValue(double value, int mode, const std::string& decimalPoint) {
  if (!std::isfinite(value)) return "-";
  const int decimals = mode == kHeight || mode == kHeartRate || mode == kCadence || mode == kPower
                           ? 0
                           : 1;
  return formatDecimal(value, decimals, unitOf(mode), decimalPoint);
}

const char* missingNote(int mode) {
  switch (mode) {
    case kSpeed:
    case kHeightSpeed: return kNoSpeedNote;
    case kHeartRate: return N_("No heart rate in this track");
    case kCadence: return N_("No cadence in this track");
    case kPower: return N_("No power in this track");
    case kTemperature: return N_("No temperature in this track");
    default: return nullptr;
  }
}

std::string cursorText(const Track& track, size_t index, int mode, int axis, double metres,
                       const std::string& decimalPoint) {
  const int primary = mode == kHeightSpeed ? kHeight : mode;
  std::string text = formatValue(valueAt(track, index, primary), primary, decimalPoint);
  if (mode == kHeightSpeed)
    text += " / " + formatValue(valueAt(track, index, kSpeed), kSpeed, decimalPoint);
  auto add = [&](const std::string& part) { text += "  " + part; };
  add(metres >= 2000 ? formatDecimal(metres / 1000, 2, " km", decimalPoint)
                     : formatDecimal(metres, 0, " m", decimalPoint));
  const WayPoint* point = track.getWayPoint(static_cast<long>(index));
  if (point->hasTime()) {
    if (GraphAxis::effectiveKind(track, axis) == GraphAxis::kClock) {
      add(GraphAxis::clockText(static_cast<double>(point->getSecond()), true));
    } else {
      for (size_t i = 0; i < track.getWayPointCount(); ++i) {
        const WayPoint* first = track.getWayPoint(static_cast<long>(i));
        if (!first->hasTime()) continue;
        add(GraphAxis::elapsedText(static_cast<double>(point->getSecond() - first->getSecond()),
                                   true));
        break;
      }
    }
  }
  if (primary != kHeight) add(formatValue(valueAt(track, index, kHeight), kHeight, decimalPoint));
  const double speed = valueAt(track, index, kSpeed);
  if (primary != kSpeed && mode != kHeightSpeed && std::isfinite(speed))
    add(formatValue(speed, kSpeed, decimalPoint));
  const double heart = valueAt(track, index, kHeartRate);
  if (primary != kHeartRate && std::isfinite(heart)) add(formatValue(heart, kHeartRate, decimalPoint));
  return text;
}

Range rangeOf(const double* values, size_t count) {
  Range range;
  bool first = true;
  for (size_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) continue;
    if (first) {
      range.minimum = range.maximum = values[i];
      first = false;
    }
    range.minimum = std::min(range.minimum, values[i]);
    range.maximum = std::max(range.maximum, values[i]);
  }
  range.span = std::max(1.0, range.maximum - range.minimum);
  return range;
}

double sampleX(size_t index, size_t count, double width) {
  const double last = count > 1 ? static_cast<double>(count - 1) : 1.0;
  return (width - 2 * kInset) * static_cast<double>(index) / last + kInset;
}

double sampleY(double value, const Range& range, double height) {
  return (height - kInset) - (value - range.minimum) * (height - 2 * kInset) / range.span;
}

LabelPosition clampLabel(LabelPosition at, double textWidth, double width, double height) {
  at.x = std::clamp(at.x, 4.0, std::max(4.0, width - textWidth - 10));
  at.y = std::clamp(at.y, 13.0, std::max(13.0, height - 5));
  return at;
}

LabelPosition cursorLabel(double cursorX, double cursorY, double textWidth, double maxTextWidth,
                          double width, double height) {
  LabelPosition at;
  at.x = cursorX + textWidth + 14 < width ? cursorX + 7 : cursorX - textWidth - 7;
  at.y = cursorY - 6;
  const LabelPosition drawn = clampLabel(at, textWidth, width, height);
  const double cursorLeft = drawn.x - 3;
  const double cursorTop = drawn.y - 12;
  const double maxRight = 7 + maxTextWidth + 3;
  const double maxBottom = 18;
  if (maxRight > cursorLeft && cursorTop < maxBottom) at.y = 32;
  return at;
}

}  // namespace TrackGraph

//-----------------------------------------------------------------------------
// [SECTION] Statistics graph
//-----------------------------------------------------------------------------

namespace {

// Adds the samples of a series to the path: each as it is while there are
// few per pixel column; beyond two per column on average, per column only the
// first, the lowest, the highest and the last sample, in their order. The
// line then covers the same pixels, since within a column it runs between
// those values anyway, at a cost that no longer grows with the point count.
// Each segment of the track is a piece of its own: its first finite sample
// (after the first segment) starts with a move, so no line crosses a gap.
void addSeries(cairo_t* cr, const Track& track, const double* values, const double* xs,
               size_t n, const TrackGraph::Range& range, double width, double height) {
  using TrackGraph::sampleY;
  const double plotWidth = std::max(1.0, width - 2 * TrackGraph::kInset);
  bool jump = false;  // the next finite sample starts a new piece
  auto add = [&](size_t i) {
    if (!std::isfinite(values[i]) || !std::isfinite(xs[i])) return;
    const double x = xs[i], y = sampleY(values[i], range, height);
    if (jump) {
      cairo_move_to(cr, x, y);
    } else {
      cairo_line_to(cr, x, y);
    }
    jump = false;
  };
  const bool dense = static_cast<double>(n) > 2 * plotWidth;
  const size_t segments = track.getSegmentCount();
  for (size_t segment = 0; segment < segments; ++segment) {
    const size_t begin = track.getSegmentStart(segment);
    const size_t end = segment + 1 < segments ? track.getSegmentStart(segment + 1) : n;
    jump = segment > 0;
    if (!dense) {
      for (size_t i = begin; i < end; ++i) add(i);
      continue;
    }
    size_t i = begin;
    while (i < end) {
      const double column = std::floor(xs[i]);
      size_t last = i, low = i, high = i;
      while (last + 1 < end && std::floor(xs[last + 1]) == column) {
        ++last;
        // A value that is not finite never replaces a finite extreme.
        if (values[last] < values[low] || !std::isfinite(values[low])) low = last;
        if (values[last] > values[high] || !std::isfinite(values[high])) high = last;
      }
      const size_t keep[4] = {i, std::min(low, high), std::max(low, high), last};
      for (int k = 0; k < 4; ++k)
        if (k == 0 || keep[k] != keep[k - 1]) add(keep[k]);
      i = last + 1;
    }
  }
}

double textWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.width;
}

// One label: a translucent white box and the text on it, kept on the canvas.
void drawStatLabel(cairo_t* cr, const std::string& text, double x, double y, double width,
                   double height) {
  const double w = textWidth(cr, text);
  const TrackGraph::LabelPosition at = TrackGraph::clampLabel({x, y}, w, width, height);
  cairo_rectangle(cr, at.x - 3, at.y - 12, w + 6, 16);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.88);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.12, 0.13, 0.14);
  cairo_move_to(cr, at.x, at.y);
  cairo_show_text(cr, text.c_str());
  cairo_new_path(cr);
}


// The axis labels of the graph: small texts on translucent white, the x
// ticks in the bottom margin, the value ticks at the left edge (the right
// edge for the second series), clear of the maximum label at the top left.
void drawTickLabel(cairo_t* cr, const std::string& text, double x, double baseline,
                   double alignment, double width, bool secondary = false, bool grey = false) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  const double w = extents.x_advance;
  const double left = std::clamp(x - alignment * w, 2.0, std::max(2.0, width - w - 2));
  cairo_rectangle(cr, left - 1, baseline - 8, w + 2, 10);
  cairo_set_source_rgba(cr, 0.98, 0.98, 0.98, 0.8);
  cairo_fill(cr);
  // In the colour of its series: the speed series, else the primary one.
  if (grey) {
    cairo_set_source_rgb(cr, 0.32, 0.34, 0.37);  // the x-axis
  } else if (secondary) {
    cairo_set_source_rgb(cr, 0.82, 0.30, 0.12);
  } else {
    cairo_set_source_rgb(cr, 0.12, 0.42, 0.68);
  }
  cairo_move_to(cr, left, baseline);
  cairo_show_text(cr, text.c_str());
  cairo_new_path(cr);
}

constexpr double kMaxLabelBottom = 20;  // the maximum label's box ends above this y
constexpr double kValueLabelRoom = 40;  // x labels centred left of this would meet a value label

void drawValueTicks(cairo_t* cr, const TrackGraph::Range& range, int mode, double width,
                    double height, bool rightSide, const std::string& point) {
  using namespace TrackGraph;
  const std::vector<GraphAxis::Tick> ticks = GraphAxis::valueTicks(
      range.minimum, range.minimum + range.span, height - 2 * kInset, unitOf(mode), 26, point);
  for (const GraphAxis::Tick& tick : ticks) {
    const double y = sampleY(tick.value, range, height);
    const double baseline = y + 3;
    if (!rightSide && baseline - 8 < kMaxLabelBottom) continue;
    if (baseline > height - kInset + 4) continue;
    cairo_move_to(cr, rightSide ? width - 5 : 0, y);
    cairo_line_to(cr, rightSide ? width : 5, y);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.55, 0.57, 0.60);
    cairo_stroke(cr);
    drawTickLabel(cr, tick.text, rightSide ? width - 7 : 7, baseline, rightSide ? 1 : 0, width,
                  rightSide);
  }
}

}  // namespace

// Background, grid, axes and the series: everything of the graph that the
// cursor does not change. Leaves the ranges in mRange and mSpeedRange, the
// points' graph x in mSampleX and what the series take from the points in mSeries.
void TrackPainter::drawGraphSeries(cairo_t* cr, int width, int height, const Track& track,
                                   int mode, int axis) {
  using namespace TrackGraph;
  const size_t n = track.getWayPointCount();
  const double SW = width;
  const double SH = height;

  // What the series take from every point: offered beforehand, or made here.
  if (mOfferedSeries.madeFor(track, mode, axis)) {
    mSeries = std::move(mOfferedSeries);
  } else {
    makeSeries(track, mode, axis, mSeries);
  }
  mOfferedSeries = Series();
  mAxisKind = mSeries.axisKind;
  mSpeedless = mSeries.speedless;
  const std::vector<double>& positions = mSeries.positions;
  const GraphAxis::Extent extent = GraphAxis::extentOf(positions);
  mSampleX.resize(n);
  for (size_t i = 0; i < n; ++i) {
    mSampleX[i] = mAxisKind == GraphAxis::kPoints
                      ? sampleX(i, n, SW)
                      : GraphAxis::pixelX(positions[i], extent, SW, kInset);
  }

  // Background and grid.
  cairo_new_path(cr);
  cairo_set_source_rgb(cr, 0.98, 0.98, 0.98);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.86, 0.88, 0.90);
  cairo_set_line_width(cr, 2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  for (int y = 20; y < height; y += 25) {
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, SW, y);
  }
  cairo_stroke(cr);

  // The x-axis: a light line at every tick.
  const double last = extent.minimum + (mAxisKind == GraphAxis::kPoints
                                            ? std::max(1.0, extent.maximum - extent.minimum)
                                            : extent.span);
  std::vector<GraphAxis::Tick> xTicks;
  if (n > 1)
    xTicks = GraphAxis::xTicks(mAxisKind, extent.minimum, extent.maximum, SW - 2 * kInset, 80,
                               mDecimalPoint);
  auto tickX = [&](double value) {
    return kInset + (value - extent.minimum) / (last - extent.minimum) * (SW - 2 * kInset);
  };
  cairo_set_source_rgb(cr, 0.91, 0.92, 0.94);
  cairo_set_line_width(cr, 1);
  for (const GraphAxis::Tick& tick : xTicks) {
    const double x = std::round(tickX(tick.value)) + 0.5;
    cairo_move_to(cr, x, kInset);
    cairo_line_to(cr, x, SH - kInset);
  }
  cairo_stroke(cr);

  // A track without a single value of the mode (no usable time stamps for the
  // speeds, no sensor of that kind) gets no series at all rather than a line
  // along the bottom.
  const int primary = mode == kHeightSpeed ? kHeight : mode;
  mRange = rangeOf(mSeries.primary.data(), n);
  mSpeedRange = Range();
  if (mode == kHeightSpeed && !mSpeedless) mSpeedRange = rangeOf(mSeries.secondary.data(), n);

  // Tick labels of both axes, under the series so that no label hides a line.
  cairo_save(cr);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 9);
  // The value labels take the left edge: no x label starts under them.
  for (const GraphAxis::Tick& tick : xTicks)
    if (tickX(tick.value) >= kValueLabelRoom)
      drawTickLabel(cr, tick.text, tickX(tick.value), SH - 1, 0.5, SW, false, true);
  if (!(mSpeedless && primary != kHeight))
    drawValueTicks(cr, mRange, primary, SW, SH, false, mDecimalPoint);
  if (mode == kHeightSpeed && !mSpeedless)
    drawValueTicks(cr, mSpeedRange, kSpeed, SW, SH, true, mDecimalPoint);
  cairo_restore(cr);

  // Primary series.
  if (!(mSpeedless && primary != kHeight)) {
    cairo_new_path(cr);  // no current point: the first sample starts the line
    addSeries(cr, track, mSeries.primary.data(), mSampleX.data(), n, mRange, SW, SH);
    cairo_set_source_rgb(cr, 0.12, 0.42, 0.68);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  }

  // Secondary series: the speed on its own scale, in the combined mode.
  if (mode == kHeightSpeed && !mSpeedless) {
    cairo_new_path(cr);  // no current point: the first sample starts the line
    addSeries(cr, track, mSeries.secondary.data(), mSampleX.data(), n, mSpeedRange, SW, SH);
    cairo_set_source_rgb(cr, 0.82, 0.30, 0.12);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  }
}

void TrackPainter::offerGraphSeries(TrackGraph::Series series) {
  mOfferedSeries = std::move(series);
}

bool TrackPainter::drawGraph(cairo_t* cr, int width, int height, const GraphScene& scene) {
  if (!scene.track || scene.track->getWayPointCount() == 0) return false;
  const Track& track = *scene.track;
  const size_t n = track.getWayPointCount();
  const double SW = width;
  const double SH = height;
  using namespace TrackGraph;

  // The part the cursor does not change is drawn once per track, mode, axis
  // and size, and copied after that.
  mDecimalPoint = scene.decimalPoint;
  bool copied = false;
  if (keepsPictures(cr)) {
    const GraphCacheKey key{&track,         n,      scene.mode,     scene.axis,
                            width,          height, scene.revision,
                            cairo_image_surface_get_format(cairo_get_target(cr)),
                            scene.decimalPoint};
    const bool stale = !(key == mGraphKey);
    mGraphKey = key;
    copied = copyKeptPicture(cr, mGraphImage, stale, width, height, [&](cairo_t* image) {
      drawGraphSeries(image, width, height, track, scene.mode, scene.axis);
    });
  }
  if (!copied) drawGraphSeries(cr, width, height, track, scene.mode, scene.axis);

  // Cursor line and labels.
  const int primary = scene.mode == kHeightSpeed ? kHeight : scene.mode;
  cairo_save(cr);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 11);
  const std::string& point = scene.decimalPoint;
  const double noSpeed = kNoSpeed;
  std::string maxText = scene.maxText + formatValue(mSpeedless && primary != kHeight
                                                        ? noSpeed
                                                        : mRange.maximum,
                                                    primary, point);
  if (scene.mode == kHeightSpeed)
    maxText += " / " + formatValue(mSpeedless ? noSpeed : mSpeedRange.maximum, kSpeed, point);

  std::string cursorLine;
  LabelPosition cursorAt;
  if (validIndex(scene.cursor, n) && std::isfinite(mSampleX[static_cast<size_t>(scene.cursor)])) {
    const size_t c = static_cast<size_t>(scene.cursor);
    const double cursorX = mSampleX[c];
    cairo_new_path(cr);
    cairo_move_to(cr, cursorX, 0);
    cairo_line_to(cr, cursorX, SH);
    cairo_set_source_rgb(cr, 0.90, 0.55, 0.05);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    const double value = valueAt(track, c, primary);
    cursorLine = cursorText(track, c, scene.mode, scene.axis, mSeries.metres[c], point);
    // A point without a value (no speed there) keeps its label at the bottom.
    const double labelValue = std::isfinite(value) ? value : mRange.minimum;
    cursorAt = cursorLabel(cursorX, sampleY(labelValue, mRange, SH), textWidth(cr, cursorLine),
                           textWidth(cr, maxText), SW, SH);
  }
  drawStatLabel(cr, maxText, 7, 14, SW, SH);
  if (mSpeedless) {
    // The note in the middle of the graph, saying why the speeds are missing.
    const double w = textWidth(cr, scene.noSpeedText);
    drawStatLabel(cr, scene.noSpeedText, (SW - w) / 2, SH / 2 + 4, SW, SH);
  }
  if (!cursorLine.empty()) drawStatLabel(cr, cursorLine, cursorAt.x, cursorAt.y, SW, SH);
  cairo_restore(cr);
  return true;
}
