// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/StrokeBands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "threads.h"

// Keeps recorded lines as a flat list of points and paints them either whole on the calling thread
// or cut into bands of rows by several workers. Points gather into pieces, pieces into strokes,
// and each piece's range of y lets a replay skip what lies too far from the rows being painted.
// For bands, the points per row decide the borders, then each worker takes the next band from an
// atomic counter and paints it through a cairo context of its own. The workers only read the
// records and pens, so neither may change until the painting has ended.
StrokePen StrokePen::of(cairo_t* cr) {
  StrokePen pen;
  if (cairo_pattern_get_rgba(cairo_get_source(cr), &pen.r, &pen.g, &pen.b, &pen.a) !=
      CAIRO_STATUS_SUCCESS) {
    // A gradient or surface source has no single colour, so the pen falls back to opaque black.
    pen.r = pen.g = pen.b = 0;
    pen.a = 1;
  }
  pen.width = cairo_get_line_width(cr);
  pen.join = cairo_get_line_join(cr);
  pen.cap = cairo_get_line_cap(cr);
  pen.miterLimit = cairo_get_miter_limit(cr);
  return pen;
}

void StrokePen::setOn(cairo_t* cr) const {
  cairo_set_source_rgba(cr, r, g, b, a);
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, join);
  cairo_set_line_cap(cr, cap);
  cairo_set_miter_limit(cr, miterLimit);
}

// An upper bound, so that no piece is skipped wrongly: a miter tip can extend miterLimit half
// widths, a square cap's corner sqrt(2). The default pen gives 1 * 10 + 2 = 12.
double StrokePen::reach() const {
  double half = width / 2;
  if (join == CAIRO_LINE_JOIN_MITER) half *= std::max(1.0, miterLimit);
  if (cap == CAIRO_LINE_CAP_SQUARE) half *= std::sqrt(2.0);
  return half + 2;
}

void StrokeRecord::closePiece() {
  if (mPoints.size() == mOpen) return;
  // mOpen counts doubles while a piece counts points: nine doubles from mOpen 0 become the piece 0
  // .. 3.
  mPieces.push_back({mOpen / 3, mPoints.size() / 3, mLow, mHigh});
  mOpen = mPoints.size();
}

void StrokeRecord::moveTo(double x, double y) {
  closePiece();
  mLow = mHigh = y;
  mPoints.insert(mPoints.end(), {x, y, 1.0});
}

void StrokeRecord::lineTo(double x, double y) {
  if (mPoints.size() == mOpen) {
    mLow = mHigh = y;  // a line without a move starts a piece, as in cairo
  } else {
    mLow = std::min(mLow, y);
    mHigh = std::max(mHigh, y);
  }
  mPoints.insert(mPoints.end(), {x, y, 0.0});
}

void StrokeRecord::stroke() {
  closePiece();
  // A stroke that adds no piece is not noted, so the ends strictly increase.
  if (mPieces.size() > (mStrokeEnds.empty() ? 0 : mStrokeEnds.back()))
    mStrokeEnds.push_back(mPieces.size());
}

void StrokeRecord::clear() {
  mPoints.clear();
  mPieces.clear();
  mStrokeEnds.clear();
  // mLow and mHigh can stay stale, because the first point of the next piece sets both.
  mOpen = 0;
}

void StrokeRecord::replay(cairo_t* cr, double top, double bottom, double reach) const {
  // Carried from one stroke to the next, so each stroke resumes at the piece where the last one
  // ended.
  size_t piece = 0;
  auto strokeUpTo = [&](size_t end) {
    bool drawn = false;
    for (; piece < end; ++piece) {
      const Piece& p = mPieces[piece];
      if (p.high < top - reach || p.low > bottom + reach) continue;
      for (size_t i = p.begin; i < p.end; ++i) {
        const double* point = &mPoints[3 * i];
        if (point[2] != 0) {
          cairo_move_to(cr, point[0], point[1]);
        } else {
          // Also right for a piece that starts with a line: the path is empty there, and cairo
          // then treats the line as a move.
          cairo_line_to(cr, point[0], point[1]);
        }
      }
      drawn = true;
    }
    if (drawn) cairo_stroke(cr);
  };
  for (const size_t end : mStrokeEnds) strokeUpTo(end);
  // The pieces of a stroke not ended are stroked too, as cairo would at the
  // end of the drawing; one still being recorded is left for the next call.
  strokeUpTo(mPieces.size());
}

namespace {
std::atomic<unsigned> gStrokeThreads{0};
}

bool identityMatrix(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  double sx = 0, sy = 0;
  // The device scale is not part of the context's matrix, so it is checked separately.
  cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
  return m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && m.x0 == 0 && m.y0 == 0 &&
         sx == 1 && sy == 1;
}

unsigned strokeThreads() {
  const unsigned set = gStrokeThreads.load(std::memory_order_relaxed);
  // hardware_concurrency may return 0 when the number is unknown; the clamp makes that 1.
  return set > 0 ? set : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

void setStrokeThreads(unsigned threads) {
  gStrokeThreads.store(threads, std::memory_order_relaxed);
}

namespace {

void strokeRows(cairo_t* cr, const StrokeRecord* const* records, const StrokePen* pens,
                size_t count, double top, double bottom) {
  for (size_t i = 0; i < count; ++i) {
    if (records[i]->empty()) continue;
    pens[i].setOn(cr);
    records[i]->replay(cr, top, bottom, pens[i].reach());
  }
}

}  // namespace

void strokeRecords(cairo_t* cr, const StrokeRecord* const* records, const StrokePen* pens,
                   size_t count) {
  // A path left on the context would otherwise be painted with the first stroke.
  cairo_new_path(cr);
  cairo_surface_t* target = cairo_get_target(cr);
  const bool image = cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
                     cairo_surface_status(target) == CAIRO_STATUS_SUCCESS;
  const int width = image ? cairo_image_surface_get_width(target) : 0;
  const int height = image ? cairo_image_surface_get_height(target) : 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  const unsigned threads = strokeThreads();
  // Points in all: for a few hundred the threads cost more than they save.
  size_t points = 0;
  for (size_t i = 0; i < count; ++i) points += records[i]->points();
  if (!image || threads < 2 || height < 64 || points < 256 || !identityMatrix(cr) || x0 > 0 ||
      y0 > 0 || x1 < width || y1 < height) {
    cairo_save(cr);
    // With infinite bounds no piece is skipped.
    strokeRows(cr, records, pens, count, -HUGE_VAL, HUGE_VAL);
    cairo_restore(cr);
    cairo_new_path(cr);
    return;
  }
  // Points per row, then bands of about equal shares of them.
  std::vector<double> perRow(static_cast<size_t>(height) + 1, 0.0);
  for (size_t i = 0; i < count; ++i)
    records[i]->forEachY([&](double y) {
      if (!std::isfinite(y)) return;
      // Clamped before the cast, as converting a double outside int's range is undefined. Points
      // above or below the image count for its first or last row.
      const int row = static_cast<int>(std::clamp(std::floor(y), 0.0, height - 1.0));
      perRow[static_cast<size_t>(row)] += 1;
    });
  double total = 0;
  for (double n : perRow) total += 1 + n;
  // More bands than threads, so a worker that finishes early can take another.
  const int bands = static_cast<int>(threads) * 3;
  std::vector<int> borders{0};
  double sum = 0;
  for (int row = 0; row < height && static_cast<int>(borders.size()) < bands; ++row) {
    sum += 1 + perRow[static_cast<size_t>(row)];
    // At most one border per row, so no band is empty. With 64 rows of 4 points and 2 threads,
    // total is 321 and a share 53.5; the sum reaches 55 at row 10, which puts the first border at
    // 11.
    if (sum >= total * static_cast<double>(borders.size()) / bands) borders.push_back(row + 1);
  }
  if (borders.back() < height) borders.push_back(height);

  // Pending drawing must reach the pixels before the workers write to them directly; mark_dirty
  // afterwards tells cairo that they changed.
  cairo_surface_flush(target);
  unsigned char* data = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  const cairo_format_t format = cairo_image_surface_get_format(target);
  const cairo_operator_t op = cairo_get_operator(cr);
  const cairo_antialias_t antialias = cairo_get_antialias(cr);
  const double tolerance = cairo_get_tolerance(cr);
  std::atomic<size_t> next{0};
  auto work = [&]() {
    for (size_t band = next++; band + 1 < borders.size(); band = next++) {
      const int top = borders[band], bottom = borders[band + 1];
      // The bands share the image's memory and stride but no rows, so no two workers write the
      // same pixel.
      cairo_surface_t* rows = cairo_image_surface_create_for_data(
          data + static_cast<ptrdiff_t>(top) * stride, format, width, bottom - top, stride);
      cairo_t* context = cairo_create(rows);
      // Keeps the records' coordinates valid: in a band starting at row 11, y = 15 lands on its
      // row 4.
      cairo_translate(context, 0, -top);
      cairo_set_operator(context, op);
      cairo_set_antialias(context, antialias);
      cairo_set_tolerance(context, tolerance);
      strokeRows(context, records, pens, count, top, bottom);
      cairo_destroy(context);
      cairo_surface_finish(rows);
      cairo_surface_destroy(rows);
    }
  };
  runOnThreads(threads, work);
  cairo_surface_mark_dirty(target);
}

void strokeRecord(cairo_t* cr, const StrokeRecord& record) {
  const StrokeRecord* records[] = {&record};
  const StrokePen pens[] = {StrokePen::of(cr)};
  strokeRecords(cr, records, pens, 1);
}
