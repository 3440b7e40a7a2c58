// SPDX-License-Identifier: GPL-3.0-or-later
// What the canvas shows over the map: scale bar, north arrow, the legend's
// default, the coverage check and the document's waypoints.
#include "map/MapOverlays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "MapTestSupport.h"
#include "gpx/Gpx.h"

using namespace maptest;

namespace {

constexpr int kSize = 400;

ViewProjector projector(double zoom, int angleX, int angleZ, const ProjectionBounds& bounds) {
  ViewState view;
  view.zoom = zoom;
  view.angleX = angleX;
  view.angleZ = angleZ;
  return ViewProjector(view, bounds, kSize, kSize, 0);
}

// A box twice as tall (north-south) as it is wide in degrees: the latitude
// decides the scale, 268 pixels for 0.02 degrees at zoom 1 (the canvas less
// its 66-pixel frames above and below), whatever is done to the longitudes.
const ProjectionBounds kTallAt48{48.0, 48.02, 11.0, 11.01};
// At the equator a degree of longitude is one of latitude.
const ProjectionBounds kTallAtEquator{-0.01, 0.01, -0.005, 0.005};

}  // namespace

TEST(ScaleBar, RoundLengthsForKnownZooms) {
  // Worked out by hand: pixels per degree = zoom x 268 / 0.02 = 13400 x zoom;
  // a degree of latitude is 111320 m, so a pixel is 111320 / 13400 / zoom
  // = 8.3075 m / zoom. The bar is the longest 1-2-5 step within 120 pixels.
  struct Case {
    double zoom;
    int angleX, angleZ;
    const ProjectionBounds* bounds;
    double metres;
    const char* text;
  } cases[] = {
      // Turned by 90 degrees, the canvas's horizontal runs north-south.
      {1, 0, 90, &kTallAt48, 500, "500 m"},
      {10, 0, 90, &kTallAt48, 50, "50 m"},
      {0.1, 0, 90, &kTallAt48, 5000, "5 km"},
      {50, 0, 270, &kTallAt48, 10, "10 m"},
      // Upright at the equator the horizontal runs east-west.
      {1, 0, 0, &kTallAtEquator, 500, "500 m"},
      {3, 0, 0, &kTallAtEquator, 200, "200 m"},
      // A tilt about the horizontal axis shortens north-south only.
      {1, 60, 0, &kTallAtEquator, 500, "500 m"},
  };
  for (const Case& c : cases) {
    const double metresPerPixel = 111320.0 / 13400.0 / c.zoom;
    const GroundAxes axes = groundAxes(projector(c.zoom, c.angleX, c.angleZ, *c.bounds));
    EXPECT_NEAR(metresPerCanvasPixel(axes), metresPerPixel, metresPerPixel * 1e-6) << c.text;
    const ScaleBar bar = scaleBarFor(metresPerCanvasPixel(axes), 120);
    ASSERT_TRUE(bar.ok()) << c.text;
    EXPECT_EQ(bar.metres, c.metres) << c.zoom;
    EXPECT_EQ(bar.text, c.text) << c.zoom;
    EXPECT_NEAR(bar.pixels, c.metres / metresPerPixel, 1e-6) << c.text;
    EXPECT_LE(bar.pixels, 120) << c.text;
    EXPECT_GT(bar.pixels, 120 / 2.5) << c.text;
  }
}

TEST(ScaleBar, StepsAndLimits) {
  struct Case {
    double metresPerPixel, maxPixels, metres;
  } cases[] = {
      {1, 100, 100}, {1, 99, 50}, {1, 199.9, 100}, {1, 200, 200}, {1, 499, 200},
      {10, 100, 1000}, {0.1, 100, 10}, {0.02, 100, 2}, {2000, 120, 200000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scaleBarFor(c.metresPerPixel, c.maxPixels).metres, c.metres)
        << c.metresPerPixel << " " << c.maxPixels;
  }
  EXPECT_EQ(scaleBarFor(2000, 120).text, "200 km");
  // Nothing sensible to show.
  for (double bad : {0.0, -1.0, std::nan(""), HUGE_VAL, 0.001, 1e6}) EXPECT_FALSE(scaleBarFor(bad, 120).ok());
  EXPECT_FALSE(scaleBarFor(1, 0).ok());
  // Seen edge-on (tilted by 90 degrees and turned), there is no horizontal scale.
  EXPECT_EQ(metresPerCanvasPixel(groundAxes(projector(1, 90, 90, kTallAt48))), 0);
}

TEST(NorthArrow, TurnsWithTheViewsZAngle) {
  for (int angle : {0, 30, 90, 180, 271}) {
    double expected = angle * M_PI / 180;
    if (expected > M_PI) expected -= 2 * M_PI;
    EXPECT_NEAR(northArrowAngle(groundAxes(projector(1, 0, angle, kTallAt48))), expected, 1e-9)
        << angle;
  }
  // A tilt leaves north up; the follow-direction rotation turns it too.
  EXPECT_NEAR(northArrowAngle(groundAxes(projector(2, 45, 0, kTallAt48))), 0, 1e-9);
  ViewState follow;
  follow.rotation = 0.5;
  EXPECT_NEAR(northArrowAngle(groundAxes(ViewProjector(follow, kTallAt48, kSize, kSize, 0))), 0.5,
              1e-9);
  // Looking straight along north: no direction.
  EXPECT_TRUE(std::isnan(northArrowAngle({1, 0, 0, 0})));
}

TEST(Overlays, ScaleAndArrowAreDrawnInTheirCornersOnly) {
  Canvas canvas(520, 522, 0.2, 0.6, 0.3);
  drawScaleAndNorth(canvas.cr, projector(1, 0, 0, kTallAtEquator), 520, 522);
  const OverlayPlace place = overlayPlace(520, 522);
  // The legend's corner (lower left), the credit line (top right) and the
  // middle keep the background.
  for (auto [x, y] : {std::pair{20, 500}, {500, 10}, {260, 261}, {300, 500}}) {
    const Canvas::Rgba p = canvas.at(x, y);
    EXPECT_NEAR(p.g, 0.6, 0.01) << x << "," << y;
  }
  // Nothing between the arrow and the bar (no stray line from one to the other).
  int stray = 0;
  for (int y = 70; y < 470; ++y) {
    for (int x = 380; x < 515; ++x) stray += std::abs(canvas.at(x, y).g - 0.6) > 0.01;
  }
  EXPECT_EQ(stray, 0);
  // The red tip of the needle stands above the arrow's centre, the bar's
  // right end at its place.
  const Canvas::Rgba tip = canvas.at(static_cast<int>(place.arrowX), static_cast<int>(place.arrowY) - 7);
  EXPECT_GT(tip.r, 0.6);
  EXPECT_LT(tip.g, 0.3);
  const Canvas::Rgba end = canvas.at(static_cast<int>(place.scaleRight) - 1,
                                     static_cast<int>(place.scaleBaseline));
  EXPECT_LT(end.r + end.g + end.b, 1.5);  // the background sums to 1.1, the white box to 2.8
}

TEST(Legend, ShownByDefaultOnlyWhereItCoversLittleOfTheCanvas) {
  struct Case {
    LegendChoice choice;
    double w, h;
    bool visible;
  } cases[] = {
      // The design window's canvas: 286 x 80 of 520 x 522 pixels, 8 %.
      {LegendChoice::Auto, 520, 522, true},
      // The smallest window's canvas: one column of 146 x 155 on 270 x 452, 19 %.
      {LegendChoice::Auto, 270, 452, false},
      {LegendChoice::Auto, 400, 300, false},
      {LegendChoice::Auto, 1200, 800, true},
      {LegendChoice::Shown, 270, 452, true},
      {LegendChoice::Hidden, 1200, 800, false},
      {LegendChoice::Auto, 0, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapLegendVisible(c.choice, c.w, c.h), c.visible) << c.w << "x" << c.h;
  }
}

TEST(Coverage, MapOfAnotherAreaDoesNotCoverTheTrack) {
  const auto track = makeTrack({{48.10, 10.10}, {48.12, 10.13}});
  struct Case {
    const char* what;
    std::vector<OsmWay> ways;
    bool overlaps;
  } cases[] = {
      {"same area", {line(OsmFeature::LocalRoad, {{48.09, 10.09}, {48.13, 10.14}})}, true},
      {"small map inside the track's box",
       {line(OsmFeature::LocalRoad, {{48.11, 10.11}, {48.111, 10.111}})},
       true},
      {"just north, within 200 m", {line(OsmFeature::LocalRoad, {{48.1215, 10.12}, {48.125, 10.15}})}, true},
      {"another town", {line(OsmFeature::LocalRoad, {{37.80, -122.30}, {37.81, -122.29}})}, false},
      {"1 km north", {line(OsmFeature::LocalRoad, {{48.13, 10.10}, {48.14, 10.13}})}, false},
      {"empty map", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(mapOverlapsTrack(c.ways, *track), c.overlaps) << c.what;
  EXPECT_FALSE(mapOverlapsTrack(cases[0].ways, Track()));
  EXPECT_EQ(mapNotCoveringText("a.osm  |  7 map ways loaded"),
            "a.osm  |  7 map ways loaded \u2013 the map does not cover the track");
}

TEST(DocumentWaypoints, OnePointTracksFromWptAreMarkedWithTheirNames) {
  Gpx gpx;
  auto add = [&](const std::string& name, std::vector<std::pair<double, double>> points,
                 const std::string& pointName) {
    auto track = makeTrack(points);
    track->setTrackName(name);
    if (!pointName.empty()) track->getWayPoint(0)->setName(pointName);
    gpx.addTrack(track.release());
  };
  add("Ride", {{48.000, 11.000}, {48.010, 11.010}}, "");
  add("WP: Hut", {{48.004, 11.004}}, "Hut");
  add("WP: Spring", {{48.007, 10.999}}, "Spring");
  add("WP: Far", {{10.0, 10.0}}, "Far");
  add("A one-point route", {{48.005, 11.005}}, "");
  const std::vector<DocumentWaypoint> waypoints = documentWaypoints(gpx);
  ASSERT_EQ(waypoints.size(), 3u);
  EXPECT_EQ(*waypoints[0].name, "Hut");
  EXPECT_EQ(waypoints[0].track, 1u);
  EXPECT_EQ(*waypoints[1].name, "Spring");
  EXPECT_EQ(waypoints[2].track, 3u);

  ViewState view;
  const ViewProjector p(view, {48.0, 48.01, 11.0, 11.01}, kSize, kSize, 0);
  Canvas canvas(kSize, kSize);
  // The far one is off the canvas: two markers, two names.
  EXPECT_EQ(drawDocumentWaypoints(canvas.cr, waypoints, p, 1, kSize, kSize), 2u);
  for (size_t i = 0; i < 2; ++i) {
    double x, y;
    p.project(waypoints[i].latitude, waypoints[i].longitude, 0, x, y, true);
    const Canvas::Rgba centre = canvas.at(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    EXPECT_GT(centre.r, 0.4) << *waypoints[i].name;
    EXPECT_LT(centre.g, 0.3) << *waypoints[i].name;
    EXPECT_GT(centre.b, 0.4) << *waypoints[i].name;
    // Dark ink of the name above the marker.
    int dark = 0;
    for (int dy = -22; dy < -6; ++dy) {
      for (int dx = -25; dx <= 25; ++dx) {
        const Canvas::Rgba q = canvas.at(static_cast<int>(x) + dx, static_cast<int>(y) + dy);
        dark += q.r + q.g + q.b < 1.8;  // ink, also where it is smoothed
      }
    }
    EXPECT_GT(dark, 10) << *waypoints[i].name;
  }
  // Two waypoints on the same spot: one name, two markers drawn over each other.
  std::vector<DocumentWaypoint> same = {waypoints[0], waypoints[0]};
  Canvas again(kSize, kSize);
  EXPECT_EQ(drawDocumentWaypoints(again.cr, same, p, 1, kSize, kSize), 1u);
}
