// SPDX-License-Identifier: GPL-3.0-or-later
// Strokes recorded on the drawing thread and stroked in bands of rows on
// several threads at once.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <vector>

// The pen of a recorded line: a solid colour, its width, join and cap.
struct StrokePen {
  double r = 0, g = 0, b = 0, a = 1;
  double width = 2;
  cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
  cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
  double miterLimit = 10;

  // The pen `cr` strokes with now (its source taken as a solid colour).
  static StrokePen of(cairo_t* cr);
  void setOn(cairo_t* cr) const;
  // Pixels a stroke reaches beyond its points, antialiased edge included.
  double reach() const;
};

// A line recorded as cairo would be told it: moves, lines and the strokes
// between them. Stroking the record gives the pixels of those calls.
class StrokeRecord {
 public:
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  // Ends the stroke being recorded (cairo_stroke); the next line needs a move.
  void stroke();
  void clear();
  bool empty() const { return mPoints.empty(); }
  size_t points() const { return mPoints.size() / 3; }

  // Replays, ending each with cairo_stroke, the strokes that reach the rows
  // top .. bottom, each with those of its pieces (from a move to the next)
  // whose points come within `reach` pixels of them: the others cannot touch
  // those rows.
  void replay(cairo_t* cr, double top, double bottom, double reach) const;
  // Calls f(y) for every point's y.
  template <typename F>
  void forEachY(F f) const {
    for (size_t k = 1; k < mPoints.size(); k += 3) f(mPoints[k]);
  }

 private:
  struct Piece {
    size_t begin, end;  // triples of mPoints
    double low, high;   // the rows of its points
  };
  void closePiece();

  std::vector<double> mPoints;  // x, y, 1 for a move or 0 for a line
  std::vector<Piece> mPieces;
  std::vector<size_t> mStrokeEnds;  // the piece each stroke ends before
  size_t mOpen = 0;                 // where the piece being recorded begins
  double mLow = 0, mHigh = 0;       // its rows
};

// Strokes records[i] with pens[i] on `cr`, one after another. On an image
// surface drawn without a transformation or clip, the rows are cut into bands
// of about equal numbers of points and stroked on several threads at once,
// each band a surface of its own over its rows of the image: every pixel is
// the one stroking the whole records gives. `cr` keeps its path empty.
void strokeRecords(cairo_t* cr, const StrokeRecord* const* records, const StrokePen* pens,
                   size_t count);
// One record with the pen `cr` has now.
void strokeRecord(cairo_t* cr, const StrokeRecord& record);

// True when user space is device space, so that whole user pixels are device
// pixels (a dot image can be copied in place of drawing the dot, rows of the
// target are rows of user space).
bool identityMatrix(cairo_t* cr);

// Threads that stroke the bands at once: at most 8, and at most the cores.
unsigned strokeThreads();
// Sets that number (1: every record is stroked whole on the calling thread;
// 0: the default again), for comparisons.
void setStrokeThreads(unsigned threads);
