// Index of this file:
// [SECTION] Paths: projection, and clipping for coordinates cairo cannot take
// [SECTION] Geometry pass
// [SECTION] Label pass
// [SECTION] Legend
// [SECTION] UTF-8 check

#include "MapRenderer.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace {

constexpr double kDash[] = {5, 4};  // on, off, pixels

struct Pt {
  double x, y;
};

struct Rect {
  double left, top, right, bottom;
  // The edges count as inside. A NaN coordinate fails the comparisons and so counts as outside.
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

// The region in canvas coordinates that a drawing pass can ever show.
Rect drawableRegion(const ViewProjector& projector) {
  // On an 800 x 600 canvas the region runs from -1824 to 2624 across and from -1624 to 2224 down:
  // one canvas size of cache area on each side plus the margin.
  const double w = projector.width();
  const double h = projector.height();
  return {-w - kClipMargin, -h - kClipMargin, 2 * w + kClipMargin, 2 * h + kClipMargin};
}

// Fills `out` with one canvas point per way point, in the same order. The map is flat: all points
// take the ground elevation of the view. The caller passes the same vector for way after way, so
// its storage is reused.
void projectWay(const OsmWay& way, const ViewProjector& projector, std::vector<Pt>& out) {
  out.resize(way.points.size());
  const double ground = projector.groundElevation();
  for (size_t i = 0; i < way.points.size(); ++i) {
    projector.project(way.points[i].latitude, way.points[i].longitude, ground, out[i].x,
                      out[i].y, true);
  }
}

// Liang-Barsky: clips the segment a-b to `r`; false when nothing is left.
bool clipSegment(Pt& a, Pt& b, const Rect& r) {
  // t0 and t1 bound the visible part of the segment as fractions of the way from a to b. Each
  // rectangle edge can only narrow them. For a = (0, 5), b = (20, 5) and a region 0..10 both ways,
  // the right edge gives t = 10 / 20, so t1 becomes 0.5 and the segment ends at (10, 5).
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - r.left, r.right - a.x, a.y - r.top, r.bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this edge, so there is no crossing to divide for: it lies
    // wholly on one side, and a negative q means the outer side.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // A negative p means the segment enters through this edge and may raise t0; a positive p means
    // it leaves and may lower t1. An entry behind the exit leaves nothing.
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  // Both ends are computed before either is stored, because the new end still needs the old a.
  const Pt start{a.x + t0 * dx, a.y + t0 * dy};
  const Pt end{a.x + t1 * dx, a.y + t1 * dy};
  a = start;
  b = end;
  return true;
}

// Adds the clipped pieces of an open polyline; non-finite points break it.
void addClippedLine(cairo_t* cr, const std::vector<Pt>& pts, const Rect& r) {
  // The pen remembers where the last piece ended. A piece that starts exactly there continues the
  // subpath, so joins and dashes run on; one whose start was moved by clipping, or that follows a
  // dropped segment, begins with a new move.
  bool penDown = false;
  Pt pen{0, 0};
  for (size_t i = 1; i < pts.size(); ++i) {
    Pt a = pts[i - 1], b = pts[i];
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) ||
        !std::isfinite(b.y) || !clipSegment(a, b, r)) {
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
  // `in` and `out` must be different vectors, since `out` is emptied before `in` is read. Starting
  // with the last point as predecessor covers the closing edge of the polygon. Where an edge
  // crosses the border, the crossing point is added before the current point, which keeps the
  // corners in order.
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
void addClippedPolygon(cairo_t* cr, const std::vector<Pt>& pts, const Rect& r) {
  std::vector<Pt> a, b;
  a.reserve(pts.size() + 8);
  for (const Pt& p : pts) {
    if (std::isfinite(p.x) && std::isfinite(p.y)) a.push_back(p);
  }
  // A crossing is asked for only when one end is inside and the other outside, so the two x values
  // differ and the divisor is not zero. The same holds for y in atY.
  auto atX = [](const Pt& p, const Pt& q, double x) {
    return Pt{x, p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x)};
  };
  auto atY = [](const Pt& p, const Pt& q, double y) {
    return Pt{p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y), y};
  };
  // Four passes, one per edge, swap the roles of a and b: each pass reads what the one before
  // wrote. After the even number of passes the result is in a, which the code below relies on.
  clipPolygonEdge(a, b, [&](const Pt& p) { return p.x >= r.left; },
                  [&](const Pt& p, const Pt& q) { return atX(p, q, r.left); });
  clipPolygonEdge(b, a, [&](const Pt& p) { return p.x <= r.right; },
                  [&](const Pt& p, const Pt& q) { return atX(p, q, r.right); });
  clipPolygonEdge(a, b, [&](const Pt& p) { return p.y >= r.top; },
                  [&](const Pt& p, const Pt& q) { return atY(p, q, r.top); });
  clipPolygonEdge(b, a, [&](const Pt& p) { return p.y <= r.bottom; },
                  [&](const Pt& p, const Pt& q) { return atY(p, q, r.bottom); });
  // Fewer than three corners enclose no area. This also covers a polygon that was clipped away
  // completely.
  if (a.size() < 3) return;
  cairo_move_to(cr, a[0].x, a[0].y);
  for (size_t i = 1; i < a.size(); ++i) cairo_line_to(cr, a[i].x, a[i].y);
  cairo_close_path(cr);
}

// Puts the way's path on `cr`: move to the first point, line to the others,
// closed when the way is closed. Returns false (and adds nothing) when no part
// of it can be seen.
bool addWayPath(cairo_t* cr, const OsmWay& way, const ViewProjector& projector,
                const Rect& region, bool filled, std::vector<Pt>& pts) {
  // `pts` is scratch space that the caller keeps between ways. The way needs at least one point
  // because pts[0] is read next; renderMapGeometry passes ways with two or more.
  projectWay(way, projector, pts);
  Rect bbox{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  bool finite = true;
  // Collects the bounding box and notes whether some point is not finite. If one is, the box is
  // not used at all and the way goes straight to clipping, where such points are left out.
  for (const Pt& p : pts) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      finite = false;
      continue;
    }
    bbox.left = std::min(bbox.left, p.x);
    bbox.right = std::max(bbox.right, p.x);
    bbox.top = std::min(bbox.top, p.y);
    bbox.bottom = std::max(bbox.bottom, p.y);
  }
  if (finite) {
    if (bbox.right < region.left || bbox.left > region.right || bbox.bottom < region.top ||
        bbox.top > region.bottom) {
      return false;  // entirely out of sight
    }
    // The path goes to cairo unclipped if its box stays within 100000 pixels of the origin on each
    // side, or if it lies wholly in the drawable region, which on an enormous canvas could itself
    // reach beyond that limit.
    const bool safe = (bbox.left >= -kSafeCoordinate && bbox.right <= kSafeCoordinate &&
                       bbox.top >= -kSafeCoordinate && bbox.bottom <= kSafeCoordinate) ||
                      (region.contains({bbox.left, bbox.top}) &&
                       region.contains({bbox.right, bbox.bottom}));
    if (safe) {
      cairo_move_to(cr, pts[0].x, pts[0].y);
      for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
      if (way.area) cairo_close_path(cr);
      return true;
    }
  }
  // An area has to stay one closed outline to be filled, so its cut edges run along the border of
  // the region. A line may instead fall apart into several pieces.
  if (filled) {
    addClippedPolygon(cr, pts, region);
  } else {
    addClippedLine(cr, pts, region);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Geometry pass
// ---------------------------------------------------------------------------

int mapDrawingLevel(const OsmWay& way) {
  // Factor 3 leaves room for tunnel, plain way and bridge within a layer: layer 0 takes the levels
  // -1, 0 and 1, layer 1 takes 2, 3 and 4. A bridge of a lower layer therefore stays beneath a
  // tunnel of the next one. Tunnel wins if both flags are set.
  return way.layer * 3 + (way.tunnel ? -1 : (way.bridge ? 1 : 0));
}

std::vector<const OsmWay*> sortMapWaysForDrawing(const std::vector<OsmWay>& ways) {
  std::vector<const OsmWay*> order;
  order.reserve(ways.size());
  // The result points into `ways`, so that vector must neither be changed nor destroyed while the
  // order is in use.
  for (const OsmWay& way : ways) order.push_back(&way);
  // Level decides first, then the render order of the feature class. The sort is stable, so ways
  // equal in both keep their input order and overlaps look the same on each redraw.
  std::stable_sort(order.begin(), order.end(), [](const OsmWay* a, const OsmWay* b) {
    const int levelA = mapDrawingLevel(*a), levelB = mapDrawingLevel(*b);
    if (levelA != levelB) return levelA < levelB;
    return osmRenderOrder(a->feature) < osmRenderOrder(b->feature);
  });
  return order;
}

void renderMapGeometry(cairo_t* cr, const std::vector<OsmWay>& ways,
                       const ViewProjector& projector, double zoom) {
  const std::vector<const OsmWay*> order = sortMapWaysForDrawing(ways);
  const double strokeScale = osmStrokeScale(zoom);
  const Rect region = drawableRegion(projector);
  std::vector<Pt> pts;
  pts.reserve(64);

  // Cap, join, dash, colour and width are changed below; the matching restore keeps them from
  // leaking into the caller's later drawing.
  cairo_save(cr);
  for (const OsmWay* way : order) {
    if (way->points.size() < 2) continue;
    const bool areaClass = isOsmAreaFeature(way->feature);
    if (areaClass && !way->area) continue;  // an unclosed outline cannot be filled
    if (zoom < minimumOsmGeometryZoom(way->feature)) continue;
    // False means nothing was added to the path, so the way can be skipped without clearing
    // anything.
    if (!addWayPath(cr, *way, projector, region, areaClass, pts)) continue;

    if (areaClass) {
      const OsmAreaStyle style = osmAreaStyle(way->feature);
      cairo_set_source_rgba(cr, style.fill.r, style.fill.g, style.fill.b, style.alpha);
      // The path is kept for the outline. The stroke further down consumes it, so the next way
      // starts with an empty path.
      cairo_fill_preserve(cr);
      double baseWidth;
      // The boundary flag is tested before the class, so a boundary around a water area gets the
      // dashed boundary outline, not the water one.
      if (way->boundary) {
        cairo_set_dash(cr, kDash, 2, 0);
        cairo_set_source_rgba(cr, 0.55, 0.43, 0.65, 0.72);
        baseWidth = 1.2;
      } else if (way->feature == OsmFeature::WaterArea) {
        cairo_set_source_rgba(cr, 0.18, 0.52, 0.74, 0.86);
        baseWidth = 1.1;
      } else {
        cairo_set_source_rgba(cr, 0.38, 0.40, 0.40, 0.42);
        baseWidth = 0.8;
      }
      cairo_set_line_width(cr, baseWidth * strokeScale);
      cairo_stroke(cr);
      // Dashes stay set on the context until changed; without this the outline of the next area
      // would be dashed too.
      cairo_set_dash(cr, nullptr, 0, 0);
    } else {
      const OsmLineStyle style = osmLineStyle(way->feature);
      const double width = style.width * strokeScale;
      const bool dashed = style.dashed || way->tunnel;
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      if (way->bridge) {
        cairo_set_source_rgba(cr, 0.30, 0.30, 0.30, 0.72);
        cairo_set_line_width(cr, width + 2);
        cairo_stroke_preserve(cr);
      }
      if (dashed) cairo_set_dash(cr, kDash, 2, 0);
      cairo_set_source_rgba(cr, style.color.r, style.color.g, style.color.b,
                            way->tunnel ? 0.48 : 0.82);
      cairo_set_line_width(cr, width);
      cairo_stroke(cr);
      cairo_set_dash(cr, nullptr, 0, 0);
    }
  }
  cairo_restore(cr);
}

// ---------------------------------------------------------------------------
// [SECTION] Label pass
// ---------------------------------------------------------------------------

namespace {

constexpr double kLabelCell = 64;      // pixels, side of a collision grid cell
constexpr double kLabelPadding = 4;    // pixels around the ink box
constexpr double kLabelSlack = 256;    // pixels outside the cache area still considered

// Ways of the classes listed here get no label even if they have a name; a class not listed is
// labelled.
bool isLabelledClass(OsmFeature feature) {
  switch (feature) {
    case OsmFeature::Building:
    case OsmFeature::ServiceRoad:
    case OsmFeature::Path:
    case OsmFeature::Boundary:
      return false;
    default:
      return true;
  }
}

// Used both for measuring in placeMapLabels and for drawing in renderMapLabels. The two must
// select the same font and size, or the collision boxes would not fit the drawn text.
void selectLabelFont(cairo_t* cr, double zoom) {
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11 * mapLabelScale(zoom));
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

}  // namespace

// Text grows far more slowly than the map: zoom 1 gives 1.0, while zoom 10 gives about 1.26, which
// is cut to 1.2. Zoom 0 gives the lower limit 0.9. A negative zoom makes pow return NaN, which
// passes through the clamp and is replaced by 1.0.
double mapLabelScale(double zoom) {
  const double scale = std::clamp(std::pow(zoom, 0.1), 0.9, 1.2);
  return std::isfinite(scale) ? scale : 1.0;
}

std::vector<MapLabelCandidate> collectMapLabelCandidates(const std::vector<OsmWay>& ways,
                                                         const ViewProjector& projector,
                                                         double zoom) {
  // The candidates keep pointers to the names inside `ways`, as do the labels later made from
  // them. The ways must outlive both.
  std::vector<MapLabelCandidate> candidates;
  for (const OsmWay& way : ways) {
    if (way.name.empty() || way.points.size() < 2) continue;
    if (zoom < minimumOsmLabelZoom(way.feature) || !isLabelledClass(way.feature)) continue;
    double latitude, longitude;
    if (way.area) {
      // An area is labelled at the mean of its corners. A closing point that repeats the first is
      // left out, as it would pull the mean towards that corner: the latitudes 0, 0, 2, 2, 0 give
      // 1 over four points, but 0.8 over all five.
      size_t count = way.points.size();
      const OsmPoint& first = way.points.front();
      const OsmPoint& last = way.points.back();
      if (last.latitude == first.latitude && last.longitude == first.longitude) --count;
      if (count == 0) continue;
      double sumLat = 0, sumLon = 0;
      for (size_t i = 0; i < count; ++i) {
        sumLat += way.points[i].latitude;
        sumLon += way.points[i].longitude;
      }
      latitude = sumLat / static_cast<double>(count);
      longitude = sumLon / static_cast<double>(count);
    } else {
      // A line is labelled at its middle point by count, not by length: index 2 of five points,
      // and index 1, the far end, of two.
      const OsmPoint& middle = way.points[way.points.size() / 2];
      latitude = middle.latitude;
      longitude = middle.longitude;
    }
    MapLabelCandidate candidate;
    projector.project(latitude, longitude, projector.groundElevation(), candidate.x, candidate.y,
                      true);
    if (!std::isfinite(candidate.x) || !std::isfinite(candidate.y)) continue;
    candidate.text = &way.name;
    candidate.priority = osmLabelPriority(way.feature);
    candidates.push_back(candidate);
  }
  return candidates;
}

std::vector<MapPlacedLabel> placeMapLabels(cairo_t* cr, std::vector<MapLabelCandidate> candidates,
                                           double zoom, double canvasWidth, double canvasHeight) {
  // Placement is greedy: a label once placed is not moved or removed, so lower priority numbers go
  // first and win the space. Among equal priorities the stable sort keeps the order of the ways.
  // The vector is taken by value because it is sorted and thinned here.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const MapLabelCandidate& a, const MapLabelCandidate& b) {
                     return a.priority < b.priority;
                   });

  // Labels are placed for the whole cache area, one canvas size beyond each side. The slack keeps
  // anchors just outside it, whose text may still reach in; the exact box test follows once the
  // text is measured.
  const double left = -canvasWidth, top = -canvasHeight;
  const double right = 2 * canvasWidth, bottom = 2 * canvasHeight;
  candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                  [&](const MapLabelCandidate& c) {
                                    return c.x < left - kLabelSlack || c.x > right + kLabelSlack ||
                                           c.y < top - kLabelSlack || c.y > bottom + kLabelSlack;
                                  }),
                   candidates.end());

  // A canvas 800 x 600 gives an area of 2400 x 1800, so 38 columns and 29 rows, the last ones
  // partly used. The lower limit of 1 keeps the grid usable for an empty canvas.
  const int columns = std::max(1, static_cast<int>(std::ceil((right - left) / kLabelCell)));
  const int rows = std::max(1, static_cast<int>(std::ceil((bottom - top) / kLabelCell)));
  std::vector<std::vector<size_t>> grid(static_cast<size_t>(columns) * static_cast<size_t>(rows));
  // Boxes may hang over the edge of the area, so their cells are clamped to the border ones. The
  // clamp is done on the double, before the cast, because casting a value outside the range of int
  // is undefined.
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
      // Cairo would go into a lasting error state on such a text and then draw nothing more. The
      // width -1 is stored like a real measurement, so further ways with the same name are skipped
      // without a new check.
      if (!isValidUtf8(*candidate.text)) {
        extents.width = -1;  // marks a text that cannot be drawn
      } else {
        cairo_text_extents(cr, candidate.text->c_str(), &extents);
      }
      found = measured.emplace(*candidate.text, extents).first;
    }
    const cairo_text_extents_t& extents = found->second;
    if (extents.width < 0) continue;

    MapPlacedLabel label;
    label.text = candidate.text;
    // Centres the ink of the text, not its origin, on the candidate. With width 40, height 10 and
    // bearings (1, -9) at (100, 50), the origin becomes (79, 54) and the padded box runs from 76
    // to 124 and from 41 to 59, centred on (100, 50) again.
    label.textX = candidate.x - extents.width / 2 - extents.x_bearing;
    label.textY = candidate.y - extents.height / 2 - extents.y_bearing;
    MapLabelBox& box = label.box;
    box.left = label.textX + extents.x_bearing - kLabelPadding;
    box.top = label.textY + extents.y_bearing - kLabelPadding;
    box.right = label.textX + extents.x_bearing + extents.width + kLabelPadding;
    box.bottom = label.textY + extents.y_bearing + extents.height + kLabelPadding;
    if (box.right < left || box.left > right || box.bottom < top || box.top > bottom) continue;

    const int firstColumn = cellIndex(box.left - left, columns);
    const int lastColumn = cellIndex(box.right - left, columns);
    const int firstRow = cellIndex(box.top - top, rows);
    const int lastRow = cellIndex(box.bottom - top, rows);
    bool overlaps = false;
    // A placed label is listed in each cell its box covers, so two overlapping boxes share at
    // least one cell and looking through the own cells is enough. The comparisons are strict:
    // boxes that only touch are both kept.
    for (int row = firstRow; row <= lastRow && !overlaps; ++row) {
      for (int column = firstColumn; column <= lastColumn && !overlaps; ++column) {
        for (size_t index : grid[static_cast<size_t>(row) * columns + column]) {
          const MapLabelBox& other = placed[index].box;
          if (box.left < other.right && box.right > other.left && box.top < other.bottom &&
              box.bottom > other.top) {
            overlaps = true;
            break;
          }
        }
      }
    }
    if (overlaps) continue;

    // The grid stores indices rather than pointers, because `placed` grows and may move its
    // elements.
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

std::vector<MapPlacedLabel> renderMapLabels(cairo_t* cr, const std::vector<OsmWay>& ways,
                                            const ViewProjector& projector, double zoom) {
  std::vector<MapPlacedLabel> placed =
      placeMapLabels(cr, collectMapLabelCandidates(ways, projector, zoom), zoom,
                     projector.width(), projector.height());
  cairo_save(cr);
  selectLabelFont(cr, zoom);
  const double haloWidth = 3 * mapLabelScale(zoom);
  // The white outline is stroked first and the dark text filled over it. Half of the stroke lies
  // outside the letters, so at label scale 1 a halo of 1.5 pixels remains visible. The fill
  // consumes the path before the next label.
  for (const MapPlacedLabel& label : placed) {
    cairo_move_to(cr, label.textX, label.textY);
    cairo_text_path(cr, label.text->c_str());
    cairo_set_source_rgba(cr, 1, 1, 1, 0.88);
    cairo_set_line_width(cr, haloWidth);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgba(cr, 0.16, 0.18, 0.20, 0.92);
    cairo_fill(cr);
  }
  cairo_restore(cr);
  return placed;
}

// ---------------------------------------------------------------------------
// [SECTION] Legend
// ---------------------------------------------------------------------------

MapLegendLayout mapLegendLayout(double canvasWidth, double canvasHeight) {
  MapLegendLayout layout;
  // Ten entries stand in two columns of five, or in one column on a canvas narrower than 320. On a
  // wide canvas 600 high the box is 80 high with its top at 508. Entry 7 then falls in column 1,
  // row 2: its swatch is at (162, 545) and its text at (181, 552).
  const bool twoColumns = canvasWidth >= 320;
  layout.columns = twoColumns ? 2 : 1;
  layout.rows = twoColumns ? 5 : 10;
  layout.boxWidth = twoColumns ? 286 : 146;
  layout.boxHeight = layout.rows * 15 + 5;
  layout.boxLeft = 12;
  layout.boxTop = canvasHeight - layout.boxHeight - 12;
  for (int i = 0; i < 10; ++i) {
    const int column = twoColumns ? i / 5 : 0;
    const int row = twoColumns ? i % 5 : i;
    const double x = column * 142 + 20;
    const double y = layout.boxTop + 15 + row * 15;
    MapLegendLayout::Entry& entry = layout.entries[static_cast<size_t>(i)];
    entry.swatchX = x;
    entry.swatchY = y - 8;
    entry.textX = x + 19;
    entry.textY = y - 1;
  }
  return layout;
}

void renderMapLegend(cairo_t* cr, double canvasWidth, double canvasHeight,
                     MapTranslate translate) {
  const MapLegendLayout layout = mapLegendLayout(canvasWidth, canvasHeight);
  const std::vector<OsmLegendEntry>& legend = osmLegendEntries();
  if (translate == nullptr) translate = mapUntranslated;

  cairo_save(cr);
  cairo_rectangle(cr, layout.boxLeft, layout.boxTop, layout.boxWidth, layout.boxHeight);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.88);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0.35, 0.37, 0.39, 0.8);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);
  // Stops at the shorter of the two lists, so a legend with fewer entries than the layout has
  // places leaves the rest of the box empty.
  for (size_t i = 0; i < layout.entries.size() && i < legend.size(); ++i) {
    const MapLegendLayout::Entry& entry = layout.entries[i];
    const OsmColor& swatch = legend[i].swatch;
    cairo_rectangle(cr, entry.swatchX, entry.swatchY, 13, 7);
    cairo_set_source_rgb(cr, swatch.r, swatch.g, swatch.b);
    cairo_fill(cr);
    // The legend is drawn on the canvas's long-lived context, which a text
    // cairo refuses would put into a lasting error state.
    const char* text = translate(legend[i].text);
    // A missing or malformed translation falls back to the untranslated text of the entry.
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
    // The lead byte fixes the length and gives the top bits of the code point. Bytes 0x80 to 0xBF
    // cannot lead, and 0xC0 and 0xC1 could only encode ASCII in two bytes, so all of these end in
    // the last branch.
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
    // A sequence cut off by the end of the text is invalid; the check also keeps the loop below
    // from reading past the end.
    if (i + length > n) return false;
    // Each following byte must have the form 10xxxxxx and adds six bits. E2 82 AC starts with 2,
    // becomes 0x82 and ends as 0x20AC.
    for (size_t k = 1; k < length; ++k) {
      if ((s[i + k] & 0xC0u) != 0x80u) return false;
      cp = (cp << 6) | (s[i + k] & 0x3Fu);
    }
    // Refuses characters written longer than needed (E0 80 80 decodes to 0), values above the
    // Unicode range (F4 90 80 80 gives 0x110000) and the surrogates, which UTF-8 does not allow.
    if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}
