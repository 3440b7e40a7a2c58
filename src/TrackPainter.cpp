// Index of this file:
// [SECTION] Helpers
// [SECTION] Track canvas
// [SECTION] Graph arithmetic
// [SECTION] Statistics graph
#include "TrackPainter.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include "Track.h"
#include "TrackProjection.h"
#include "WayPoint.h"
#include "gpsmath.h"

//-----------------------------------------------------------------------------
// [SECTION] Helpers
//-----------------------------------------------------------------------------

namespace {

constexpr double kTwoPi = 2 * 3.141592653589793;
constexpr int kSegmentsPerStroke = 128;  // keeps cairo's paths short
constexpr double kMinStepSquared = 1e-8; // points closer than 1e-4 px are dropped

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
  // The image is shifted so that its own corner falls on (left, top), and the rectangle covers
  // exactly its size. A flag 16 x 24 at (100, 50) is painted from (92, 26).
  cairo_set_source_surface(cr, flag, left, top);
  cairo_rectangle(cr, left, top, w, h);
  cairo_fill(cr);
}

// A filled circle with an outline of width 1.
void drawDot(cairo_t* cr, double x, double y, double radius, double fr, double fg, double fb,
             double or_, double og, double ob) {
  // Drops any leftover path first; with a current point set, cairo_arc would draw a line from
  // there to the circle.
  cairo_new_path(cr);
  cairo_arc(cr, x, y, radius, 0, kTwoPi);
  cairo_set_source_rgb(cr, fr, fg, fb);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, or_, og, ob);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// The sign is tested before the cast, since a negative index would turn into a huge unsigned
// number. Callers use negative or outdated indices as "not set".
bool validIndex(int index, size_t count) {
  return index >= 0 && static_cast<size_t>(index) < count;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Track canvas
//-----------------------------------------------------------------------------

bool TrackPainter::drawCanvas(cairo_t* cr, int width, int height, const TrackScene& scene,
                              const MapPainter& map) {
  // Later elements cover earlier ones, so the order of the blocks is the stacking order. A false
  // result means that only background and grid were painted, for want of a projection or of
  // points.
  const double W = width;
  const double H = height;

  // Background and grid.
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

  const TrackProjection* projection = scene.projection;
  if (!projection) return false;
  const Track& track = projection->track();
  const size_t n = track.getWayPointCount();
  if (n == 0) return false;

  // The restore undoes the callback's changes to the drawing state, but cairo does not save the
  // path with it, so what is left of that is cleared separately.
  if (scene.showMap && map) {
    cairo_save(cr);
    map(cr);
    cairo_restore(cr);
    cairo_new_path(cr);
  }

  // Every point once through the point form; the elements below share it.
  mXY.resize(2 * n);
  // x and y of point i lie at 2i and 2i + 1. The buffer is a member, so later frames reuse its
  // storage; its contents belong to the current call only.
  for (size_t i = 0; i < n; ++i) projection->project(i, mXY[2 * i], mXY[2 * i + 1], true);
  auto px = [this](size_t i) { return mXY[2 * i]; };
  auto py = [this](size_t i) { return mXY[2 * i + 1]; };

  // Height lines from each point down to the ground level of the view.
  if (scene.showHeight) {
    cairo_set_source_rgba(cr, 0.30, 0.34, 0.38, 0.42);
    cairo_set_line_width(cr, 1);
    const double ground = projection->groundElevation();
    int lines = 0;
    for (size_t i = 0; i < n; ++i) {
      const WayPoint* point = track.getWayPoint(static_cast<long>(i));
      double gx = 0, gy = 0;
      projection->project(point->getLatitude(), point->getLongitude(), ground, gx, gy, true);
      if (!finite(px(i), py(i)) || !finite(gx, gy)) continue;
      cairo_move_to(cr, px(i), py(i));
      cairo_line_to(cr, gx, gy);
      // Long paths are stroked in portions. The stroke after the loop paints what is left, and
      // does nothing on an empty path.
      if (++lines == kSegmentsPerStroke) {
        cairo_stroke(cr);
        lines = 0;
      }
    }
    cairo_stroke(cr);
  }

  // Track line, in strokes of at most 128 segments. A first point that is not
  // finite cannot start the path; the first finite one does.
  cairo_set_source_rgb(cr, 0.08, 0.38, 0.70);
  cairo_set_line_width(cr, 2.5);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  size_t start = 0;
  while (start < n && !finite(px(start), py(start))) ++start;
  if (start < n) {
    double lastX = px(start), lastY = py(start);
    cairo_move_to(cr, lastX, lastY);
    int segments = 0;
    for (size_t i = start + 1; i < n; ++i) {
      const double x = px(i), y = py(i);
      if (!finite(x, y)) continue;
      // The distance is measured from the last point drawn, not from the one before, so many tiny
      // steps add up and are drawn once they amount to enough.
      const double dx = x - lastX, dy = y - lastY;
      if (dx * dx + dy * dy < kMinStepSquared) continue;
      cairo_line_to(cr, x, y);
      lastX = x;
      lastY = y;
      // The stroke clears the path, so the next portion has to start again where this one ended,
      // or the line would show a gap.
      if (++segments == kSegmentsPerStroke) {
        cairo_stroke(cr);
        cairo_move_to(cr, lastX, lastY);
        segments = 0;
      }
    }
    cairo_stroke(cr);
  }

  const bool haveA = validIndex(scene.markA, n);
  const bool haveB = validIndex(scene.markB, n);
  // The 0 is only a filler for a marker that is not set; a and b may be used only together with
  // haveA and haveB.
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

  // Point dots. A dot wholly outside the canvas would paint nothing.
  if (scene.showWaypoints) {
    // Radius plus some slack for the outline, half of whose width lies outside the circle. The
    // test below is written as a negated "inside", so a NaN position fails it and is skipped too.
    const double reach = 3.5 + 1;
    for (size_t i = 0; i < n; ++i) {
      const double x = px(i), y = py(i);
      if (!(x > -reach && x < W + reach && y > -reach && y < H + reach)) continue;
      drawDot(cr, x, y, 3.5, 0.10, 0.32, 0.60, 0.95, 0.98, 1.0);
    }
  }

  // A-B section, in track order whichever marker comes first.
  if (haveA && haveB) {
    // Markers at 7 and 3 give the section 3 to 7, both ends included.
    const size_t begin = std::min(a, b), end = std::max(a, b);
    cairo_new_path(cr);
    for (size_t i = begin; i <= end; ++i) {
      // A point that is not finite is left out and its neighbours are joined directly. The current
      // point, not the index, decides between move and line, so the section may also begin with
      // such points.
      if (!finite(px(i), py(i))) continue;
      if (cairo_has_current_point(cr))
        cairo_line_to(cr, px(i), py(i));
      else
        cairo_move_to(cr, px(i), py(i));
    }
    cairo_set_source_rgb(cr, 0.82, 0.12, 0.10);
    cairo_set_line_width(cr, 4);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The line has to be stroked before the dots, because drawDot starts by discarding the current
    // path.
    cairo_stroke(cr);
    const double reach = 4 + 1;
    for (size_t i = begin; i <= end; ++i) {
      const double x = px(i), y = py(i);
      if (!(x > -reach && x < W + reach && y > -reach && y < H + reach)) continue;
      drawDot(cr, x, y, 4, 0.82, 0.12, 0.10, 1.0, 0.92, 0.90);
    }
  }

  // Cursor.
  if (scene.freeCursorMode) {
    double x = 0, y = 0;
    projection->project(scene.freeLatitude, scene.freeLongitude, projection->groundElevation(), x,
                        y, true);
    if (finite(x, y)) {
      cairo_new_path(cr);
      cairo_move_to(cr, x - 9, y);
      cairo_line_to(cr, x + 9, y);
      cairo_move_to(cr, x, y - 9);
      cairo_line_to(cr, x, y + 9);
      // Without a new subpath the arc would be joined to the end of the crosshair by a line.
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, 5, 0, kTwoPi);
      cairo_set_source_rgb(cr, 0.92, 0.32, 0.10);
      cairo_set_line_width(cr, 2.5);
      cairo_stroke(cr);
    }
  } else if (validIndex(scene.cursor, n)) {
    const size_t c = static_cast<size_t>(scene.cursor);
    if (finite(px(c), py(c))) {
      cairo_new_path(cr);
      cairo_arc(cr, px(c), py(c), 7, 0, kTwoPi);
      cairo_set_source_rgb(cr, 1.0, 0.72, 0.05);
      cairo_set_line_width(cr, 3);
      cairo_stroke(cr);
    }
  }

  // Marker flags.
  if (haveA) drawFlag(cr, scene.flagA, px(a), py(a));
  if (haveB) drawFlag(cr, scene.flagB, px(b), py(b));
  return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Graph arithmetic
//-----------------------------------------------------------------------------

namespace TrackGraph {

// Mode 0 gives the height; other modes give the speed over the segment that ends at this point.
// The first point has no such segment and counts as 0.
double valueAt(const Track& track, size_t index, int mode) {
  if (mode == 0) return track.getWayPoint(static_cast<long>(index))->getElevation();
  if (index == 0) return 0;
  return gpsmath::segmentSpeedKmh(*track.getWayPoint(static_cast<long>(index - 1)),
                                  *track.getWayPoint(static_cast<long>(index)));
}

std::string formatValue(double value, int mode) {
  std::ostringstream text;
  // The classic locale keeps a point as decimal sign whatever the global locale is. 12.34 becomes
  // "12 m" in mode 0 and "12.3 km/h" otherwise.
  text.imbue(std::locale::classic());
  text << std::fixed << std::setprecision(mode == 0 ? 0 : 1) << value
       << (mode == 0 ? " m" : " km/h");
  return text.str();
}

Range rangeOf(const double* values, size_t count) {
  Range range;
  if (count == 0) return range;
  range.minimum = range.maximum = values[0];
  for (size_t i = 1; i < count; ++i) {
    range.minimum = std::min(range.minimum, values[i]);
    range.maximum = std::max(range.maximum, values[i]);
  }
  // sampleY divides by the span, so it is kept at 1 or more. A track at a constant 200 m gets span
  // 1 and appears as a level line at the bottom; a range of 0.5 m fills only half of the height.
  range.span = std::max(1.0, range.maximum - range.minimum);
  return range;
}

double sampleX(size_t index, size_t count, double width) {
  // The first sample falls on the left inset and the last on the right one. With a single sample
  // the divisor is 1 instead of 0 and the sample stays at the left.
  const double last = count > 1 ? static_cast<double>(count - 1) : 1.0;
  return (width - 2 * kInset) * static_cast<double>(index) / last + kInset;
}

double sampleY(double value, const Range& range, double height) {
  // Canvas y grows downwards, so the minimum lies at height - kInset and larger values move up,
  // reaching kInset when the difference equals the span.
  return (height - kInset) - (value - range.minimum) * (height - 2 * kInset) / range.span;
}

LabelPosition clampLabel(LabelPosition at, double textWidth, double width, double height) {
  // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
  // not allow, when the canvas is smaller than the text. With width 200 and a text 60 wide, x
  // stays between 4 and 130.
  at.x = std::clamp(at.x, 4.0, std::max(4.0, width - textWidth - 10));
  at.y = std::clamp(at.y, 13.0, std::max(13.0, height - 5));
  return at;
}

LabelPosition cursorLabel(double cursorX, double cursorY, double textWidth, double maxTextWidth,
                          double width, double height) {
  LabelPosition at;
  // The label stands right of the cursor line if it fits, otherwise left. On a graph 300 wide, a
  // text of 80 at cursor 250 would need 344, so it starts at 163.
  at.x = cursorX + textWidth + 14 < width ? cursorX + 7 : cursorX - textWidth - 7;
  at.y = cursorY - 6;
  // The overlap test uses the position after clamping, as drawStatLabel will clamp it again. The
  // numbers mirror that function and the call that draws the maximum label at (7, 14): its box
  // ends 3 right of the text and spans y from 2 to 18. A cursor label in the way moves to y = 32,
  // where its box starts at 20. Changes there must be repeated here.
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

double textWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.width;
}

// One label: a translucent white box and the text on it, kept on the canvas.
void drawStatLabel(cairo_t* cr, const std::string& text, double x, double y, double width,
                   double height) {
  // Measures with the font selected on the context, so the caller has to set it first.
  const double w = textWidth(cr, text);
  const TrackGraph::LabelPosition at = TrackGraph::clampLabel({x, y}, w, width, height);
  cairo_rectangle(cr, at.x - 3, at.y - 12, w + 6, 16);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.88);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.12, 0.13, 0.14);
  cairo_move_to(cr, at.x, at.y);
  cairo_show_text(cr, text.c_str());
  // Showing text leaves a current point behind, which would otherwise become part of the next
  // path.
  cairo_new_path(cr);
}

}  // namespace

bool TrackPainter::drawGraph(cairo_t* cr, int width, int height, const GraphScene& scene) {
  // Unlike drawCanvas, this returns before painting the background, so without a track the canvas
  // keeps its former content.
  if (!scene.track || scene.track->getWayPointCount() == 0) return false;
  const Track& track = *scene.track;
  const size_t n = track.getWayPointCount();
  const double SW = width;
  const double SH = height;
  using namespace TrackGraph;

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

  // Primary series: height, or speed in the speed mode.
  const int primary = scene.mode == 2 ? 0 : scene.mode;
  mPrimary.resize(n);
  for (size_t i = 0; i < n; ++i) mPrimary[i] = valueAt(track, i, primary);
  const Range range = rangeOf(mPrimary.data(), n);
  // The line starts in the lower left corner of the plot, so a vertical stroke leads up to the
  // first sample if that is above the minimum.
  cairo_move_to(cr, kInset, SH - kInset);
  for (size_t i = 0; i < n; ++i)
    cairo_line_to(cr, sampleX(i, n, SW), sampleY(mPrimary[i], range, SH));
  cairo_set_source_rgb(cr, 0.12, 0.42, 0.68);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);

  // Secondary series: the speed on its own scale, in the combined mode.
  Range speedRange;
  if (scene.mode == 2) {
    // Filled in mode 2 only; in other modes it may still hold values of an earlier call, so the
    // cursor text reads it under the same condition.
    mSecondary.resize(n);
    for (size_t i = 0; i < n; ++i) mSecondary[i] = valueAt(track, i, 1);
    speedRange = rangeOf(mSecondary.data(), n);
    cairo_move_to(cr, sampleX(0, n, SW), sampleY(mSecondary[0], speedRange, SH));
    for (size_t i = 1; i < n; ++i)
      cairo_line_to(cr, sampleX(i, n, SW), sampleY(mSecondary[i], speedRange, SH));
    cairo_set_source_rgb(cr, 0.82, 0.30, 0.12);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  }

  // Labels.
  cairo_save(cr);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 11);
  // Built before the cursor block, which needs its width to keep the two labels apart. The font is
  // selected even earlier, because both texts are measured with it.
  std::string maxText = scene.maxText + formatValue(range.maximum, primary);
  if (scene.mode == 2) maxText += " / " + formatValue(speedRange.maximum, 1);

  std::string cursorText;
  LabelPosition cursorAt;
  if (validIndex(scene.cursor, n)) {
    const size_t c = static_cast<size_t>(scene.cursor);
    const double cursorX = sampleX(c, n, SW);
    cairo_move_to(cr, cursorX, 0);
    cairo_line_to(cr, cursorX, SH);
    cairo_set_source_rgb(cr, 0.90, 0.55, 0.05);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    const double value = mPrimary[c];
    cursorText = formatValue(value, primary);
    if (scene.mode == 2) cursorText += " / " + formatValue(mSecondary[c], 1);
    cursorAt = cursorLabel(cursorX, sampleY(value, range, SH), textWidth(cr, cursorText),
                           textWidth(cr, maxText), SW, SH);
  }
  // Drawn after the cursor line so that the label boxes cover it and the texts stay readable.
  drawStatLabel(cr, maxText, 7, 14, SW, SH);
  if (!cursorText.empty()) drawStatLabel(cr, cursorText, cursorAt.x, cursorAt.y, SW, SH);
  cairo_restore(cr);
  return true;
}
