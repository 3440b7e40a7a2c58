// SPDX-License-Identifier: GPL-3.0-or-later
// The map picture: drawing order, the look of each kind of way on pixels,
// label placement and the legend.

#include "map/MapRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "MapTestSupport.h"
#include "TextRuns.h"
#include "map/MapLabelText.h"

using namespace maptest;

namespace {

// A 400 x 400 canvas at zoom 2 over a track spanning 0.01 degrees each way
// just north of the equator (where a degree of longitude is as long as one of
// latitude): 68800 pixels per degree, the centre (0.005, 11.005) at (200, 200).
constexpr double kLat = 0.005, kLon = 11.005;
constexpr double kU = 0.0001;  // degrees; 6.88 pixels at this zoom
constexpr int kSize = 400;
constexpr double kZoom = 2;

ViewState zoomedView(double zoom = kZoom) {
  ViewState view;
  view.zoom = zoom;
  return view;
}

ProjectionBounds trackBounds() { return {0.000, 0.010, 11.000, 11.010}; }

ViewProjector projectorFor(const ViewState& view, int size = kSize) {
  return ViewProjector(view, trackBounds(), size, size, 0);
}

struct XY {
  double x, y;
};

XY at(const ViewProjector& projector, double lat, double lon) {
  XY p{};
  projector.project(lat, lon, 0, p.x, p.y, true);
  return p;
}

// The small town of the picture tests, in map order.
std::vector<OsmWay> smallTown() {
  std::vector<OsmWay> ways;
  ways.push_back(rectangle(OsmFeature::WaterArea, kLat - 25 * kU, kLon - 25 * kU, kLat - 5 * kU,
                           kLon - 5 * kU, {"Mill Pond"}));
  ways.push_back(rectangle(OsmFeature::Forest, kLat + 5 * kU, kLon - 25 * kU, kLat + 25 * kU,
                           kLon - 5 * kU, {"Oak Wood"}));
  ways.push_back(rectangle(OsmFeature::Building, kLat + 10 * kU, kLon + 10 * kU, kLat + 20 * kU,
                           kLon + 20 * kU, {"Town Hall"}));
  // An outline of a forest that does not close: neither filled nor outlined.
  ways.push_back(line(OsmFeature::Forest, {{kLat - 10 * kU, kLon + 10 * kU},
                                           {kLat - 10 * kU, kLon + 20 * kU},
                                           {kLat - 20 * kU, kLon + 20 * kU},
                                           {kLat - 20 * kU, kLon + 10 * kU}}));
  ways.push_back(line(OsmFeature::Motorway,
                      {{kLat, kLon - 28 * kU}, {kLat, kLon}, {kLat, kLon + 28 * kU}}, {"A 9"}));
  // A primary road on a bridge (layer 1) over the pond, listed before it would
  // be drawn.
  ways.push_back(line(OsmFeature::PrimaryRoad,
                      {{kLat - 28 * kU, kLon - 15 * kU}, {kLat - 2 * kU, kLon - 15 * kU}},
                      {"", true, false, false, 1}));
  ways.push_back(line(OsmFeature::Waterway,
                      {{kLat - 24 * kU, kLon + 2 * kU}, {kLat - 24 * kU, kLon + 27 * kU}},
                      {"", false, true}));
  ways.push_back(line(OsmFeature::Waterway,
                      {{kLat - 8 * kU, kLon + 2 * kU}, {kLat - 8 * kU, kLon + 27 * kU}}));
  return ways;
}

void expectColor(const Canvas::Rgba& got, double r, double g, double b, double tolerance,
                 const char* what) {
  EXPECT_NEAR(got.r, r, tolerance) << what;
  EXPECT_NEAR(got.g, g, tolerance) << what;
  EXPECT_NEAR(got.b, b, tolerance) << what;
}

// Luminance of a pixel over white.
double lightness(const Canvas::Rgba& p) { return (p.r + p.g + p.b) / 3; }

}  // namespace

// --- Drawing order -----------------------------------------------------------

TEST(MapDrawingOrder, LevelCombinesLayerTunnelAndBridge) {
  struct Case {
    int layer;
    bool tunnel, bridge;
    int level;
  } cases[] = {
      {0, false, false, 0}, {0, true, false, -1}, {0, false, true, 1},   {0, true, true, -1},
      {1, false, false, 3}, {1, false, true, 4},  {-1, true, false, -4}, {-10, false, true, -29},
  };
  for (const Case& c : cases) {
    OsmWay way;
    way.layer = c.layer;
    way.tunnel = c.tunnel;
    way.bridge = c.bridge;
    EXPECT_EQ(mapDrawingLevel(way), c.level)
        << "layer " << c.layer << " tunnel " << c.tunnel << " bridge " << c.bridge;
  }
}

TEST(MapDrawingOrder, SortsStablyByLevelThenRenderOrderWithoutCopying) {
  struct Entry {
    const char* id;
    OsmFeature feature;
    int layer;
    bool tunnel, bridge;
  };
  const Entry entries[] = {
      {"road", OsmFeature::LocalRoad, 0, false, false},       // level 0, order 6
      {"bridge-1", OsmFeature::PrimaryRoad, 1, false, true},  // level 4
      {"forest", OsmFeature::Forest, 0, false, false},        // level 0, order 0
      {"tunnel", OsmFeature::Motorway, 0, true, false},       // level -1
      {"rail", OsmFeature::Railway, 0, false, false},         // level 0, order 5
      {"building", OsmFeature::Building, 0, false, false},    // level 0, order 3
      {"road-2", OsmFeature::Motorway, 0, false, false},      // level 0, order 6, after "road"
      {"water", OsmFeature::WaterArea, 0, false, false},      // level 0, order 1
      {"bridge-0", OsmFeature::LocalRoad, 0, false, true},    // level 1
      {"layer-1", OsmFeature::Forest, 1, false, false},       // level 3
      {"both", OsmFeature::SecondaryRoad, 0, true, true},     // level -1, after "tunnel"
      {"deep", OsmFeature::Waterway, -2, false, false},       // level -6
  };
  std::vector<OsmWay> ways;
  for (const Entry& e : entries) {
    OsmWay way = line(e.feature, {{0, 0}, {1, 1}}, {e.id, e.bridge, e.tunnel, false, e.layer});
    ways.push_back(way);
  }
  const std::vector<const OsmWay*> order = sortMapWaysForDrawing(ways);
  std::vector<std::string> names;
  for (const OsmWay* way : order) {
    EXPECT_GE(way, &ways.front());  // points into the map itself
    EXPECT_LE(way, &ways.back());
    names.push_back(way->name);
  }
  const std::vector<std::string> expected = {"deep",   "tunnel",   "both",    "forest",
                                             "water",  "building", "rail",    "road",
                                             "road-2", "bridge-0", "layer-1", "bridge-1"};
  EXPECT_EQ(names, expected);
}

// --- The picture on pixels --------------------------------------------------

class MapPicture : public ::testing::Test {
 protected:
  MapPicture() : ways(smallTown()), view(zoomedView()), projector(projectorFor(view)) {
    renderMapGeometry(canvas.cr, ways, projector, view.zoom);
    EXPECT_EQ(cairo_status(canvas.cr), CAIRO_STATUS_SUCCESS);
  }

  Canvas::Rgba pixel(double lat, double lon) const {
    const XY p = at(projector, lat, lon);
    return canvas.at(p.x, p.y);
  }

  Canvas canvas{kSize, kSize};
  std::vector<OsmWay> ways;
  ViewState view;
  ViewProjector projector;
};

TEST_F(MapPicture, AreasAreFilledInTheirColours) {
  struct Case {
    const char* what;
    double lat, lon;
    OsmFeature feature;
  } cases[] = {
      {"water", kLat - 12 * kU, kLon - 20 * kU, OsmFeature::WaterArea},
      {"forest", kLat + 15 * kU, kLon - 15 * kU, OsmFeature::Forest},
      {"building", kLat + 15 * kU, kLon + 15 * kU, OsmFeature::Building},
  };
  for (const Case& c : cases) {
    const OsmAreaStyle style = osmAreaStyle(c.feature);
    expectColor(pixel(c.lat, c.lon), over(style.fill.r, style.alpha, 1),
                over(style.fill.g, style.alpha, 1), over(style.fill.b, style.alpha, 1), 0.01,
                c.what);
  }
}

TEST_F(MapPicture, AreaOutlinesAreDrawnAfterTheFill) {
  // The pond's western edge: its blue outline (alpha 0.86) over its fill.
  const XY edge = at(projector, kLat - 15 * kU, kLon - 25 * kU);
  const Canvas::Rgba p = canvas.at(static_cast<int>(std::floor(edge.x)), static_cast<int>(edge.y));
  EXPECT_LT(p.r, 0.45);  // darker and bluer than the fill (red 0.57)
  EXPECT_GT(p.b, p.r + 0.2);
}

TEST_F(MapPicture, UnclosedAreaOutlineIsNotDrawn) {
  // Inside the open outline, and on each of its three segments.
  struct Spot {
    double lat, lon;
  } spots[] = {{-15, 15}, {-10, 15}, {-15, 20}, {-20, 15}, {-10, 10}, {-20, 10}};
  for (const Spot& s : spots) {
    expectColor(pixel(kLat + s.lat * kU, kLon + s.lon * kU), 1, 1, 1, 0.001, "open outline");
  }
}

TEST_F(MapPicture, MotorwayIsAStrokeOfItsColourAndScaledWidth) {
  const OsmLineStyle style = osmLineStyle(OsmFeature::Motorway);
  // Away from the label in the middle: straight on the line, and just off it.
  const XY p = at(projector, kLat, kLon + 20 * kU);
  expectColor(canvas.at(p.x, p.y - 0.5), over(style.color.r, 0.82, 1), over(style.color.g, 0.82, 1),
              over(style.color.b, 0.82, 1), 0.01, "on the line");
  const double halfWidth = style.width * osmStrokeScale(kZoom) / 2;  // 2.38 pixels
  expectColor(canvas.at(p.x, p.y + halfWidth + 1), 1, 1, 1, 0.001, "beside the line");
}

TEST_F(MapPicture, BridgeIsCasedAndDrawnOverThePond) {
  const OsmLineStyle road = osmLineStyle(OsmFeature::PrimaryRoad);
  const OsmAreaStyle pond = osmAreaStyle(OsmFeature::WaterArea);
  const double width = road.width * osmStrokeScale(kZoom);  // 3.97 pixels
  const XY centre = at(projector, kLat - 15 * kU, kLon - 15 * kU);
  // On the road: its colour on top of the pond (drawn later although listed
  // earlier, because it lies on layer 1).
  const Canvas::Rgba onRoad = canvas.at(centre.x, centre.y);
  EXPECT_GT(onRoad.r, onRoad.b + 0.3);
  // Just beyond the road's edge the casing (1 pixel wider on each side, grey at
  // alpha 0.72) darkens the water; without the bridge flag the water shows.
  std::vector<OsmWay> plain = ways;
  plain[5].bridge = false;
  Canvas withoutBridge(kSize, kSize);
  renderMapGeometry(withoutBridge.cr, plain, projector, kZoom);
  const double x = centre.x + width / 2 + 0.5;
  const Canvas::Rgba cased = canvas.at(x, centre.y);
  const Canvas::Rgba bare = withoutBridge.at(x, centre.y);
  expectColor(bare, over(pond.fill.r, pond.alpha, 1), over(pond.fill.g, pond.alpha, 1),
              over(pond.fill.b, pond.alpha, 1), 0.01, "water beside a plain road");
  EXPECT_LT(cased.b, bare.b - 0.25);
  EXPECT_LT(cased.g, bare.g - 0.15);
}

TEST_F(MapPicture, TunnelIsPaleAndDashedWhileAnOpenWaterwayIsContinuous) {
  const OsmLineStyle style = osmLineStyle(OsmFeature::Waterway);
  auto coverageAlong = [&](double lat) {
    // How much of the waterway colour each pixel on the line shows (0..1 of
    // full opacity), sampled along its length.
    std::vector<double> coverage;
    const XY from = at(projector, lat, kLon + 5 * kU);
    const XY to = at(projector, lat, kLon + 24 * kU);
    for (int x = static_cast<int>(from.x); x < static_cast<int>(to.x); ++x) {
      const Canvas::Rgba p = canvas.at(x, static_cast<int>(std::floor(from.y)));
      coverage.push_back((1 - p.r) / (1 - style.color.r));
    }
    return coverage;
  };
  const std::vector<double> tunnel = coverageAlong(kLat - 24 * kU);
  const std::vector<double> open = coverageAlong(kLat - 8 * kU);
  ASSERT_FALSE(tunnel.empty());
  // The open waterway never shows a gap; the tunnel does, and at its strongest
  // it is much paler (alpha 0.48 against 0.82).
  EXPECT_GT(*std::min_element(open.begin(), open.end()), 0.5);
  EXPECT_LT(*std::min_element(tunnel.begin(), tunnel.end()), 0.15);
  EXPECT_LT(*std::max_element(tunnel.begin(), tunnel.end()), 0.55);
  EXPECT_GT(*std::max_element(open.begin(), open.end()), 0.7);
}

TEST(MapGeometry, WaysBelowTheirZoomAreSkipped) {
  // At zoom 1 buildings (from 1.25) and paths (from 0.5) at 0.45 are not drawn;
  // forests (from 0.05) are.
  struct Case {
    OsmFeature feature;
    double zoom;
    bool drawn;
  } cases[] = {
      {OsmFeature::Building, 1.0, false}, {OsmFeature::Building, 1.25, true},
      {OsmFeature::Path, 0.45, false},    {OsmFeature::Path, 0.5, true},
      {OsmFeature::Forest, 0.05, true},   {OsmFeature::ServiceRoad, 0.7, false},
  };
  for (const Case& c : cases) {
    Canvas canvas(kSize, kSize);
    const ViewState view = zoomedView(c.zoom);
    const ViewProjector projector = projectorFor(view);
    std::vector<OsmWay> ways;
    if (isOsmAreaFeature(c.feature)) {
      ways.push_back(rectangle(c.feature, kLat - kU, kLon - kU, kLat + kU, kLon + kU));
    } else {
      ways.push_back(line(c.feature, {{kLat, kLon - 10 * kU}, {kLat, kLon + 10 * kU}}));
    }
    renderMapGeometry(canvas.cr, ways, projector, c.zoom);
    const XY p = at(projector, kLat, kLon);
    bool painted = false;
    for (int y = static_cast<int>(p.y) - 3; y <= static_cast<int>(p.y) + 3; ++y) {
      for (int x = static_cast<int>(p.x) - 10; x <= static_cast<int>(p.x) + 10; ++x) {
        painted = painted || lightness(canvas.at(x, y)) < 0.999;
      }
    }
    EXPECT_EQ(painted, c.drawn) << osmFeatureName(c.feature) << " at zoom " << c.zoom;
  }
}

TEST(MapGeometry, ClosedRingRoadIsStrokedAndNotFilled) {
  Canvas canvas(kSize, kSize);
  const ViewProjector projector = projectorFor(zoomedView());
  const OsmWay ring = rectangle(OsmFeature::SecondaryRoad, kLat - 10 * kU, kLon - 10 * kU,
                                kLat + 10 * kU, kLon + 10 * kU);
  renderMapGeometry(canvas.cr, {ring}, projector, kZoom);
  expectColor(canvas.at(200, 200), 1, 1, 1, 0.001, "inside the ring");
  const OsmLineStyle style = osmLineStyle(OsmFeature::SecondaryRoad);
  for (const XY& side :
       {at(projector, kLat, kLon - 10 * kU), at(projector, kLat, kLon + 10 * kU),
        at(projector, kLat + 10 * kU, kLon), at(projector, kLat - 10 * kU, kLon)}) {
    expectColor(canvas.at(side.x, side.y), over(style.color.r, 0.82, 1),
                over(style.color.g, 0.82, 1), over(style.color.b, 0.82, 1), 0.06, "ring");
  }
}

TEST(MapGeometry, FarAwayPointsAreClippedInsteadOfGarbled) {
  // A track of one point makes the scale huge (1e-12 degree extent): a road
  // through that point and a pond around it lie millions of pixels out, which
  // cairo cannot stroke or fill directly. Both must still show at the point.
  auto run = [](const ViewProjector& projector, double zoom, XY expectRoad, XY expectOff,
                const char* what) {
    Canvas canvas(kSize, kSize);
    std::vector<OsmWay> ways;
    ways.push_back(
        rectangle(OsmFeature::WaterArea, kLat - 0.5, kLon - 0.5, kLat + 0.2, kLon + 0.5));
    ways.push_back(
        line(OsmFeature::Motorway, {{kLat - 0.5, kLon - 0.25}, {kLat + 0.5, kLon + 0.25}}));
    renderMapGeometry(canvas.cr, ways, projector, zoom);
    EXPECT_EQ(cairo_status(canvas.cr), CAIRO_STATUS_SUCCESS);
    const Canvas::Rgba road = canvas.at(expectRoad.x, expectRoad.y);
    EXPECT_GT(road.r, road.b + 0.3) << what << ": the road";
    const Canvas::Rgba pond = canvas.at(expectOff.x, expectOff.y);
    EXPECT_GT(pond.b, pond.r + 0.2) << what << ": the pond";
  };
  {
    const ProjectionBounds onePoint{kLat, kLat, kLon, kLon};
    const ViewProjector projector(ViewState{}, onePoint, kSize, kSize, 0);
    run(projector, 1, {200, 200}, {300, 100}, "one-point track");
  }
  {
    // A 0.0001-degree track at zoom 50: the road's ends are 10^7 pixels away.
    ViewState view;
    view.zoom = 50;
    const ProjectionBounds tiny{kLat - kU / 2, kLat + kU / 2, kLon - kU / 2, kLon + kU / 2};
    const ViewProjector projector(view, tiny, kSize, kSize, 0);
    run(projector, 50, {200, 200}, {350, 50}, "zoom 50");
  }
}

TEST(MapGeometry, BandsOnThreadsGiveTheSamePixelsAsOnePass) {
  // Map 1: ways of every class at random, many crossing the band borders,
  // dash patterns running across them, and labels.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> offset(-45 * kU, 45 * kU);
  std::vector<OsmWay> scattered;
  for (int i = 0; i < 300; ++i) {
    const auto feature = static_cast<OsmFeature>(1 + i % 16);
    const double lat = kLat + offset(random), lon = kLon + offset(random);
    WayOptions options{i % 7 == 0 ? "Weg " + std::to_string(i % 23) : "", i % 11 == 0, i % 13 == 0,
                       i % 17 == 0, i % 5 - 2};
    if (isOsmAreaFeature(feature)) {
      scattered.push_back(rectangle(feature, lat, lon, lat + offset(random) / 3,
                                    lon + offset(random) / 3, options));
    } else {
      scattered.push_back(line(feature,
                               {{lat, lon},
                                {lat + offset(random), lon + offset(random)},
                                {lat + offset(random), lon + offset(random)}},
                               options));
    }
  }
  scattered.push_back(
      line(OsmFeature::Motorway, {{kLat - 40 * kU, kLon - 40 * kU}, {kLat + 0.3, kLon + 0.3}}));
  // Map 2: a tunnel at the top is the first line way, so the outline of the
  // pointed pond far below it has round joins, also in a band of its own.
  std::vector<OsmWay> joins = {
      line(OsmFeature::LocalRoad, {{kLat + 40 * kU, kLon - 30 * kU}, {kLat + 40 * kU, kLon}},
           {"", false, true}),
      line(OsmFeature::WaterArea,
           {{kLat - 40 * kU, kLon - 30 * kU},
            {kLat - 33 * kU, kLon + 20 * kU},
            {kLat - 47 * kU, kLon + 20 * kU},
            {kLat - 40 * kU, kLon - 30 * kU}})};
  joins.back().area = true;
  // Map 3: street names written along streets at many angles, turned labels
  // two to five times as tall as the bands of 16 threads (a dozen rows), so
  // that each crosses band edges.
  std::vector<OsmWay> turned;
  for (int i = 0; i < 40; ++i) {
    const double angle = -1.5 + 3.0 * i / 40;
    const double lat = kLat + (i % 8 - 3.5) * 14 * kU, lon = kLon + (i / 8 - 2) * 22 * kU;
    const double dLat = 10 * kU * std::sin(angle), dLon = 10 * kU * std::cos(angle);
    turned.push_back(line(OsmFeature::LocalRoad, {{lat - dLat, lon - dLon}, {lat + dLat, lon + dLon}},
                          {"M\xC3\xBChlgasse " + std::to_string(i)}));
  }

  // Map 4: winding streets and rings of many points, each crossing most
  // bands, so that every band leaves out runs of points above and below it
  // (lines with round joins, area outlines with mitred ones, a dashed path).
  std::vector<OsmWay> winding;
  for (int i = 0; i < 12; ++i) {
    std::vector<std::pair<double, double>> points;
    for (int k = 0; k <= 60; ++k) {
      const double t = k / 60.0;
      points.emplace_back(kLat + (t - 0.5) * 90 * kU + 6 * kU * std::sin(9 * t + i),
                          kLon + (i - 6) * 7 * kU + 5 * kU * std::cos(4 * t * (1 + i % 3)));
    }
    const auto feature = i % 4 == 0 ? OsmFeature::Path : (i % 2 ? OsmFeature::PrimaryRoad
                                                                : OsmFeature::LocalRoad);
    winding.push_back(line(feature, points, {"", i % 5 == 1, i % 7 == 3}));
    if (i % 3 == 0) {
      std::vector<std::pair<double, double>> ring;
      for (int k = 0; k < 48; ++k) {
        const double a = 2 * M_PI * k / 48;
        ring.emplace_back(kLat + 40 * kU * std::sin(a) * (1 + 0.1 * std::sin(5 * a)),
                          kLon + (i - 5) * 8 * kU + 6 * kU * std::cos(a));
      }
      ring.push_back(ring.front());
      winding.push_back(line(i == 6 ? OsmFeature::Forest : OsmFeature::WaterArea, ring,
                             {"", false, false, i == 9}));
      winding.back().area = true;
      winding.back().boundary = i == 9;
    }
  }

  // A canvas of 276 pixels: its 144 pixels inside the fitted view's frames
  // above and below give the scale these maps were laid out for.
  const ViewProjector projector = projectorFor(zoomedView(1.5), 276);
  {
    Canvas probe(600, 600);
    cairo_translate(probe.cr, 200, 200);
    const std::vector<MapPlacedLabel> placed = renderMapLabels(probe.cr, turned, projector, 1.5);
    const auto sloped = std::count_if(placed.begin(), placed.end(), [](const MapPlacedLabel& l) {
      return std::abs(l.angle) > 0.2 && l.box.bottom - l.box.top > 24;
    });
    EXPECT_GE(sloped, 8) << "turned labels taller than two of the narrowest bands";
  }
  // threads 0: one pass onto a context of the whole image; else the two
  // banded passes one after the other, or (`together`) the single banded pass
  // that draws labels band by band after the geometry.
  auto picture = [&](const std::vector<OsmWay>& ways, unsigned threads, bool together) {
    auto canvas = std::make_unique<Canvas>(600, 600, 0, 0, 0);
    cairo_set_operator(canvas->cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(canvas->cr);
    cairo_set_operator(canvas->cr, CAIRO_OPERATOR_OVER);
    // cairo draws the first shape onto a surface it knows to be clear by
    // another path, a shade different in the last bit; the bands draw
    // through surfaces of their own, which it does not know to be clear.
    cairo_surface_mark_dirty(canvas->surface);
    if (threads == 0) {
      cairo_save(canvas->cr);
      cairo_translate(canvas->cr, 200, 200);
      renderMapGeometry(canvas->cr, ways, projector, 1.5);
      renderMapLabels(canvas->cr, ways, projector, 1.5);
      cairo_restore(canvas->cr);
    } else if (together) {
      renderMapInBands(canvas->surface, 200, 200, ways, projector, 1.5, threads);
    } else {
      renderMapGeometryInBands(canvas->surface, 200, 200, ways, projector, 1.5, threads);
      renderMapLabelsInBands(canvas->surface, 200, 200, ways, projector, 1.5, threads);
    }
    return canvas;
  };
  for (const auto* ways : {&scattered, &joins, &turned, &winding}) {
    const auto reference = picture(*ways, 0, false);
    int painted = 0;
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 600; ++x) painted += reference->raw(x, y) != 0;
    }
    EXPECT_GT(painted, 1000);
    for (unsigned threads : {1u, 3u, 8u, 16u}) {
      for (bool together : {false, true}) {
        const auto banded = picture(*ways, threads, together);
        int differing = 0;
        for (int y = 0; y < 600; ++y) {
          for (int x = 0; x < 600; ++x) {
            differing += banded->raw(x, y) != reference->raw(x, y);
          }
        }
        EXPECT_EQ(differing, 0) << threads << " threads, map of " << ways->size() << " ways"
                                << (together ? ", one pass" : ", two passes");
      }
    }
  }
}

// --- Labels -----------------------------------------------------------------

TEST_F(MapPicture, LabelsAreDarkTextOnAWhiteHalo) {
  Canvas labels(kSize, kSize, 0.5, 0.5, 0.5);
  const std::vector<MapPlacedLabel> placed = renderMapLabels(labels.cr, ways, projector, kZoom);
  std::set<std::string> texts;
  for (const MapPlacedLabel& label : placed) texts.insert(*label.text);
  // The building is never labelled; pond, wood and motorway are.
  EXPECT_EQ(texts, (std::set<std::string>{"A 9", "Mill Pond", "Oak Wood"}));
  for (const MapPlacedLabel& label : placed) {
    int dark = 0, white = 0;
    for (int y = static_cast<int>(label.box.top); y < static_cast<int>(label.box.bottom); ++y) {
      for (int x = static_cast<int>(label.box.left); x < static_cast<int>(label.box.right); ++x) {
        const double l = lightness(labels.at(x, y));
        if (l < 0.3) ++dark;
        if (l > 0.85) ++white;
      }
    }
    EXPECT_GT(dark, 10) << *label.text;
    EXPECT_GT(white, 10) << *label.text;
  }
  // Nothing is drawn outside the boxes.
  const XY building = at(projector, kLat + 15 * kU, kLon + 15 * kU);
  expectColor(labels.at(building.x, building.y), 0.5, 0.5, 0.5, 0.01, "building");
}

TEST(MapLabels, CandidatesFollowClassZoomAndAnchorRules) {
  const ViewState view = zoomedView(1.3);
  const ViewProjector projector = projectorFor(view);
  std::vector<OsmWay> ways;
  // 0: area anchored at the average without the closing repeat.
  ways.push_back(
      rectangle(OsmFeature::Forest, kLat, kLon, kLat + 10 * kU, kLon + 10 * kU, {"wood"}));
  // 1: a line anchored half way along its length, turned along the chord
  // between its ends (it is shorter than 80 pixels).
  ways.push_back(line(OsmFeature::LocalRoad,
                      {{kLat, kLon}, {kLat + 3 * kU, kLon + 4 * kU}, {kLat + 9 * kU, kLon}},
                      {"street"}));
  // 2: an unclosed outline of an area class: a line, half way along.
  ways.push_back(line(OsmFeature::Forest,
                      {{kLat, kLon},
                       {kLat, kLon + kU},
                       {kLat + 5 * kU, kLon + 5 * kU},
                       {kLat + 7 * kU, kLon + 7 * kU}},
                      {"open wood"}));
  // 3: a closed ring road labelled like an area.
  ways.push_back(
      rectangle(OsmFeature::SecondaryRoad, kLat, kLon, kLat + 2 * kU, kLon + 4 * kU, {"ring"}));
  // Left out: no name, a class never labelled, below the label zoom, one point,
  // and an anchor that is not a number.
  ways.push_back(line(OsmFeature::Motorway, {{kLat, kLon}, {kLat, kLon + kU}}));
  ways.push_back(rectangle(OsmFeature::Building, kLat, kLon, kLat + kU, kLon + kU, {"hall"}));
  ways.push_back(line(OsmFeature::Path, {{kLat, kLon}, {kLat, kLon + kU}}, {"trail"}));
  ways.push_back(line(OsmFeature::ServiceRoad, {{kLat, kLon}, {kLat, kLon + kU}}, {"yard"}));
  ways.push_back(line(OsmFeature::Boundary, {{kLat, kLon}, {kLat, kLon + kU}}, {"county"}));
  // An open parking outline, labelled at its middle point from zoom 1.25.
  ways.push_back(line(OsmFeature::Parking, {{kLat, kLon}, {kLat, kLon + kU}}, {"lawn"}));
  ways.push_back(rectangle(OsmFeature::Grass, kLat, kLon, kLat + kU, kLon + kU, {"park"}));
  ways.push_back(line(OsmFeature::Motorway, {{kLat, kLon}}, {"stub"}));
  ways.push_back(line(OsmFeature::Motorway, {{kLat, kLon}, {NAN, kLon}, {kLat, kLon}}, {"nan"}));

  const std::vector<MapLabelCandidate> candidates = collectMapLabelCandidates(ways, projector, 1.3);
  std::vector<std::string> names;
  for (const MapLabelCandidate& c : candidates) names.push_back(*c.text);
  EXPECT_EQ(names,
            (std::vector<std::string>{"wood", "street", "open wood", "ring", "lawn", "park"}));
  ASSERT_EQ(candidates.size(), 6u);

  struct Anchor {
    double lat, lon;
    int priority;
  } anchors[] = {
      {kLat + 5 * kU, kLon + 5 * kU, 5},
      {kLat + 3 * kU, kLon + 4 * kU, 6},
      {kLat + 5 * kU, kLon + 5 * kU, 5},
      {kLat + kU, kLon + 2 * kU, 3},
  };
  // Half way along a polyline of canvas points, worked out segment by segment.
  auto halfWay = [&](const std::vector<std::pair<double, double>>& latLon) {
    std::vector<XY> p;
    for (const auto& [lat, lon] : latLon) p.push_back(at(projector, lat, lon));
    double total = 0;
    for (size_t k = 1; k < p.size(); ++k) total += std::hypot(p[k].x - p[k - 1].x, p[k].y - p[k - 1].y);
    double left = total / 2;
    for (size_t k = 1; k < p.size(); ++k) {
      const double piece = std::hypot(p[k].x - p[k - 1].x, p[k].y - p[k - 1].y);
      if (left <= piece) {
        const double t = left / piece;
        return XY{p[k - 1].x + (p[k].x - p[k - 1].x) * t, p[k - 1].y + (p[k].y - p[k - 1].y) * t};
      }
      left -= piece;
    }
    return p.back();
  };
  const XY street = halfWay({{kLat, kLon}, {kLat + 3 * kU, kLon + 4 * kU}, {kLat + 9 * kU, kLon}});
  const XY openWood = halfWay({{kLat, kLon},
                               {kLat, kLon + kU},
                               {kLat + 5 * kU, kLon + 5 * kU},
                               {kLat + 7 * kU, kLon + 7 * kU}});
  EXPECT_NEAR(candidates[1].x, street.x, 1e-6);
  EXPECT_NEAR(candidates[1].y, street.y, 1e-6);
  EXPECT_NEAR(candidates[2].x, openWood.x, 1e-6);
  EXPECT_NEAR(candidates[2].y, openWood.y, 1e-6);
  // The street runs from south to north between its ends: read upwards from
  // the bottom would be upside down on the right, so it reads downwards.
  const XY start = at(projector, kLat, kLon), end = at(projector, kLat + 9 * kU, kLon);
  EXPECT_NEAR(candidates[1].angle, std::atan2(start.y - end.y, start.x - end.x), 1e-9);
  EXPECT_GT(candidates[1].angle, 0);
  for (size_t i : {size_t(0), size_t(3)}) {
    const XY expected = at(projector, anchors[i].lat, anchors[i].lon);
    EXPECT_NEAR(candidates[i].x, expected.x, 1e-6) << names[i];
    EXPECT_NEAR(candidates[i].y, expected.y, 1e-6) << names[i];
    EXPECT_EQ(candidates[i].angle, 0) << "areas are labelled upright: " << names[i];
  }
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(candidates[i].priority, anchors[i].priority) << names[i];
    EXPECT_EQ(candidates[i].text, &ways[i].name) << "the name itself, not a copy";
  }
  // At zoom 1.2 the local road, the parking and the grass (1.25) lose their labels.
  const ViewProjector lower = projectorFor(zoomedView(1.2));
  EXPECT_EQ(collectMapLabelCandidates(ways, lower, 1.2).size(), 3u);
}

TEST(MapLabels, LongStreetIsNamedWhereverItIsSeenAndNeverUpsideDown) {
  // A primary road that zigzags far beyond the track's box, its point in the
  // middle of the list far from the view's centre, one stretch running
  // westwards. At zoom 1 the whole street is in the cache area; at zoom 10
  // only a part of it is, and that part must still carry its name.
  std::vector<OsmWay> ways = {line(OsmFeature::PrimaryRoad,
                                   {{kLat - 0.003, 10.960},
                                    {kLat, 11.005},
                                    {kLat + 0.003, 10.990},
                                    {kLat - 0.001, 11.060},
                                    {kLat + 0.004, 11.100}},
                                   {"Lange Strasse"})};
  Canvas canvas(kSize, kSize);
  struct Case {
    double zoom;
    int atLeastInView;
  } cases[] = {{1, 2}, {10, 1}};
  for (const Case& c : cases) {
    const ViewProjector projector = projectorFor(zoomedView(c.zoom));
    const std::vector<MapLabelCandidate> candidates =
        collectMapLabelCandidates(ways, projector, c.zoom);
    const std::vector<MapPlacedLabel> placed =
        placeMapLabels(canvas.cr, candidates, c.zoom, kSize, kSize);
    int inView = 0;
    for (const MapPlacedLabel& label : placed) {
      inView += label.x >= 0 && label.x <= kSize && label.y >= 0 && label.y <= kSize;
      EXPECT_GT(label.angle, -M_PI / 2) << "zoom " << c.zoom;
      EXPECT_LE(label.angle, M_PI / 2) << "zoom " << c.zoom;
      // Each anchor lies on the street: within half a pixel of one segment.
      double nearest = INFINITY;
      for (size_t k = 1; k < ways[0].points.size(); ++k) {
        const XY a = at(projector, ways[0].points[k - 1].latitude, ways[0].points[k - 1].longitude);
        const XY b = at(projector, ways[0].points[k].latitude, ways[0].points[k].longitude);
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double t =
            std::clamp(((label.x - a.x) * dx + (label.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        nearest = std::min(nearest, std::hypot(a.x + t * dx - label.x, a.y + t * dy - label.y));
      }
      EXPECT_LT(nearest, 0.5) << "zoom " << c.zoom;
    }
    EXPECT_GE(inView, c.atLeastInView) << "zoom " << c.zoom;
    // Repeats never overlap.
    for (size_t i = 0; i < placed.size(); ++i) {
      for (size_t j = i + 1; j < placed.size(); ++j) {
        const MapLabelBox &a = placed[i].box, &b = placed[j].box;
        EXPECT_FALSE(a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top);
      }
    }
  }
  // The middle-index rule of old would have put the one name at the third
  // point, outside the view at zoom 10; here the zoom-10 candidates all lie in
  // or near the cache area, not along the whole street.
  const ViewProjector close = projectorFor(zoomedView(10));
  for (const MapLabelCandidate& c : collectMapLabelCandidates(ways, close, 10)) {
    EXPECT_GE(c.x, -kSize - 256.0);
    EXPECT_LE(c.x, 2 * kSize + 256.0);
    EXPECT_GE(c.y, -kSize - 256.0);
    EXPECT_LE(c.y, 2 * kSize + 256.0);
  }
}

TEST(MapLabels, TurnedBoxesDecideOverlapsBetweenTurnedLabels) {
  auto label = [](double x, double y, double angle, double halfWidth, double halfHeight) {
    MapPlacedLabel l;
    l.x = x, l.y = y, l.angle = angle, l.halfWidth = halfWidth, l.halfHeight = halfHeight;
    const double c = std::abs(std::cos(angle)), s = std::abs(std::sin(angle));
    const double sx = halfWidth * c + halfHeight * s, sy = halfWidth * s + halfHeight * c;
    l.box = {x - sx, y - sy, x + sx, y + sy};
    return l;
  };
  const double d = M_PI / 4;
  struct Case {
    const char* what;
    MapPlacedLabel a, b;
    bool overlap;
  } cases[] = {
      // Two names on parallel diagonal streets 20 pixels apart: their upright
      // boxes overlap widely, the turned ones (8 pixels high) do not.
      {"parallel diagonals", label(100, 100, -d, 40, 8), label(100 + 14.1, 100 + 14.1, -d, 40, 8),
       false},
      {"crossing diagonals", label(100, 100, -d, 40, 8), label(100, 100, d, 40, 8), true},
      {"end to end on one diagonal", label(100, 100, -d, 40, 8),
       label(100 + 60, 100 - 60, -d, 40, 8), false},
      {"overlapping on one diagonal", label(100, 100, -d, 40, 8),
       label(100 + 50, 100 - 50, -d, 40, 8), true},
      {"upright, touching", label(100, 100, 0, 40, 8), label(180, 100, 0, 40, 8), false},
      {"upright, one pixel in", label(100, 100, 0, 40, 8), label(179, 100, 0, 40, 8), true},
      {"upright and turned, apart", label(100, 100, 0, 40, 8), label(100, 140, d / 2, 40, 8), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapLabelsOverlap(c.a, c.b), c.overlap) << c.what;
    EXPECT_EQ(mapLabelsOverlap(c.b, c.a), c.overlap) << c.what;
  }
}

TEST(MapLabels, TurnedLabelIsDrawnAlongItsStreet) {
  // A street at 45 degrees: its name's dark ink lies along the diagonal, and
  // the box holds all of it; the same for a name in Arabic letters, which are shaped.
  for (const std::string& name :
       {std::string("Diagonale"),
        std::string("\xD8\xB4\xD8\xA7\xD8\xB1\xD8\xB9 \xD8\xA7\xD9\x84\xD9\x85\xD9\x84\xD9\x83")}) {
    SCOPED_TRACE(name);
    std::vector<OsmWay> ways = {
        line(OsmFeature::PrimaryRoad,
             {{kLat - 30 * kU, kLon - 30 * kU}, {kLat + 30 * kU, kLon + 30 * kU}}, {name})};
    const ViewProjector projector = projectorFor(zoomedView(kZoom));
    Canvas picture(kSize, kSize);
    const std::vector<MapPlacedLabel> placed = renderMapLabels(picture.cr, ways, projector, kZoom);
    picture.save(name == "Diagonale" ? "map-label-turned" : "map-label-turned-arabic");
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_NEAR(placed[0].angle, -M_PI / 4, 1e-6);
    int onDiagonal = 0, off = 0, outside = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        if (lightness(picture.at(x, y)) > 0.5) continue;
        const bool inBox = x >= placed[0].box.left && x <= placed[0].box.right &&
                           y >= placed[0].box.top && y <= placed[0].box.bottom;
        outside += !inBox;
        // Distance from the line x - 200 = -(y - 200) through the anchor.
        const double d = std::abs((x - placed[0].x) + (y - placed[0].y)) / std::sqrt(2.0);
        (d < 10 ? onDiagonal : off) += 1;  // half the text's height and more
      }
    }
    EXPECT_GT(onDiagonal, 30);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(outside, 0);
  }
}

TEST(MapLabels, RightToLeftAndJoiningScriptsAreShaped) {
  struct Case {
    std::string text;
    bool needsShaping;
  };
  const std::vector<Case> cases = {
      {"Mill Lane", false},
      {"M\xC3\xBC" "llerstra\xC3\x9F" "e", false},
      // Greek, Cyrillic, Han
      {"\xCE\x9F\xCE\xB4\xCF\x8C\xCF\x82 \xCE\x95\xCF\x81\xCE\xBC\xCE\xBF\xCF\x8D", false},
      {"\xD0\xA2\xD0\xB2\xD0\xB5\xD1\x80\xD1\x81\xD0\xBA\xD0\xB0\xD1\x8F", false},
      {"\xE6\x9D\xB1\xE4\xBA\xAC", false},
      // Hebrew, Arabic, Devanagari, Thai
      {"\xD7\xA8\xD7\x97\xD7\x95\xD7\x91 \xD7\x94\xD7\xA8\xD7\xA6\xD7\x9C", true},
      {"\xD8\xB4\xD8\xA7\xD8\xB1\xD8\xB9 \xD8\xA7\xD9\x84\xD9\x85\xD9\x84\xD9\x83", true},
      {"\xE0\xA4\xAE\xE0\xA4\xBE\xE0\xA4\xB0\xE0\xA5\x8D\xE0\xA4\x97", true},
      {"\xE0\xB8\x96\xE0\xB8\x99\xE0\xB8\x99", true},
      {"Route 66 \xD7\x90", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(holmark::textNeedsShaping(c.text), c.needsShaping) << c.text;
  }
}

TEST(MapLabels, ArabicHebrewAndDevanagariNamesAreDrawnInsideTheirBoxes) {
  // Horizontal streets named in three scripts: each name is placed, its ink lies in its box,
  // and the joined Arabic letters are narrower than the same letters drawn one by one.
  const std::string arabic =
      "\xD8\xB4\xD8\xA7\xD8\xB1\xD8\xB9 \xD8\xA7\xD9\x84\xD9\x85\xD9\x84\xD9\x83";
  const std::string hebrew = "\xD7\xA8\xD7\x97\xD7\x95\xD7\x91 \xD7\x94\xD7\xA8\xD7\xA6\xD7\x9C";
  const std::string devanagari = "\xE0\xA4\xAE\xE0\xA4\xBE\xE0\xA4\xB0\xE0\xA5\x8D\xE0\xA4\x97";
  std::vector<OsmWay> ways = {
      line(OsmFeature::PrimaryRoad,
           {{kLat + 12 * kU, kLon - 25 * kU}, {kLat + 12 * kU, kLon + 25 * kU}}, {arabic}),
      line(OsmFeature::PrimaryRoad, {{kLat, kLon - 25 * kU}, {kLat, kLon + 25 * kU}}, {hebrew}),
      line(OsmFeature::PrimaryRoad,
           {{kLat - 12 * kU, kLon - 25 * kU}, {kLat - 12 * kU, kLon + 25 * kU}}, {devanagari}),
  };
  const ViewProjector projector = projectorFor(zoomedView(kZoom));
  Canvas picture(kSize, kSize);
  const std::vector<MapPlacedLabel> placed = renderMapLabels(picture.cr, ways, projector, kZoom);
  picture.save("map-labels-scripts");
  ASSERT_EQ(placed.size(), 3u);
  int outside = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (lightness(picture.at(x, y)) > 0.5) continue;
      bool inBox = false;
      for (const MapPlacedLabel& label : placed) {
        inBox = inBox || (x >= label.box.left && x <= label.box.right && y >= label.box.top &&
                          y <= label.box.bottom);
      }
      outside += !inBox;
    }
  }
  EXPECT_EQ(outside, 0);
  for (const MapPlacedLabel& label : placed) {
    int dark = 0;
    for (int y = static_cast<int>(label.box.top); y < static_cast<int>(label.box.bottom); ++y) {
      for (int x = static_cast<int>(label.box.left); x < static_cast<int>(label.box.right); ++x) {
        dark += lightness(picture.at(x, y)) < 0.5;
      }
    }
    EXPECT_GT(dark, 10) << *label.text;
    if (*label.text == arabic) {
      cairo_save(picture.cr);
      cairo_select_font_face(picture.cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(picture.cr, 11 * mapLabelScale(kZoom));
      cairo_text_extents_t oneByOne;
      cairo_text_extents(picture.cr, arabic.c_str(), &oneByOne);
      cairo_restore(picture.cr);
      EXPECT_LT(label.box.right - label.box.left - 8, oneByOne.width - 3);
    }
  }
}

class LabelPlacement : public ::testing::Test {
 protected:
  static constexpr double kW = 520, kH = 522;

  // Width and height of the ink box of `text` in the label font at zoom 1.
  cairo_text_extents_t measure(const std::string& text) {
    cairo_save(canvas.cr);
    cairo_select_font_face(canvas.cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(canvas.cr, 11 * mapLabelScale(1));
    cairo_text_extents_t extents;
    cairo_text_extents(canvas.cr, text.c_str(), &extents);
    cairo_restore(canvas.cr);
    return extents;
  }

  std::vector<std::string> placedTexts(const std::vector<MapLabelCandidate>& candidates) {
    std::vector<std::string> texts;
    for (const MapPlacedLabel& label : placeMapLabels(canvas.cr, candidates, 1, kW, kH)) {
      texts.push_back(*label.text);
    }
    return texts;
  }

  Canvas canvas{8, 8};
};

TEST_F(LabelPlacement, PriorityThenMapOrderDecideOverlaps) {
  const std::string motorway = "Motorway", local = "Local", first = "First", second = "Second";
  // Overlapping pairs at the same spot.
  EXPECT_EQ(placedTexts({{&local, 100, 100, 6}, {&motorway, 102, 101, 0}}),
            (std::vector<std::string>{"Motorway"}));
  EXPECT_EQ(placedTexts({{&motorway, 100, 100, 0}, {&local, 102, 101, 6}}),
            (std::vector<std::string>{"Motorway"}));
  EXPECT_EQ(placedTexts({{&first, 100, 100, 5}, {&second, 104, 102, 5}}),
            (std::vector<std::string>{"First"}));
  // Apart, both stay, placed in priority order.
  EXPECT_EQ(placedTexts({{&local, 100, 100, 6}, {&motorway, 400, 100, 0}}),
            (std::vector<std::string>{"Motorway", "Local"}));
}

TEST_F(LabelPlacement, BoxesThatOnlyTouchAreBothPlaced) {
  const std::string text = "Mill Lane";
  const cairo_text_extents_t e = measure(text);
  const double boxWidth = e.width + 8, boxHeight = e.height + 8;
  const std::vector<MapLabelCandidate> sideBySide = {{&text, 100, 100, 6},
                                                     {&text, 100 + boxWidth, 100, 6}};
  const std::vector<MapPlacedLabel> placed = placeMapLabels(canvas.cr, sideBySide, 1, kW, kH);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].box.right, placed[1].box.left);
  // Stacked edge to edge, too; a hair closer and the second is dropped.
  EXPECT_EQ(placedTexts({{&text, 100, 100, 6}, {&text, 100, 100 + boxHeight, 6}}).size(), 2u);
  EXPECT_EQ(placedTexts({{&text, 100, 100, 6}, {&text, 100 + boxWidth - 0.01, 100, 6}}).size(), 1u);
}

TEST_F(LabelPlacement, BoxIsThePaddedInkBoxCentredOnTheAnchor) {
  const std::string text = "Quay";
  const cairo_text_extents_t e = measure(text);
  const std::vector<MapPlacedLabel> placed =
      placeMapLabels(canvas.cr, {{&text, 50, 60, 2}}, 1, kW, kH);
  ASSERT_EQ(placed.size(), 1u);
  const MapLabelBox& box = placed[0].box;
  EXPECT_DOUBLE_EQ((box.left + box.right) / 2, 50);
  EXPECT_DOUBLE_EQ((box.top + box.bottom) / 2, 60);
  EXPECT_DOUBLE_EQ(box.right - box.left, e.width + 8);
  EXPECT_DOUBLE_EQ(box.bottom - box.top, e.height + 8);
  EXPECT_DOUBLE_EQ(placed[0].textX, 50 - e.width / 2 - e.x_bearing);
}

TEST_F(LabelPlacement, LabelsFarOutsideTheCacheAreaAreDropped) {
  const std::string text = "Edge";
  struct Case {
    double x, y;
    bool placed;
  } cases[] = {
      {-kW + 5, 100, true},        // inside the cache area, at its left edge
      {-kW - 10, 100, true},       // anchor outside, box still reaching in
      {-kW - 200, 100, false},     // box entirely outside
      {-kW - 300, 100, false},     // beyond the slack of 256 pixels
      {2 * kW + 300, 100, false},  // likewise on the right
      {100, 2 * kH + 5, true},     // box reaching in from below
      {100, -kH - 257, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placedTexts({{&text, c.x, c.y, 1}}).size(), c.placed ? 1u : 0u)
        << "anchor " << c.x << ", " << c.y;
  }
}

TEST_F(LabelPlacement, GridFindsTheSameOverlapsAsComparingEveryPair) {
  // Many labels of different lengths scattered over and around the cache area,
  // so boxes straddle cell borders and the grid's edges.
  const std::vector<std::string> texts = {
      "A", "Bahnhofstrasse", "Elm St", "Riverside Drive", "Ring", "Lake", "Old Mill Road", "Hbf"};
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> xs(-kW - 300, 2 * kW + 300), ys(-kH - 300, 2 * kH + 300);
  std::uniform_int_distribution<int> priorities(0, 7);
  std::uniform_int_distribution<size_t> which(0, texts.size() - 1);
  for (int round = 0; round < 20; ++round) {
    std::vector<MapLabelCandidate> candidates;
    for (int i = 0; i < 400; ++i) {
      candidates.push_back({&texts[which(random)], xs(random), ys(random), priorities(random)});
    }
    const std::vector<MapPlacedLabel> placed = placeMapLabels(canvas.cr, candidates, 1, kW, kH);

    // The same rules, checking each candidate against every kept box.
    std::vector<MapLabelCandidate> sorted = candidates;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.priority < b.priority; });
    std::vector<MapLabelBox> kept;
    std::vector<const MapLabelCandidate*> keptFrom;
    for (const MapLabelCandidate& c : sorted) {
      if (c.x < -kW - 256 || c.x > 2 * kW + 256 || c.y < -kH - 256 || c.y > 2 * kH + 256) continue;
      const cairo_text_extents_t e = measure(*c.text);
      const MapLabelBox b{c.x - e.width / 2 - 4, c.y - e.height / 2 - 4, c.x + e.width / 2 + 4,
                          c.y + e.height / 2 + 4};
      if (b.right < -kW || b.left > 2 * kW || b.bottom < -kH || b.top > 2 * kH) continue;
      const bool hit = std::any_of(kept.begin(), kept.end(), [&](const MapLabelBox& o) {
        return b.left < o.right && b.right > o.left && b.top < o.bottom && b.bottom > o.top;
      });
      if (hit) continue;
      kept.push_back(b);
      keptFrom.push_back(&c);
    }
    ASSERT_EQ(placed.size(), kept.size()) << "round " << round;
    for (size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(placed[i].text, keptFrom[i]->text);
      EXPECT_NEAR(placed[i].box.left, kept[i].left, 1e-9);
      EXPECT_NEAR(placed[i].box.top, kept[i].top, 1e-9);
    }
  }
}

TEST_F(LabelPlacement, TextThatIsNotUtf8IsDroppedWithoutHarmingTheRest) {
  const std::string bad =
      "Stra\xDF"
      "e";  // Latin-1, not UTF-8
  const std::string good =
      "Stra\xC3\x9F"
      "e";
  EXPECT_EQ(placedTexts({{&bad, 100, 100, 0}, {&good, 100, 100, 1}}),
            (std::vector<std::string>{good}));
  EXPECT_EQ(cairo_status(canvas.cr), CAIRO_STATUS_SUCCESS);

  // Drawn into a picture, the good label still appears after the bad one.
  Canvas picture(kSize, kSize);
  const ViewProjector projector = projectorFor(zoomedView(1));
  std::vector<OsmWay> ways = {
      line(OsmFeature::Motorway, {{kLat, kLon - kU}, {kLat, kLon}, {kLat, kLon + kU}}, {bad}),
      line(OsmFeature::Motorway,
           {{kLat + 30 * kU, kLon - kU}, {kLat + 30 * kU, kLon}, {kLat, kLon}}, {good})};
  EXPECT_EQ(renderMapLabels(picture.cr, ways, projector, 1).size(), 1u);
  EXPECT_EQ(cairo_status(picture.cr), CAIRO_STATUS_SUCCESS);
}

TEST(MapLabelScale, FollowsTheZoomWithinLimits) {
  struct Case {
    double zoom, scale;
  } cases[] = {{1, 1}, {0.05, 0.9}, {0.5, 0.933033}, {4, 1.148698}, {50, 1.2}, {NAN, 1}};
  for (const Case& c : cases) EXPECT_NEAR(mapLabelScale(c.zoom), c.scale, 1e-6) << c.zoom;
}

TEST(Utf8, AcceptsWellFormedTextOnly) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"", true},
      {"Main Street", true},
      {"M\xC3\xBChlweg", true},     // ü
      {"\xE2\x82\xAC", true},       // euro sign
      {"\xF0\x9F\x9A\xB2", true},   // bicycle, four bytes
      {"M\xFChlweg", false},        // Latin-1 ü
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong, three bytes
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\x80", false},              // stray continuation byte
  };
  for (const Case& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
}

// --- Legend -----------------------------------------------------------------

TEST(MapLegend, LayoutHasTwoColumnsFromA320PixelCanvas) {
  struct Case {
    double width, height;
    int columns;
    double boxTop, boxWidth, boxHeight;
    double lastX, lastY;  // swatch corner of entry 9
  } cases[] = {
      {520, 522, 2, 430, 286, 80, 162, 497},
      {320, 400, 2, 308, 286, 80, 162, 375},
      {319, 400, 1, 233, 146, 155, 20, 375},
      {200, 300, 1, 133, 146, 155, 20, 275},
  };
  for (const Case& c : cases) {
    const MapLegendLayout layout = mapLegendLayout(c.width, c.height);
    EXPECT_EQ(layout.columns, c.columns) << c.width;
    EXPECT_EQ(layout.rows, c.columns == 2 ? 5 : 10) << c.width;
    EXPECT_EQ(layout.boxLeft, 12);
    EXPECT_EQ(layout.boxTop, c.boxTop) << c.width;
    EXPECT_EQ(layout.boxWidth, c.boxWidth) << c.width;
    EXPECT_EQ(layout.boxHeight, c.boxHeight) << c.width;
    EXPECT_EQ(layout.entries[0].swatchX, 20);
    EXPECT_EQ(layout.entries[0].swatchY, c.boxTop + 7);
    EXPECT_EQ(layout.entries[9].swatchX, c.lastX) << c.width;
    EXPECT_EQ(layout.entries[9].swatchY, c.lastY) << c.width;
    EXPECT_EQ(layout.entries[9].textX, c.lastX + 19);
    EXPECT_EQ(layout.entries[9].textY, c.lastY + 7);
  }
}

namespace {
std::vector<std::string> gAskedForTranslation;
const char* recordingTranslate(const char* id) {
  gAskedForTranslation.push_back(id);
  if (std::string(id) == "Water") return "Wasser";
  if (std::string(id) == "Forest") return "Wald\xFF";  // broken catalog entry
  return id;
}
}  // namespace

TEST(MapLegend, DrawsBoxSwatchesAndTranslatedTexts) {
  Canvas canvas(520, 522, 0.2, 0.2, 0.2);
  gAskedForTranslation.clear();
  renderMapLegend(canvas.cr, 520, 522, recordingTranslate);
  EXPECT_EQ(cairo_status(canvas.cr), CAIRO_STATUS_SUCCESS);

  std::vector<std::string> expectedIds;
  for (const OsmLegendEntry& entry : osmLegendEntries()) expectedIds.push_back(entry.text);
  EXPECT_EQ(gAskedForTranslation, expectedIds);

  const MapLegendLayout layout = mapLegendLayout(520, 522);
  for (size_t i = 0; i < 10; ++i) {
    const OsmColor& c = osmLegendEntries()[i].swatch;
    const auto& entry = layout.entries[i];
    expectColor(canvas.at(static_cast<int>(entry.swatchX) + 6, static_cast<int>(entry.swatchY) + 3),
                c.r, c.g, c.b, 0.005, osmLegendEntries()[i].text);
    // Some dark text right of every swatch.
    int dark = 0;
    for (int x = static_cast<int>(entry.textX); x < static_cast<int>(entry.textX) + 40; ++x) {
      for (int y = static_cast<int>(entry.textY) - 8; y <= static_cast<int>(entry.textY); ++y) {
        if (lightness(canvas.at(x, y)) < 0.5) ++dark;
      }
    }
    EXPECT_GT(dark, 5) << osmLegendEntries()[i].text;
  }
  // The box: white at alpha 0.88 over the dark canvas, with its outline; the
  // canvas outside stays as it was.
  expectColor(canvas.at(290, 440), over(1, 0.88, 0.2), over(1, 0.88, 0.2), over(1, 0.88, 0.2), 0.01,
              "box");
  expectColor(canvas.at(300, 440), 0.2, 0.2, 0.2, 0.005, "right of the box");
  expectColor(canvas.at(100, 425), 0.2, 0.2, 0.2, 0.005, "above the box");
}

TEST(MapLegend, LeavesTheContextAsItFoundIt) {
  Canvas canvas(300, 300);
  cairo_set_source_rgb(canvas.cr, 0.1, 0.2, 0.3);
  cairo_set_line_width(canvas.cr, 7);
  renderMapLegend(canvas.cr, 300, 300);
  EXPECT_EQ(cairo_get_line_width(canvas.cr), 7);
  double r, g, b, a;
  ASSERT_EQ(cairo_pattern_get_rgba(cairo_get_source(canvas.cr), &r, &g, &b, &a),
            CAIRO_STATUS_SUCCESS);
  EXPECT_DOUBLE_EQ(g, 0.2);
}
