// SPDX-License-Identifier: GPL-3.0-or-later
// Index of this file:
// [SECTION] Helpers
// [SECTION] Track canvas
// [SECTION] Point sources
// [SECTION] Layers
// [SECTION] Dots
// [SECTION] Track colouring
#include "view/TrackPainter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "gpx/Track.h"
#include "view/KeptPicture.h"
#include "view/LineLevels.h"
#include "view/StrokeBands.h"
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
                     int mode, const std::string& decimalPoint, const Units& units,
                     const CanvasBox& box);
double colourScaleWidth(const std::string& title);
constexpr double kColourScaleHeight = 44;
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

// The light casing under the track line of pen `line`: wider on either side
// by kCasingWidth, so that the line reads on every map colour.
constexpr double kCasingWidth = 1.5;
StrokePen trackCasingPen(const StrokePen& line) {
  StrokePen casing = line;
  casing.r = casing.g = casing.b = 1;
  casing.a = 1;
  casing.width = line.width + 2 * kCasingWidth;
  casing.join = CAIRO_LINE_JOIN_ROUND;
  casing.cap = CAIRO_LINE_CAP_ROUND;
  return casing;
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
  // The same over the track's light casing: the whole line's casing first,
  // then the line in the pen `cr` has now.
  void finishCased() {
    mRecord.stroke();
    const StrokeRecord* order[2] = {&mRecord, &mRecord};
    const StrokePen line = StrokePen::of(mCr);
    const StrokePen pens[2] = {trackCasingPen(line), line};
    strokeRecords(mCr, order, pens, 2);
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

TrackPainter::TrackPainter() = default;

TrackPainter::~TrackPainter() {
  for (auto& kind : mDots)
    for (cairo_surface_t*& image : kind)
      if (image) cairo_surface_destroy(image);
  if (mCanvasImage) cairo_surface_destroy(mCanvasImage);
  if (mLayer) cairo_surface_destroy(mLayer);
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
    const CanvasCacheKey key{{scene}, width, height,
                             cairo_image_surface_get_format(cairo_get_target(cr))};
    const bool stale = !(key == mCanvasKey);
    mCanvasKey = key;
    copied = copyKeptPicture(cr, mCanvasImage, stale, width, height, [&](cairo_t* image) {
      drawCanvasBase(image, width, height, scene, projection, map);
      drawSceneColourScale(image, width, height, scene);
    });
    if (copied) cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);  // as the track line leaves it
  }
  if (!copied) {
    drawCanvasBase(cr, width, height, scene, projection, map);
    drawSceneColourScale(cr, width, height, scene);
  }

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

CanvasBox TrackPainter::colourScaleBox(const TrackScene& scene) {
  if (!scene.track || scene.track->getWayPointCount() == 0) return {};
  prepareColours(scene, *scene.track);
  if (!mColourable) return {};
  return {0, 0, colourScaleWidth(scene.colourTitle), kColourScaleHeight};
}

void TrackPainter::drawSceneColourScale(cairo_t* cr, int width, int height,
                                        const TrackScene& scene) {
  const CanvasBox size = colourScaleBox(scene);
  if (!(size.width > 0)) return;
  const CanvasCorner corner =
      scene.scaleCorner == CanvasCorner::None ? CanvasCorner::TopLeft : scene.scaleCorner;
  drawColourScale(cr, scene.colourTitle, mColourScale, TrackColour::graphMode(scene.colourBy),
                  scene.decimalPoint, scene.colourUnits,
                  cornerBox(corner, size.width, size.height, width, height));
}

CornerPlan TrackPainter::planOverlayCorners(const TrackScene& scene, int width, int height,
                                            double legendWidth, double legendHeight,
                                            const std::vector<CanvasBox>& taken) {
  if (!scene.track || scene.track->getWayPointCount() == 0) return {};
  const Track& track = *scene.track;
  CornerKey key;
  key.line = lineKey(scene, track, width, height);
  key.panX = scene.view.panX;
  key.panY = scene.view.panY;
  key.colourBy = scene.colourBy;
  key.colourTitle = scene.colourTitle;
  key.legendWidth = legendWidth;
  key.legendHeight = legendHeight;
  key.flagStart = scene.flagStart;
  key.flagFinish = scene.flagFinish;
  key.taken = taken;
  if (mCornersKept && key == mCornerKey) return mCorners;
  const CanvasBox scale = colourScaleBox(scene);
  const TrackProjection projection(track, scene.view, scene.bounds, width, height,
                                   scene.showHeight);
  CanvasFootprint footprint(width, height);
  // At most about kFootprintPoints points of a long track: a box is a few
  // cells of 8 pixels, which the line between them rarely leaves unseen.
  constexpr size_t kFootprintPoints = 200000;
  const size_t n = track.getWayPointCount();
  const size_t stride = std::max<size_t>(1, n / kFootprintPoints);
  for (size_t i = 0; i < n; i += stride) {
    const size_t at = std::min(i, n - 1);
    double x = 0, y = 0;
    projection.project(at, x, y, true);
    footprint.add(x, y, at > 0 && stride == 1 && !track.continuesSegment(at));
    if (i + stride >= n && at != n - 1) {
      projection.project(n - 1, x, y, true);
      footprint.add(x, y);
    }
  }
  for (auto [flag, index] : {std::pair<cairo_surface_t*, size_t>{scene.flagStart, 0},
                             std::pair<cairo_surface_t*, size_t>{scene.flagFinish, n - 1}}) {
    if (!flag || cairo_surface_status(flag) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(flag) != CAIRO_SURFACE_TYPE_IMAGE)
      continue;
    double x = 0, y = 0;
    projection.project(index, x, y, true);
    if (!finite(x, y)) continue;
    const double w = cairo_image_surface_get_width(flag);
    const double h = cairo_image_surface_get_height(flag);
    footprint.addBox({x - w / 2, y - h, w, h});
  }
  for (const CanvasBox& box : taken) footprint.addBox(box);
  mCorners = planCorners(footprint, width, height, legendWidth, legendHeight, scale.width,
                         scale.height);
  mCornerKey = key;
  mCornersKept = true;
  return mCorners;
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

//-----------------------------------------------------------------------------
// [SECTION] Point sources
//-----------------------------------------------------------------------------

// The layers of the track's elements are drawn through one of two sources of
// points, which answer the same questions: where a point lies on the surface
// (at), which points get a height line (heightPoints), the track line fed to
// a CanvasPolyline (line; strokes of kLineChunk segments when it is not 0),
// the A-B section's part of it (section), which points get a dot
// (dotPoints), and the pieces of the coloured line sorted into their colour
// classes (colourPaths).

namespace {

constexpr double kHeightLinesPerPixel = 4;  // along the line, at most
constexpr double kColourPiece = 2;          // pixels: the longest piece of one colour
constexpr double kColourReach = 4;          // pixels: pieces further off the canvas are left out

// The values the line is coloured by, their running sums and their scale.
struct LineColours {
  const std::vector<double>& values;
  const TrackColour::ValueSums& sums;
  const TrackColour::Scale& scale;
};

// True when the piece from (x0, y0) to (x1, y1) lies wholly beyond one edge
// of a `width` x `height` surface, further than a coloured stroke reaches.
bool pieceOutside(double x0, double y0, double x1, double y1, double width, double height) {
  return (x0 < -kColourReach && x1 < -kColourReach) ||
         (y0 < -kColourReach && y1 < -kColourReach) ||
         (x0 > width + kColourReach && x1 > width + kColourReach) ||
         (y0 > height + kColourReach && y1 > height + kColourReach);
}

// Every point of the track, projected (xy: x and y interleaved, the pan
// added); the line through its simplification (simplifyProjectedLine, of
// which the markers are points).
class EveryPoint {
 public:
  static constexpr int kLineChunk = kSegmentsPerStroke;

  EveryPoint(const Track& track, const std::vector<double>& xy,
             const std::vector<std::uint32_t>& line)
      : mTrack(track), mXY(xy), mLine(line) {}

  void at(size_t i, double& x, double& y) const {
    x = mXY[2 * i];
    y = mXY[2 * i + 1];
  }

  template <typename Point>
  void heightPoints(Point point) const {
    const size_t n = mTrack.getWayPointCount();
    for (size_t i = 0; i < n; ++i) point(i);
  }

  // Strokes of at most kLineChunk segments, one piece per track segment
  // (nothing crosses the gap between two). Points that are not finite are
  // not in the simplification, the first point included.
  void line(CanvasPolyline& line) const {
    for (const std::uint32_t i : mLine) {
      if (i == kLineBreak) {
        line.breakLine();
      } else {
        line.add(mXY[2 * i], mXY[2 * i + 1]);
      }
    }
  }

  // The markers are points of the simplified line: the section is its part
  // between them.
  void section(CanvasPolyline& line, size_t begin, size_t end) const {
    const auto from = std::find_if(mLine.begin(), mLine.end(), [begin](std::uint32_t i) {
      return i != kLineBreak && i >= begin;
    });
    for (auto it = from; it != mLine.end(); ++it) {
      if (*it == kLineBreak) {
        line.breakLine();
        continue;
      }
      if (*it > end) break;
      line.add(mXY[2 * *it], mXY[2 * *it + 1]);
    }
  }

  // The points first .. last, in that order, leaving out every point nearer
  // than kDotSpacing to the point kept last, on the canvas or off it (zoomed
  // in far enough, every point has its dot). Which points keep a dot is
  // decided along the whole track, so a pan (or a kept layer wider than the
  // canvas) keeps the same dots in place.
  template <typename Place>
  void dotPoints(size_t first, size_t last, Place place) const {
    constexpr double spacing = TrackPainter::kDotSpacing;
    bool drawnOne = false;
    double lastX = 0, lastY = 0;
    for (size_t i = first; i <= last; ++i) {
      const double x = mXY[2 * i], y = mXY[2 * i + 1];
      if (drawnOne) {
        const double dx = x - lastX, dy = y - lastY;
        if (dx * dx + dy * dy < spacing * spacing) continue;
      }
      drawnOne = true;
      lastX = x;
      lastY = y;
      place(x, y);
    }
  }

  // Each step of the line takes the colour of the value at its end point
  // (the speed of that step, the height there); a step whose end has no
  // value (the first step after a pause without time) takes the value of
  // its start. A class's path runs on through consecutive steps, so that the
  // joins stay round.
  void colourPaths(const LineColours& colours, ClassPaths& paths, double width,
                   double height) const {
    using namespace TrackColour;
    const size_t n = mTrack.getWayPointCount();
    // The end point of the last step added to each class, to continue its run.
    std::vector<size_t> lastStep(kClasses, static_cast<size_t>(-1));
    // Steps shorter than half a pixel are joined to the next one (the line
    // covers the same pixels; its colour then comes from the joined step's end).
    constexpr double kMinColourStepSquared = 0.25;
    const std::vector<double>& xy = mXY;
    size_t from = 0;  // the point the next step starts at
    for (size_t i = 1; i < n; ++i) {
      const double x1 = xy[2 * i], y1 = xy[2 * i + 1];
      if (!mTrack.continuesSegment(i) || !finite(xy[2 * from], xy[2 * from + 1])) {
        from = i;
        continue;
      }
      if (!finite(x1, y1)) continue;
      const double x0 = xy[2 * from], y0 = xy[2 * from + 1];
      const double dx = x1 - x0, dy = y1 - y0;
      const bool segmentGoesOn = i + 1 < n && mTrack.continuesSegment(i + 1);
      if (dx * dx + dy * dy < kMinColourStepSquared && segmentGoesOn) continue;
      if (!pieceOutside(x0, y0, x1, y1, width, height)) {
        double value = colours.values[i];
        if (!std::isfinite(value)) value = colours.values[from];
        const int c = std::max(0, classOf(value, colours.scale));
        std::vector<double>& path = paths[c];
        if (lastStep[c] != from) path.insert(path.end(), {x0, y0, 1.0});
        path.insert(path.end(), {x1, y1, 0.0});
        lastStep[c] = i;
      }
      from = i;
    }
  }

 private:
  const Track& mTrack;
  const std::vector<double>& mXY;
  const std::vector<std::uint32_t>& mLine;
};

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

// The points of one of the line's levels, in the entry ranges that reach the
// surface (visibleRanges), projected one by one with the pan added. The
// points of the level make the line; what runs between two of them (a step
// of the level, standing for the track's points in between) is drawn from
// those points where a picture shows more than the line: height lines and
// dots from points chosen evenly along the step, colours from the points each
// pixel of it stands for. `markers` (sorted) are points of the line.
class LevelPoints {
 public:
  static constexpr int kLineChunk = 0;  // cut by the level's entries instead

  LevelPoints(const TrackProjection& projection, double offsetX, double offsetY,
              const LineLevel& level, const std::vector<EntryRange>& ranges,
              const std::vector<size_t>& markers, std::vector<std::uint32_t>& samples)
      : mProjection(projection), mOffsetX(offsetX), mOffsetY(offsetY),
        mScale(projection.projector().scale()), mLevel(level), mIndex(level.index),
        mRanges(ranges), mMarkers(markers), mSamples(samples) {}

  void at(size_t i, double& x, double& y) const {
    mProjection.project(i, x, y, false);
    x += mOffsetX;
    y += mOffsetY;
  }

  // The points of the level and, along each step, up to
  // kHeightLinesPerPixel points per pixel of its length.
  template <typename Point>
  void heightPoints(Point point) const {
    double lastX = 0, lastY = 0;
    forEachStep(
        mLevel, mRanges,
        [&](size_t e) {
          point(mIndex[e]);
          at(mIndex[e], lastX, lastY);
        },
        [&](size_t e) {
          double x = 0, y = 0;
          at(mIndex[e], x, y);
          const double pixels = std::hypot(x - lastX, y - lastY);
          const size_t count = std::isfinite(pixels)
                                   ? static_cast<size_t>(std::ceil(pixels * kHeightLinesPerPixel))
                                   : 1;
          stepSamples(mIndex[e - 1], mIndex[e], count, mSamples);
          for (const std::uint32_t i : mSamples) point(i);
          lastX = x;
          lastY = y;
        });
  }

  // Strokes of at most kSegmentsPerStroke segments of the level (so that a
  // bigger surface strokes the same pieces), one piece per track segment,
  // through the markers.
  void line(CanvasPolyline& line) const {
    double x = 0, y = 0;
    for (const EntryRange& range : mRanges) {
      line.breakLine();
      for (size_t e = range.begin; e <= range.end; ++e) {
        if (e > range.begin && mLevel.pieceStart[e]) {
          line.breakLine();
        } else if (e > range.begin) {
          for (const size_t m : mMarkers)
            if (m > mIndex[e - 1] && m < mIndex[e]) {
              at(m, x, y);
              if (finite(x, y)) line.add(x, y);
            }
        }
        at(mIndex[e], x, y);
        if (finite(x, y)) line.add(x, y);
        if (e % kSegmentsPerStroke == 0) line.cut();
      }
    }
  }

  // The line's part between the markers, from the one to the other exactly.
  void section(CanvasPolyline& line, size_t begin, size_t end) const {
    const std::vector<std::uint32_t>& index = mIndex;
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
      double x = 0, y = 0;
      for (const EntryRange& range : mRanges) {
        const size_t from = std::max(range.begin, s), to = std::min(range.end, t);
        line.breakLine();
        for (size_t e = from; e <= to && from <= to; ++e) {
          if (e > from && mLevel.pieceStart[e]) line.breakLine();
          at(pointOf(e), x, y);
          if (finite(x, y)) line.add(x, y);
        }
      }
    }
  }

  // The points between `first` and `last` that get a dot: the first point,
  // then where the level's line has run on another kDotSpacing pixels at this
  // zoom (its length in the track's own coordinates times the scale, so that
  // the same points keep their dots however the view is panned or cut into
  // chunks), the point there, unless it lies nearer than three quarters of
  // that to the dot before (a steep or turned-away stretch).
  template <typename Place>
  void dotPoints(size_t first, size_t last, Place place) const {
    constexpr double kSpacing = TrackPainter::kDotSpacing;
    const double spacing = kSpacing / mScale;
    double lastX = 0, lastY = 0;
    bool any = false;
    auto dot = [&](size_t i) {
      double px = 0, py = 0;
      at(i, px, py);
      if (!finite(px, py)) return;
      if (any && std::hypot(px - lastX, py - lastY) < 0.75 * kSpacing) return;
      any = true;
      lastX = px;
      lastY = py;
      place(px, py);
    };
    dot(first);
    if (!(spacing > 0) || !std::isfinite(spacing)) return;
    for (const EntryRange& range : mRanges)
      for (size_t e = std::max<size_t>(range.begin, 1); e <= range.end; ++e) {
        const size_t from = mIndex[e - 1], to = mIndex[e];
        if (mLevel.pieceStart[e] || to <= first || from >= last) continue;
        const double a0 = mLevel.arc[e - 1], a1 = mLevel.arc[e];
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
  }

  // Each step in pieces of at most kColourPiece pixels, each in the colour
  // of the mean value of the points it stands for (or of the value at its
  // start, when none of them has one). The pieces are cut by the step's
  // length in the track's own coordinates, in units of a power of two at
  // most kColourPiece pixels long: turning the view, or zooming within an
  // octave, keeps every piece and its colour, so noisy values do not
  // flicker. Consecutive pieces of one class make one run of the class's
  // path, and within a step one segment.
  void colourPaths(const LineColours& colours, ClassPaths& paths, double width,
                   double height) const {
    using namespace TrackColour;
    const double unit = std::exp2(std::floor(std::log2(kColourPiece / mScale)));
    const bool cut = unit > 0 && std::isfinite(unit);
    int runClass = -1;       // the class of the piece drawn last, -1 when none adjoins
    bool runInStep = false;  // that piece lies in the step being drawn
    double lastX = 0, lastY = 0;
    forEachStep(
        mLevel, mRanges,
        [&](size_t e) {
          at(mIndex[e], lastX, lastY);
          runClass = -1;
        },
        [&](size_t e) {
          double x = 0, y = 0;
          at(mIndex[e], x, y);
          const size_t from = mIndex[e - 1], to = mIndex[e];
          if (!finite(x, y) || !finite(lastX, lastY) ||
              pieceOutside(lastX, lastY, x, y, width, height)) {
            runClass = -1;
          } else {
            const size_t span = to - from;
            const double length = mLevel.arc[e] - mLevel.arc[e - 1];
            const size_t pieces =
                cut && length > 0 ? static_cast<size_t>(std::ceil(length / unit)) : 1;
            const size_t count = std::max<size_t>(1, std::min(span, pieces));
            runInStep = false;
            for (size_t q = 1; q <= count; ++q) {
              const size_t lo = from + span * (q - 1) / count, hi = from + span * q / count;
              double value = colours.sums.mean(lo + 1, hi);
              if (!std::isfinite(value)) value = colours.values[lo];
              const int c = std::max(0, classOf(value, colours.scale));
              const double f = static_cast<double>(q) / count;
              const double x1 = lastX + (x - lastX) * f, y1 = lastY + (y - lastY) * f;
              std::vector<double>& path = paths[c];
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
  }

 private:
  const TrackProjection& mProjection;
  double mOffsetX, mOffsetY;
  double mScale;  // pixels per degree of latitude
  const LineLevel& mLevel;
  const std::vector<std::uint32_t>& mIndex;  // of mLevel
  const std::vector<EntryRange>& mRanges;
  const std::vector<size_t>& mMarkers;
  std::vector<std::uint32_t>& mSamples;  // scratch: points chosen along a step
};

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Layers
//-----------------------------------------------------------------------------

// The track's elements over the background, each layer over the one before:
// height lines, track line, direct line, start and finish flags, dots, A-B
// section and the colour scale, on a `width` x `height` surface at the
// points of `points` (the projection moved by offsetX, offsetY).
template <typename Points>
void TrackPainter::drawLayers(cairo_t* cr, double width, double height, const TrackScene& scene,
                              const TrackProjection& projection, double offsetX,
                              double offsetY, Points& points) {
  const Track& track = *scene.track;
  const size_t n = track.getWayPointCount();
  if (scene.showHeight) drawHeightLines(cr, track, projection, offsetX, offsetY, points);
  prepareColours(scene, track);
  drawTrackLine(cr, width, height, points);
  drawMarkers(cr, scene, points);
  if (scene.showWaypoints) drawDots(cr, kWaypointDot, 0, n - 1, width, height, points);
  // In track order whichever marker comes first.
  if (validIndex(scene.markA, n) && validIndex(scene.markB, n)) {
    const size_t a = static_cast<size_t>(scene.markA), b = static_cast<size_t>(scene.markB);
    drawSection(cr, std::min(a, b), std::max(a, b), width, height, points);
  }
}

// Lines from points down to the ground level of the view.
template <typename Points>
void TrackPainter::drawHeightLines(cairo_t* cr, const Track& track,
                                   const TrackProjection& projection, double offsetX,
                                   double offsetY, Points& points) {
  cairo_set_source_rgba(cr, 0.30, 0.34, 0.38, 0.42);
  cairo_set_line_width(cr, 1);
  const double ground = projection.groundElevation();
  StrokeRecord heightLines;
  int lines = 0;
  points.heightPoints([&](size_t i) {
    const WayPoint* point = track.getWayPoint(static_cast<long>(i));
    double x = 0, y = 0, gx = 0, gy = 0;
    points.at(i, x, y);
    projection.project(point->getLatitude(), point->getLongitude(), ground, gx, gy, false);
    addHeightLine(heightLines, x, y, gx + offsetX, gy + offsetY, lines);
  });
  heightLines.stroke();
  strokeRecord(cr, heightLines);
}

// The track line, in one colour or in the colour classes of mColourValues
// (prepareColours).
template <typename Points>
void TrackPainter::drawTrackLine(cairo_t* cr, double width, double height, Points& points) {
  setTrackLinePen(cr);
  if (mColourable) {
    for (auto& path : mClassPath) path.clear();
    points.colourPaths(LineColours{mColourValues, mColourSums, mColourScale}, mClassPath, width,
                       height);
    strokeClassPaths(cr, mClassPath, mClassStrokes);
    return;
  }
  CanvasPolyline line(cr, width, height, Points::kLineChunk);
  points.line(line);
  line.finishCased();
}

// The direct line from marker A to B, when asked for, and the start and
// finish flags; on a one-point track the finish stands on top.
template <typename Points>
void TrackPainter::drawMarkers(cairo_t* cr, const TrackScene& scene, Points& points) {
  const size_t n = scene.track->getWayPointCount();
  const bool haveA = validIndex(scene.markA, n);
  const bool haveB = validIndex(scene.markB, n);
  double ax = 0, ay = 0, bx = 0, by = 0;
  if (haveA) points.at(static_cast<size_t>(scene.markA), ax, ay);
  if (haveB) points.at(static_cast<size_t>(scene.markB), bx, by);
  if (scene.showDirect && haveA && haveB && finite(ax, ay) && finite(bx, by)) {
    cairo_set_source_rgb(cr, 0.75, 0.25, 0.12);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, ax, ay);
    cairo_line_to(cr, bx, by);
    cairo_stroke(cr);
  }
  double x = 0, y = 0;
  points.at(0, x, y);
  drawFlag(cr, scene.flagStart, x, y);
  points.at(n - 1, x, y);
  drawFlag(cr, scene.flagFinish, x, y);
}

// The dots of the points first .. last that the source spaces out
// (dotPoints), in that order, each over the ones before. A dot is copied
// from the image of its quarter-pixel phase (at most 1/8 pixel from its
// exact place); dots wholly off the surface are skipped.
template <typename Points>
void TrackPainter::drawDots(cairo_t* cr, DotKind kind, size_t first, size_t last, double width,
                            double height, Points& points) {
  const bool copy = identityMatrix(cr);
  points.dotPoints(first, last,
                   [&](double x, double y) { placeDot(cr, kind, x, y, copy, width, height); });
}

// The A-B section from point `begin` to point `end`: the line's part between
// them in the section's pen, with its dots.
template <typename Points>
void TrackPainter::drawSection(cairo_t* cr, size_t begin, size_t end, double width,
                               double height, Points& points) {
  setSectionPen(cr);
  CanvasPolyline section(cr, width, height, 0);
  points.section(section, begin, end);
  section.finish();
  drawDots(cr, kSectionDot, begin, end, width, height, points);
}

// The track's elements through the line's levels when they are ready, else
// through every projected point.
void TrackPainter::drawElements(cairo_t* cr, int width, int height, const TrackScene& scene,
                                const TrackProjection& projection, double offsetX,
                                double offsetY) {
  const double W = width;
  const double H = height;
  const Track& track = *scene.track;
  if (const LineLevels* levels = mUseLevels ? lineLevels(scene, track) : nullptr) {
    if (levels->count() > 0) {
      // Only what reaches the canvas, through the points of the coarsest
      // level its pixels cannot tell from the track.
      const double scale = projection.projector().scale();
      const LineLevel& level = levels->level(levels->pick(scale, kLineTolerance));
      // The chunks that reach the canvas: within the widest stroke and dot,
      // and the pixel a chosen point may lie off the level's line.
      const LocalToCanvas map(projection.projector());
      const double reach = 9 + level.tolerance * scale;
      std::vector<EntryRange> ranges;
      visibleRanges(level, map, offsetX, offsetY, W, H, reach, scene.showHeight, ranges);
      std::vector<size_t> markers;
      for (int mark : {scene.markA, scene.markB})
        if (validIndex(mark, track.getWayPointCount()))
          markers.push_back(static_cast<size_t>(mark));
      std::sort(markers.begin(), markers.end());
      LevelPoints points(projection, offsetX, offsetY, level, ranges, markers, mSamples);
      drawLayers(cr, W, H, scene, projection, offsetX, offsetY, points);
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
  EveryPoint points(track, mXY, mLine);
  drawLayers(cr, W, H, scene, projection, offsetX, offsetY, points);
}

//-----------------------------------------------------------------------------
// [SECTION] Dots
//-----------------------------------------------------------------------------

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
  // Deep indigo through violet and magenta to light pink: the lightness rises
  // from end to end, so the order reads without telling red from green, and
  // none of the hues is the map's (orange and yellow roads, brown paths, grey
  // railways, blue water, green forest and grass).
  static const Rgb stops[] = {
      {0.16, 0.07, 0.48}, {0.42, 0.10, 0.68}, {0.74, 0.12, 0.66}, {0.96, 0.34, 0.62},
      {1.00, 0.66, 0.86}};
  constexpr int last = 4;
  const double x = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0) * last;
  const int i = std::min(last - 1, static_cast<int>(x));
  const double f = x - i;
  return {stops[i].r + (stops[i + 1].r - stops[i].r) * f,
          stops[i].g + (stops[i + 1].g - stops[i].g) * f,
          stops[i].b + (stops[i + 1].b - stops[i].b) * f};
}

std::string scaleLabel(double value, int mode, const std::string& decimalPoint,
                       const Units& units) {
  return TrackGraph::formatValue(value, mode, decimalPoint, units);
}

Rgb classColour(int colourClass) {
  return rampColour((std::clamp(colourClass, 0, kClasses - 1) + 0.5) / kClasses);
}

int classOf(double value, const Scale& scale) {
  if (!std::isfinite(value)) return -1;
  // Values that are all the same have no low or high end: the middle.
  if (!scale.ok) return kClasses / 2;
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
  // Every class's casing first, then the classes' colours over them: the
  // casing runs unbroken under the whole line.
  StrokePen pens[2 * kClasses];
  const StrokeRecord* order[2 * kClasses];
  for (int c = 0; c < kClasses; ++c) {
    order[c] = order[kClasses + c] = &records[c];
    const Rgb colour = classColour(c);
    pens[kClasses + c] = StrokePen{colour.r, colour.g, colour.b, 1, 2.5, CAIRO_LINE_JOIN_ROUND,
                                   CAIRO_LINE_CAP_ROUND, 10};
    pens[c] = trackCasingPen(pens[kClasses + c]);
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
  strokeRecords(cr, order, pens, 2 * kClasses);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

}  // namespace

namespace {

// The colour scale's box is this wide for `title`: the bar or the title,
// with 6 pixels on either side.
double colourScaleWidth(const std::string& title) {
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);
  cairo_text_extents_t extents{};
  cairo_text_extents(cr, title.c_str(), &extents);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  return std::max(120.0, std::isfinite(extents.x_advance) ? extents.x_advance : 0.0) + 12;
}

// The colour scale of a coloured track in `box`: the title, a bar of the
// colours and the values at both ends; for a track whose values are all the
// same, the bar in the one colour its line has and that value alone.
void drawColourScale(cairo_t* cr, const std::string& title, const TrackColour::Scale& scale,
                     int mode, const std::string& decimalPoint, const Units& units,
                     const CanvasBox& box) {
  const double left = box.left + 6, top = box.top + 4, barWidth = 120, barHeight = 8;
  const std::string low = TrackColour::scaleLabel(scale.low, mode, decimalPoint, units);
  const std::string high = TrackColour::scaleLabel(scale.high, mode, decimalPoint, units);
  cairo_save(cr);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);
  cairo_text_extents_t extents;
  cairo_rectangle(cr, box.left, box.top, box.width, box.height);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.15, 0.16, 0.17);
  cairo_move_to(cr, left, top + 9);
  cairo_show_text(cr, title.c_str());
  cairo_rectangle(cr, left, top + 13, barWidth, barHeight);
  if (scale.ok) {
    cairo_pattern_t* ramp = cairo_pattern_create_linear(left, 0, left + barWidth, 0);
    for (int k = 0; k <= 4; ++k) {
      const TrackColour::Rgb c = TrackColour::rampColour(k / 4.0);
      cairo_pattern_add_color_stop_rgb(ramp, k / 4.0, c.r, c.g, c.b);
    }
    cairo_set_source(cr, ramp);
    cairo_fill(cr);
    cairo_pattern_destroy(ramp);
  } else {
    const TrackColour::Rgb c = TrackColour::classColour(TrackColour::kClasses / 2);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 0.15, 0.16, 0.17);
  if (scale.ok) {
    cairo_move_to(cr, left, top + 33);
    cairo_show_text(cr, low.c_str());
    cairo_text_extents(cr, high.c_str(), &extents);
    cairo_move_to(cr, left + barWidth - extents.x_advance, top + 33);
    cairo_show_text(cr, high.c_str());
  } else {
    cairo_text_extents(cr, low.c_str(), &extents);
    cairo_move_to(cr, left + (barWidth - extents.x_advance) / 2, top + 33);
    cairo_show_text(cr, low.c_str());
  }
  cairo_restore(cr);
  cairo_new_path(cr);
}

}  // namespace
