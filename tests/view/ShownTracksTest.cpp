// SPDX-License-Identifier: GPL-3.0-or-later
// Several tracks on one canvas: their common bounds, the palette, the density
// counts and the track list's rows and orders.
#include "view/ShownTracks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CairoPixels.h"
#include "TrackFixtures.h"
#include "gpx/Gpx.h"
#include "view/TrackList.h"

namespace {

ProjectionBounds boundsOf(double minLat, double maxLat, double minLon, double maxLon) {
  ProjectionBounds b;
  b.minLat = minLat;
  b.maxLat = maxLat;
  b.minLon = minLon;
  b.maxLon = maxLon;
  return b;
}

}  // namespace

TEST(ShownTracks, JoinedBoundsHoldBoth) {
  const struct {
    ProjectionBounds a, b, joined;
  } cases[] = {
      {boundsOf(48, 49, 11, 12), boundsOf(52, 53, 13, 14), boundsOf(48, 53, 11, 14)},
      {boundsOf(48, 49, 11, 12), boundsOf(48.2, 48.5, 11.1, 11.2), boundsOf(48, 49, 11, 12)},
      {boundsOf(-10, -9, -70, -69), boundsOf(40, 41, 2, 3), boundsOf(-10, 41, -70, 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShownTracks::joinBounds(c.a, c.b), c.joined);
    EXPECT_EQ(ShownTracks::joinBounds(c.b, c.a), c.joined);
  }
}

TEST(ShownTracks, PaletteColoursAreDistinctAndDarkEnoughForTheMap) {
  for (size_t i = 0; i < ShownTracks::kPaletteSize; ++i) {
    const TrackColour::Rgb c = ShownTracks::paletteColour(i);
    // The map's fills and roads are pale (luminance above 0.75): a line must be darker.
    const double luminance = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    EXPECT_LT(luminance, 0.55) << i;
    for (size_t j = 0; j < i; ++j) {
      const TrackColour::Rgb o = ShownTracks::paletteColour(j);
      const double d = std::hypot(c.r - o.r, std::hypot(c.g - o.g, c.b - o.b));
      EXPECT_GT(d, 0.2) << i << " and " << j;
    }
  }
  // The palette repeats after its last colour.
  const TrackColour::Rgb first = ShownTracks::paletteColour(0);
  const TrackColour::Rgb again = ShownTracks::paletteColour(ShownTracks::kPaletteSize);
  EXPECT_EQ(first.r, again.r);
  EXPECT_EQ(first.g, again.g);
  EXPECT_EQ(first.b, again.b);
}

// Two crossing tracks and one that runs to its end and back: the crossing
// pixel counts two tracks, the doubled track counts once, an empty pixel none.
TEST(ShownTracks, DensityCountsEachTrackOncePerPixel) {
  auto eastWest = makeTrack({{48.5, 11.0}, {48.5, 12.0}});
  auto northSouth = makeTrack({{48.0, 11.5}, {49.0, 11.5}});
  auto backAndForth = makeTrack({{48.2, 11.0}, {48.2, 11.3}, {48.2, 11.0}, {48.2, 11.3}});
  const ProjectionBounds bounds = boundsOf(48.0, 49.0, 11.0, 12.0);
  ViewState view;
  const int w = 200, h = 200;
  const ViewProjector projector(view, bounds, w, h, 0);
  ShownTracks::DensityRaster raster;
  raster.count(projector, {eastWest.get(), northSouth.get(), backAndForth.get()}, w, h);
  double x, y;
  projector.project(48.5, 11.5, 0, x, y);
  EXPECT_EQ(raster.at(static_cast<int>(x), static_cast<int>(y)), 2u);
  projector.project(48.5, 11.2, 0, x, y);
  EXPECT_EQ(raster.at(static_cast<int>(x), static_cast<int>(y)), 1u);
  projector.project(48.2, 11.15, 0, x, y);
  EXPECT_EQ(raster.at(static_cast<int>(x), static_cast<int>(y)), 1u);
  projector.project(48.8, 11.8, 0, x, y);
  EXPECT_EQ(raster.at(static_cast<int>(x), static_cast<int>(y)), 0u);
  EXPECT_EQ(raster.highest(), 2u);

  // Painted: the crossing in the hot end of the ramp, a single track in the cool end.
  CairoCanvas canvas(w, h, 1, 1, 1);
  raster.paint(canvas.cr);
  cairo_surface_flush(canvas.surface);
  projector.project(48.5, 11.5, 0, x, y);
  const PixelRgba hot = unpremultiplied(
      surfacePixel(canvas.surface, static_cast<int>(x), static_cast<int>(y)));
  projector.project(48.5, 11.2, 0, x, y);
  const PixelRgba cool = unpremultiplied(
      surfacePixel(canvas.surface, static_cast<int>(x), static_cast<int>(y)));
  EXPECT_GT(hot.r, 0.9);
  EXPECT_GT(hot.g, 0.8);
  EXPECT_GT(cool.b, 0.7);
  EXPECT_LT(cool.r, 0.3);
  projector.project(48.8, 11.8, 0, x, y);
  const PixelRgba empty = unpremultiplied(
      surfacePixel(canvas.surface, static_cast<int>(x), static_cast<int>(y)));
  EXPECT_GT(empty.r + empty.g + empty.b, 2.9);  // the white under it
}

TEST(ShownTracks, DensityOfAPieceFarOffTheCanvasCountsNothing) {
  auto far = makeTrack({{10.0, 100.0}, {10.0, 101.0}});
  const ViewProjector projector(ViewState{}, boundsOf(48, 49, 11, 12), 100, 100, 0);
  ShownTracks::DensityRaster raster;
  raster.count(projector, {far.get(), nullptr}, 100, 100);
  EXPECT_EQ(raster.highest(), 0u);
}

TEST(TrackList, RowsSortByDateNameAndDistanceWithPlacesLast) {
  Gpx gpx;
  // "Morning" 0.01 degree of latitude (1.11 km), "Evening" 0.02 (2.22 km),
  // "Noon" without time 0.005; a waypoint.
  gpx.addTrack(makeTrack({{48.0, 11.0, 0, 2000}, {48.01, 11.0, 0, 2600}}, "Morning").release());
  gpx.addTrack(makeTrack({{48.0, 11.0, 0, 9000}, {48.02, 11.0, 0, 9900}}, "Evening").release());
  gpx.addTrack(makeTrack({{48.0, 11.0}, {48.005, 11.0}}, "Noon").release());
  std::unique_ptr<Track> place = makeTrack({{48.1, 11.1}}, "WP: Hut");
  place->setKind(TrackKind::Waypoint);
  gpx.addTrack(place.release());
  std::vector<TrackListEntry> rows = trackListEntries(gpx, 3, "/walks/day.gpx", {1, 0});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[0].shown);
  EXPECT_FALSE(rows[1].shown);
  EXPECT_TRUE(rows[2].shown);  // past the flags given: shown
  EXPECT_EQ(rows[3].name, "Hut");
  EXPECT_TRUE(rows[3].place);
  EXPECT_EQ(rows[0].fileName, "day.gpx");
  EXPECT_EQ(rows[0].file, 3);
  // Haversine on a 6371 km sphere: 0.01 degree of latitude is 1111.95 m.
  EXPECT_NEAR(rows[0].metres, 1111.95, 2.0);
  EXPECT_NEAR(rows[1].metres, 2223.90, 4.0);

  const struct {
    TrackListOrder order;
    std::vector<std::string> names;
  } cases[] = {
      {TrackListOrder::Date, {"Morning", "Evening", "Noon", "Hut"}},
      {TrackListOrder::Name, {"Evening", "Morning", "Noon", "Hut"}},
      {TrackListOrder::Distance, {"Evening", "Morning", "Noon", "Hut"}},
  };
  for (const auto& c : cases) {
    std::vector<TrackListEntry> sorted = rows;
    sortTrackList(sorted, c.order);
    std::vector<std::string> names;
    for (const TrackListEntry& e : sorted) names.push_back(e.name);
    EXPECT_EQ(names, c.names) << static_cast<int>(c.order);
  }
  const std::vector<std::string> cells = trackListCells(rows[1], ",");
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[1], "Evening");
  EXPECT_EQ(cells[2], "1970-01-01");
  EXPECT_EQ(cells[3], "2,2 km");
  EXPECT_EQ(cells[4], "day.gpx");
  EXPECT_EQ(trackListCells(rows[2], ".")[2], "-");
  EXPECT_EQ(trackListCells(rows[3], ".")[3], "");  // a place has no distance
}
