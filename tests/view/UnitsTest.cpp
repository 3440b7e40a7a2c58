// SPDX-License-Identifier: GPL-3.0-or-later
// Units and pace, worked by hand from 1 mi = 1609.344 m, 1 ft = 0.3048 m and
// 1 nmi = 1852 m; the information tree's and the status line's figures in
// them; the splits' edge cases (their figures are checked against a script
// of their own in tests/info/splits_check.py).
#include "view/Units.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "TrackFixtures.h"
#include "gpx/Gpx.h"
#include "view/StatusText.h"
#include "view/TrackAnalysis.h"
#include "view/TrackSplits.h"

namespace {

// Short names for the three systems, so that the tables below stay one row to a line.
constexpr UnitSystem kMetric = UnitSystem::Metric;
constexpr UnitSystem kImperial = UnitSystem::Imperial;
constexpr UnitSystem kNautical = UnitSystem::Nautical;

}  // namespace

// The `height` flag picks the function. Distances turn into km, mi or nmi and heights into ft for
// the imperial system alone: nautical heights stay in metres, so 100 m reads "100 m" there and not
// "328 ft". Results are rounded rather than cut, also below zero: -12 m is -39.37 ft and reads
// "-39 ft".
TEST(Units, DistancesAndHeights) {
  const struct {
    double metres;
    int precision;
    UnitSystem system;
    bool height;
    const char* text;
  } cases[] = {
      {1609.344, 2, kImperial, false, "1.00 mi"},
      {10000, 2, kImperial, false, "6.21 mi"},     // 10000 / 1609.344 = 6.2137
      {1852, 2, kNautical, false, "1.00 nmi"},
      {10000, 2, kNautical, false, "5.40 nmi"},    // 10000 / 1852 = 5.3996
      {1234.5, 2, kMetric, false, "1.23 km"},
      {0, 2, kImperial, false, "0.00 mi"},
      {100, 0, kImperial, true, "328 ft"},         // 100 / 0.3048 = 328.08
      {304.8, 0, kImperial, true, "1000 ft"},
      {8848.86, 0, kImperial, true, "29032 ft"},   // 8848.86 / 0.3048 = 29031.7
      {-12, 0, kImperial, true, "-39 ft"},         // -39.37
      {100, 0, kNautical, true, "100 m"},
      {352.4, 0, kMetric, true, "352 m"},
  };
  for (const auto& c : cases) {
    const std::string text = c.height ? formatHeight(c.metres, c.precision, c.system)
                                      : formatDistance(c.metres, c.precision, c.system);
    // EXPECT lets the loop go on after a failing row, so the message has to name the input and the
    // system.
    EXPECT_EQ(text, c.text) << c.metres << " in " << unitSystemName(c.system);
  }
  // The decimal separator is an optional last argument; the calls in the loop above rely on its
  // default, a point.
  EXPECT_EQ(formatDistance(10000, 2, kImperial, ","), "6,21 mi");
  EXPECT_EQ(formatHeight(100.5, 1, kMetric, ","), "100,5 m");
}

// The input is in km/h in every row, also for a pace, which is 3600 / km/h seconds per km, scaled
// by the unit's length. A pace has an upper bound as well: 0.6 km/h still reads 1:40:00, while
// 0.0001 km/h gives "-" like standing or a negative speed.
TEST(Units, SpeedsAndPaces) {
  const struct {
    double kmh;
    UnitSystem system;
    bool pace;
    const char* text;
  } cases[] = {
      {16.09344, kImperial, false, "10.0 mph"},
      {12, kImperial, false, "7.5 mph"},            // 12000 / 1609.344 = 7.456
      {18.52, kNautical, false, "10.0 kn"},
      {12, kMetric, false, "12.0 km/h"},
      {12, kMetric, true, "5:00 min/km"},
      {10, kMetric, true, "6:00 min/km"},
      {16.09344, kImperial, true, "6:00 min/mi"},   // 10 mph
      {12, kImperial, true, "8:03 min/mi"},         // 1609.344 m at 3.333 m/s = 482.8 s
      {18.52, kNautical, true, "6:00 min/nmi"},     // 10 kn
      {3.7, kMetric, true, "16:13 min/km"},         // 3600 / 3.7 = 973.0 s
      {0.6, kMetric, true, "1:40:00 min/km"},       // an hour and more: h:mm:ss
      {0, kMetric, true, "-"},                      // standing has no pace
      {-1, kImperial, true, "-"},
      {0.0001, kMetric, true, "-"},                 // 10000 hours per km
  };
  for (const auto& c : cases) {
    const Units units{c.system, c.pace};
    // The precision of 1 shows in speeds only; paces are rounded to whole seconds, as 482.8 s to
    // 8:03.
    EXPECT_EQ(formatSpeed(c.kmh, 1, units), c.text)
        << c.kmh << " km/h in " << unitSystemName(c.system) << (c.pace ? " pace" : "");
  }
  EXPECT_EQ(formatSpeed(12, 1, Units{kImperial, false}, ","), "7,5 mph");
  // The unit text carries its own leading blank, so it can be put straight after a number. STREQ
  // compares the characters, where EXPECT_EQ would compare the pointers.
  EXPECT_STREQ(speedOrPaceUnitText(Units{kNautical, true}), " min/nmi");
  EXPECT_STREQ(speedOrPaceUnitText(Units{kImperial, false}), " mph");
}

TEST(Units, NamesAndLocales) {
  for (UnitSystem system : {kMetric, kImperial, kNautical}) {
    UnitSystem read = kMetric;
    // The written name must be readable again; whoever changes one of these two functions has to
    // change the other.
    ASSERT_TRUE(parseUnitSystem(unitSystemName(system), read));
    EXPECT_EQ(read, system);
  }
  // Starts as nautical, which none of the refused names means, so that a failed parse that writes
  // a metric default would show. Names must match exactly: a capital letter or a trailing blank is
  // enough to be refused.
  UnitSystem untouched = kNautical;
  for (const char* bad : {"", "Metric", "imperial ", "si", "miles"}) {
    EXPECT_FALSE(parseUnitSystem(bad, untouched)) << bad;
    EXPECT_EQ(untouched, kNautical);
  }
  // The territory after the underscore decides, not the language: es_US is imperial, en_GB metric.
  // Encoding and @modifier are ignored, a bare "en" has no territory, and "en_USA" shows that the
  // territory must match as a whole and not by its first letters.
  const struct {
    const char* name;
    UnitSystem system;
  } locales[] = {
      {"en_US.UTF-8", kImperial}, {"en_US", kImperial},        {"es_US.utf8@euro", kImperial},
      {"en_LR.UTF-8", kImperial}, {"my_MM", kImperial},        {"en_GB.UTF-8", kMetric},
      {"de_DE.UTF-8", kMetric},   {"C", kMetric},              {"C.UTF-8", kMetric},
      {"POSIX", kMetric},         {"", kMetric},               {"en", kMetric},
      {"en_USA", kMetric},        {"de_AT@euro", kMetric},
  };
  for (const auto& l : locales) EXPECT_EQ(unitSystemOfLocaleName(l.name), l.system) << l.name;
}

// The environment belongs to the whole process, so the test puts back what it changes for the
// tests that run after it.
TEST(Units, LocaleDefaultFollowsLcMeasurement) {
  // Names of locales that may not be installed: then the name decides.
  const char* saved[3] = {std::getenv("LC_ALL"), std::getenv("LC_MEASUREMENT"),
                          std::getenv("LANG")};
  // The text is copied before the first change, because setenv and unsetenv may invalidate what
  // getenv returned. An unset variable is kept as "" too; the null pointers in `saved` tell it
  // from one set to nothing.
  const std::string keep[3] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "",
                               saved[2] ? saved[2] : ""};
  // LC_ALL overrides both other variables and would hide every setting made below.
  unsetenv("LC_ALL");
  setenv("LANG", "de_DE.UTF-8", 1);
  // The two variables disagree on purpose: LANG alone would give metric, so imperial proves that
  // LC_MEASUREMENT goes first.
  setenv("LC_MEASUREMENT", "en_US.UTF-8", 1);
  EXPECT_EQ(localeUnitSystem(), kImperial);
  // The answer must change within one process, so localeUnitSystem() cannot keep the result of its
  // first call.
  setenv("LC_MEASUREMENT", "C.UTF-8", 1);
  EXPECT_EQ(localeUnitSystem(), kMetric);
  // With LC_MEASUREMENT gone, LANG decides.
  unsetenv("LC_MEASUREMENT");
  setenv("LANG", "en_LR.UTF-8", 1);
  EXPECT_EQ(localeUnitSystem(), kImperial);
  const char* names[3] = {"LC_ALL", "LC_MEASUREMENT", "LANG"};
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) {
      setenv(names[i], keep[i].c_str(), 1);
    } else {
      // Setting "" instead would leave a variable that did not exist before.
      unsetenv(names[i]);
    }
  }
}

TEST(Units, TreeRowsAndStatusLine) {
  // Two steps of 0.01 degrees north along a meridian, 1111.949 m each (the
  // haversine on a 6371 km sphere), 100 s apart: 40.03 km/h.
  Gpx gpx;
  auto* track = new Track;
  for (const PointData& p : {PointData{48.00, 11, 352.4, 1000}, PointData{48.01, 11, 380.6, 1100},
                             PointData{48.02, 11, 402.0, 1200}})
    track->addWayPoint(makePoint(p));
  gpx.addTrack(track);
  // Builds the rows anew in the given units and returns values and labels by row id, so the checks
  // do not depend on the order of the rows.
  auto rows = [&](Units units) {
    DisplayStyle style;
    style.units = units;
    std::map<int, std::string> byId;
    std::map<int, std::string> names;
    for (const InfoRow& row : infoTreeRows(&gpx, track, 0, 2, style)) {
      byId[row.id] = row.value;
      names[row.id] = row.parameter;
    }
    return std::make_pair(byId, names);
  };
  // 2223.898 m: 1.3819 mi, 1.2008 nmi; 352.4 m: 1156.2 ft; 402.0 m: 1318.9 ft;
  // 40.03 km/h: 24.87 mph, 21.61 kn, 1:29.9 per km, 2:24.7 per mile.
  auto [metric, metricNames] = rows(Units{});
  // A row that is missing reads as "" through the map's operator[], and so fails the comparison
  // instead of crashing.
  EXPECT_EQ(metric[27], "2.22 km");
  EXPECT_EQ(metric[28], "40.0 km/h");
  EXPECT_EQ(metric[22], "352 m");
  auto [imperial, imperialNames] = rows(Units{kImperial, false});
  EXPECT_EQ(imperial[27], "1.38 mi");
  EXPECT_EQ(imperial[33], "1.38 mi");
  EXPECT_EQ(imperial[36], "1.38 mi");
  EXPECT_EQ(imperial[22], "1156 ft");
  EXPECT_EQ(imperial[23], "1319 ft");
  // The climb is summed in metres and converted once: 28.2 + 21.4 = 49.6 m.
  EXPECT_EQ(imperial[37], "163 ft");  // 49.6 m of climb: 162.7 ft
  EXPECT_EQ(imperial[28], "24.9 mph");
  EXPECT_EQ(imperial[34], "24.9 mph");
  EXPECT_EQ(imperial[40], "24.9 mph");
  EXPECT_EQ(imperialNames[24], "Min. speed");
  auto [nautical, nauticalNames] = rows(Units{kNautical, false});
  EXPECT_EQ(nautical[27], "1.20 nmi");
  EXPECT_EQ(nautical[22], "352 m");
  EXPECT_EQ(nautical[28], "21.6 kn");
  auto [pace, paceNames] = rows(Units{kImperial, true});
  EXPECT_EQ(pace[28], "2:25 min/mi");
  EXPECT_EQ(pace[24], "2:25 min/mi");
  // The lowest speed is the longest time per mile, so row 24 keeps its meaning and only its label
  // changes.
  EXPECT_EQ(paceNames[24], "Slowest pace");
  EXPECT_EQ(paceNames[25], "Fastest pace");
  EXPECT_EQ(rows(Units{kMetric, true}).first[28], "1:30 min/km");

  CursorStatus status;
  status.track = track;
  // Indexes count from 0 and the text from 1: cursor 1 reads "point 2/3", marks 0 and 2 read "A: 1
  // B: 3".
  status.cursor = 1;
  status.markA = 0;
  status.markB = 2;
  DisplayStyle style;
  EXPECT_EQ(cursorStatusText("/t/run.gpx", status, style),
            "run.gpx  |  point 2/3  |  380.6 m  |  A: 1  B: 3  |  A-B: 2224 m, 200 s");
  // The section's length is given in feet here, not miles, and the cursor's height with two
  // decimals. No speed is added unless a pace is chosen.
  style.units.system = kImperial;
  // 380.6 m = 1248.69 ft; 2223.898 m = 7296.25 ft.
  EXPECT_EQ(cursorStatusText("/t/run.gpx", status, style),
            "run.gpx  |  point 2/3  |  1248.69 ft  |  A: 1  B: 3  |  A-B: 7296 ft, 200 s");
  // With a pace: 2223.898 m in 200 s is 1:29.9 per km, 2:24.7 per mile.
  style.units.pace = true;
  EXPECT_EQ(cursorStatusText("/t/run.gpx", status, style),
            "run.gpx  |  point 2/3  |  1248.69 ft  |  A: 1  B: 3  |  A-B: 7296 ft, 200 s, "
            "2:25 min/mi");
  style.units = Units{kMetric, true};
  style.decimalPoint = ",";
  EXPECT_EQ(cursorStatusText("/t/run.gpx", status, style),
            "run.gpx  |  point 2/3  |  380,6 m  |  A: 1  B: 3  |  A-B: 2224 m, 200 s, 1:30 min/km");
}

TEST(Splits, EdgeCases) {
  auto line = makeLineTrack(200);  // about 15.5 m a step
  const double total = trackStatistics(*line).metres;
  const auto empty = makeTrack({});
  const auto single = makeTrack({{48, 11, 500, 1000}});
  // Time and height change but the way is 0 m: splits are made from distance, not from points.
  const auto standing = makeTrack({{48, 11, 500, 1000}, {48, 11, 501, 1010}});
  EXPECT_TRUE(trackSplits(*empty, 0, 0, 1000).empty());
  EXPECT_TRUE(trackSplits(*single, 0, 0, 1000).empty());
  EXPECT_TRUE(trackSplits(*standing, 0, 1, 1000).empty());
  // A split length of zero or less gives no splits; steps of that size would never reach the end.
  EXPECT_TRUE(trackSplits(*line, 0, 199, 0).empty());
  EXPECT_TRUE(trackSplits(*line, 0, 199, -5).empty());
  // Indexes outside the track give an empty result and are not clamped: the last valid one is 199.
  EXPECT_TRUE(trackSplits(*line, 0, 200, 1000).empty());  // past the end
  EXPECT_TRUE(trackSplits(*line, -1, 10, 1000).empty());

  const std::vector<Split> all = trackSplits(*line, 0, 199, 1000);
  // 199 steps of about 15.5 m are some 3085 m: three full splits and a rest of about 85 m, rounded
  // up to four.
  ASSERT_EQ(all.size(), static_cast<size_t>(std::ceil(total / 1000)));
  double way = 0;
  double seconds = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].number, static_cast<int>(i + 1));
    EXPECT_NEAR(all[i].startMetres, way, 1e-6);
    // The last split holds the rest and may be shorter.
    if (i + 1 < all.size()) {
      EXPECT_NEAR(all[i].metres, 1000, 1e-6);
    }
    EXPECT_TRUE(all[i].timed);
    way += all[i].metres;
    seconds += all[i].seconds;
  }
  EXPECT_NEAR(way, total, 1e-6);
  // 199 steps of 10 s. A border at 1000 m falls inside a step, whose time must be shared between
  // both splits without loss or double counting.
  EXPECT_NEAR(seconds, 1990, 1e-6);  // one point per 10 s

  // The markers in either order give the same section.
  const std::vector<Split> forward = trackSplits(*line, 20, 150, 500);
  const std::vector<Split> backward = trackSplits(*line, 150, 20, 500);
  ASSERT_EQ(forward.size(), backward.size());
  for (size_t i = 0; i < forward.size(); ++i) {
    // DOUBLE_EQ allows only a few units in the last place.
    EXPECT_DOUBLE_EQ(forward[i].metres, backward[i].metres);
    EXPECT_DOUBLE_EQ(forward[i].seconds, backward[i].seconds);
  }

  // A track of exactly two split lengths has two splits, not a third of 0 m.
  const double step = trackStatistics(*makeTrack({{48, 11}, {48.01, 11}})).metres;
  const auto exact = makeTrack({{48, 11, 0, 1000}, {48.01, 11, 0, 1100}, {48.02, 11, 0, 1200}});
  // The length is measured, not typed in, and the two steps may differ from it by rounding; such a
  // sliver must not become a third split.
  const std::vector<Split> two = trackSplits(*exact, 0, 2, step);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_NEAR(two[1].seconds, 100, 1e-6);
}

TEST(Splits, RowsInUnits) {
  Split split;
  split.number = 3;
  // The distance column shows where a split ends, not its length: 2 mi + 1 mi reads "3.00 mi".
  split.startMetres = 2 * kMetresPerMile;
  split.metres = kMetresPerMile;
  split.timed = true;
  split.seconds = 480;
  split.speed = kMetresPerMile * 3.6 / 480;  // 8:00 per mile
  split.elevated = true;
  split.ascent = 30.48;
  split.descent = 3.048;
  split.heartRateCount = 4;
  split.heartRate = 151.5;
  DisplayStyle style;
  style.units = Units{kImperial, true};
  SplitRow row = splitRow(split, style);
  EXPECT_EQ(row.number, "3");
  EXPECT_EQ(row.distance, "3.00 mi");
  EXPECT_EQ(row.time, "0:08:00");
  EXPECT_EQ(row.speed, "8:00 min/mi");
  EXPECT_EQ(row.ascent, "100 ft");
  EXPECT_EQ(row.descent, "10 ft");
  EXPECT_EQ(row.heartRate, "152 bpm");
  style.units = Units{kMetric, false};
  style.decimalPoint = ",";
  row = splitRow(split, style);
  EXPECT_EQ(row.distance, "4,83 km");  // 4828.032 m
  EXPECT_EQ(row.speed, "12,1 km/h");   // 12.07 km/h
  EXPECT_EQ(row.ascent, "30 m");
  // Seconds, speed, ascent and heart rate keep their values; the flags and the count alone must
  // turn them into "-". The speed goes with `timed`.
  split.timed = false;
  split.elevated = false;
  split.heartRateCount = 0;
  row = splitRow(split, style);
  EXPECT_EQ(row.time, "-");
  EXPECT_EQ(row.speed, "-");
  EXPECT_EQ(row.ascent, "-");
  EXPECT_EQ(row.descent, "-");
  EXPECT_EQ(row.heartRate, "-");
}
