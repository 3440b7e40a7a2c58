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

TEST(TrackGraph, LabelPlacementAndCollision) {
  // A 40 px cursor text and a 60 px maximum text, whose box reaches x = 70
  // and y = 18, on a 520 x 130 graph.
  const struct {
    double cursorX, cursorY, w;
    double x, y;
  } cases[] = {
      {200, 80, 40, 207, 74},    // right of the line, 6 above the sample
      {470, 80, 40, 423, 74},    // 470 + 40 + 14 >= 520: left of it
      {466, 80, 40, 419, 74},    // exactly 520 does not fit either
      {465, 80, 40, 472, 74},    // 519 fits
      {12, 12, 40, 19, 32},      // box top 1 (clamped to baseline 13) under the maximum label
      {12, 35, 40, 19, 32},      // box top 17
      {12, 36, 40, 19, 30},      // box top 18: not above the maximum box's bottom
      {12, 40, 40, 19, 34},
      {60, 20, 40, 67, 32},      // box left 64 < 70
      {200, 12, 40, 207, 6},     // box left 204: clear of it on the right
      {100, 130, 40, 107, 124},
      {12, 12, 600, -595, 32},   // the clamped x (4) decides the collision
  };
  for (const auto& c : cases) {
    const TrackGraph::LabelPosition at =
        TrackGraph::cursorLabel(c.cursorX, c.cursorY, c.w, 60, kSW, kSH);
    EXPECT_DOUBLE_EQ(at.x, c.x) << c.cursorX << "," << c.cursorY << " w" << c.w;
    EXPECT_DOUBLE_EQ(at.y, c.y) << c.cursorX << "," << c.cursorY << " w" << c.w;
  }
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
  scene.cursor = 25;  // x = 12 + 496 / 4 = 136
  Canvas g(kSW, kSH);
  TrackPainter painter;
  ASSERT_TRUE(painter.drawGraph(g.cr, kSW, kSH, scene));
  g.save("graph-height");
  // The minimum lies on the line y = 118 (2 wide: rows 117 and 118).
  for (int x : {40, 100, 200, 250}) {
    EXPECT_TRUE(colourAt(g, x, 117, kPrimary)) << x;
    EXPECT_TRUE(colourAt(g, x, 118, kPrimary)) << x;
  }
  EXPECT_TRUE(colourAt(g, 100, 121, kGraphBackground));
  // The maximum on y = 12.
  EXPECT_TRUE(colourAt(g, 480, 11, kPrimary));
  EXPECT_TRUE(colourAt(g, 480, 12, kPrimary));
  // Grid lines 2 wide on y = 20, 45, 70, 95, 120.
  for (int y : {19, 20, 44, 45, 69, 70, 94, 95}) EXPECT_TRUE(colourAt(g, 330, y, kGraphGrid)) << y;
  EXPECT_TRUE(colourAt(g, 330, 30, kGraphBackground));
  // The cursor line, 2 wide on x = 136, from top to bottom.
  for (int y : {1, 60, 128}) {
    EXPECT_TRUE(colourAt(g, 135, y, kGraphCursor)) << y;
    EXPECT_TRUE(colourAt(g, 136, y, kGraphCursor)) << y;
  }
  // Its label right of the line at baseline 112, the maximum label at the top left.
  EXPECT_GT(countDark(g, 143, 103, 200, 113), 10);
  EXPECT_EQ(countDark(g, 60, 103, 134, 113), 0);
  EXPECT_GT(countDark(g, 7, 5, 80, 15), 10);
}

TEST(TrackGraph, CursorLabelMovesDownBelowTheMaximumLabel) {
  // The maximum at point 0 puts the cursor label at the top left.
  auto track = profileTrack();
  track->getWayPoint(0)->setElevation(300);
  GraphScene scene;
  scene.track = track.get();
  scene.cursor = 0;
  Canvas g(kSW, kSH);
  TrackPainter painter;
  painter.drawGraph(g.cr, kSW, kSH, scene);
  g.save("graph-collision");
  // The label's box now spans rows 20 .. 35 and covers the grid line at y = 20
  // with translucent white; its text sits on baseline 32.
  const Rgb covered = g.at(30, 20);
  EXPECT_GT(covered.r, 245);
  EXPECT_TRUE(colourAt(g, 300, 20, kGraphGrid));
  EXPECT_GT(countDark(g, 19, 23, 70, 33), 10);

  // Far right, the label stands left of the cursor line and the grid stays.
  scene.cursor = 100;
  Canvas r(kSW, kSH);
  painter.drawGraph(r.cr, kSW, kSH, scene);
  EXPECT_TRUE(colourAt(r, 30, 20, kGraphGrid));
  // Point 100 at 200 m of 100 .. 300 m: the sample at y = 65, the baseline at 59.
  EXPECT_GT(countDark(r, 420, 48, 505, 62), 10);
  EXPECT_EQ(countDark(r, 510, 0, 520, kSH), 0);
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
  both.cursor = 60;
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
  // 20000 samples on 496 pixel columns: a smooth profile, and one with noise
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
    for (size_t i = 0; i < values.size(); ++i)
      cairo_line_to(literal.cr, TrackGraph::sampleX(i, values.size(), kSW),
                    TrackGraph::sampleY(values[i], range, kSH));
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
  EXPECT_TRUE(colourAt(again, 12 + 496 * 70 / 100, 60, kGraphCursor));
  EXPECT_FALSE(colourAt(again, 12 + 496 * 10 / 100, 60, kGraphCursor, 40));  // the old line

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
  EXPECT_TRUE(colourAt(changed, 100, 11, kPrimary));   // now at the maximum
  EXPECT_TRUE(colourAt(changed, 100, 118, kGraphBackground));

  // Another track, and another size.
  auto flat = makeTrack({{48, 11, 100}, {48.001, 11, 100}});
  scene.track = flat.get();
  scene.cursor = -1;
  Canvas other2(kSW, kSH);
  kept.drawGraph(other2.cr, kSW, kSH, scene);
  EXPECT_TRUE(colourAt(other2, 300, 117, kPrimary));
  EXPECT_TRUE(colourAt(other2, 100, 11, kGraphBackground));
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
// with a 6371 km radius) lie at x = 12 + 496 * d / 1334.34.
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
  const double x1 = 12 + 496 * 1000.754 / total;  // 384.0
  // The cursor line of point 1 there, and the peak of the height line.
  EXPECT_TRUE(colourAt(g, static_cast<int>(x1), 60, kGraphCursor));
  EXPECT_GT(countNear(g, kPrimary, static_cast<int>(x1) + 2, 14, static_cast<int>(x1) + 5, 24, 30), 2);
  // The height line of the long first step climbs across the left part:
  // half way up at the middle of the step.
  const double xm = (12 + x1) / 2;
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
// the time axis the gap is 1000 s wide (x from 12 + 496 * 490 / 1980 = 134.8
// to 12 + 496 * 1490 / 1980 = 385.3); on the distance axis it has no width,
// and still no line climbs from one segment's height to the other's.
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
  EXPECT_TRUE(colourAt(t, 100, 118, kPrimary));
  EXPECT_TRUE(colourAt(t, 450, 12, kPrimary));
  EXPECT_EQ(countNear(t, kPrimary, 138, 8, 382, 122), 0);  // nothing in the gap

  scene.axis = GraphAxis::kDistance;
  Canvas d(kSW, kSH);
  ASSERT_TRUE(painter.drawGraph(d.cr, kSW, kSH, scene));
  // Point 49 at 49 of 98 steps of 111.2 m: x = 12 + 496 * 49 / 98 = 260;
  // point 50 at the same distance. No vertical line there between the heights.
  EXPECT_EQ(countNear(d, kPrimary, 255, 30, 266, 100), 0);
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
  EXPECT_TRUE(colourAt(doctored, 100, 11, kGraphBackground));
  scene.mode = 1;
  Canvas other(kSW, kSH);
  painter.drawGraph(other.cr, kSW, kSH, scene);
  scene.mode = 0;
  EXPECT_EQ(graphDifference(painter, own, scene), 0);
}
