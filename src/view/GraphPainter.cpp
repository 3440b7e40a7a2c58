// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/GraphPainter.h"

#include <algorithm>
#include <cmath>

#include "gpx/Track.h"
#include "view/GraphAxis.h"
#include "view/KeptPicture.h"

GraphPainter::~GraphPainter() {
  if (mGraphImage) cairo_surface_destroy(mGraphImage);
}

GraphAxis::Plot GraphPainter::plot(int width, int height) const {
  if (mPlotSize == std::make_pair(width, height)) return mPlot;
  return TrackGraph::plotArea(width, height);
}

namespace {

// Adds the samples of a series to the path: each as it is while there are
// few per pixel column; beyond two per column on average, per column only the
// first, the lowest, the highest and the last sample, in their order. The
// line then covers the same pixels, since within a column it runs between
// those values anyway, at a cost that no longer grows with the point count.
// Each segment of the track is a piece of its own: its first finite sample
// (after the first segment) starts with a move, so no line crosses a gap.
void addSeries(cairo_t* cr, const Track& track, const double* values, const double* xs,
               size_t n, const TrackGraph::Range& range, const GraphAxis::Plot& plot,
               TrackGraph::CurveColumns& curve) {
  using TrackGraph::sampleY;
  const double plotWidth = std::max(1.0, plot.right - plot.left);
  double lastX = 0, lastY = 0;
  bool jump = false;  // the next finite sample starts a new piece
  auto add = [&](size_t i) {
    if (!std::isfinite(values[i]) || !std::isfinite(xs[i])) return;
    const double x = xs[i], y = sampleY(values[i], range, plot);
    const bool first = jump || !cairo_has_current_point(cr);
    if (jump) {
      cairo_move_to(cr, x, y);
    } else {
      cairo_line_to(cr, x, y);
    }
    curve.addLine(first ? x : lastX, first ? y : lastY, x, y);
    lastX = x;
    lastY = y;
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
// ticks in the bottom margin, the value ticks in the left margin (the right
// one for the second series).
void drawTickLabel(cairo_t* cr, const std::string& text, double x, double baseline,
                   double alignment, double width, bool secondary = false, bool grey = false,
                   double minLeft = 2) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  const double w = extents.x_advance;
  const double left = std::clamp(x - alignment * w, minLeft, std::max(minLeft, width - w - 2));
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

// The value axis of a series: round values of the shown unit, placed by the
// series' own values.
std::vector<GraphAxis::Tick> valueTicks(const TrackGraph::Range& range, int mode, double pixels,
                                        const std::string& point, UnitSystem system) {
  using namespace TrackGraph;
  const double scale = unitScale(mode, system);
  std::vector<GraphAxis::Tick> ticks =
      GraphAxis::valueTicks(range.minimum * scale, (range.minimum + range.span) * scale, pixels,
                            unitOf(mode, system), 26, point);
  for (GraphAxis::Tick& tick : ticks) tick.value /= scale;
  return ticks;
}

double widestTick(cairo_t* cr, const std::vector<GraphAxis::Tick>& ticks) {
  double widest = 0;
  for (const GraphAxis::Tick& tick : ticks) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, tick.text.c_str(), &extents);
    widest = std::max(widest, extents.x_advance);
  }
  return widest;
}

// The value labels in the margin beside the plot, right-aligned against its
// left edge (left-aligned after its right edge for the second series), each
// at a short tick mark on the edge.
void drawValueTicks(cairo_t* cr, const std::vector<GraphAxis::Tick>& ticks,
                    const TrackGraph::Range& range, const GraphAxis::Plot& plot, double width,
                    double height, bool rightSide) {
  using namespace TrackGraph;
  for (const GraphAxis::Tick& tick : ticks) {
    const double y = sampleY(tick.value, range, plot);
    const double baseline = y + 3;
    if (baseline - 8 < 1 || baseline > height - 4) continue;
    const double edge = rightSide ? plot.right : plot.left;
    cairo_move_to(cr, rightSide ? edge : edge - 5, y);
    cairo_line_to(cr, rightSide ? edge + 5 : edge, y);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.55, 0.57, 0.60);
    cairo_stroke(cr);
    drawTickLabel(cr, tick.text, rightSide ? edge + 7 : edge - 7, baseline, rightSide ? 0 : 1,
                  width, rightSide);
  }
}

}  // namespace

// Background, grid, axes and the series: everything of the graph that the
// cursor does not change. Leaves the ranges in mRange and mSpeedRange, the
// points' graph x in mSampleX and what the series take from the points in mSeries.
void GraphPainter::drawGraphSeries(cairo_t* cr, int width, int height, const Track& track,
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

  // A track without a single value of the mode (no usable time stamps for the
  // speeds, no sensor of that kind) gets no series at all rather than a line
  // along the bottom.
  const int primary = mode == kHeightSpeed ? kHeight : mode;
  const bool drawPrimary = !(mSpeedless && primary != kHeight);
  const bool drawSecondary = mode == kHeightSpeed && !mSpeedless;
  mRange = rangeOf(mSeries.primary.data(), n);
  mSpeedRange = Range();
  if (drawSecondary) mSpeedRange = rangeOf(mSeries.secondary.data(), n);

  // The value labels decide the margins, and the margins the plot: its
  // height first, where the labels are spaced, with the plain insets.
  cairo_save(cr);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 9);
  const GraphAxis::Plot inner = plotArea(SW, SH);
  std::vector<GraphAxis::Tick> leftTicks, rightTicks;
  if (drawPrimary)
    leftTicks = valueTicks(mRange, primary, inner.bottom - inner.top, mDecimalPoint, mUnits.system);
  if (drawSecondary)
    rightTicks =
        valueTicks(mSpeedRange, kSpeed, inner.bottom - inner.top, mDecimalPoint, mUnits.system);
  mPlot = plotArea(SW, SH, widestTick(cr, leftTicks), widestTick(cr, rightTicks));
  mPlotSize = {width, height};
  cairo_restore(cr);
  const GraphAxis::Plot& plot = mPlot;

  mSampleX.resize(n);
  for (size_t i = 0; i < n; ++i) {
    mSampleX[i] = mAxisKind == GraphAxis::kPoints ? sampleX(i, n, plot)
                                                  : GraphAxis::pixelX(positions[i], extent, plot);
  }

  // Background and grid.
  cairo_new_path(cr);
  cairo_set_source_rgb(cr, 0.98, 0.98, 0.98);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.86, 0.88, 0.90);
  cairo_set_line_width(cr, 2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  for (int y = 20; y < height; y += 25) {
    cairo_move_to(cr, plot.left, y);
    cairo_line_to(cr, plot.right, y);
  }
  cairo_stroke(cr);

  // The x-axis: a light line at every tick.
  const double last = extent.minimum + (mAxisKind == GraphAxis::kPoints
                                            ? std::max(1.0, extent.maximum - extent.minimum)
                                            : extent.span);
  std::vector<GraphAxis::Tick> xTicks;
  if (n > 1)
    xTicks = GraphAxis::xTicks(mAxisKind, extent.minimum, extent.maximum, plot.right - plot.left,
                               80, mDecimalPoint, mUnits.system);
  auto tickX = [&](double value) {
    return plot.left + (value - extent.minimum) / (last - extent.minimum) * (plot.right - plot.left);
  };
  cairo_set_source_rgb(cr, 0.91, 0.92, 0.94);
  cairo_set_line_width(cr, 1);
  for (const GraphAxis::Tick& tick : xTicks) {
    const double x = std::round(tickX(tick.value)) + 0.5;
    cairo_move_to(cr, x, plot.top);
    cairo_line_to(cr, x, plot.bottom);
  }
  cairo_stroke(cr);

  // Tick labels of both axes, in the margins, so that no line crosses a label.
  cairo_save(cr);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 9);
  // The x labels stay under the plot: none starts under the value labels.
  for (const GraphAxis::Tick& tick : xTicks)
    drawTickLabel(cr, tick.text, tickX(tick.value), SH - 1, 0.5, SW, false, true, plot.left - 2);
  drawValueTicks(cr, leftTicks, mRange, plot, SW, SH, false);
  drawValueTicks(cr, rightTicks, mSpeedRange, plot, SW, SH, true);
  cairo_restore(cr);

  mCurve = CurveColumns(static_cast<size_t>(std::max(0, width)));
  // Primary series.
  if (drawPrimary) {
    cairo_new_path(cr);  // no current point: the first sample starts the line
    addSeries(cr, track, mSeries.primary.data(), mSampleX.data(), n, mRange, plot, mCurve);
    cairo_set_source_rgb(cr, 0.12, 0.42, 0.68);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  }

  // Secondary series: the speed on its own scale, in the combined mode.
  if (drawSecondary) {
    cairo_new_path(cr);  // no current point: the first sample starts the line
    addSeries(cr, track, mSeries.secondary.data(), mSampleX.data(), n, mSpeedRange, plot, mCurve);
    cairo_set_source_rgb(cr, 0.82, 0.30, 0.12);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  }
}

void GraphPainter::offerGraphSeries(TrackGraph::Series series) {
  mOfferedSeries = std::move(series);
}

bool GraphPainter::drawGraph(cairo_t* cr, int width, int height, const GraphScene& scene) {
  if (!scene.track || scene.track->getWayPointCount() == 0) return false;
  const Track& track = *scene.track;
  const size_t n = track.getWayPointCount();
  const double SW = width;
  const double SH = height;
  using namespace TrackGraph;

  // The part the cursor does not change is drawn once per track, mode, axis
  // and size, and copied after that.
  mDecimalPoint = scene.decimalPoint;
  mUnits = scene.units;
  bool copied = false;
  if (keepsPictures(cr)) {
    const GraphCacheKey key{&track,         n,      scene.mode,     scene.axis,
                            width,          height, scene.revision,
                            cairo_image_surface_get_format(cairo_get_target(cr)),
                            scene.decimalPoint, scene.units};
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
                                                    primary, point, scene.units);
  if (scene.mode == kHeightSpeed)
    maxText += " / " + formatValue(mSpeedless ? noSpeed : mSpeedRange.maximum, kSpeed, point,
                                   scene.units);

  // The maximum label at the plot's top left, clear of the value labels.
  const LabelPosition maxAt = clampLabel({mPlot.left + 4, 14}, textWidth(cr, maxText), SW, SH);
  std::string cursorLine;
  LabelPosition cursorAt;
  const bool haveCursor = scene.cursor >= 0 && static_cast<size_t>(scene.cursor) < n;
  if (haveCursor && std::isfinite(mSampleX[static_cast<size_t>(scene.cursor)])) {
    const size_t c = static_cast<size_t>(scene.cursor);
    const double cursorX = mSampleX[c];
    cairo_new_path(cr);
    cairo_move_to(cr, cursorX, 0);
    cairo_line_to(cr, cursorX, SH);
    cairo_set_source_rgb(cr, 0.90, 0.55, 0.05);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    const double value = valueAt(track, c, primary);
    cursorLine =
        cursorText(track, c, scene.mode, scene.axis, mSeries.metres[c], point, scene.units);
    // A point without a value (no speed there) keeps its label at the bottom.
    const double labelValue = std::isfinite(value) ? value : mRange.minimum;
    const double w = textWidth(cr, cursorLine);
    cursorAt = cursorLabel(cursorX, sampleY(labelValue, mRange, mPlot), w, mPlot,
                           labelBox(maxAt, textWidth(cr, maxText)), mCurve);
  }
  drawStatLabel(cr, maxText, maxAt.x, maxAt.y, SW, SH);
  if (mSpeedless) {
    // The note in the middle of the graph, saying why the speeds are missing.
    const double w = textWidth(cr, scene.noSpeedText);
    drawStatLabel(cr, scene.noSpeedText, (SW - w) / 2, SH / 2 + 4, SW, SH);
  }
  if (!cursorLine.empty()) drawStatLabel(cr, cursorLine, cursorAt.x, cursorAt.y, SW, SH);
  cairo_restore(cr);
  return true;
}
