// SPDX-License-Identifier: GPL-3.0-or-later
// The corners of the track canvas that the track leaves free, for the boxes
// that stand on it (the map legend, the colour scale): where the track's
// line and its start and finish flags run, on a grid of coarse cells, and
// which corner each box takes. Plain arithmetic: no drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A corner of the canvas; None where no corner is free.
enum class CanvasCorner : int { None = 0, TopLeft, BottomLeft, TopRight, BottomRight };

// A box on the canvas: left, top, width and height in pixels.
struct CanvasBox {
  double left = 0, top = 0, width = 0, height = 0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
  bool overlaps(const CanvasBox& o) const {
    return left < o.right() && o.left < right() && top < o.bottom() && o.top < bottom();
  }
  bool operator==(const CanvasBox& o) const {
    return left == o.left && top == o.top && width == o.width && height == o.height;
  }
};

// Where a box of `width` x `height` stands in `corner` of a canvas of
// canvasWidth x canvasHeight: kCornerGap from the edges; on the right side
// under the map credit, and above the scale bar and the north arrow.
constexpr double kCornerGap = 12;
constexpr double kCornerTopRight = 26;     // top of a box in the top right corner
constexpr double kCornerBottomRight = 68;  // bottom gap of a box in the bottom right
CanvasBox cornerBox(CanvasCorner corner, double width, double height, double canvasWidth,
                    double canvasHeight);

// The cells of the canvas that the track covers: every segment of its line
// marked on cells of kCell pixels, with the line's reach around it, and the
// boxes of its flags.
class CanvasFootprint {
 public:
  static constexpr double kCell = 8;
  static constexpr double kReach = 5;  // pixels: the cased line's half width and a gap
  CanvasFootprint(double canvasWidth, double canvasHeight);

  // Lines from the last point added to (x, y); `jump` lifts the pen. Points
  // that are not finite lift it too.
  void add(double x, double y, bool jump = false);
  void addBox(const CanvasBox& box);
  // True when no marked cell meets `box`.
  bool free(const CanvasBox& box) const;

 private:
  void markCells(double left, double top, double right, double bottom);
  int mColumns = 0, mRows = 0;
  double mWidth = 0, mHeight = 0;
  std::vector<std::uint8_t> mCells;
  bool mHaveLast = false;
  double mLastX = 0, mLastY = 0;
};

// The corners of the legend and the colour scale (a size of 0 x 0: the box is
// not shown, its corner None). The legend prefers the bottom left, then the
// top left, bottom right and top right; the colour scale the top left, then
// the bottom left, top right and bottom right. Both are placed in free
// corners apart from each other when they can be; else the colour scale
// alone, and the legend gets None.
struct CornerPlan {
  CanvasCorner legend = CanvasCorner::None;
  CanvasCorner scale = CanvasCorner::None;
};
CornerPlan planCorners(const CanvasFootprint& footprint, double canvasWidth, double canvasHeight,
                       double legendWidth, double legendHeight, double scaleWidth,
                       double scaleHeight);
