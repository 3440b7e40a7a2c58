// SPDX-License-Identifier: GPL-3.0-or-later
// Index of this file:
// [SECTION] Paths: projection, and clipping for coordinates cairo cannot take
// [SECTION] Geometry pass
// [SECTION] Label pass
// [SECTION] Legend
// [SECTION] UTF-8 check

#include "map/MapRenderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "threads.h"
#include "map/MapLabelText.h"

namespace {

constexpr double kDash[] = {5, 4};  // on, off, pixels

struct Pt {
  double x, y;
};

struct Rect {
  double left, top, right, bottom;
  bool contains(const Pt& p) const {
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
  }
};

// ---------------------------------------------------------------------------
// [SECTION] Paths: projection, and clipping for coordinates cairo cannot take
// ---------------------------------------------------------------------------

// cairo's stroker and filler go wrong (lines vanish or jump) once coordinates
// reach a few hundred thousand pixels, which high zooms, tiny tracks and maps
// much larger than the track produce. Paths that reach beyond this are clipped
// to the drawable region first; everything nearer goes to cairo unchanged.
constexpr double kSafeCoordinate = 100000;
// Slack around the cache area (-W..2W x -H..2H) that is kept when clipping;
// wider than any map line, so clipped edges never show.
constexpr double kClipMargin = 1024;
// Slack around a band of rows when deciding whether a way touches it: more
// than half the widest line with its bridge casing (8.9 pixels at most).
constexpr double kBandSlack = 16;
// Bands of a drawing pass per drawing thread.
constexpr unsigned kBandsPerThread = 3;

// The region in canvas coordinates that a drawing pass can ever show.
Rect drawableRegion(const ViewProjector& projector) {
  const double w = projector.width();
  const double h = projector.height();
  return {-w - kClipMargin, -h - kClipMargin, 2 * w + kClipMargin, 2 * h + kClipMargin};
}

bool isFinite(const Pt& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool intersects(const Rect& a, const Rect& b) {
  return !(a.right < b.left || a.left > b.right || a.bottom < b.top || a.top > b.bottom);
}

// Liang-Barsky: clips the segment a-b to `r`; false when nothing is left.
bool clipSegment(Pt& a, Pt& b, const Rect& r) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - r.left, r.right - a.x, a.y - r.top, r.bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  const Pt start{a.x + t0 * dx, a.y + t0 * dy};
  const Pt end{a.x + t1 * dx, a.y + t1 * dy};
  a = start;
  b = end;
  return true;
}

// Adds the clipped pieces of an open polyline; non-finite points break it.
void addClippedLine(cairo_t* cr, const Pt* pts, size_t count, const Rect& r) {
  bool penDown = false;
  Pt pen{0, 0};
  for (size_t i = 1; i < count; ++i) {
    Pt a = pts[i - 1], b = pts[i];
    if (!isFinite(a) || !isFinite(b) || !clipSegment(a, b, r)) {
      penDown = false;
      continue;
    }
    if (!penDown || a.x != pen.x || a.y != pen.y) cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    pen = b;
    penDown = true;
  }
}

// Sutherland-Hodgman against one edge of the rectangle.
template <typename Inside, typename Cross>
void clipPolygonEdge(const std::vector<Pt>& in, std::vector<Pt>& out, Inside inside, Cross cross) {
  out.clear();
  if (in.empty()) return;
  Pt prev = in.back();
  bool prevIn = inside(prev);
  for (const Pt& cur : in) {
    const bool curIn = inside(cur);
    if (curIn != prevIn) out.push_back(cross(prev, cur));
    if (curIn) out.push_back(cur);
    prev = cur;
    prevIn = curIn;
  }
}

// Adds the polygon clipped to `r` as one closed subpath; non-finite points are
// left out.
void addClippedPolygon(cairo_t* cr, const Pt* pts, size_t count, const Rect& r) {
  std::vector<Pt> a, b;
  a.reserve(count + 8);
  for (size_t i = 0; i < count; ++i) {
    if (isFinite(pts[i])) a.push_back(pts[i]);
  }
  auto atX = [](const Pt& p, const Pt& q, double x) {
    return Pt{x, p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x)};
  };
  auto atY = [](const Pt& p, const Pt& q, double y) {
    return Pt{p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y), y};
  };
  clipPolygonEdge(
      a, b, [&](const Pt& p) { return p.x >= r.left; },
      [&](const Pt& p, const Pt& q) { return atX(p, q, r.left); });
  clipPolygonEdge(
      b, a, [&](const Pt& p) { return p.x <= r.right; },
      [&](const Pt& p, const Pt& q) { return atX(p, q, r.right); });
  clipPolygonEdge(
      a, b, [&](const Pt& p) { return p.y >= r.top; },
      [&](const Pt& p, const Pt& q) { return atY(p, q, r.top); });
  clipPolygonEdge(
      b, a, [&](const Pt& p) { return p.y <= r.bottom; },
      [&](const Pt& p, const Pt& q) { return atY(p, q, r.bottom); });
  if (a.size() < 3) return;
  cairo_move_to(cr, a[0].x, a[0].y);
  for (size_t i = 1; i < a.size(); ++i) cairo_line_to(cr, a[i].x, a[i].y);
  cairo_close_path(cr);
}

// One way ready to draw: its projected points (a slice of the shared point
// buffer) and their bounds.
struct PreparedWay {
  const OsmWay* way;
  size_t first;     // index of its first point in PreparedMap::points
  size_t count;     // number of points
  Rect bounds;      // of its finite points
  bool finite;      // every point projected to finite coordinates
  bool areaClass;   // filled as an area
  bool roundJoins;  // an area outline after the first line way: round caps and joins
  bool dashed;      // its stroke is dashed
};

// The ways of one geometry pass in drawing order, with those that the zoom
// hides or that lie out of sight already left out.
struct PreparedMap {
  std::vector<Pt> points;
  std::vector<PreparedWay> ways;
  Rect region;         // drawableRegion of the projector
  double strokeScale;  // osmStrokeScale of the zoom
};

// Area outlines are dashed on boundaries, lines in their class's style and in tunnels.
bool strokeIsDashed(const OsmWay& way, bool areaClass) {
  return areaClass ? way.boundary : (osmLineStyle(way.feature).dashed || way.tunnel);
}

// Stops early, with the ways so far, when `cancelled` turns true (the
// picture is then thrown away).
PreparedMap prepareGeometry(const std::vector<OsmWay>& ways, const ViewProjector& projector,
                            double zoom, const std::atomic<bool>* cancelled = nullptr) {
  PreparedMap map;
  map.region = drawableRegion(projector);
  map.strokeScale = osmStrokeScale(zoom);
  const double ground = projector.groundElevation();
  // Area outlines take the caps and joins the context has: cairo's defaults
  // until the first line way of the pass sets round ones. That is decided here
  // over all ways drawn, so that it does not depend on what a band leaves out.
  bool lineSeen = false;
  size_t seen = 0;
  for (const OsmWay* way : sortMapWaysForDrawing(ways)) {
    if (cancelled != nullptr && ++seen % 1024 == 0 && cancelled->load(std::memory_order_relaxed)) {
      break;
    }
    if (way->points.size() < 2) continue;
    const bool areaClass = isOsmAreaFeature(way->feature);
    if (areaClass && !way->area) continue;  // an unclosed outline cannot be filled
    if (zoom < minimumOsmGeometryZoom(way->feature)) continue;

    PreparedWay prepared{way,       map.points.size(), way->points.size(), {0, 0, 0, 0}, true,
                         areaClass, lineSeen,  strokeIsDashed(*way, areaClass)};
    lineSeen = lineSeen || !areaClass;
    bool any = false;
    for (const OsmWayPoint& point : way->points) {
      Pt p{};
      projector.project(point.latitude, point.longitude, ground, p.x, p.y, true);
      map.points.push_back(p);
      if (!isFinite(p)) {
        prepared.finite = false;
      } else if (!any) {
        prepared.bounds = {p.x, p.y, p.x, p.y};
        any = true;
      } else {
        prepared.bounds.left = std::min(prepared.bounds.left, p.x);
        prepared.bounds.right = std::max(prepared.bounds.right, p.x);
        prepared.bounds.top = std::min(prepared.bounds.top, p.y);
        prepared.bounds.bottom = std::max(prepared.bounds.bottom, p.y);
      }
    }
    if (!any || (prepared.finite && !intersects(prepared.bounds, map.region))) {
      map.points.resize(prepared.first);  // nothing of it can be seen
      continue;
    }
    map.ways.push_back(prepared);
  }
  return map;
}

// Which side of the rows [top, bottom] a point lies on: -1 above, 1 below, 0 within.
int sideOfRows(const Pt& p, const Rect& rows) {
  return p.y < rows.top ? -1 : (p.y > rows.bottom ? 1 : 0);
}

// Puts the way's path on `cr`: move to the first point, line to the others,
// closed when the way is closed; clipped when cairo could not take it whole.
// `rows` (canvas coordinates, wider than any stroke reaches) are the rows
// drawn: of a run of points that all lie above them, or all below, only the
// first and the last are kept when the stroke is not dashed. The segments
// left out and the one that replaces them lie wholly outside those rows, and
// so do the joins at the kept points, so the rows get the same pixels; a
// dash pattern would shift along the shortened path, so dashed ways keep
// every point.
void addWayPath(cairo_t* cr, const PreparedMap& map, const PreparedWay& way, const Rect& rows,
                bool dashed) {
  const Pt* pts = map.points.data() + way.first;
  const Rect& b = way.bounds;
  const bool safe =
      way.finite &&
      ((b.left >= -kSafeCoordinate && b.right <= kSafeCoordinate && b.top >= -kSafeCoordinate &&
        b.bottom <= kSafeCoordinate) ||
       (map.region.contains({b.left, b.top}) && map.region.contains({b.right, b.bottom})));
  if (safe) {
    const bool thin = !dashed && (b.top < rows.top || b.bottom > rows.bottom);
    cairo_move_to(cr, pts[0].x, pts[0].y);
    int previous = thin ? sideOfRows(pts[0], rows) : 0;
    for (size_t i = 1; i < way.count; ++i) {
      const int side = thin ? sideOfRows(pts[i], rows) : 0;
      if (side != 0 && side == previous && i + 1 < way.count &&
          sideOfRows(pts[i + 1], rows) == side) {
        continue;  // inside a run on one side: the run's ends carry it
      }
      previous = side;
      cairo_line_to(cr, pts[i].x, pts[i].y);
    }
    if (way.way->area) cairo_close_path(cr);
  } else if (way.areaClass) {
    addClippedPolygon(cr, pts, way.count, map.region);
  } else {
    addClippedLine(cr, pts, way.count, map.region);
  }
}

// Fills or strokes the path on `cr` in the way's style.
void paintWay(cairo_t* cr, const OsmWay& way, bool areaClass, bool roundJoins, bool dashed,
              double strokeScale) {
  if (areaClass) {
    cairo_set_line_cap(cr, roundJoins ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, roundJoins ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    const OsmAreaStyle style = osmAreaStyle(way.feature);
    cairo_set_source_rgba(cr, style.fill.r, style.fill.g, style.fill.b, style.alpha);
    cairo_fill_preserve(cr);
    double baseWidth;
    if (dashed) {
      // A boundary outline looks like the boundary line, a little lighter.
      const OsmLineStyle boundary = osmLineStyle(OsmFeature::Boundary);
      cairo_set_dash(cr, kDash, 2, 0);
      cairo_set_source_rgba(cr, boundary.color.r, boundary.color.g, boundary.color.b, 0.72);
      baseWidth = boundary.width;
    } else {
      cairo_set_source_rgba(cr, style.outline.r, style.outline.g, style.outline.b,
                            style.outlineAlpha);
      baseWidth = style.outlineWidth;
    }
    cairo_set_line_width(cr, baseWidth * strokeScale);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    return;
  }
  const OsmLineStyle style = osmLineStyle(way.feature);
  const double width = style.width * strokeScale;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  if (way.bridge) {
    cairo_set_source_rgba(cr, 0.30, 0.30, 0.30, 0.72);
    cairo_set_line_width(cr, width + 2);
    cairo_stroke_preserve(cr);
  }
  if (dashed) cairo_set_dash(cr, kDash, 2, 0);
  cairo_set_source_rgba(cr, style.color.r, style.color.g, style.color.b, way.tunnel ? 0.48 : 0.82);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

// Draws the prepared ways that reach into `rows` (canvas coordinates), in order.
void drawPrepared(cairo_t* cr, const PreparedMap& map, const Rect& rows) {
  cairo_save(cr);
  cairo_new_path(cr);
  for (const PreparedWay& way : map.ways) {
    if (way.finite && !intersects(way.bounds, rows)) continue;
    addWayPath(cr, map, way, rows, way.dashed);
    paintWay(cr, *way.way, way.areaClass, way.roundJoins, way.dashed, map.strokeScale);
  }
  cairo_restore(cr);
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Geometry pass
// ---------------------------------------------------------------------------

int mapDrawingLevel(const OsmWay& way) {
  return way.layer * 3 + (way.tunnel ? -1 : (way.bridge ? 1 : 0));
}

std::vector<const OsmWay*> sortMapWaysForDrawing(const std::vector<OsmWay>& ways) {
  std::vector<const OsmWay*> order;
  order.reserve(ways.size());
  for (const OsmWay& way : ways) order.push_back(&way);
  std::stable_sort(order.begin(), order.end(), [](const OsmWay* a, const OsmWay* b) {
    const int levelA = mapDrawingLevel(*a), levelB = mapDrawingLevel(*b);
    if (levelA != levelB) return levelA < levelB;
    return osmRenderOrder(a->feature) < osmRenderOrder(b->feature);
  });
  return order;
}

void renderMapGeometry(cairo_t* cr, const std::vector<OsmWay>& ways, const ViewProjector& projector,
                       double zoom) {
  const PreparedMap map = prepareGeometry(ways, projector, zoom);
  drawPrepared(cr, map, map.region);
}

namespace {

// Splits the rows of an image into at most `bands` bands of about equal cost;
// `rowCost` holds the estimated drawing cost of each row. Returns the band
// borders: band i covers rows [borders[i], borders[i + 1]).
std::vector<int> balancedBands(const std::vector<double>& rowCost, int bands) {
  const int height = static_cast<int>(rowCost.size());
  double total = 0;
  for (double cost : rowCost) total += cost;
  std::vector<int> borders{0};
  double sum = 0;
  int band = 1;
  for (int row = 0; row < height && band < bands; ++row) {
    sum += rowCost[static_cast<size_t>(row)];
    if (sum >= total * band / bands && row + 1 > borders.back()) {
      borders.push_back(row + 1);
      ++band;
    }
  }
  if (borders.back() < height) borders.push_back(height);
  return borders;
}

// Adds `cost` to every row of the image that the canvas-coordinate span
// [top, bottom] covers, through a difference array (see rowCosts).
void addRowSpan(std::vector<double>& diff, double originY, double top, double bottom, double cost) {
  const int height = static_cast<int>(diff.size()) - 1;
  if (!(top <= bottom)) return;
  const int first =
      static_cast<int>(std::clamp(std::floor(top + originY), 0.0, double(height - 1)));
  const int last =
      static_cast<int>(std::clamp(std::floor(bottom + originY), 0.0, double(height - 1)));
  diff[static_cast<size_t>(first)] += cost;
  diff[static_cast<size_t>(last) + 1] -= cost;
}

std::vector<double> rowCosts(std::vector<double> diff) {
  std::vector<double> cost(diff.size() - 1);
  double running = 0;
  for (size_t row = 0; row < cost.size(); ++row) {
    running += diff[row];
    cost[row] = running;
  }
  return cost;
}

// Runs draw(cr, rows) for the rows [top, bottom) of `image` as a surface of
// their own, its context translated so that canvas point (0, 0) lies at pixel
// (originX, originY) of the image; `rows` is the band in canvas coordinates.
// The image must have been flushed.
template <typename Draw>
void drawBand(cairo_surface_t* image, double originX, double originY, int top, int bottom,
              Draw& draw) {
  const int width = cairo_image_surface_get_width(image);
  const int stride = cairo_image_surface_get_stride(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  cairo_surface_t* rows = cairo_image_surface_create_for_data(
      data + static_cast<ptrdiff_t>(top) * stride, cairo_image_surface_get_format(image), width,
      bottom - top, stride);
  cairo_t* cr = cairo_create(rows);
  cairo_translate(cr, originX, originY - top);
  draw(cr, Rect{-originX, top - originY, width - originX, bottom - originY});
  cairo_destroy(cr);
  cairo_surface_finish(rows);
  cairo_surface_destroy(rows);
}

// Runs draw(cr, rows) (see drawBand) for horizontal bands of `image` (borders
// from balancedBands) on up to `threads` threads, the calling thread
// included, and returns when all are done.
template <typename Draw>
void forEachBand(cairo_surface_t* image, double originX, double originY,
                 const std::vector<int>& borders, unsigned threads,
                 const std::atomic<bool>* cancelled, Draw draw) {
  const int bands = static_cast<int>(borders.size()) - 1;
  if (bands <= 0) return;
  cairo_surface_flush(image);
  std::atomic<int> next{0};
  auto work = [&]() {
    for (int band = next++; band < bands; band = next++) {
      if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed)) return;
      drawBand(image, originX, originY, borders[static_cast<size_t>(band)],
               borders[static_cast<size_t>(band) + 1], draw);
    }
  };
  runOnThreads(std::min<unsigned>(std::max(1u, threads), static_cast<unsigned>(bands)), work);
  cairo_surface_mark_dirty(image);
}

// Usable image surface with at least one pixel.
bool drawableImage(cairo_surface_t* image) {
  return cairo_surface_status(image) == CAIRO_STATUS_SUCCESS &&
         cairo_image_surface_get_width(image) > 0 && cairo_image_surface_get_height(image) > 0;
}

}  // namespace

namespace {

// The band borders of a geometry pass over an image of `height` rows: a way
// costs a little for its points wherever it is, and per row it spans in
// proportion to its width (cairo's rasteriser walks its bounding box). More
// bands than threads: the threads take the next band as they finish, so that
// an estimate that was off leaves none of them idle for long.
std::vector<int> geometryBands(const PreparedMap& map, int height, double originY,
                               unsigned threads) {
  std::vector<double> diff(static_cast<size_t>(height) + 1, 0.0);
  for (const PreparedWay& way : map.ways) {
    const Rect& b = way.bounds;
    if (!way.finite) {
      addRowSpan(diff, originY, -originY, height - originY, 1);
      continue;
    }
    addRowSpan(diff, originY, b.top - kBandSlack, b.top - kBandSlack, 20.0 + 2.0 * way.count);
    addRowSpan(diff, originY, b.top - kBandSlack, b.bottom + kBandSlack,
               1 + std::min(b.right - b.left, 4000.0) / 32);
  }
  if (map.ways.empty()) addRowSpan(diff, originY, -originY, height - originY, 1);
  const unsigned bandCount = std::max(1u, threads) * kBandsPerThread;
  return balancedBands(rowCosts(diff), static_cast<int>(bandCount));
}

// Draws the prepared ways that reach into the band `rows` (canvas coordinates).
void drawGeometryRows(cairo_t* cr, const PreparedMap& map, const Rect& rows) {
  drawPrepared(cr, map,
               {map.region.left, rows.top - kBandSlack, map.region.right, rows.bottom + kBandSlack});
}

}  // namespace

void renderMapGeometryInBands(cairo_surface_t* image, double originX, double originY,
                              const std::vector<OsmWay>& ways, const ViewProjector& projector,
                              double zoom, unsigned threads, const std::atomic<bool>* cancelled) {
  if (!drawableImage(image)) return;
  const PreparedMap map = prepareGeometry(ways, projector, zoom, cancelled);
  if (map.ways.empty()) return;
  const int height = cairo_image_surface_get_height(image);
  forEachBand(image, originX, originY, geometryBands(map, height, originY, threads), threads,
              cancelled, [&](cairo_t* cr, const Rect& rows) { drawGeometryRows(cr, map, rows); });
}

// ---------------------------------------------------------------------------
// [SECTION] Label pass
// ---------------------------------------------------------------------------

namespace {

constexpr double kLabelCell = 64;    // pixels, side of a collision grid cell
constexpr double kLabelPadding = 4;  // pixels around the ink box
constexpr double kLabelSlack = 256;  // pixels outside the cache area still considered

void selectLabelFont(cairo_t* cr, double zoom) {
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11 * mapLabelScale(zoom));
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

}  // namespace

double mapLabelScale(double zoom) {
  const double scale = std::clamp(std::pow(zoom, 0.1), 0.9, 1.2);
  return std::isfinite(scale) ? scale : 1.0;
}

namespace {

constexpr double kLabelDirectionSpan = 40;  // pixels either side whose chord turns a label

// A line's projected points and the length along it up to each.
struct ProjectedLine {
  std::vector<double> x, y, along;
};

// The place `distance` pixels along the line (clamped to its ends).
void pointAlong(const ProjectedLine& line, double distance, double& x, double& y) {
  const std::vector<double>& s = line.along;
  distance = std::clamp(distance, 0.0, s.back());
  size_t i = static_cast<size_t>(std::upper_bound(s.begin(), s.end(), distance) - s.begin());
  i = std::clamp<size_t>(i, 1, s.size() - 1);
  const double length = s[i] - s[i - 1];
  const double t = length > 0 ? (distance - s[i - 1]) / length : 0;
  x = line.x[i - 1] + (line.x[i] - line.x[i - 1]) * t;
  y = line.y[i - 1] + (line.y[i] - line.y[i - 1]) * t;
}

// The upright baseline angle at `distance` along the line: the direction of
// the chord over kLabelDirectionSpan either side, turned by half a turn when
// it would run right to left.
double angleAlong(const ProjectedLine& line, double distance) {
  double x0, y0, x1, y1;
  pointAlong(line, distance - kLabelDirectionSpan, x0, y0);
  pointAlong(line, distance + kLabelDirectionSpan, x1, y1);
  if (x0 == x1 && y0 == y1) return 0;
  double angle = std::atan2(y1 - y0, x1 - x0);
  if (angle > M_PI / 2) angle -= M_PI;
  if (angle <= -M_PI / 2) angle += M_PI;
  return angle;
}

}  // namespace

std::vector<MapLabelCandidate> collectMapLabelCandidates(const std::vector<OsmWay>& ways,
                                                         const ViewProjector& projector,
                                                         double zoom) {
  std::vector<MapLabelCandidate> candidates;
  const double w = projector.width(), h = projector.height();
  const Rect area{-w - kLabelSlack, -h - kLabelSlack, 2 * w + kLabelSlack, 2 * h + kLabelSlack};
  ProjectedLine line;
  for (const OsmWay& way : ways) {
    if (way.name.empty() || way.points.size() < 2) continue;
    if (zoom < minimumOsmLabelZoom(way.feature) || !isOsmLabelledFeature(way.feature)) continue;
    MapLabelCandidate candidate;
    candidate.text = &way.name;
    candidate.priority = osmLabelPriority(way.feature);
    if (way.area) {
      size_t count = way.points.size();
      const OsmWayPoint& first = way.points.front();
      const OsmWayPoint& last = way.points.back();
      if (last.latitude == first.latitude && last.longitude == first.longitude) --count;
      if (count == 0) continue;
      double sumLat = 0, sumLon = 0;
      for (size_t i = 0; i < count; ++i) {
        sumLat += way.points[i].latitude;
        sumLon += way.points[i].longitude;
      }
      projector.project(sumLat / static_cast<double>(count), sumLon / static_cast<double>(count),
                        projector.groundElevation(), candidate.x, candidate.y, true);
      if (!std::isfinite(candidate.x) || !std::isfinite(candidate.y)) continue;
      candidates.push_back(candidate);
      continue;
    }
    line.x.clear();
    line.y.clear();
    line.along.clear();
    bool finite = true;
    for (const OsmWayPoint& point : way.points) {
      double x, y;
      projector.project(point.latitude, point.longitude, projector.groundElevation(), x, y, true);
      if (!std::isfinite(x) || !std::isfinite(y)) {
        finite = false;
        break;
      }
      line.along.push_back(line.x.empty()
                               ? 0.0
                               : line.along.back() + std::hypot(x - line.x.back(), y - line.y.back()));
      line.x.push_back(x);
      line.y.push_back(y);
    }
    if (!finite || !std::isfinite(line.along.back())) continue;
    const double length = line.along.back();
    const double repeats = std::max(1.0, std::round(length / kMapLabelSpacing));
    const double step = length / repeats;
    auto add = [&](double distance) {
      pointAlong(line, distance, candidate.x, candidate.y);
      if (candidate.x < area.left || candidate.x > area.right || candidate.y < area.top ||
          candidate.y > area.bottom) {
        return;
      }
      candidate.angle = angleAlong(line, distance);
      candidates.push_back(candidate);
    };
    if (!(step > 0)) {
      add(0);
      continue;
    }
    // Only the segments that reach into the area are walked, so a long way
    // seen close up costs its points, not its repeats.
    for (size_t i = 1; i < line.x.size(); ++i) {
      const double s0 = line.along[i - 1], s1 = line.along[i];
      if (std::max(line.x[i - 1], line.x[i]) < area.left ||
          std::min(line.x[i - 1], line.x[i]) > area.right ||
          std::max(line.y[i - 1], line.y[i]) < area.top ||
          std::min(line.y[i - 1], line.y[i]) > area.bottom || s1 <= s0) {
        continue;
      }
      // Repeat k sits at (k + 0.5) x step; those in [s0, s1) belong here.
      for (double k = std::max(0.0, std::ceil(s0 / step - 0.5));
           k < repeats && (k + 0.5) * step < s1; ++k) {
        add((k + 0.5) * step);
      }
    }
  }
  return candidates;
}

bool mapLabelsOverlap(const MapPlacedLabel& a, const MapPlacedLabel& b) {
  const MapLabelBox &p = a.box, &q = b.box;
  if (!(p.left < q.right && p.right > q.left && p.top < q.bottom && p.bottom > q.top)) return false;
  if (a.angle == 0 && b.angle == 0) return true;
  // Separating axes: the two directions of each turned box. The boxes are
  // apart when their shadows on one axis do not overlap.
  const MapPlacedLabel* labels[2] = {&a, &b};
  for (const MapPlacedLabel* owner : labels) {
    const double c = std::cos(owner->angle), s = std::sin(owner->angle);
    for (const auto& [ux, uy] : {std::pair{c, s}, std::pair{-s, c}}) {
      double low[2], high[2];
      for (int i = 0; i < 2; ++i) {
        const MapPlacedLabel& l = *labels[i];
        const double centre = l.x * ux + l.y * uy;
        const double lc = std::cos(l.angle), ls = std::sin(l.angle);
        // Shadow of the half-extents along (ux, uy).
        const double reach = l.halfWidth * std::abs(lc * ux + ls * uy) +
                             l.halfHeight * std::abs(-ls * ux + lc * uy);
        low[i] = centre - reach;
        high[i] = centre + reach;
      }
      if (!(low[0] < high[1] && high[0] > low[1])) return false;
    }
  }
  return true;
}

std::vector<MapPlacedLabel> placeMapLabels(cairo_t* cr, std::vector<MapLabelCandidate> candidates,
                                           double zoom, double canvasWidth, double canvasHeight) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const MapLabelCandidate& a, const MapLabelCandidate& b) {
                     return a.priority < b.priority;
                   });

  const double left = -canvasWidth, top = -canvasHeight;
  const double right = 2 * canvasWidth, bottom = 2 * canvasHeight;
  candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                  [&](const MapLabelCandidate& c) {
                                    return c.x < left - kLabelSlack || c.x > right + kLabelSlack ||
                                           c.y < top - kLabelSlack || c.y > bottom + kLabelSlack;
                                  }),
                   candidates.end());

  const int columns = std::max(1, static_cast<int>(std::ceil((right - left) / kLabelCell)));
  const int rows = std::max(1, static_cast<int>(std::ceil((bottom - top) / kLabelCell)));
  std::vector<std::vector<size_t>> grid(static_cast<size_t>(columns) * static_cast<size_t>(rows));
  auto cellIndex = [&](double offset, int count) {
    const double cell = std::floor(offset / kLabelCell);
    return static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(count - 1)));
  };

  std::vector<MapPlacedLabel> placed;
  // Many ways share a name (a street is often split into several ways), so
  // each distinct text is measured once.
  std::unordered_map<std::string_view, cairo_text_extents_t> measured;

  cairo_save(cr);
  selectLabelFont(cr, zoom);
  for (const MapLabelCandidate& candidate : candidates) {
    if (candidate.text == nullptr || candidate.text->empty()) continue;
    auto found = measured.find(*candidate.text);
    if (found == measured.end()) {
      cairo_text_extents_t extents{};
      if (!isValidUtf8(*candidate.text)) {
        extents.width = -1;  // marks a text that cannot be drawn
      } else {
        mapLabelExtents(cr, *candidate.text, extents);
      }
      found = measured.emplace(*candidate.text, extents).first;
    }
    const cairo_text_extents_t& extents = found->second;
    if (extents.width < 0) continue;

    MapPlacedLabel label;
    label.text = candidate.text;
    label.x = candidate.x;
    label.y = candidate.y;
    label.angle = candidate.angle;
    MapLabelBox& box = label.box;
    label.halfWidth = extents.width / 2 + kLabelPadding;
    label.halfHeight = extents.height / 2 + kLabelPadding;
    if (candidate.angle == 0) {
      label.textX = candidate.x - extents.width / 2 - extents.x_bearing;
      label.textY = candidate.y - extents.height / 2 - extents.y_bearing;
      box.left = label.textX + extents.x_bearing - kLabelPadding;
      box.top = label.textY + extents.y_bearing - kLabelPadding;
      box.right = label.textX + extents.x_bearing + extents.width + kLabelPadding;
      box.bottom = label.textY + extents.y_bearing + extents.height + kLabelPadding;
    } else {
      // Origin in the turned frame centred on the anchor.
      label.textX = -extents.width / 2 - extents.x_bearing;
      label.textY = -extents.height / 2 - extents.y_bearing;
      const double halfW = extents.width / 2 + kLabelPadding;
      const double halfH = extents.height / 2 + kLabelPadding;
      const double c = std::abs(std::cos(candidate.angle)), s = std::abs(std::sin(candidate.angle));
      const double spanX = halfW * c + halfH * s, spanY = halfW * s + halfH * c;
      box.left = candidate.x - spanX;
      box.right = candidate.x + spanX;
      box.top = candidate.y - spanY;
      box.bottom = candidate.y + spanY;
    }
    if (box.right < left || box.left > right || box.bottom < top || box.top > bottom) continue;

    const int firstColumn = cellIndex(box.left - left, columns);
    const int lastColumn = cellIndex(box.right - left, columns);
    const int firstRow = cellIndex(box.top - top, rows);
    const int lastRow = cellIndex(box.bottom - top, rows);
    bool overlaps = false;
    for (int row = firstRow; row <= lastRow && !overlaps; ++row) {
      for (int column = firstColumn; column <= lastColumn && !overlaps; ++column) {
        for (size_t index : grid[static_cast<size_t>(row) * columns + column]) {
          if (mapLabelsOverlap(label, placed[index])) {
            overlaps = true;
            break;
          }
        }
      }
    }
    if (overlaps) continue;

    const size_t index = placed.size();
    placed.push_back(label);
    for (int row = firstRow; row <= lastRow; ++row) {
      for (int column = firstColumn; column <= lastColumn; ++column) {
        grid[static_cast<size_t>(row) * columns + column].push_back(index);
      }
    }
  }
  cairo_restore(cr);
  return placed;
}

namespace {

// Adds the text path of a placed label, in canvas coordinates.
void addLabelTextPath(cairo_t* cr, const MapPlacedLabel& label) {
  if (label.angle == 0) {
    cairo_move_to(cr, label.textX, label.textY);
    mapLabelTextPath(cr, *label.text);
    return;
  }
  cairo_save(cr);
  cairo_translate(cr, label.x, label.y);
  cairo_rotate(cr, label.angle);
  cairo_move_to(cr, label.textX, label.textY);
  mapLabelTextPath(cr, *label.text);
  cairo_restore(cr);  // the path stays, in canvas coordinates
}

// Strokes the white halo of the current path and fills it with the ink; the
// path is used up.
void paintLabelPath(cairo_t* cr, double haloWidth) {
  cairo_set_source_rgba(cr, 1, 1, 1, 0.88);
  cairo_set_line_width(cr, haloWidth);
  cairo_stroke_preserve(cr);
  cairo_set_source_rgba(cr, 0.16, 0.18, 0.20, 0.92);
  cairo_fill(cr);
}

// Draws placed labels (halo, then text) whose boxes reach into `rows`, in order.
// The box holds the ink with 4 pixels to spare, more than the halo needs.
void drawLabels(cairo_t* cr, const std::vector<MapPlacedLabel>& placed, double zoom,
                const Rect& rows) {
  cairo_save(cr);
  selectLabelFont(cr, zoom);
  const double haloWidth = 3 * mapLabelScale(zoom);
  for (const MapPlacedLabel& label : placed) {
    if (label.box.bottom < rows.top || label.box.top > rows.bottom) continue;
    addLabelTextPath(cr, label);
    paintLabelPath(cr, haloWidth);
  }
  cairo_restore(cr);
}

// Draws the outlines of a prepared layer whose boxes reach into `rows`, in
// order (the context's line join is left round).
void drawLabelLayerRows(cairo_t* cr, const MapLabelLayer& layer, double haloWidth,
                        const Rect& rows) {
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (size_t i = 0; i < layer.outlines.size(); ++i) {
    const MapPlacedLabel& label = layer.placed[i];
    if (label.box.bottom < rows.top || label.box.top > rows.bottom) continue;
    cairo_new_path(cr);
    cairo_append_path(cr, layer.outlines[i].get());
    paintLabelPath(cr, haloWidth);
  }
}

}  // namespace

void drawPlacedMapLabels(cairo_t* cr, const std::vector<MapPlacedLabel>& placed, double zoom) {
  const double inf = std::numeric_limits<double>::infinity();
  drawLabels(cr, placed, zoom, {-inf, -inf, inf, inf});
}

std::vector<MapPlacedLabel> renderMapLabels(cairo_t* cr, const std::vector<OsmWay>& ways,
                                            const ViewProjector& projector, double zoom) {
  std::vector<MapPlacedLabel> placed =
      placeMapLabels(cr, collectMapLabelCandidates(ways, projector, zoom), zoom, projector.width(),
                     projector.height());
  drawPlacedMapLabels(cr, placed, zoom);
  return placed;
}

MapLabelLayer prepareMapLabels(const std::vector<OsmWay>& ways, const ViewProjector& projector,
                               double zoom, int imageWidth, int imageHeight, double originX,
                               double originY, const std::atomic<bool>* cancelled) {
  MapLabelLayer layer;
  layer.originX = originX;
  layer.originY = originY;
  // A context of its own: measuring and making outlines depend on the font
  // options and the size of an image surface, not on its pixels (the pages
  // of a surface that is never drawn on are never touched).
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                                        std::max(1, imageWidth),
                                                        std::max(1, imageHeight));
  cairo_t* cr = cairo_create(scratch);
  cairo_translate(cr, originX, originY);
  std::vector<MapLabelCandidate> candidates = collectMapLabelCandidates(ways, projector, zoom);
  if (cancelled == nullptr || !cancelled->load(std::memory_order_relaxed)) {
    layer.placed = placeMapLabels(cr, std::move(candidates), zoom, projector.width(),
                                  projector.height());
  }
  // The same calls as drawLabels makes, so that the outlines hold the same
  // fixed-point coordinates; copied back into canvas coordinates, which the
  // integer origin keeps exact.
  selectLabelFont(cr, zoom);
  layer.outlines.reserve(layer.placed.size());
  for (const MapPlacedLabel& label : layer.placed) {
    if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed)) break;
    cairo_new_path(cr);
    addLabelTextPath(cr, label);
    layer.outlines.emplace_back(cairo_copy_path(cr));
  }
  cairo_new_path(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  return layer;
}

namespace {

// The band borders of a label layer over an image of `height` rows: a label
// costs in proportion to its size, spread over the rows it spans.
std::vector<int> labelBands(const MapLabelLayer& layer, int height, unsigned threads) {
  std::vector<double> diff(static_cast<size_t>(height) + 1, 0.0);
  for (const MapPlacedLabel& label : layer.placed) {
    const double rows = std::max(1.0, label.box.bottom - label.box.top);
    const double width = std::max(1.0, label.box.right - label.box.left);
    addRowSpan(diff, layer.originY, label.box.top, label.box.bottom, width / rows);
  }
  return balancedBands(rowCosts(diff), static_cast<int>(std::max(1u, threads) * kBandsPerThread));
}

}  // namespace

void drawMapLabelLayerInBands(cairo_surface_t* image, const MapLabelLayer& layer, double zoom,
                              unsigned threads, const std::atomic<bool>* cancelled) {
  if (!drawableImage(image) || layer.outlines.empty()) return;
  const double haloWidth = 3 * mapLabelScale(zoom);
  forEachBand(image, layer.originX, layer.originY,
              labelBands(layer, cairo_image_surface_get_height(image), threads), threads,
              cancelled,
              [&](cairo_t* cr, const Rect& rows) { drawLabelLayerRows(cr, layer, haloWidth, rows); });
}

void renderMapInBands(cairo_surface_t* image, double originX, double originY,
                      const std::vector<OsmWay>& ways, const ViewProjector& projector, double zoom,
                      unsigned threads, const std::atomic<bool>* cancelled) {
  if (!drawableImage(image)) return;
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  // Placing the labels and making their outlines is one thread's work (the
  // font engine serialises it); it runs while the geometry is prepared and
  // drawn. The labels then get bands of their own, balanced by their cost
  // (drawn band by band after the geometry, with the geometry's borders, they
  // left the threads unevenly loaded at the end, some 20 % slower in all).
  // The threads share one queue: the geometry bands, then the label bands,
  // each of which starts as soon as the geometry bands under its rows are
  // done, so no thread waits for the slowest geometry band before the labels.
  std::future<MapLabelLayer> prepared =
      std::async(std::launch::async | std::launch::deferred, [&] {
        return prepareMapLabels(ways, projector, zoom, width, height, originX, originY, cancelled);
      });
  const PreparedMap map = prepareGeometry(ways, projector, zoom, cancelled);
  const std::vector<int> geometry =
      map.ways.empty() ? std::vector<int>{0} : geometryBands(map, height, originY, threads);
  const int geometryCount = static_cast<int>(geometry.size()) - 1;
  auto isCancelled = [&] {
    return cancelled != nullptr && cancelled->load(std::memory_order_relaxed);
  };
  auto drawGeometry = [&](cairo_t* cr, const Rect& rows) { drawGeometryRows(cr, map, rows); };

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<char> geometryDone(static_cast<size_t>(std::max(0, geometryCount)), 0);
  bool labelsTaken = false, labelsReady = false;
  MapLabelLayer layer;
  std::vector<int> labelBorders{0};
  const double haloWidth = 3 * mapLabelScale(zoom);
  auto drawLabels = [&](cairo_t* cr, const Rect& rows) {
    drawLabelLayerRows(cr, layer, haloWidth, rows);
  };
  // True when every geometry band that shares a row with [top, bottom) is done.
  auto geometryDoneUnder = [&](int top, int bottom) {
    for (int band = 0; band < geometryCount; ++band) {
      const size_t i = static_cast<size_t>(band);
      if (geometry[i] < bottom && geometry[i + 1] > top && !geometryDone[i]) return false;
    }
    return true;
  };

  std::atomic<int> nextGeometry{0}, nextLabel{0};
  auto work = [&]() {
    for (int band = nextGeometry++; band < geometryCount; band = nextGeometry++) {
      const size_t i = static_cast<size_t>(band);
      if (!isCancelled()) drawBand(image, originX, originY, geometry[i], geometry[i + 1], drawGeometry);
      {
        const std::lock_guard<std::mutex> lock(mutex);
        geometryDone[i] = 1;  // also when left undrawn, so that nobody waits for it
      }
      changed.notify_all();
    }
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (!labelsTaken) {
        // The first thread out of the geometry waits for the placing and
        // borders the label bands.
        labelsTaken = true;
        lock.unlock();
        MapLabelLayer ready = prepared.get();
        std::vector<int> borders =
            ready.outlines.empty() ? std::vector<int>{0} : labelBands(ready, height, threads);
        lock.lock();
        layer = std::move(ready);
        labelBorders = std::move(borders);
        labelsReady = true;
        changed.notify_all();
      } else {
        changed.wait(lock, [&] { return labelsReady; });
      }
    }
    const int labelCount = static_cast<int>(labelBorders.size()) - 1;
    for (int band = nextLabel++; band < labelCount; band = nextLabel++) {
      const int top = labelBorders[static_cast<size_t>(band)];
      const int bottom = labelBorders[static_cast<size_t>(band) + 1];
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return geometryDoneUnder(top, bottom); });
      }
      if (isCancelled()) return;
      drawBand(image, originX, originY, top, bottom, drawLabels);
    }
  };
  cairo_surface_flush(image);
  runOnThreads(std::min<unsigned>(std::max(1u, threads),
                                static_cast<unsigned>(std::max(geometryCount, 1))),
               work);
  cairo_surface_mark_dirty(image);
}

std::vector<MapPlacedLabel> renderMapLabelsInBands(cairo_surface_t* image, double originX,
                                                   double originY, const std::vector<OsmWay>& ways,
                                                   const ViewProjector& projector, double zoom,
                                                   unsigned threads) {
  if (!drawableImage(image)) return {};
  MapLabelLayer layer =
      prepareMapLabels(ways, projector, zoom, cairo_image_surface_get_width(image),
                       cairo_image_surface_get_height(image), originX, originY);
  drawMapLabelLayerInBands(image, layer, zoom, threads);
  return std::move(layer.placed);
}

// ---------------------------------------------------------------------------
// [SECTION] Legend
// ---------------------------------------------------------------------------

MapLegendLayout mapLegendLayout(double canvasWidth, double canvasHeight, CanvasCorner corner) {
  MapLegendLayout layout;
  const bool twoColumns = canvasWidth >= 320;
  layout.columns = twoColumns ? 2 : 1;
  layout.rows = twoColumns ? 5 : 10;
  layout.boxWidth = twoColumns ? 286 : 146;
  layout.boxHeight = layout.rows * 15 + 5;
  const CanvasBox box =
      cornerBox(corner == CanvasCorner::None ? CanvasCorner::BottomLeft : corner,
                layout.boxWidth, layout.boxHeight, canvasWidth, canvasHeight);
  layout.boxLeft = box.left;
  layout.boxTop = box.top;
  for (int i = 0; i < 10; ++i) {
    const int column = twoColumns ? i / 5 : 0;
    const int row = twoColumns ? i % 5 : i;
    const double x = layout.boxLeft + column * 142 + 8;
    const double y = layout.boxTop + 15 + row * 15;
    MapLegendLayout::Entry& entry = layout.entries[static_cast<size_t>(i)];
    entry.swatchX = x;
    entry.swatchY = y - 8;
    entry.textX = x + 19;
    entry.textY = y - 1;
  }
  return layout;
}

void renderMapLegend(cairo_t* cr, double canvasWidth, double canvasHeight, Translator translate,
                     CanvasCorner corner) {
  const MapLegendLayout layout = mapLegendLayout(canvasWidth, canvasHeight, corner);
  const std::vector<OsmLegendEntry>& legend = osmLegendEntries();
  if (translate == nullptr) translate = untranslated;

  cairo_save(cr);
  cairo_rectangle(cr, layout.boxLeft, layout.boxTop, layout.boxWidth, layout.boxHeight);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.88);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0.35, 0.37, 0.39, 0.8);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);
  for (size_t i = 0; i < layout.entries.size() && i < legend.size(); ++i) {
    const MapLegendLayout::Entry& entry = layout.entries[i];
    const OsmColor& swatch = legend[i].swatch;
    cairo_rectangle(cr, entry.swatchX, entry.swatchY, 13, 7);
    cairo_set_source_rgb(cr, swatch.r, swatch.g, swatch.b);
    cairo_fill(cr);
    // The legend is drawn on the canvas's long-lived context, which a text
    // cairo refuses would put into a lasting error state.
    const char* text = translate(legend[i].text);
    if (text == nullptr || !isValidUtf8(text)) text = legend[i].text;
    cairo_set_source_rgb(cr, 0.15, 0.16, 0.17);
    cairo_move_to(cr, entry.textX, entry.textY);
    cairo_show_text(cr, text);
  }
  cairo_restore(cr);
}

// ---------------------------------------------------------------------------
// [SECTION] UTF-8 check
// ---------------------------------------------------------------------------

bool isValidUtf8(const std::string& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    unsigned long cp;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      cp = c & 0x07u;
    } else {
      return false;
    }
    if (i + length > n) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((s[i + k] & 0xC0u) != 0x80u) return false;
      cp = (cp << 6) | (s[i + k] & 0x3Fu);
    }
    if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}
