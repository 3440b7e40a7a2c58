// Index of this file:
// [SECTION] Helpers
// [SECTION] Track canvas
// [SECTION] Graph arithmetic
// [SECTION] Statistics graph
#include "view/TrackPainter.h"

#include <algorithm>
#include <cmath>

#include "gpx/Track.h"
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

// True when user space is device space, so that whole user pixels are device
// pixels and a dot image can be copied in place of drawing the dot.
bool identityMatrix(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  double sx = 0, sy = 0;
  cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
  return m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && m.x0 == 0 && m.y0 == 0 &&
         sx == 1 && sy == 1;
}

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
// line; the left-out segments only cost time.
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
        if (mPending) cairo_move_to(mCr, mLastX, mLastY);
        mPending = false;
        cairo_line_to(mCr, x, y);
      }
      // The strokes end at the same points whatever is left out, so that a
      // larger surface (the drag layer) shows the canvas's pixels.
      if (mChunk > 0 && ++mSegments == mChunk) {
        if (!mPending) cairo_stroke(mCr);
        mPending = true;
        mSegments = 0;
      }
    }
    mStarted = true;
    mLastX = x;
    mLastY = y;
    mLastCode = code;
  }
  // Lifts the pen: the next point starts a new piece of the line.
  void breakLine() {
    mStarted = false;
    mPending = true;
  }
  void finish() { cairo_stroke(mCr); }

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
  double mWidth, mHeight;
  int mChunk;
  bool mStarted = false;
  bool mPending = true;  // a move to the last point is due before the next segment
  double mLastX = 0, mLastY = 0;
  int mLastCode = 0;
  int mSegments = 0;
};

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

void TrackPainter::prepareLine(const TrackScene& scene, const TrackProjection& projection,
                               int width, int height) {
  const Track& track = projection.track();
  const size_t n = track.getWayPointCount();
  LineCacheKey key;
  key.track = &track;
  key.points = n;
  key.revision = scene.revision;
  key.bounds = scene.bounds;
  key.view = scene.view;
  key.view.panX = key.view.panY = 0;
  key.showHeight = scene.showHeight;
  key.markA = scene.markA;
  key.markB = scene.markB;
  key.width = width;
  key.height = height;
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
         flagStart == o.flagStart && flagFinish == o.flagFinish && revision == o.revision &&
         mapRevision == o.mapRevision;
}

bool TrackScene::operator==(const TrackScene& o) const {
  return sameBase(o) && cursor == o.cursor && freeCursorMode == o.freeCursorMode &&
         freeLatitude == o.freeLatitude && freeLongitude == o.freeLongitude &&
         flagA == o.flagA && flagB == o.flagB;
}

bool GraphScene::operator==(const GraphScene& o) const {
  return track == o.track && points == o.points && mode == o.mode && cursor == o.cursor &&
         maxText == o.maxText && noSpeedText == o.noSpeedText && decimalPoint == o.decimalPoint &&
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
// Leaves the projected points in mXY.
void TrackPainter::drawCanvasBase(cairo_t* cr, int width, int height, const TrackScene& scene,
                                  const TrackProjection& projection, const MapPainter& map) {
  drawCanvasGrid(cr, width, height);

  if ((scene.showMap || scene.showPlaces) && map) {
    cairo_save(cr);
    map(cr);
    cairo_restore(cr);
    cairo_new_path(cr);
  }

  // Every point once through the point form (kept while only the pan
  // changes); the elements below share it.
  prepareLine(scene, projection, width, height);

  // While the view is dragged (the pan moves by whole pixels and nothing else
  // changes) the track's elements are drawn once into a layer three times the
  // canvas each way and copied at the pan's offset: the same pixels as drawing
  // them afresh. Any other change draws them straight onto the canvas.
  const double panX = scene.view.panX, panY = scene.view.panY;
  LayerKey key;
  key.line = mLineKey;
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
    panPoints(panX, panY);
    drawTrackElements(cr, width, height, scene, projection, panX, panY);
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
      panPoints(panX, panY);
      drawTrackElements(cr, width, height, scene, projection, panX, panY);
      return;
    }
    cairo_t* layer = cairo_create(mLayer);
    cairo_set_operator(layer, CAIRO_OPERATOR_CLEAR);
    cairo_paint(layer);
    cairo_set_operator(layer, CAIRO_OPERATOR_OVER);
    panPoints(panX + width, panY + height);
    drawTrackElements(layer, layerW, layerH, scene, projection, panX + width, panY + height);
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
  // The points at the canvas's own pan, for whoever reads them next.
  panPoints(panX, panY);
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
    int lines = 0;
    for (size_t i = 0; i < n; ++i) {
      const WayPoint* point = track.getWayPoint(static_cast<long>(i));
      double gx = 0, gy = 0;
      projection.project(point->getLatitude(), point->getLongitude(), ground, gx, gy, false);
      gx += offsetX;
      gy += offsetY;
      if (!finite(px(i), py(i)) || !finite(gx, gy)) continue;
      cairo_move_to(cr, px(i), py(i));
      cairo_line_to(cr, gx, gy);
      if (++lines == kSegmentsPerStroke) {
        cairo_stroke(cr);
        lines = 0;
      }
    }
    cairo_stroke(cr);
  }

  // Track line, in strokes of at most 128 segments, one piece per track
  // segment (nothing crosses the gap between two). Points that are not
  // finite are skipped, the first point included.
  cairo_new_path(cr);
  cairo_set_source_rgb(cr, 0.08, 0.38, 0.70);
  cairo_set_line_width(cr, 2.5);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  {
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
    cairo_new_path(cr);
    cairo_set_source_rgb(cr, 0.82, 0.12, 0.10);
    cairo_set_line_width(cr, 4);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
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

}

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
  const DotStyle& style = kDotStyles[kind];
  const double reach = style.radius + 1;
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
    if (!(x > -reach && x < width + reach && y > -reach && y < height + reach)) continue;
    if (!copy) {
      drawDot(cr, style, x, y);
      continue;
    }
    const double qx = std::round(x * kPhases), qy = std::round(y * kPhases);
    const double ix = std::floor(qx / kPhases), iy = std::floor(qy / kPhases);
    const int phaseX = static_cast<int>(qx - ix * kPhases);
    const int phaseY = static_cast<int>(qy - iy * kPhases);
    const double left = ix - kDotOrigin, top = iy - kDotOrigin;
    cairo_surface_t* image = dotImage(kind, phaseX, phaseY);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
      drawDot(cr, style, x, y);
      continue;
    }
    cairo_set_source_surface(cr, image, left, top);
    cairo_rectangle(cr, left, top, kDotImageSize, kDotImageSize);
    cairo_fill(cr);
  }
}

//-----------------------------------------------------------------------------
// [SECTION] Graph arithmetic
//-----------------------------------------------------------------------------

namespace TrackGraph {

double valueAt(const Track& track, size_t index, int mode) {
  if (mode == 0) return track.getWayPoint(static_cast<long>(index))->getElevation();
  if (index == 0) return 0;
  const WayPoint& p = *track.getWayPoint(static_cast<long>(index - 1));
  const WayPoint& q = *track.getWayPoint(static_cast<long>(index));
  long seconds = 0;
  if (!track.continuesSegment(index) || !gpsmath::timeStep(p, q, seconds)) return kNoSpeed;
  return gpsmath::segmentSpeedKmh(p, q);
}

bool hasSpeeds(const Track& track) {
  for (size_t i = 1; i < track.getWayPointCount(); ++i)
    if (std::isfinite(valueAt(track, i, 1))) return true;
  return false;
}

std::string formatValue(double value, int mode, const std::string& decimalPoint) {
  if (!std::isfinite(value)) return "-";
  return formatDecimal(value, mode == 0 ? 0 : 1, mode == 0 ? " m" : " km/h", decimalPoint);
}

std::vector<AxisLabel> axisLabels(int mode, const Range& primary, const Range& speed,
                                  const std::string& decimalPoint, bool speeds) {
  std::vector<AxisLabel> labels;
  const int primaryMode = mode == 2 ? 0 : mode;
  if (primaryMode == 0 || speeds)
    labels.push_back({formatValue(primary.minimum, primaryMode, decimalPoint), false, false});
  if (mode == 2 && speeds)
    labels.push_back({formatValue(speed.minimum, 1, decimalPoint), true, true});
  return labels;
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
void addSeries(cairo_t* cr, const Track& track, const double* values, size_t n,
               const TrackGraph::Range& range, double width, double height) {
  using TrackGraph::sampleX;
  using TrackGraph::sampleY;
  const double plotWidth = std::max(1.0, width - 2 * TrackGraph::kInset);
  bool jump = false;  // the next finite sample starts a new piece
  auto add = [&](size_t i) {
    if (!std::isfinite(values[i])) return;
    const double x = sampleX(i, n, width), y = sampleY(values[i], range, height);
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
      const double column = std::floor(sampleX(i, n, width));
      size_t last = i, low = i, high = i;
      while (last + 1 < end && std::floor(sampleX(last + 1, n, width)) == column) {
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

// A scale label at the foot of an axis, its baseline at `y`: a lighter box
// (reaching 9 pixels above the baseline and 2 below) and the text in the
// colour of its series.
void drawAxisLabel(cairo_t* cr, const std::string& text, double x, double y, bool secondary) {
  const double w = textWidth(cr, text);
  cairo_rectangle(cr, x - 2, y - 9, w + 4, 11);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
  cairo_fill(cr);
  if (secondary) {
    cairo_set_source_rgb(cr, 0.82, 0.30, 0.12);
  } else {
    cairo_set_source_rgb(cr, 0.12, 0.42, 0.68);
  }
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
  cairo_new_path(cr);
}

}  // namespace

// Background, grid and the series: everything of the graph that the cursor
// does not change. Leaves the ranges in mRange and mSpeedRange.
void TrackPainter::drawGraphSeries(cairo_t* cr, int width, int height, const Track& track,
                                   int mode) {
  using namespace TrackGraph;
  const size_t n = track.getWayPointCount();
  const double SW = width;
  const double SH = height;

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

  // A track without a single speed (no usable time stamps) gets no speed
  // series at all rather than a line along the bottom.
  mSpeedless = mode != 0 && !hasSpeeds(track);

  // Primary series: height, or speed in the speed mode.
  const int primary = mode == 2 ? 0 : mode;
  mPrimary.resize(n);
  for (size_t i = 0; i < n; ++i) mPrimary[i] = valueAt(track, i, primary);
  mRange = rangeOf(mPrimary.data(), n);
  if (!(mSpeedless && primary != 0)) {
    cairo_new_path(cr);  // no current point: the first sample starts the line
    addSeries(cr, track, mPrimary.data(), n, mRange, SW, SH);
    cairo_set_source_rgb(cr, 0.12, 0.42, 0.68);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  }

  // Secondary series: the speed on its own scale, in the combined mode.
  mSpeedRange = Range();
  if (mode == 2 && !mSpeedless) {
    mSecondary.resize(n);
    for (size_t i = 0; i < n; ++i) mSecondary[i] = valueAt(track, i, 1);
    mSpeedRange = rangeOf(mSecondary.data(), n);
    cairo_new_path(cr);  // no current point: the first sample starts the line
    addSeries(cr, track, mSecondary.data(), n, mSpeedRange, SW, SH);
    cairo_set_source_rgb(cr, 0.82, 0.30, 0.12);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  }
}

bool TrackPainter::drawGraph(cairo_t* cr, int width, int height, const GraphScene& scene) {
  if (!scene.track || scene.track->getWayPointCount() == 0) return false;
  const Track& track = *scene.track;
  const size_t n = track.getWayPointCount();
  const double SW = width;
  const double SH = height;
  using namespace TrackGraph;

  // The part the cursor does not change is drawn once per track, mode and
  // size, and copied after that.
  bool copied = false;
  if (keepsPictures(cr)) {
    const GraphCacheKey key{&track,  n,     scene.mode, width, height, scene.revision,
                            cairo_image_surface_get_format(cairo_get_target(cr))};
    const bool stale = !(key == mGraphKey);
    mGraphKey = key;
    copied = copyKeptPicture(cr, mGraphImage, stale, width, height, [&](cairo_t* image) {
      drawGraphSeries(image, width, height, track, scene.mode);
    });
  }
  if (!copied) drawGraphSeries(cr, width, height, track, scene.mode);

  // Cursor line and labels.
  const int primary = scene.mode == 2 ? 0 : scene.mode;
  cairo_save(cr);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 11);
  const std::string& point = scene.decimalPoint;
  const double noSpeed = kNoSpeed;
  std::string maxText = scene.maxText +
      formatValue(mSpeedless && primary != 0 ? noSpeed : mRange.maximum, primary, point);
  if (scene.mode == 2)
    maxText += " / " + formatValue(mSpeedless ? noSpeed : mSpeedRange.maximum, 1, point);

  // The scale at the foot of each axis, with its unit.
  cairo_save(cr);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 10);
  for (const AxisLabel& label : axisLabels(scene.mode, mRange, mSpeedRange, point, !mSpeedless)) {
    const double w = textWidth(cr, label.text);
    const double x = label.right ? SW - w - 7 : 7;
    // In the margin below the plotting area, clear of the minimum's line.
    drawAxisLabel(cr, label.text, x, SH - 2, label.secondary);
  }
  cairo_restore(cr);

  std::string cursorText;
  LabelPosition cursorAt;
  if (validIndex(scene.cursor, n)) {
    const size_t c = static_cast<size_t>(scene.cursor);
    const double cursorX = sampleX(c, n, SW);
    cairo_new_path(cr);
    cairo_move_to(cr, cursorX, 0);
    cairo_line_to(cr, cursorX, SH);
    cairo_set_source_rgb(cr, 0.90, 0.55, 0.05);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    const double value = valueAt(track, c, primary);
    cursorText = formatValue(value, primary, point);
    if (scene.mode == 2) cursorText += " / " + formatValue(valueAt(track, c, 1), 1, point);
    // A point without a value (no speed there) keeps its label at the bottom.
    const double labelValue = std::isfinite(value) ? value : mRange.minimum;
    cursorAt = cursorLabel(cursorX, sampleY(labelValue, mRange, SH), textWidth(cr, cursorText),
                           textWidth(cr, maxText), SW, SH);
  }
  drawStatLabel(cr, maxText, 7, 14, SW, SH);
  if (mSpeedless) {
    // The note in the middle of the graph, saying why the speeds are missing.
    const double w = textWidth(cr, scene.noSpeedText);
    drawStatLabel(cr, scene.noSpeedText, (SW - w) / 2, SH / 2 + 4, SW, SH);
  }
  if (!cursorText.empty()) drawStatLabel(cr, cursorText, cursorAt.x, cursorAt.y, SW, SH);
  cairo_restore(cr);
  return true;
}
