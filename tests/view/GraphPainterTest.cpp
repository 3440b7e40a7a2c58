// SPDX-License-Identifier: GPL-3.0-or-later
// The statistics graph (drawn through TrackPainter, as the viewer draws it)
// checked on the pixels of cairo image surfaces, and the arithmetic of its
// values, coordinates and labels.
#include "view/GraphPainter.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PainterPixels.h"
#include "TrackFixtures.h"
#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "view/GraphAxis.h"
#include "view/TrackGraph.h"
#include "view/TrackPainter.h"

namespace {

// 101 points: 50 at the minimum of 100 m, rising to 200 m at point 90, 10 at
// the maximum; one point every 10 s, 0.001° apart.
std::unique_ptr<Track> profileTrack() {
  auto track = std::make_unique<Track>();
  for (int i = 0; i <= 100; ++i) {
    const double e = i < 50 ? 100 : i < 90 ? 100 + 100.0 * (i - 49) / 41 : 200;
    track->addWayPoint(makePoint({48 + 0.001 * i, 11, e, 1000 + 10L * i}));
  }
  return track;
}

}  // namespace

TEST(TrackGraph, ValuesAndCoordinates) {
  auto track = profileTrack();
  EXPECT_EQ(TrackGraph::valueAt(*track, 0, 0), 100);
  EXPECT_EQ(TrackGraph::valueAt(*track, 100, 0), 200);
  EXPECT_EQ(TrackGraph::valueAt(*track, 0, 1), 0);  // speed mode: point 0 is 0 km/h
  EXPECT_NEAR(TrackGraph::valueAt(*track, 1, 1), 0.11132 * 360, 1e-9);
  EXPECT_NEAR(TrackGraph::valueAt(*track, 1, 2), 0.11132 * 360, 1e-9);

  const double values[] = {352.2, 352.9, 352.5};  // within 1 m: span 1
  const TrackGraph::Range flat = TrackGraph::rangeOf(values, 3);
  EXPECT_DOUBLE_EQ(flat.span, 1);
  EXPECT_DOUBLE_EQ(TrackGraph::sampleY(352.2, flat, kSH), 118);
  EXPECT_NEAR(TrackGraph::sampleY(352.9, flat, kSH), 118 - 0.7 * 106, 1e-9);

  const double wide[] = {100, 150, 200};
  const TrackGraph::Range r = TrackGraph::rangeOf(wide, 3);
  EXPECT_DOUBLE_EQ(TrackGraph::sampleY(100, r, kSH), 118);
  EXPECT_DOUBLE_EQ(TrackGraph::sampleY(200, r, kSH), 12);
  EXPECT_DOUBLE_EQ(TrackGraph::sampleX(0, 3, kSW), 12);
  EXPECT_DOUBLE_EQ(TrackGraph::sampleX(2, 3, kSW), 508);
  EXPECT_DOUBLE_EQ(TrackGraph::sampleX(0, 1, kSW), 12);  // a single sample

  EXPECT_EQ(TrackGraph::formatValue(352.4, 0), "352 m");
  EXPECT_EQ(TrackGraph::formatValue(12.25, 1), "12.2 km/h");
  EXPECT_EQ(TrackGraph::formatValue(12.26, 2), "12.3 km/h");
}

TEST(TrackGraph, PlotLeavesMarginsForTheValueLabels) {
  // No labels: kInset all round; labels: their width, a gap and the tick mark.
  const GraphAxis::Plot bare = TrackGraph::plotArea(kSW, kSH);
  EXPECT_EQ(bare.left, 12);
  EXPECT_EQ(bare.right, 508);
  EXPECT_EQ(bare.top, 12);
  EXPECT_EQ(bare.bottom, 118);
  const GraphAxis::Plot both = TrackGraph::plotArea(kSW, kSH, 27.3, 41);
  EXPECT_EQ(both.left, 28 + TrackGraph::kTickRoom);
  EXPECT_EQ(both.right, 520 - 41 - TrackGraph::kTickRoom);
  EXPECT_EQ(TrackGraph::plotArea(kSW, kSH, 1).left, 12);  // narrower than the inset
  // Samples and clicks share the plot: the ends at its edges, a click picks
  // the sample drawn under it.
  EXPECT_DOUBLE_EQ(TrackGraph::sampleX(0, 5, both), 38);
  EXPECT_DOUBLE_EQ(TrackGraph::sampleX(4, 5, both), 469);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(TrackGraph::sampleAt(5, TrackGraph::sampleX(i, 5, both), both), static_cast<int>(i));
    EXPECT_EQ(TrackGraph::sampleAt(5, TrackGraph::sampleX(i, 5, both) + 60, both),
              std::min<int>(4, static_cast<int>(i) + 1));
  }
  EXPECT_EQ(TrackGraph::sampleAt(5, 0, both), 0);
  EXPECT_EQ(TrackGraph::sampleAt(5, 519, both), 4);
  EXPECT_EQ(TrackGraph::sampleAt(0, 100, both), -1);
  EXPECT_DOUBLE_EQ(TrackGraph::sampleY(100, {100, 200, 100}, both), 118);
  EXPECT_DOUBLE_EQ(TrackGraph::sampleY(200, {100, 200, 100}, both), 12);
}

TEST(TrackGraph, CurveColumnsCountWhereALineRuns) {
  TrackGraph::CurveColumns curve(100);
  curve.addLine(10, 50, 30, 50);   // flat, columns 10 .. 30
  curve.addLine(60, 90, 40, 10);   // steep, given right to left
  curve.addLine(80, 20, 80, 20);   // a single sample
  const struct {
    GraphAxis::Plot box;
    int covered;
  } cases[] = {
      {{0, 0, 99, 40}, 9},    // above the flat line: the steep one up to y 41 (x 40 .. 47) and the dot
      {{0, 45, 35, 48}, 0},   // 2 above the flat line: clear of its 2 pixel width
      {{0, 48, 35, 60}, 21},  // on it
      {{12, 40, 14, 60}, 3},
      {{81, 0, 99, 99}, 0},   // right of the dot
      {{95, 0, 150, 99}, 0},  // beyond the columns
  };
  for (const auto& c : cases)
    EXPECT_EQ(curve.covered(c.box), c.covered) << c.box.left << "," << c.box.top;
}

TEST(TrackGraph, CursorLabelCoversNeitherTheCurveNorTheMaximumLabel) {
  // A 40 px cursor text on a plot from x 40 to 508, y 12 to 118; the maximum
  // label's box reaches x = 70 and y = 18.
  const GraphAxis::Plot plot{40, 12, 508, 118};
  const GraphAxis::Plot maxBox{4, 2, 70, 18};
  TrackGraph::CurveColumns flat(520);
  flat.addLine(40, 100, 508, 100);
  TrackGraph::CurveColumns rising(520);
  rising.addLine(40, 118, 508, 12);
  const struct {
    const TrackGraph::CurveColumns* curve;
    double cursorX, cursorY;
    double x, y;
  } cases[] = {
      {&flat, 200, 100, 207, 94},  // right of the line, 6 above the sample, clear of the curve
      {&flat, 460, 100, 413, 94},  // 460 + 7 + 40 + 3 > 508: left of it
      {&flat, 458, 100, 465, 94},  // 508 exactly fits
      {&flat, 200, 30, 207, 24},   // high up, where the plot's top allows
      {&flat, 200, 0, 207, 24},    // never above the plot
      {&flat, 45, 20, 52, 30},     // under the maximum label: down to box top 18
      // Rising to the right: 6 above the sample the box would cover the line
      // (at x 204 .. 251 it runs from y 80.9 up to 70.2, drawn 2 wide); the
      // nearest clear height on the right is baseline 65 (box bottom 69).
      {&rising, 200, 81.76, 207, 65},
  };
  for (const auto& c : cases) {
    const TrackGraph::LabelPosition at =
        TrackGraph::cursorLabel(c.cursorX, c.cursorY, 40, plot, maxBox, *c.curve);
    EXPECT_DOUBLE_EQ(at.x, c.x) << c.cursorX << "," << c.cursorY;
    EXPECT_DOUBLE_EQ(at.y, c.y) << c.cursorX << "," << c.cursorY;
    EXPECT_EQ(c.curve->covered(TrackGraph::labelBox(at, 40)), 0) << c.cursorX;
  }
}

TEST(TrackGraph, LabelsKeptOnTheGraph) {
  const struct {
    double x, y, w;
    double cx, cy;
  } clamps[] = {
      {600, 200, 40, 470, 125}, {-9, 2, 40, 4, 13}, {100, 50, 40, 100, 50},
      {100, 50, 900, 4, 50},  // wider than the graph: at the left edge
  };
  for (const auto& c : clamps) {
    const TrackGraph::LabelPosition at = TrackGraph::clampLabel({c.x, c.y}, c.w, kSW, kSH);
    EXPECT_DOUBLE_EQ(at.x, c.cx) << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(at.y, c.cy) << c.x << "," << c.y;
  }
}

TEST(TrackGraph, HeightGraphOnThePixels) {
  auto track = profileTrack();
  GraphScene scene;
  scene.track = track.get();
  scene.cursor = 25;
  Canvas g(kSW, kSH);
  TrackPainter painter;
  ASSERT_TRUE(painter.drawGraph(g.cr, kSW, kSH, scene));
  g.save("graph-height");
  // The value labels 100, 150 and 200 m stand in the left margin: their ink
  // ends before the tick marks at the plot's edge, and the line starts there.
  const GraphAxis::Plot plot = painter.graphPlot(kSW, kSH);
  EXPECT_GT(plot.left, 12 + 20);  // room for "200 m"
  EXPECT_EQ(plot.right, kSW - 12);
  EXPECT_GT(countNear(g, kPrimary, 0, 20, static_cast<int>(plot.left) - 6, 118, 60), 20);
  EXPECT_TRUE(colourAt(g, static_cast<int>(plot.left) + 1, 118, kPrimary));
  EXPECT_FALSE(colourAt(g, static_cast<int>(plot.left) - 2, 118, kPrimary, 40));
  // The minimum lies on the line y = 118 (2 wide: rows 117 and 118).
  for (int x : {60, 100, 200, 250}) {
    EXPECT_TRUE(colourAt(g, x, 117, kPrimary)) << x;
    EXPECT_TRUE(colourAt(g, x, 118, kPrimary)) << x;
  }
  EXPECT_TRUE(colourAt(g, 100, 121, kGraphBackground));
  // The maximum on y = 12.
  EXPECT_TRUE(colourAt(g, 480, 11, kPrimary));
  EXPECT_TRUE(colourAt(g, 480, 12, kPrimary));
  // Grid lines 2 wide on y = 20, 45, 70, 95, 120, across the plot only.
  for (int y : {19, 20, 44, 45, 69, 70, 94, 95}) EXPECT_TRUE(colourAt(g, 500, y, kGraphGrid)) << y;
  EXPECT_TRUE(colourAt(g, 500, 30, kGraphBackground));
  // The cursor line, 2 wide at point 25 of 100, a quarter into the plot,
  // from top to bottom.
  const int cursorX = static_cast<int>(std::lround(plot.left + (plot.right - plot.left) / 4));
  for (int y : {1, 60, 128}) {
    EXPECT_TRUE(colourAt(g, cursorX - 1, y, kGraphCursor)) << y;
    EXPECT_TRUE(colourAt(g, cursorX, y, kGraphCursor)) << y;
  }
  // Its label right of the line, the maximum label at the plot's top left.
  EXPECT_GT(countDark(g, cursorX + 5, 12, cursorX + 80, 118), 10);
  EXPECT_EQ(countDark(g, static_cast<int>(plot.left) + 1, 24, cursorX - 2, 116), 0);
  EXPECT_GT(countDark(g, static_cast<int>(plot.left), 5, static_cast<int>(plot.left) + 70, 15),
            10);
  // The label covers none of the line: as many line pixels as without a
  // cursor, away from the cursor line itself.
  GraphScene bare = scene;
  bare.cursor = -1;
  Canvas none(kSW, kSH);
  painter.drawGraph(none.cr, kSW, kSH, bare);
  const int leftOfCursor = cursorX - 3, rightOfCursor = cursorX + 3;
  EXPECT_EQ(countNear(g, kPrimary, rightOfCursor, 0, kSW, kSH, 40),
            countNear(none, kPrimary, rightOfCursor, 0, kSW, kSH, 40));
  EXPECT_EQ(countNear(g, kPrimary, 0, 0, leftOfCursor, kSH, 40),
            countNear(none, kPrimary, 0, 0, leftOfCursor, kSH, 40));
}

TEST(TrackGraph, CursorLabelStaysClearOfTheMaximumLabel) {
  // The maximum at point 0 puts the cursor at the top left, under the
  // maximum label: the cursor label goes elsewhere and leaves it as it is.
  auto track = profileTrack();
  track->getWayPoint(0)->setElevation(300);
  GraphScene scene;
  scene.track = track.get();
  scene.cursor = 0;
  Canvas g(kSW, kSH), none(kSW, kSH);
  TrackPainter painter;
  painter.drawGraph(g.cr, kSW, kSH, scene);
  g.save("graph-collision");
  const GraphAxis::Plot plot = painter.graphPlot(kSW, kSH);
  GraphScene bare = scene;
  bare.cursor = -1;
  TrackPainter other;
  other.drawGraph(none.cr, kSW, kSH, bare);
  const int maxLeft = static_cast<int>(plot.left) + 2;
  int differ = 0;
  for (int y = 2; y < 18; ++y)
    for (int x = maxLeft + 6; x < maxLeft + 60; ++x) differ += !near(g.at(x, y), none.at(x, y), 0);
  EXPECT_EQ(differ, 0);
  EXPECT_GT(countDark(g, maxLeft, 18, kSW, 118), 10);  // the cursor label, below it

  // Far right, the label stands left of the cursor line, inside the plot.
  scene.cursor = 100;
  Canvas r(kSW, kSH);
  painter.drawGraph(r.cr, kSW, kSH, scene);
  EXPECT_GT(countDark(r, static_cast<int>(plot.left), 12, static_cast<int>(plot.right) - 3, 118),
            10);
  EXPECT_EQ(countDark(r, static_cast<int>(plot.right) + 2, 0, kSW, kSH), 0);
}

TEST(TrackGraph, SamplesThatAreNotFiniteAreLeftOut) {
  auto track = profileTrack();
  track->getWayPoint(0)->setElevation(NAN);
  track->getWayPoint(60)->setElevation(INFINITY);
  const double values[] = {NAN, 5, INFINITY, 3, -INFINITY, 9};
  const TrackGraph::Range r = TrackGraph::rangeOf(values, 6);
  EXPECT_EQ(r.minimum, 3);
  EXPECT_EQ(r.maximum, 9);
  EXPECT_EQ(r.span, 6);
  GraphScene scene;
  scene.track = track.get();
  scene.cursor = 30;
  Canvas g(kSW, kSH);
  TrackPainter painter;
  painter.drawGraph(g.cr, kSW, kSH, scene);
  g.save("graph-not-finite");
  // The range is still 100 .. 200 m: the minimum line and the maximum label.
  EXPECT_TRUE(colourAt(g, 100, 117, kPrimary));
  EXPECT_TRUE(colourAt(g, 480, 12, kPrimary));
  EXPECT_GT(countDark(g, 7, 5, 80, 15), 10);
}

// The profile track in two segments, the second from point 50 on at 200 m:
// joined, the height line would climb from 100 to 200 m between the samples
// of points 49 and 50 (x = 255 and 260); apart, nothing is drawn there. The
// speed series has no sample at point 50 and none across the gap either.
TEST(TrackGraph, NoLineAcrossASegmentBreak) {
  auto track = std::make_unique<Track>();
  for (int i = 0; i <= 100; ++i) {
    if (i == 50) track->beginSegment();
    track->addWayPoint(makePoint({48 + 0.001 * i, 11, i < 50 ? 100.0 : 200.0, 1000 + 10L * i}));
  }
  TrackPainter painter;
  GraphScene height;
  height.track = track.get();
  Canvas h(kSW, kSH);
  ASSERT_TRUE(painter.drawGraph(h.cr, kSW, kSH, height));
  h.save("graph-segments");
  EXPECT_TRUE(colourAt(h, 150, 118, kPrimary));
  EXPECT_TRUE(colourAt(h, 400, 12, kPrimary));
  EXPECT_EQ(countNear(h, kPrimary, 250, 30, 266, 100), 0);
  EXPECT_TRUE(std::isnan(TrackGraph::valueAt(*track, 50, 1)));
  EXPECT_NEAR(TrackGraph::valueAt(*track, 51, 1), 0.11132 * 360, 1e-9);
}

// A track without a usable time stamp has no speed: no speed series at all,
// the maximum reads "-" and a note stands in the middle of the graph.
// A point without <ele> has no height in the graph: no 0 m dip, and no
// gradient reaching over it; the heights around it stay.
TEST(TrackGraph, PointsWithoutAHeightAreLeftOutOfTheHeightCurve) {
  auto track = makeTrack({{48, 11, 500}, {48.0005, 11, 510}, {48.001, 11, 0}, {48.0015, 11, 530},
                          {48.002, 11, 540}});
  track->setElevationMissing(2);
  std::vector<double> heights, gradients;
  TrackGraph::seriesValues(*track, TrackGraph::kHeight, heights);
  TrackGraph::seriesValues(*track, TrackGraph::kGradient, gradients);
  ASSERT_EQ(heights.size(), 5u);
  EXPECT_DOUBLE_EQ(heights[1], 510);
  EXPECT_FALSE(std::isfinite(heights[2]));
  EXPECT_DOUBLE_EQ(heights[3], 530);
  EXPECT_FALSE(std::isfinite(TrackGraph::valueAt(*track, 2, TrackGraph::kHeight)));
  for (size_t i = 0; i < gradients.size(); ++i) {
    // Each window [back, ahead] of 100 m holds point 2 or ends on it.
    if (std::isfinite(gradients[i])) {
      EXPECT_LT(std::abs(gradients[i]), 100) << i;
    }
    EXPECT_EQ(std::isfinite(gradients[i]), std::isfinite(TrackGraph::valueAt(*track, i, TrackGraph::kGradient)))
        << i;
  }
}

TEST(TrackGraph, NoSpeedSeriesWithoutTimeStamps) {
  auto untimed = std::make_unique<Track>();
  for (int i = 0; i <= 20; ++i) untimed->addWayPoint(makePoint({48 + 0.001 * i, 11, 100.0 + i}));
  EXPECT_FALSE(TrackGraph::hasValues(*untimed, TrackGraph::kSpeed));
  EXPECT_EQ(TrackGraph::formatValue(TrackGraph::valueAt(*untimed, 5, 1), 1), "-");
  TrackPainter painter;
  GraphScene speed;
  speed.track = untimed.get();
  speed.mode = 1;
  speed.cursor = 5;
  Canvas s(kSW, kSH);
  ASSERT_TRUE(painter.drawGraph(s.cr, kSW, kSH, speed));
  s.save("graph-no-speed");
  EXPECT_EQ(countNear(s, kPrimary, 0, 20, kSW, kSH), 0);
  EXPECT_GT(countDark(s, 150, 55, 370, 75), 40);  // the note
  // Height + km/h: the height stays, the speed does not appear.
  speed.mode = 2;
  Canvas b(kSW, kSH);
  painter.drawGraph(b.cr, kSW, kSH, speed);
  EXPECT_GT(countNear(b, kPrimary, 20, 0, kSW, kSH), 200);
  EXPECT_EQ(countNear(b, kSecondary, 0, 0, kSW, kSH), 0);
  EXPECT_GT(countDark(b, 150, 55, 370, 75), 40);

  // Times that never move forward give no speed either; one step that does
  // is enough for a series.
  auto standing = makeTrack({{48, 11, 0, 500}, {48.001, 11, 0, 500}, {48.002, 11, 0, 400}});
  EXPECT_FALSE(TrackGraph::hasValues(*standing, TrackGraph::kSpeed));
  auto once = makeTrack({{48, 11, 0, 500}, {48.001, 11, 0, 500}, {48.002, 11, 0, 510}});
  EXPECT_TRUE(TrackGraph::hasValues(*once, TrackGraph::kSpeed));
  EXPECT_TRUE(std::isnan(TrackGraph::valueAt(*once, 1, 1)));
}

TEST(TrackGraph, SpeedAndCombinedModes) {
  auto track = profileTrack();
  TrackPainter painter;
  // Speed: every sample after the first is the same 40 km/h, so the series
  // rises from the bottom corner to it and then runs flat; its span is 40.
  GraphScene speed;
  speed.track = track.get();
  speed.mode = 1;
  Canvas s(kSW, kSH);
  painter.drawGraph(s.cr, kSW, kSH, speed);
  EXPECT_TRUE(colourAt(s, 300, 11, kPrimary));
  EXPECT_TRUE(colourAt(s, 300, 12, kPrimary));
  EXPECT_EQ(countNear(s, kSecondary, 0, 0, kSW, kSH), 0);

  // Height + km/h: the height in blue, the speed in red-brown on its own scale.
  GraphScene both;
  both.track = track.get();
  both.mode = 2;
  Canvas b(kSW, kSH);
  painter.drawGraph(b.cr, kSW, kSH, both);
  b.save("graph-both");
  EXPECT_TRUE(colourAt(b, 200, 117, kPrimary));
  EXPECT_TRUE(colourAt(b, 300, 12, kSecondary));
  EXPECT_GT(countNear(b, kSecondary, 20, 0, kSW, kSH), 400);

  // A single point: the sample is the minimum at (12, 118); nothing of the
  // series shows beyond it.
  auto single = makeTrack({{48, 11, 500}});
  GraphScene one;
  one.track = single.get();
  one.cursor = 0;
  Canvas o(kSW, kSH);
  EXPECT_TRUE(painter.drawGraph(o.cr, kSW, kSH, one));
  EXPECT_EQ(countNear(o, kPrimary, 60, 0, kSW, kSH), 0);  // left of 60: the scale label
}

TEST(TrackGraph, SeriesStartAtTheirFirstSampleAndTheAxesCarryUnits) {
  // A profile that starts at its maximum: no stroke may rise to it from the
  // lower left corner.
  auto track = profileTrack();
  for (int i = 0; i < 5; ++i) track->getWayPoint(i)->setElevation(200);
  TrackPainter painter;
  for (int mode : {0, 1, 2}) {
    GraphScene scene;
    scene.track = track.get();
    scene.mode = mode;
    Canvas g(kSW, kSH);
    ASSERT_TRUE(painter.drawGraph(g.cr, kSW, kSH, scene));
    g.save("graph-axes-" + std::to_string(mode));
    if (mode != 1) {
      // Column 12 between the top sample and the scale label is background
      // (or grid), where the stroke from the corner used to run.
      for (int y : {40, 60, 80})
        EXPECT_FALSE(near(g.at(12, y), kPrimary, 40)) << mode << " y " << y;
    }
    // The scale label at the foot of the left axis, in the series' colour.
    EXPECT_GT(countNear(g, kPrimary, 5, kSH - 14, 60, kSH, 40), 8) << mode;
    // Mode 2 has the speed axis at the right with its own label.
    const int right = countNear(g, kSecondary, kSW - 60, kSH - 14, kSW, kSH, 40);
    if (mode == 2) {
      EXPECT_GT(right, 8);
    } else {
      EXPECT_EQ(right, 0) << mode;
    }
  }

  // The texts: each with its unit, the numbers with the given separator.
  using V = std::vector<std::string>;
  auto texts = [](const std::vector<GraphAxis::Tick>& ticks) {
    V out;
    for (const GraphAxis::Tick& tick : ticks) out.push_back(tick.text);
    return out;
  };
  EXPECT_EQ(texts(GraphAxis::valueTicks(352.4, 410, 106, " m")), (V{"360 m", "380 m", "400 m"}));
  EXPECT_EQ(texts(GraphAxis::valueTicks(0, 2.446, 212, " km/h", 26, ",")),
            (V{"0,0 km/h", "0,5 km/h", "1,0 km/h", "1,5 km/h", "2,0 km/h"}));
  EXPECT_EQ(texts(GraphAxis::xTicks(GraphAxis::kDistance, 0, 2500, 496, 80, ",")),
            (V{"0,0 km", "0,5 km", "1,0 km", "1,5 km", "2,0 km", "2,5 km"}));
  EXPECT_EQ(TrackGraph::formatValue(24.46, 1, ","), "24,5 km/h");
}

TEST(TrackGraph, DenseSeriesCoverTheSamePixelsAsEverySample) {
  // 20000 samples on some 460 pixel columns: a smooth profile, and one with noise
  // in every column. Column by column the series must span the same rows as
  // a line through every sample: its top and bottom edges agree within a
  // pixel, except where the miter joins of the literal line's many small
  // zigzags stick out a little further.
  const struct {
    double noise;       // metres of noise on a profile of 300 +- 80 m
    int withinOnePct;   // columns whose edges agree within a pixel, percent
    int worst;          // largest disagreement in pixels
  } cases[] = {{0, 100, 1}, {9, 70, 8}};
  for (const auto& c : cases) {
    auto track = std::make_unique<Track>();
    for (int i = 0; i < 20000; ++i)
      track->addWayPoint(
          makePoint({48, 11, 300 + 80 * std::sin(i / 900.0) + c.noise * std::sin(i * 1.7)}));
    GraphScene scene;
    scene.track = track.get();
    TrackPainter painter;
    Canvas decimated(kSW, kSH);
    painter.drawGraph(decimated.cr, kSW, kSH, scene);

    Canvas literal(kSW, kSH);
    literal.fill(0.98, 0.98, 0.98);
    std::vector<double> values;
    for (size_t i = 0; i < track->getWayPointCount(); ++i)
      values.push_back(TrackGraph::valueAt(*track, i, 0));
    const TrackGraph::Range range = TrackGraph::rangeOf(values.data(), values.size());
    // In the plot the graph was drawn in (inside the value labels' margin).
    const GraphAxis::Plot plot = painter.graphPlot(kSW, kSH);
    for (size_t i = 0; i < values.size(); ++i)
      cairo_line_to(literal.cr, TrackGraph::sampleX(i, values.size(), plot),
                    TrackGraph::sampleY(values[i], range, plot));
    cairo_set_source_rgb(literal.cr, 0.12, 0.42, 0.68);
    cairo_set_line_width(literal.cr, 2);
    cairo_stroke(literal.cr);
    if (c.noise > 0) {
      decimated.save("graph-dense-decimated");
      literal.save("graph-dense-literal");
    }

    // Below the label row only the grid and the series are drawn.
    auto span = [](Canvas& canvas, int x, int& top, int& bottom) {
      top = kSH;
      bottom = -1;
      for (int y = 20; y < kSH; ++y)
        if (near(canvas.at(x, y), kPrimary, 60)) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    };
    int within1 = 0, columns = 0, worst = 0;
    // Left of x = 60 the scale label stands at the foot of the axis.
    for (int x = 60; x < kSW - 14; ++x) {
      int t1, b1, t2, b2;
      span(decimated, x, t1, b1);
      span(literal, x, t2, b2);
      if (b2 < 0) continue;  // the series is above the compared rows here
      ++columns;
      const int d = std::max(std::abs(t1 - t2), std::abs(b1 - b2));
      worst = std::max(worst, d);
      within1 += d <= 1;
    }
    EXPECT_GT(columns, 350) << c.noise;
    EXPECT_GE(within1 * 100, columns * c.withinOnePct) << c.noise << ": " << within1 << " of " << columns;
    EXPECT_LE(worst, c.worst) << c.noise;
  }
}

// The largest channel difference between the graphs two painters draw of
// `scene` (0: the same pixels).
int graphDifference(TrackPainter& a, TrackPainter& b, const GraphScene& scene) {
  Canvas first(kSW, kSH), second(kSW, kSH);
  a.drawGraph(first.cr, kSW, kSH, scene);
  b.drawGraph(second.cr, kSW, kSH, scene);
  int maxDiff = 0;
  double meanDiff = 0;
  compare(first, second, kSW, kSH, maxDiff, meanDiff);
  return maxDiff;
}

TEST(TrackGraph, KeptSeriesPictureFollowsTrackModeSizeAndRevision) {
  auto track = profileTrack();
  TrackPainter kept;
  GraphScene scene;
  scene.track = track.get();
  scene.cursor = 10;
  Canvas first(kSW, kSH);
  kept.drawGraph(first.cr, kSW, kSH, scene);

  // Moving the cursor: the same picture as a painter that draws it afresh.
  scene.cursor = 70;
  Canvas again(kSW, kSH), fresh(kSW, kSH);
  kept.drawGraph(again.cr, kSW, kSH, scene);
  TrackPainter other;
  other.drawGraph(fresh.cr, kSW, kSH, scene);
  int maxDiff = 0;
  double meanDiff = 0;
  compare(again, fresh, kSW, kSH, maxDiff, meanDiff);
  EXPECT_EQ(maxDiff, 0);
  // Points 70 and 10 of 100 across the plot inside the value labels.
  const GraphAxis::Plot plot = kept.graphPlot(kSW, kSH);
  auto pointX = [&](int i) {
    return static_cast<int>(plot.left + (plot.right - plot.left) * i / 100);
  };
  EXPECT_TRUE(colourAt(again, pointX(70), 60, kGraphCursor));
  EXPECT_FALSE(colourAt(again, pointX(10), 60, kGraphCursor, 40));  // the old line

  // Another mode: the speed series appears.
  scene.mode = 2;
  Canvas both(kSW, kSH);
  kept.drawGraph(both.cr, kSW, kSH, scene);
  EXPECT_GT(countNear(both, kSecondary, 20, 0, kSW, kSH), 400);

  // The same track changed in place: kept until the revision says so.
  scene.mode = 0;
  Canvas base(kSW, kSH);
  kept.drawGraph(base.cr, kSW, kSH, scene);
  for (int i = 0; i < 50; ++i) track->getWayPoint(i)->setElevation(200);
  scene.revision = 1;
  Canvas changed(kSW, kSH);
  kept.drawGraph(changed.cr, kSW, kSH, scene);
  // Right of the maximum label: point 23, now at the maximum.
  EXPECT_TRUE(colourAt(changed, 150, 11, kPrimary));
  EXPECT_TRUE(colourAt(changed, 150, 118, kGraphBackground));

  // Another track, and another size.
  auto flat = makeTrack({{48, 11, 100}, {48.001, 11, 100}});
  scene.track = flat.get();
  scene.cursor = -1;
  Canvas other2(kSW, kSH);
  kept.drawGraph(other2.cr, kSW, kSH, scene);
  EXPECT_TRUE(colourAt(other2, 300, 117, kPrimary));
  EXPECT_TRUE(colourAt(other2, 150, 11, kGraphBackground));
  Canvas narrow(270, kSH);
  kept.drawGraph(narrow.cr, 270, kSH, scene);
  EXPECT_TRUE(colourAt(narrow, 250, 117, kPrimary));
}

// A climb of 5 % along the meridian: 0.0001 degree (11.1195 m) per point and
// 0.555975 m of height each, with +-0.3 m of alternating noise. The gradient
// over about 50 m smooths the noise that single steps (+-5 %) would show.
TEST(TrackGraph, GradientOverFiftyMetres) {
  auto track = std::make_unique<Track>();
  for (int i = 0; i < 200; ++i)
    track->addWayPoint(makePoint({48 + 0.0001 * i, 11, 300 + 0.555975 * i + (i % 2 ? 0.3 : -0.3),
                                  1000 + 5L * i}));
  std::vector<double> series;
  TrackGraph::seriesValues(*track, TrackGraph::kGradient, series);
  ASSERT_EQ(series.size(), 200u);
  for (size_t i = 5; i < 195; ++i) {
    EXPECT_NEAR(series[i], 5.0, 1.4) << i;
    // One pass over the track gives what the single point gives.
    EXPECT_NEAR(series[i], TrackGraph::gradientAt(*track, i), 1e-9) << i;
  }
  // A point alone in its segment has no run to measure.
  auto lone = makeTrack({{48, 11, 300}, {48.001, 11, 310}});
  lone->beginSegment();
  lone->addWayPoint(makePoint({48.002, 11, 320}));
  EXPECT_TRUE(std::isnan(TrackGraph::gradientAt(*lone, 2)));
  // Two points 111 m apart: 10 m up is 9.0 %, measured from the point
  // itself ahead, since the next lies beyond the reach of 25 m.
  EXPECT_TRUE(std::isnan(TrackGraph::gradientAt(*lone, 0)));
  EXPECT_EQ(TrackGraph::formatValue(4.96, TrackGraph::kGradient), "5.0 %");
  EXPECT_EQ(TrackGraph::formatValue(142.4, TrackGraph::kHeartRate), "142 bpm");
  EXPECT_EQ(TrackGraph::formatValue(18.45, TrackGraph::kTemperature), "18.4 °C");
}

// On the distance axis the samples stand at their distance, not their
// number: points 0 .. 4 of a track whose first step is 9 times as long as
// each of the next three (1000.75 m, then 111.195 m each, from the haversine
// with a 6371 km radius) lie at d / 1334.34 of the plot's width from its
// left edge.
TEST(TrackGraph, SamplesStandAtTheirDistance) {
  auto track = makeTrack({{48.000, 11, 100}, {48.009, 11, 200}, {48.010, 11, 100},
                          {48.011, 11, 200}, {48.012, 11, 100}});
  GraphScene scene;
  scene.track = track.get();
  scene.axis = GraphAxis::kDistance;
  scene.cursor = 1;
  Canvas g(kSW, kSH);
  TrackPainter painter;
  ASSERT_TRUE(painter.drawGraph(g.cr, kSW, kSH, scene));
  g.save("graph-distance");
  const double total = 1000.754 + 3 * 111.195;
  const GraphAxis::Plot plot = painter.graphPlot(kSW, kSH);
  const double x1 = plot.left + (plot.right - plot.left) * 1000.754 / total;
  // The cursor line of point 1 there, and the peak of the height line.
  EXPECT_TRUE(colourAt(g, static_cast<int>(x1), 60, kGraphCursor));
  EXPECT_GT(countNear(g, kPrimary, static_cast<int>(x1) + 2, 14, static_cast<int>(x1) + 5, 24, 30), 2);
  // The height line of the long first step climbs across the left part:
  // half way up at the middle of the step.
  const double xm = (plot.left + x1) / 2;
  EXPECT_TRUE(colourAt(g, static_cast<int>(xm), 65, kPrimary, 40));
  // Tick labels under the plot ("500 m", "1000 m"), and "100 m" at the left.
  auto inked = [&](int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) count += g.at(x, y).r < 160;
    return count;
  };
  EXPECT_GT(inked(180, 121, 215, kSH), 5);
  EXPECT_GT(inked(0, 112, 35, 122), 5);
  // The cursor's figures: height, distance, no time, no speed.
  EXPECT_EQ(TrackGraph::cursorText(*track, 1, TrackGraph::kHeight, GraphAxis::kDistance, 1000.754),
            "200 m  1001 m");
}

// The first point has no step before it: its label gives no speed ("-" where
// the speed is the graph's value, none beside the height), the next one does
// (36 km/h: 100 m in 10 s, worked by hand from 0.0009 degrees of latitude).
TEST(TrackGraph, TheFirstPointsLabelHasNoSpeed) {
  auto track = std::make_unique<Track>();
  track->addWayPoint(makePoint({48.0, 11, 500, 1000}));
  track->addWayPoint(makePoint({48.0 + 100 / 111194.9, 11, 500, 1010}));
  const std::string speed0 =
      TrackGraph::cursorText(*track, 0, TrackGraph::kSpeed, GraphAxis::kDistance, 0);
  EXPECT_EQ(speed0.rfind("-  0 m", 0), 0u) << speed0;
  const std::string height0 =
      TrackGraph::cursorText(*track, 0, TrackGraph::kHeight, GraphAxis::kDistance, 0);
  EXPECT_EQ(height0.find("km/h"), std::string::npos) << height0;
  const std::string speed1 =
      TrackGraph::cursorText(*track, 1, TrackGraph::kSpeed, GraphAxis::kDistance, 100);
  EXPECT_EQ(speed1.rfind("36.0 km/h", 0), 0u) << speed1;
}

TEST(TrackGraph, SensorModesWithoutDataShowTheirNote) {
  auto track = profileTrack();
  EXPECT_FALSE(TrackGraph::hasValues(*track, TrackGraph::kHeartRate));
  EXPECT_TRUE(TrackGraph::hasValues(*track, TrackGraph::kGradient));
  EXPECT_STREQ(TrackGraph::missingNote(TrackGraph::kHeartRate), "No heart rate in this track");
  EXPECT_EQ(TrackGraph::missingNote(TrackGraph::kHeight), nullptr);
  GraphScene scene;
  scene.track = track.get();
  scene.mode = TrackGraph::kHeartRate;
  scene.noSpeedText = TrackGraph::missingNote(scene.mode);
  Canvas g(kSW, kSH);
  TrackPainter painter;
  ASSERT_TRUE(painter.drawGraph(g.cr, kSW, kSH, scene));
  g.save("graph-no-heart-rate");
  EXPECT_EQ(countNear(g, kPrimary, 0, 20, kSW, kSH, 30), 0);  // no series
  EXPECT_GT(countDark(g, 150, 58, 370, 72), 20);               // the note in the middle
}

// The pen lifts at a segment break on every axis: two segments of 50 points,
// 10 s apart each, with 1000 s between them and heights 100 m and 200 m. On
// the time axis the gap is 1000 s wide (from 490 / 1980 to 1490 / 1980 of
// the plot's width); on the distance axis it has no width, and still no line
// climbs from one segment's height to the other's.
TEST(TrackGraph, NoLineAcrossASegmentBreakOnAnyAxis) {
  auto track = std::make_unique<Track>();
  for (int i = 0; i < 100; ++i) {
    if (i == 50) track->beginSegment();
    const long second = 1000 + 10L * i + (i >= 50 ? 1000 : 0);
    track->addWayPoint(makePoint({48 + 0.001 * i, 11, i < 50 ? 100.0 : 200.0, second}));
  }
  TrackPainter painter;
  GraphScene scene;
  scene.track = track.get();
  scene.axis = GraphAxis::kElapsed;
  Canvas t(kSW, kSH);
  ASSERT_TRUE(painter.drawGraph(t.cr, kSW, kSH, scene));
  t.save("graph-segments-time");
  const GraphAxis::Plot plot = painter.graphPlot(kSW, kSH);
  auto at = [&](double fraction) {
    return static_cast<int>(plot.left + (plot.right - plot.left) * fraction);
  };
  EXPECT_TRUE(colourAt(t, 100, 118, kPrimary));
  EXPECT_TRUE(colourAt(t, 450, 12, kPrimary));
  // Nothing in the gap, 3 pixels in from its ends.
  EXPECT_EQ(countNear(t, kPrimary, at(490 / 1980.0) + 3, 8, at(1490 / 1980.0) - 3, 122), 0);
  EXPECT_TRUE(colourAt(t, at(480 / 1980.0), 118, kPrimary));   // the segments' ends
  EXPECT_TRUE(colourAt(t, at(1500 / 1980.0), 12, kPrimary));

  scene.axis = GraphAxis::kDistance;
  Canvas d(kSW, kSH);
  ASSERT_TRUE(painter.drawGraph(d.cr, kSW, kSH, scene));
  // Point 49 at 49 of 98 steps of 111.2 m, half way across the plot; point
  // 50 at the same distance. No vertical line there between the heights.
  const int middle = at(0.5);
  EXPECT_EQ(countNear(d, kPrimary, middle - 5, 30, middle + 6, 100), 0);
  EXPECT_TRUE(colourAt(d, 150, 118, kPrimary));
  EXPECT_TRUE(colourAt(d, 400, 12, kPrimary));
}

// The sensor modes plot the values the file carries: heart rate, cadence,
// power and temperature of the first two points of the sensor fixture, read
// off the file's text; a track without them has no such values.
TEST(TrackGraph, SensorModesPlotTheFilesValues) {
  std::unique_ptr<Gpx> gpx(
      analyzeXmlFile((std::string(TARNVIK_SOURCE_DIR) + "/tests/gpx/data/sensors.gpx").c_str()));
  ASSERT_TRUE(gpx && gpx->getTrackCount() > 0);
  const Track& track = *gpx->getTrack(0);
  const struct {
    int mode;
    double first, second;
  } cases[] = {{TrackGraph::kHeartRate, 110, 117},
               {TrackGraph::kCadence, 70, 73},
               {TrackGraph::kPower, 150, 163},
               {TrackGraph::kTemperature, 14.5, 15.0}};
  auto plain = std::make_unique<Track>();
  plain->addWayPoint(makePoint({48, 11, 400, 1000}));
  plain->addWayPoint(makePoint({48.001, 11, 410, 1010}));
  for (const auto& c : cases) {
    EXPECT_TRUE(TrackGraph::hasValues(track, c.mode)) << c.mode;
    EXPECT_DOUBLE_EQ(TrackGraph::valueAt(track, 0, c.mode), c.first) << c.mode;
    EXPECT_DOUBLE_EQ(TrackGraph::valueAt(track, 1, c.mode), c.second) << c.mode;
    EXPECT_FALSE(TrackGraph::hasValues(*plain, c.mode)) << c.mode;
    EXPECT_FALSE(std::isfinite(TrackGraph::valueAt(*plain, 0, c.mode))) << c.mode;
  }
}

TEST(TrackGraph, OfferedSeriesDrawTheGraphTheyWereMadeFor) {
  // Series made beforehand give the graph a painter draws with its own, in
  // every mode and on every axis; an offer for another mode or axis is not
  // taken; one taken is used once and then let go.
  auto track = profileTrack();
  const struct {
    int mode, axis;
  } cases[] = {{0, GraphAxis::kDistance}, {1, GraphAxis::kDistance}, {2, GraphAxis::kElapsed},
               {3, GraphAxis::kPoints},   {2, GraphAxis::kClock}};
  for (const auto& c : cases) {
    GraphScene scene;
    scene.track = track.get();
    scene.mode = c.mode;
    scene.axis = c.axis;
    scene.cursor = 40;
    TrackPainter offered, own, wrong, ownToo;
    TrackGraph::Series series;
    TrackGraph::makeSeries(*track, c.mode, c.axis, series);
    offered.offerGraphSeries(std::move(series));
    TrackGraph::makeSeries(*track, c.mode == 0 ? 1 : 0, c.axis, series);
    wrong.offerGraphSeries(std::move(series));
    EXPECT_EQ(graphDifference(offered, own, scene), 0) << "mode " << c.mode << " axis " << c.axis;
    EXPECT_EQ(graphDifference(wrong, ownToo, scene), 0) << "mode " << c.mode << " axis " << c.axis;
  }

  // An offer is what the graph shows: heights doctored to one value draw a
  // flat line; the next graph drawn anew makes its own series again.
  GraphScene scene;
  scene.track = track.get();
  TrackGraph::Series flat;
  TrackGraph::makeSeries(*track, scene.mode, scene.axis, flat);
  std::fill(flat.primary.begin(), flat.primary.end(), 500.0);
  TrackPainter painter, own;
  painter.offerGraphSeries(std::move(flat));
  Canvas doctored(kSW, kSH);
  painter.drawGraph(doctored.cr, kSW, kSH, scene);
  EXPECT_TRUE(colourAt(doctored, 300, 117, kPrimary));  // one value: at the bottom
  EXPECT_TRUE(colourAt(doctored, 150, 11, kGraphBackground));  // right of the maximum label
  scene.mode = 1;
  Canvas other(kSW, kSH);
  painter.drawGraph(other.cr, kSW, kSH, scene);
  scene.mode = 0;
  EXPECT_EQ(graphDifference(painter, own, scene), 0);
}
