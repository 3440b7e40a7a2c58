// SPDX-License-Identifier: GPL-3.0-or-later
// The totals over several tracks: what is counted and how the rows read.
#include "view/TrackTotals.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TrackFixtures.h"

namespace {

std::vector<std::string> valuesOf(const std::vector<InfoRow>& rows) {
  std::vector<std::string> values;
  for (const InfoRow& row : rows) values.push_back(row.value);
  return values;
}

}  // namespace

// Two timed, climbing tracks, an untimed flat one and a waypoint: the
// waypoint is no track, the untimed one adds its distance only. The figures
// are worked out by hand: 0.001 degrees of latitude are 111.195 m on the
// sphere of 6371 km.
TEST(TrackTotals, SumsTracksAndRoutesButNoWaypoints) {
  // 2 steps of 0.001° north in 100 s each, climbing 10 m then 20 m.
  const auto first = makeTrack({{60.000, 10, 100, 1000}, {60.001, 10, 110, 1100},
                                {60.002, 10, 130, 1200}});
  // One step north in 60 s, falling 40 m; a route.
  auto second = makeTrack({{45.000, 7, 300, 5000}, {45.001, 7, 260, 5060}});
  second->setKind(TrackKind::Route);
  // Untimed, without heights.
  const auto third = makeTrack({{0.000, 0}, {0.003, 0}});
  auto place = makeTrack({{50, 5, 999, 7000}}, "WP: Hut");
  place->setKind(TrackKind::Waypoint);

  const TrackTotals totals =
      trackTotals(std::vector<const Track*>{first.get(), second.get(), nullptr, third.get(),
                                            place.get()});
  const double step = 6371000.0 * 0.001 * M_PI / 180;
  EXPECT_EQ(totals.tracks, 3u);
  EXPECT_EQ(totals.points, 7u);
  EXPECT_NEAR(totals.metres, 6 * step, 0.01);
  EXPECT_EQ(totals.timedTracks, 2u);
  EXPECT_EQ(totals.seconds, 260);
  EXPECT_NEAR(totals.movingSeconds, 260, 1e-9);
  EXPECT_EQ(totals.elevatedTracks, 3u);  // the untimed track's heights are all 0
  EXPECT_NEAR(totals.ascent, 30, 1e-9);
  EXPECT_NEAR(totals.descent, 40, 1e-9);
  EXPECT_EQ(trackTotals(*place).tracks, 0u);

  // Adding up per track gives the same as all at once.
  TrackTotals stepwise;
  for (const Track* track : {first.get(), second.get(), third.get(), place.get()})
    stepwise += trackTotals(*track);
  EXPECT_EQ(valuesOf(totalsRows(stepwise)), valuesOf(totalsRows(totals)));

  const std::vector<InfoRow> rows = totalsRows(totals);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].id, kTotalsSectionRow);
  EXPECT_EQ(rows[0].parent, -1);
  EXPECT_EQ(rows[0].parameter, "All shown tracks");
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, kTotalsFirstRow + static_cast<int>(i) - 1);
    EXPECT_EQ(rows[i].parent, kTotalsSectionRow);
  }
  EXPECT_EQ(valuesOf(rows),
            (std::vector<std::string>{"", "3", "0.67 km", "0:04:20", "0:04:20", "30 m", "40 m"}));
}

// Without time stamps or heights the figures read "-", as in the tree; the
// window's decimal separator and translation are used.
TEST(TrackTotals, RowsWithoutTimesOrHeights) {
  TrackTotals none;
  EXPECT_EQ(valuesOf(totalsRows(none)),
            (std::vector<std::string>{"", "0", "0.00 km", "-", "-", "-", "-"}));
  TrackStatistics stats;
  stats.pointCount = 2;
  stats.metres = 1234.5;
  none.add(stats);
  DisplayStyle style;
  style.decimalPoint = ",";
  style.tr = [](const char* id) { return std::string(id) == "Tracks" ? "Strecken" : id; };
  const std::vector<InfoRow> rows = totalsRows(none, style);
  EXPECT_EQ(valuesOf(rows), (std::vector<std::string>{"", "1", "1,23 km", "-", "-", "-", "-"}));
  EXPECT_EQ(rows[1].parameter, "Strecken");
}
