// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing of the statistics graph below the track canvas (background,
// grid, axes, height and speed series, maximum and cursor labels) on a cairo
// context the caller owns, from the arithmetic of TrackGraph.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "view/RecordFields.h"
#include "view/TrackGraph.h"

class Track;

// What the statistics graph shows.
struct GraphScene {
  const Track* track = nullptr;  // null or empty: the graph is left as it is
  size_t points = 0;             // its point count when the scene was taken
  int mode = 0;                  // TrackGraph::Mode
  int axis = 3;                  // GraphAxis::Kind of the x-axis (3: point number)
  int cursor = -1;               // cursor point index, -1 for none
  std::string maxText = "Max: "; // translated prefix of the maximum label
  std::string decimalPoint = ".";  // decimal separator of the labels' numbers
  Units units;                     // of the labels' heights, speeds and ways
  // Translated note of a graph whose track has no value of the mode (missingNote).
  std::string noSpeedText = kNoSpeedNote;
  // Change counter of the document: the painter keeps the picture of the
  // series for a track until the track (address or point count), the mode,
  // the size or this number changes. Bump it when a document is loaded, since
  // a new track may reuse the address of a destroyed one; tracks must not be
  // changed in place otherwise.
  unsigned long revision = 0;

  auto tie() const {
    return std::tie(track, points, mode, axis, cursor, maxText, decimalPoint, units, noSpeedText,
                    revision);
  }
  bool operator==(const GraphScene& o) const {
    static_assert(RecordFields::tiesEveryField<GraphScene>(), "a field of GraphScene is not in tie()");
    return tie() == o.tie();
  }
  bool operator!=(const GraphScene& o) const { return !(*this == o); }
};

// Draws the statistics graph. Keeps the picture of the series and what they
// take from every point between frames, so one painter should live as long
// as the graph and be reused.
class GraphPainter {
 public:
  GraphPainter() = default;
  ~GraphPainter();
  GraphPainter(const GraphPainter&) = delete;
  GraphPainter& operator=(const GraphPainter&) = delete;

  // Paints the whole statistics graph; returns false, touching nothing, when
  // the scene's track is null or has no points.
  bool drawGraph(cairo_t* cr, int width, int height, const GraphScene& scene);
  // Series made beforehand (TrackGraph::makeSeries): the next graph drawn anew
  // for their track, point count, mode and axis takes them instead of making
  // its own. Any other graph drawn anew lets them go.
  void offerGraphSeries(TrackGraph::Series series);
  // The plot of the graph as last drawn at `width` x `height`: where its
  // samples lie, and so what a click there picks. Before the first graph of
  // that size, the plot without value labels.
  GraphAxis::Plot plot(int width, int height) const;

 private:
  void drawGraphSeries(cairo_t* cr, int width, int height, const Track& track, int mode,
                       int axis);

  // What the cached picture of the graph's series was drawn for.
  struct GraphCacheKey {
    const Track* track = nullptr;
    size_t pointCount = 0;
    int mode = 0;
    int axis = 0;
    int width = 0;
    int height = 0;
    unsigned long revision = 0;
    cairo_format_t format = CAIRO_FORMAT_INVALID;  // of the target surface
    std::string decimalPoint;
    Units units;
    auto tie() const {
      return std::tie(track, pointCount, mode, axis, width, height, revision, format,
                      decimalPoint, units);
    }
    bool operator==(const GraphCacheKey& o) const {
      static_assert(RecordFields::tiesEveryField<GraphCacheKey>(),
                    "a field of GraphCacheKey is not in tie()");
      return tie() == o.tie();
    }
  };

  TrackGraph::Series mSeries;      // of the graph as last drawn
  TrackGraph::Series mOfferedSeries;  // offerGraphSeries, until taken
  std::vector<double> mSampleX;    // the points' graph x
  int mAxisKind = 0;               // the x-axis the graph was drawn on
  std::string mDecimalPoint = "."; // of the graph's numbers as last drawn
  Units mUnits;                    // likewise, their units
  // Background, grid and series of the graph as last drawn, with their ranges.
  cairo_surface_t* mGraphImage = nullptr;
  GraphCacheKey mGraphKey;
  TrackGraph::Range mRange;
  TrackGraph::Range mSpeedRange;
  bool mSpeedless = false;  // the series is left out: the track has no value of the mode
  GraphAxis::Plot mPlot;               // the plot inside the margins, as last drawn
  std::pair<int, int> mPlotSize{0, 0};  // the graph size mPlot was drawn for
  TrackGraph::CurveColumns mCurve;     // where the series' lines run
};
