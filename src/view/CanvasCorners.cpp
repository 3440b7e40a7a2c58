// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/CanvasCorners.h"

#include <algorithm>
#include <cmath>

// Picks corners for the legend and the colour scale by testing their boxes against a coarse grid
// of the cells the track covers. The track's points go through CanvasFootprint::add in drawing
// order, since each call may draw a segment from the point before, and flags go through addBox.
// Marks are never cleared, so the footprint has to be complete before planCorners asks free()
// about the boxes that cornerBox places. The canvas size passed to planCorners must be the one the
// footprint was built with, because the boxes are placed by the first and tested against the
// second.
CanvasBox cornerBox(CanvasCorner corner, double width, double height, double canvasWidth,
                    double canvasHeight) {
  CanvasBox box{0, 0, width, height};
  switch (corner) {
    case CanvasCorner::TopLeft:
      box.left = kCornerGap;
      box.top = kCornerGap;
      break;
    case CanvasCorner::BottomLeft:
      box.left = kCornerGap;
      box.top = canvasHeight - height - kCornerGap;
      break;
    case CanvasCorner::TopRight:
      // A box 100 wide on a canvas 400 wide starts at 400 - 100 - 12 = 288. A box too large for
      // the canvas gets a negative position, which free() turns down.
      box.left = canvasWidth - width - kCornerGap;
      box.top = kCornerTopRight;
      break;
    case CanvasCorner::BottomRight:
      box.left = canvasWidth - width - kCornerGap;
      box.top = canvasHeight - height - kCornerBottomRight;
      break;
    case CanvasCorner::None: break;
  }
  return box;
}

// Rounding up keeps a partly covered last cell: 100 pixels make 13 columns of 8. At least one row
// and column exist even for an empty canvas, so the clamps on cell indices have a valid range.
// mCells relies on being declared after mColumns and mRows.
CanvasFootprint::CanvasFootprint(double canvasWidth, double canvasHeight)
    : mColumns(std::max(1, static_cast<int>(std::ceil(canvasWidth / kCell)))),
      mRows(std::max(1, static_cast<int>(std::ceil(canvasHeight / kCell)))),
      mWidth(canvasWidth),
      mHeight(canvasHeight),
      mCells(static_cast<size_t>(mColumns) * static_cast<size_t>(mRows), 0) {}

void CanvasFootprint::markCells(double left, double top, double right, double bottom) {
  // Only what reaches the canvas; the rest marks nothing.
  if (!(right >= 0 && bottom >= 0 && left <= mWidth && top <= mHeight)) return;
  // The rectangle may stick out of the canvas, so its indices are pulled back to the edge cells.
  const int c0 = std::clamp(static_cast<int>(std::floor(left / kCell)), 0, mColumns - 1);
  const int c1 = std::clamp(static_cast<int>(std::floor(right / kCell)), 0, mColumns - 1);
  const int r0 = std::clamp(static_cast<int>(std::floor(top / kCell)), 0, mRows - 1);
  const int r1 = std::clamp(static_cast<int>(std::floor(bottom / kCell)), 0, mRows - 1);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) mCells[static_cast<size_t>(r) * mColumns + c] = 1;
}

void CanvasFootprint::add(double x, double y, bool jump) {
  // Forgetting the last point makes the next finite one start a new line, so no segment bridges
  // the gap.
  if (!std::isfinite(x) || !std::isfinite(y)) {
    mHaveLast = false;
    return;
  }
  if (!mHaveLast || jump) {
    markCells(x - kReach, y - kReach, x + kReach, y + kReach);
  } else {
    // Clip the segment to the canvas (with the reach) and step along it in
    // half cells, marking the cells around each step.
    double ax = mLastX, ay = mLastY, bx = x, by = y;
    // The clip rectangle is larger than the canvas by the reach and one cell, so a line running
    // just outside still marks the edge cells it reaches into.
    const double lo = -kReach - kCell, hiX = mWidth + kReach + kCell,
                 hiY = mHeight + kReach + kCell;
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    // Liang-Barsky clipping: the point at fraction t of the segment is within edge k while p[k] *
    // t <= q[k]. Negative p raises the entry t0, positive p lowers the exit t1. On a canvas 100
    // wide, a line from x -113 to 87 has t0 = -100 / -200 = 0.5 and so starts at x -13.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - lo, hiX - ax, ay - lo, hiY - ay};
    bool inside = true;
    for (int k = 0; k < 4 && inside; ++k) {
      // The segment runs parallel to this edge: it lies wholly beyond it or is not limited by it.
      if (p[k] == 0) {
        if (q[k] < 0) inside = false;
      } else {
        const double t = q[k] / p[k];
        if (p[k] < 0) {
          t0 = std::max(t0, t);
        } else {
          t1 = std::min(t1, t);
        }
      }
    }
    if (inside && t0 <= t1) {
      const double sx = ax + t0 * dx, sy = ay + t0 * dy;
      const double ex = ax + t1 * dx, ey = ay + t1 * dy;
      const double length = std::hypot(ex - sx, ey - sy);
      // Steps are at most 4 pixels apart and each marks a square 10 pixels wide, so the squares
      // overlap and leave no gap. At least one step avoids dividing by zero for a repeated point.
      const int steps = std::max(1, static_cast<int>(std::ceil(length / (kCell / 2))));
      for (int s = 0; s <= steps; ++s) {
        const double f = static_cast<double>(s) / steps;
        const double px = sx + (ex - sx) * f, py = sy + (ey - sy) * f;
        markCells(px - kReach, py - kReach, px + kReach, py + kReach);
      }
    }
  }
  // The unclipped point is kept, so the next segment starts from its true position.
  mHaveLast = true;
  mLastX = x;
  mLastY = y;
}

// Leaves the last point alone, so it can be called between two points of a line, and adds no reach
// around the box.
void CanvasFootprint::addBox(const CanvasBox& box) {
  markCells(box.left, box.top, box.right(), box.bottom());
}

bool CanvasFootprint::free(const CanvasBox& box) const {
  // A box that sticks out of the canvas is never free, even over unmarked cells.
  if (box.left < 0 || box.top < 0 || box.right() > mWidth || box.bottom() > mHeight) return false;
  const int c0 = std::clamp(static_cast<int>(std::floor(box.left / kCell)), 0, mColumns - 1);
  const int c1 = std::clamp(static_cast<int>(std::floor(box.right() / kCell)), 0, mColumns - 1);
  const int r0 = std::clamp(static_cast<int>(std::floor(box.top / kCell)), 0, mRows - 1);
  const int r1 = std::clamp(static_cast<int>(std::floor(box.bottom() / kCell)), 0, mRows - 1);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      if (mCells[static_cast<size_t>(r) * mColumns + c]) return false;
  return true;
}

CornerPlan planCorners(const CanvasFootprint& footprint, double canvasWidth, double canvasHeight,
                       double legendWidth, double legendHeight, double scaleWidth,
                       double scaleHeight) {
  using C = CanvasCorner;
  static const C kLegendOrder[] = {C::BottomLeft, C::TopLeft, C::BottomRight, C::TopRight};
  static const C kScaleOrder[] = {C::TopLeft, C::BottomLeft, C::TopRight, C::BottomRight};
  const bool wantLegend = legendWidth > 0 && legendHeight > 0;
  const bool wantScale = scaleWidth > 0 && scaleHeight > 0;
  auto boxOf = [&](C corner, bool legend) {
    return legend ? cornerBox(corner, legendWidth, legendHeight, canvasWidth, canvasHeight)
                  : cornerBox(corner, scaleWidth, scaleHeight, canvasWidth, canvasHeight);
  };
  CornerPlan plan;
  if (wantLegend) {
    // The legend's preference comes first: each free legend corner is tried with every scale
    // corner before the next legend corner is considered.
    for (C legend : kLegendOrder) {
      const CanvasBox legendBox = boxOf(legend, true);
      if (!footprint.free(legendBox)) continue;
      if (!wantScale) {
        plan.legend = legend;
        return plan;
      }
      for (C scale : kScaleOrder) {
        const CanvasBox scaleBox = boxOf(scale, false);
        // Different corners can still collide on a small canvas: at height 100, a legend 50 high
        // at the bottom left starts at 38, while a scale 40 high at the top left ends at 52.
        if (scale != legend && footprint.free(scaleBox) && !scaleBox.overlaps(legendBox)) {
          plan.legend = legend;
          plan.scale = scale;
          return plan;
        }
      }
    }
  }
  // Reached when no legend is wanted or no legend corner worked out; the scale then has all four
  // corners to choose from.
  if (wantScale) {
    for (C scale : kScaleOrder) {
      if (footprint.free(boxOf(scale, false))) {
        plan.scale = scale;
        break;
      }
    }
  }
  return plan;
}
