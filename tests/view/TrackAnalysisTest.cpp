// SPDX-License-Identifier: GPL-3.0-or-later
// The figures of the information tree, the formatters, the status texts and
// the "stat" report.
#include "view/StatusText.h"
#include "view/TrackAnalysis.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "TrackFixtures.h"
#include "view/gpsmath.h"
#include "info/InfoCommands.h"

namespace {

// Start and stop times are shown in the local zone: the tests fix it to
// Central European time (UTC+1, summer UTC+2), written out so that no zone
// database is needed.
constexpr const char* kTestZone = "CET-1CEST,M3.5.0,M10.5.0/3";
const bool kZoneSet = [] {
  setenv("TZ", kTestZone, 1);
  tzset();
  return true;
}();

// Row id -> value, and row id -> parameter.
std::map<int, std::string> values(const std::vector<InfoRow>& rows) {
  std::map<int, std::string> m;
  for (const InfoRow& r : rows) m[r.id] = r.value;
  return m;
}

std::vector<int> ids(const std::vector<InfoRow>& rows) {
  std::vector<int> v;
  for (const InfoRow& r : rows) v.push_back(r.id);
  return v;
}

// A document with one timed track: 0.01° steps north (1111.949 m each) every
// 100 s, except a standing step and a backwards time step. The seconds are
// those of the texts (2023-05-01T07:08:09Z is 1682924889).
constexpr long kMorning = 1682924889;
std::unique_ptr<Gpx> timedDocument() {
  auto gpx = std::make_unique<Gpx>();
  gpx->setCreator("Logger 3");
  gpx->setVersion("1.1");
  auto* track = new Track;
  track->setTrackName("Morning");
  track->setTrackNumber("7");
  const PointData points[] = {
      {48.00, 11, 352.4, kMorning, "2023-05-01T07:08:09Z"},
      {48.01, 11, 380.6, kMorning + 100, "2023-05-01T07:09:49Z"},  // 40.03 km/h
      {48.02, 11, 402.0, kMorning + 150, "2023-05-01T07:10:39Z"},  // 80.06 km/h
      {48.02, 11, 399.5, kMorning + 250, "2023-05-01T07:12:19Z"},  // standing: 0 km/h
      {48.03, 11, 341.7, kMorning + 200, "2023-05-01T07:11:29Z"},  // backwards: no speed
      {48.04, 11, 360.0, kMorning + 3725, "2023-05-01T08:10:14Z"},  // 1.14 km/h
  };
  for (const PointData& p : points) track->addWayPoint(makePoint(p));
  gpx->addTrack(track);
  return gpx;
}

const char* shouting(const char* text) {
  static std::map<std::string, std::string> translations;
  std::string& t = translations[text];
  if (t.empty()) t = std::string("<") + text + ">";
  return t.c_str();
}

}  // namespace

TEST(TrackAnalysis, FormatDuration) {
  const struct {
    long seconds;
    const char* text;
  } cases[] = {{3725, "1:02:05"}, {0, "0:00:00"},   {90000, "25:00:00"}, {59, "0:00:59"},
               {3600, "1:00:00"}, {359999, "99:59:59"}, {-3725, "-1:02:05"},
               {LONG_MIN, "-2562047788015215:30:08"}};
  for (const auto& c : cases) EXPECT_EQ(formatDuration(c.seconds), c.text) << c.seconds;
}

TEST(TrackAnalysis, FormatClockTime) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"2023-05-01T07:08:09Z", "07:08:09"},
      {"2023-05-01T07:08:09.123+02:00", "07:08:09"},
      {"07:08", "07:08"},                  // no "T": unchanged
      {"", ""},
      {"2023-05-01T07:08", "2023-05-01T07:08"},  // too short after the "T"
      {"xT12345678", "12345678"},          // exactly long enough
      {"xT1234567", "xT1234567"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatClockTime(c.in), c.out) << c.in;
}

TEST(TrackAnalysis, FormatDecimal) {
  const struct {
    double value;
    int precision;
    const char* unit;
    const char* text;
  } cases[] = {
      {12.345678, 2, " km", "12.35 km"}, {352.4, 0, " m", "352 m"},  {352.5, 0, " m", "352 m"},
      {0, 1, " km/h", "0.0 km/h"},       {-3.25, 1, " km/h", "-3.2 km/h"},
      {1234567.891, 2, " km", "1234567.89 km"},  // no grouping
      {2.5, 0, "", "2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatDecimal(c.value, c.precision, c.unit), c.text) << c.value;
}

TEST(TrackAnalysis, FormattersIgnoreTheGlobalLocale) {
  // A locale with a decimal comma and grouping, where the machine has one.
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  const std::locale previous = std::locale::global(std::locale(std::locale(), new CommaPunct));
  EXPECT_EQ(formatDecimal(12345.678, 2, " km"), "12345.68 km");
  EXPECT_EQ(formatDuration(90000), "25:00:00");
  auto track = makeTrack({{48, 11, 1352.5}});
  CursorStatus status;
  status.track = track.get();
  status.cursor = 0;
  EXPECT_EQ(cursorStatusText("a.gpx", status), "a.gpx  |  point 1/1  |  1352.5 m");
  std::locale::global(previous);
}

TEST(TrackAnalysis, StatisticsOfATimedTrack) {
  auto gpx = timedDocument();
  const TrackStatistics s = trackStatistics(*gpx->getTrack(0));
  const double step = gpsmath::haversineDistance(48, 11, 48.01, 11);
  EXPECT_EQ(s.pointCount, 6u);
  EXPECT_DOUBLE_EQ(s.minElevation, 341.7);
  EXPECT_DOUBLE_EQ(s.maxElevation, 402.0);
  EXPECT_NEAR(s.metres, 4 * step, 1e-6);
  EXPECT_NEAR(s.maxSpeed, step * 3.6 / 50, 1e-9);
  EXPECT_DOUBLE_EQ(s.minSpeed, 0);  // the standing step counts, the backwards one not
  EXPECT_EQ(s.seconds, 3725);
  EXPECT_NEAR(s.averageSpeed, 4 * step * 3.6 / 3725, 1e-9);
}

TEST(TrackAnalysis, TreeRowsOfAWholeTrack) {
  auto gpx = timedDocument();
  const auto rows = infoTreeRows(gpx.get(), gpx->getTrack(0), -1, -1);
  EXPECT_EQ(ids(rows), (std::vector<int>{1, 10, 11, 12, 13, 2, 20, 21, 22, 23, 24, 25, 26, 27,
                                         28, 29, 37, 38, 39, 40, 3, 30, 31}));
  const std::map<int, std::string> expected = {
      {1, ""},          {10, "Morning"},     {11, "7"},           {12, "Logger 3"},
      {13, "1.1"},      {2, ""},   {20, "2023-05-01 09:08:09"},   {21, "2023-05-01 10:10:14"},
      {22, "342 m"},    {23, "402 m"},       {24, "0.0 km/h"},    {25, "80.1 km/h"},
      {26, "1:02:05"},  {27, "4.45 km"},     {28, "4.3 km/h"},    {29, "6"},
      // Climbs 352.4 -> 402.0, 341.7 -> 360.0 (the 2.5 m dip is noise), a
      // drop 402.0 -> 341.7; moving 100 + 50 + 3525 s over three steps (the
      // standing step is a pause, the backwards one no step).
      {37, "68 m"},     {38, "60 m"},        {39, "1:01:15"},     {40, "3.3 km/h"},
      {3, ""},          {30, "-"},           {31, "-"},
  };
  EXPECT_EQ(values(rows), expected);
  for (const InfoRow& r : rows) {
    const int section = r.id < 10 ? -1 : r.id < 37 ? r.id / 10 : r.id < 53 ? 2 : 3;
    EXPECT_EQ(r.parent, section) << r.id;
  }
}

TEST(TrackAnalysis, TreeRowsOfTheSectionBetweenTheMarkers) {
  auto gpx = std::make_unique<Gpx>();
  auto* track = new Track;
  for (int i = 0; i < 10; ++i)
    track->addWayPoint(makePoint({48 + 0.01 * i, 11, 0, 1000 + 60L * i}));
  gpx->addTrack(track);
  const double step = gpsmath::haversineDistance(48, 11, 48.01, 11);

  const struct {
    long a, b;
    std::map<int, std::string> rows;  // the rows of the A-B section
  } cases[] = {
      {7, 3, {{30, "8"}, {31, "4"}, {32, "0:04:00"}, {33, "4.45 km"}, {34, "66.7 km/h"},
              {35, "5"}, {36, "4.45 km"}, {53, "0 m"}, {54, "0 m"}, {55, "0:04:00"},
              {56, "66.7 km/h"}}},
      {3, 7, {{30, "4"}, {31, "8"}, {32, "0:04:00"}, {33, "4.45 km"}, {34, "66.7 km/h"},
              {35, "5"}, {36, "4.45 km"}, {53, "0 m"}, {54, "0 m"}, {55, "0:04:00"},
              {56, "66.7 km/h"}}},
      {4, 4, {{30, "5"}, {31, "5"}, {32, "0:00:00"}, {33, "0.00 km"}, {34, "0.0 km/h"},
              {35, "1"}, {36, "0.00 km"}, {53, "0 m"}, {54, "0 m"}, {55, "0:00:00"},
              {56, "0.0 km/h"}}},
      {-1, 2, {{30, "-"}, {31, "3"}}},
      {5, -1, {{30, "6"}, {31, "-"}}},
      {2, 10, {{30, "3"}, {31, "-"}}},  // past the last point: unset
  };
  for (const auto& c : cases) {
    std::map<int, std::string> got;
    for (const InfoRow& r : infoTreeRows(gpx.get(), track, c.a, c.b))
      if (r.parent == 3) got[r.id] = r.value;
    EXPECT_EQ(got, c.rows) << c.a << "/" << c.b;
  }
  EXPECT_NEAR(4 * step, 4447.8, 0.1);
}

TEST(TrackAnalysis, TreeRowsOfSparseTracks) {
  auto gpx = std::make_unique<Gpx>();
  auto* untimed = new Track;  // no time stamps, no name
  untimed->addWayPoint(makePoint({48, 11, 500}));
  untimed->addWayPoint(makePoint({48.01, 11, 510}));
  auto* single = new Track;
  single->setTrackName("One");
  single->addWayPoint(makePoint({48, 11, 420.6, 5000, "2023-05-01T07:08:09Z"}));
  auto* empty = new Track;
  gpx->addTrack(untimed);
  gpx->addTrack(single);
  gpx->addTrack(empty);

  // Without any time stamp durations and speeds are unknown, not zero.
  auto u = values(infoTreeRows(gpx.get(), untimed, 0, 1));
  EXPECT_EQ(u[10], "Unnamed");
  DisplayStyle window;
  window.numberUnnamedTracks = true;
  // The window names it as its track box does.
  EXPECT_EQ(values(infoTreeRows(gpx.get(), untimed, 0, 1, window))[10], "Track 1");
  EXPECT_EQ(u[20], "");
  EXPECT_EQ(u[21], "");
  EXPECT_EQ(u[24], "-");
  EXPECT_EQ(u[25], "-");
  EXPECT_EQ(u[26], "-");
  EXPECT_EQ(u[27], "1.11 km");
  EXPECT_EQ(u[28], "-");
  EXPECT_EQ(u[32], "-");
  EXPECT_EQ(u[33], "1.11 km");
  EXPECT_EQ(u[34], "-");

  // One timed point: a known duration of nothing; 5000 s is 01:23:20 UTC.
  auto s = values(infoTreeRows(gpx.get(), single, -1, -1));
  EXPECT_EQ(s[20], "1970-01-01 02:23:20");
  EXPECT_EQ(s[21], "1970-01-01 02:23:20");
  EXPECT_EQ(s[22], "421 m");
  EXPECT_EQ(s[23], "421 m");
  EXPECT_EQ(s[24], "0.0 km/h");
  EXPECT_EQ(s[26], "0:00:00");
  EXPECT_EQ(s[27], "0.00 km");
  EXPECT_EQ(s[29], "1");

  // An empty track: the analyses section stays without rows.
  EXPECT_EQ(ids(infoTreeRows(gpx.get(), empty, 0, 0)),
            (std::vector<int>{1, 10, 11, 12, 13, 2, 3, 30, 31}));
  EXPECT_TRUE(infoTreeRows(nullptr, single, -1, -1).empty());
  EXPECT_TRUE(infoTreeRows(gpx.get(), nullptr, -1, -1).empty());
}

// In the window a value the track does not have reads "-" as the rest of the
// tree: no <number>, start and stop without time stamps, speeds without a
// step between two timed points. The reports keep 0, empty and 0.0 there.
TEST(TrackAnalysis, WindowShowsADashForValuesATrackDoesNotHave) {
  auto gpx = std::make_unique<Gpx>();
  auto* untimed = new Track;
  untimed->addWayPoint(makePoint({48, 11, 500}));
  untimed->addWayPoint(makePoint({48.01, 11, 510}));
  auto* single = new Track;
  single->addWayPoint(makePoint({48, 11, 420.6, 5000, "2023-05-01T07:08:09Z"}));
  auto* sameSecond = new Track;  // two points stamped with one second: no speed
  sameSecond->addWayPoint(makePoint({48, 11, 400, 0, "2023-05-01T07:08:09Z"}));
  sameSecond->addWayPoint(makePoint({48.001, 11, 400, 0, "2023-05-01T07:08:09Z"}));
  auto* numbered = new Track;
  numbered->setTrackNumber("0");
  numbered->addWayPoint(makePoint({48, 11, 500}));
  auto* badNumber = new Track;
  badNumber->setTrackNumber("seven");
  badNumber->addWayPoint(makePoint({48, 11, 500}));
  for (Track* t : {untimed, single, sameSecond, numbered, badNumber}) gpx->addTrack(t);
  DisplayStyle window;
  window.dashForMissing = true;
  struct Case {
    const char* what;
    const Track* track;
    int id;
    std::string inWindow, inReports;
  } cases[] = {
      {"no <number>", untimed, 11, "-", "0"},
      {"<number>0</number>", numbered, 11, "0", "0"},
      {"a number that is none", badNumber, 11, "-", "0"},
      {"start without time stamps", untimed, 20, "-", ""},
      {"stop without time stamps", untimed, 21, "-", ""},
      {"min. speed of one point", single, 24, "-", "0.0 km/h"},
      {"max. speed of one point", single, 25, "-", "0.0 km/h"},
      {"min. speed of one second", sameSecond, 24, "-", "0.0 km/h"},
      {"max. speed without times", untimed, 25, "-", "-"},
      {"start of one point", single, 20, "1970-01-01 02:23:20", "1970-01-01 02:23:20"},
      {"duration of one point", single, 26, "0:00:00", "0:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(values(infoTreeRows(gpx.get(), c.track, -1, -1, window))[c.id], c.inWindow)
        << c.what;
    EXPECT_EQ(values(infoTreeRows(gpx.get(), c.track, -1, -1))[c.id], c.inReports) << c.what;
  }
}

TEST(TrackAnalysis, WindowNumbersTakeTheLocalesDecimalSeparator) {
  auto gpx = timedDocument();
  DisplayStyle comma;
  comma.decimalPoint = ",";
  auto rows = values(infoTreeRows(gpx.get(), gpx->getTrack(0), 1, 4, comma));
  auto classic = values(infoTreeRows(gpx.get(), gpx->getTrack(0), 1, 4));
  EXPECT_EQ(rows[27], "4,45 km");
  EXPECT_EQ(rows[28], "4,3 km/h");
  EXPECT_EQ(rows[25], "80,1 km/h");
  EXPECT_EQ(rows[22], "342 m");      // no decimals, nothing to part
  EXPECT_EQ(rows[26], "1:02:05");    // a duration is no decimal number
  EXPECT_EQ(classic[27], "4.45 km");  // the reports keep the point
  // Every other row is the same in both.
  for (const auto& [id, value] : classic) {
    if (value.find('.') == std::string::npos || id == 13) {
      EXPECT_EQ(rows[id], value) << id;
    }
  }
  EXPECT_EQ(formatDecimal(0.9, 2, " km", ","), "0,90 km");
  EXPECT_EQ(formatDecimal(-12.345678, 2, " km", "\u066b"), "-12\u066b35 km");
  EXPECT_EQ(withDecimalPoint("352", ","), "352");

  auto track = makeTrack({{48.1234567, -0.5, 352.5}});
  CursorStatus status;
  status.track = track.get();
  status.cursor = 0;
  EXPECT_EQ(cursorStatusText("ride.gpx", status, comma), "ride.gpx  |  point 1/1  |  352,5 m");
  status.freeCursorMode = true;
  status.freeLatitude = 48.1234567;
  status.freeLongitude = -0.5;
  EXPECT_EQ(cursorStatusText("ride.gpx", status, comma),
            "ride.gpx  |  free cursor  |  48,123457; -0,500000");
  EXPECT_EQ(cursorStatusText("ride.gpx", status), "ride.gpx  |  free cursor  |  48.123457, -0.500000");
}

// Two segments 0.01° apart in latitude steps, with a 0.05° jump and a long
// pause between them: the jump is no distance, the pause no speed, but the
// duration runs from the first to the last time stamp.
TEST(TrackAnalysis, SegmentBreaksAreNotBridged) {
  auto gpx = std::make_unique<Gpx>();
  auto* track = new Track;
  track->addWayPoint(makePoint({48.00, 11, 400, 1000}));
  track->addWayPoint(makePoint({48.01, 11, 410, 1100}));
  track->beginSegment();
  track->addWayPoint(makePoint({48.06, 11, 420, 5000}));
  track->addWayPoint(makePoint({48.07, 11, 430, 5050}));
  track->addWayPoint(makePoint({48.08, 11, 440, 5150}));
  gpx->addTrack(track);
  const double step = gpsmath::haversineDistance(48, 11, 48.01, 11);

  const TrackStatistics stats = trackStatistics(*track);
  EXPECT_NEAR(stats.metres, 3 * step, 1e-6);
  EXPECT_NEAR(stats.minSpeed, step * 3.6 / 100, 1e-9);
  EXPECT_NEAR(stats.maxSpeed, step * 3.6 / 50, 1e-9);
  EXPECT_EQ(stats.seconds, 4150);
  EXPECT_NEAR(stats.averageSpeed, 3 * step * 3.6 / 4150, 1e-9);

  const struct {
    long a, b;
    double metres;
    long seconds;
  } sections[] = {
      {0, 1, step, 100}, {1, 2, 0, 3900}, {0, 4, 3 * step, 4150}, {3, 1, step, 3950}};
  for (const auto& c : sections) {
    const SectionStatistics section = sectionStatistics(*track, c.a, c.b);
    EXPECT_NEAR(section.metres, c.metres, 1e-6) << c.a << "-" << c.b;
    EXPECT_EQ(section.seconds, c.seconds) << c.a << "-" << c.b;
    EXPECT_NEAR(section.directMetres,
                gpsmath::pointDistance(track->getWayPoint(c.a), track->getWayPoint(c.b)), 1e-9);
  }
  auto rows = values(infoTreeRows(gpx.get(), track, 1, 2));
  EXPECT_EQ(rows[27], "3.34 km");
  EXPECT_EQ(rows[33], "0.00 km");
  EXPECT_EQ(rows[36], "5.56 km");
  CursorStatus status;
  status.track = track;
  status.cursor = 2;
  status.markA = 1;
  status.markB = 2;
  EXPECT_EQ(cursorStatusText("gap.gpx", status),
            "gap.gpx  |  point 3/5  |  420 m  |  A: 2  B: 3  |  A-B: 0 m, 3900 s");
  // Figures the caller keeps are shown as given (here those of another
  // section, to tell them apart); while they are being worked out the
  // "A-B:" part is left out.
  const SectionStatistics kept = sectionStatistics(*track, 0, 4);
  status.section = &kept;
  EXPECT_EQ(cursorStatusText("gap.gpx", status),
            "gap.gpx  |  point 3/5  |  420 m  |  A: 2  B: 3  |  A-B: " +
                std::to_string(std::llround(kept.metres)) + " m, 4150 s");
  status.section = nullptr;
  status.sectionPending = true;
  EXPECT_EQ(cursorStatusText("gap.gpx", status), "gap.gpx  |  point 3/5  |  420 m  |  A: 2  B: 3");
}

// Points without a valid time count for the way but not for the time.
TEST(TrackAnalysis, OnlyValidTimeStampsCount) {
  auto track = std::make_unique<Track>();
  track->addWayPoint(makePoint({48.00, 11}));                  // no time
  track->addWayPoint(makePoint({48.01, 11, 0, kMorning}));
  track->addWayPoint(makePoint({48.02, 11, 0, kMorning + 100}));
  WayPoint* unreadable = makePoint({48.03, 11});
  unreadable->setTime("yesterday");
  unreadable->setUnreadableTime();
  track->addWayPoint(unreadable);
  track->addWayPoint(makePoint({48.04, 11, 0, kMorning + 300}));
  track->addWayPoint(makePoint({48.05, 11}));                  // no time
  const double step = gpsmath::haversineDistance(48, 11, 48.01, 11);
  const TrackStatistics stats = trackStatistics(*track);
  EXPECT_TRUE(stats.timed);
  EXPECT_EQ(stats.startSecond, kMorning);
  EXPECT_EQ(stats.stopSecond, kMorning + 300);
  EXPECT_EQ(stats.seconds, 300);
  EXPECT_NEAR(stats.metres, 5 * step, 1e-6);
  // Only the step from point 1 to 2 has a speed; the average covers the way
  // from point 1 to point 4 over the 300 s between them.
  EXPECT_NEAR(stats.minSpeed, step * 3.6 / 100, 1e-9);
  EXPECT_NEAR(stats.maxSpeed, step * 3.6 / 100, 1e-9);
  EXPECT_NEAR(stats.averageSpeed, 3 * step * 3.6 / 300, 1e-9);
  const SectionStatistics ends = sectionStatistics(*track, 0, 5);
  EXPECT_EQ(ends.seconds, 300);
  const SectionStatistics untimed = sectionStatistics(*track, 5, 5);
  EXPECT_FALSE(untimed.timed);
}

TEST(TrackAnalysis, LocalTimesFromTheSeconds) {
  const struct {
    long seconds;
    const char* text;
  } cases[] = {
      {kMorning, "2023-05-01 09:08:09"},   // summer time, UTC+2
      {1357041600, "2013-01-01 13:00:00"}, // winter, UTC+1
      {0, "1970-01-01 01:00:00"},
      {1679792399, "2023-03-26 01:59:59"}, // the second before the clocks go forward
      {1679792400, "2023-03-26 03:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatLocalTime(c.seconds), c.text) << c.seconds;
}

TEST(TrackAnalysis, TreeParametersPassThroughTheTranslation) {
  auto gpx = timedDocument();
  gpx->getTrack(0)->setTrackName("");
  for (const InfoRow& r : infoTreeRows(gpx.get(), gpx->getTrack(0), 1, 2, shouting)) {
    ASSERT_FALSE(r.parameter.empty());
    EXPECT_EQ(r.parameter.front(), '<') << r.id;
    EXPECT_EQ(r.parameter.back(), '>') << r.id;
    if (r.id == 10) {
      EXPECT_EQ(r.value, "<Unnamed>");
    } else if (r.id == 30) {
      EXPECT_EQ(r.value, "2");  // numbers and units stay as they are
    } else if (r.id == 33) {
      EXPECT_EQ(r.value, "1.11 km");
    }
  }
  auto rows = infoTreeRows(gpx.get(), gpx->getTrack(0), -1, -1);
  EXPECT_EQ(rows[0].parameter, "Track info");
  EXPECT_EQ(rows[1].parameter, "Name");
  EXPECT_EQ(rows[5].parameter, "Track analyses");
  EXPECT_EQ(rows.back().parameter, "Point B");
}

TEST(TrackAnalysis, CursorStatusTexts) {
  auto track = std::make_unique<Track>();
  for (int i = 0; i < 250; ++i)
    track->addWayPoint(makePoint({48 + 0.001 * i, 11, i == 0 ? 352.5 : 400.0 + i / 3.0,
                                  i < 20 ? 0 : 1000 + 10L * i}));
  const double d4to10 = gpsmath::trackDistance(track.get(), 4, 10);
  const struct {
    int cursor, a, b;
    bool free;
    std::string text;
  } cases[] = {
      {0, -1, -1, false, "ride.gpx  |  point 1/250  |  352.5 m"},
      {10, -1, -1, false, "ride.gpx  |  point 11/250  |  403.333 m"},
      {1, -1, 4, false, "ride.gpx  |  point 2/250  |  400.333 m  |  A: -  B: 5"},
      {1, 10, 4, false, "ride.gpx  |  point 2/250  |  400.333 m  |  A: 11  B: 5  |  A-B: " +
                            std::to_string(std::llround(d4to10)) + " m, - s"},  // no time stamps
      {1, 30, 30, false, "ride.gpx  |  point 2/250  |  400.333 m  |  A: 31  B: 31  |  A-B: 0 m"},
      {1, 4, 4, false, "ride.gpx  |  point 2/250  |  400.333 m  |  A: 5  B: 5  |  A-B: 0 m, - s"},
      {1, 30, 20, false, "ride.gpx  |  point 2/250  |  400.333 m  |  A: 31  B: 21  |  A-B: 1112 m"
                         ", 100 s"},
      {7, 3, 8, true, "ride.gpx  |  free cursor  |  48.123457, -0.500000"},
      {-1, 3, 8, false, ""},
  };
  for (const auto& c : cases) {
    CursorStatus s;
    s.track = track.get();
    s.cursor = c.cursor;
    s.markA = c.a;
    s.markB = c.b;
    s.freeCursorMode = c.free;
    s.freeLatitude = 48.1234567;
    s.freeLongitude = -0.5;
    EXPECT_EQ(cursorStatusText("/data/ride.gpx", s), c.text) << c.cursor << " " << c.a << "/" << c.b;
  }
  CursorStatus none;
  none.cursor = 0;
  EXPECT_EQ(cursorStatusText("x.gpx", none), "");
  CursorStatus translated;
  translated.track = track.get();
  translated.cursor = 0;
  EXPECT_EQ(cursorStatusText("x.gpx", translated, shouting), "x.gpx  |  <point> 1/250  |  352.5 m");
}

TEST(TrackAnalysis, OtherStatusTexts) {
  auto morning = makeTrack({{1, 1}, {2, 2}}, "Morning");
  auto unnamed = makeTrack({{1, 1}});
  Track empty;
  Gpx gpx;
  gpx.addTrack(makeTrack({{1, 1}, {2, 2}}, "First").release());
  Track* second = makeTrack({{1, 1}}).release();
  gpx.addTrack(second);
  EXPECT_EQ(trackSelectedStatusText("/data/ride.gpx", nullptr, *morning),
            "ride.gpx  |  Morning  |  2 points");
  // An unnamed track has the title the track box gives it; one point is "1 point".
  EXPECT_EQ(trackSelectedStatusText("sample.gpx", &gpx, *second),
            "sample.gpx  |  Track 2  |  1 point");
  EXPECT_EQ(trackSelectedStatusText("sample.gpx", nullptr, *unnamed),
            "sample.gpx  |  Unnamed track  |  1 point");
  EXPECT_EQ(trackSelectedStatusText("a.gpx", nullptr, empty),
            "Selected track contains no track points");
  // The count picks the catalog's form: a language with a form for 2 to 4.
  auto fewForm = [](const char* one, const char*, unsigned long n) -> const char* {
    return n == 1 ? one : (n >= 2 && n <= 4 ? "%lu <few>" : "%lu <many>");
  };
  DisplayStyle style;
  style.tr = shouting;
  style.ntr = fewForm;
  EXPECT_EQ(trackSelectedStatusText("a.gpx", &gpx, *second, style),
            "a.gpx  |  <Track >2  |  1 point");
  EXPECT_EQ(trackSelectedStatusText("a.gpx", nullptr, *morning, style),
            "a.gpx  |  Morning  |  2 <few>");
  // A file cut off: its point count after the usual text, in the plural forms.
  gpx.setEndsEarly(true);
  EXPECT_EQ(trackSelectedStatusText("a.gpx", &gpx, *second),
            "a.gpx  |  Track 2  |  1 point  |  the file ends early (cut off after 3 points)");
  EXPECT_EQ(endsEarlyText(gpx, style), "3 <few>");
  gpx.setEndsEarly(false);
  EXPECT_EQ(endsEarlyText(gpx), "");
  EXPECT_EQ(zoomStatusText(1.25), "Zoom: 125%");
  EXPECT_EQ(zoomStatusText(3.0517578125), "Zoom: 305%");
  EXPECT_EQ(zoomStatusText(0.05, shouting), "<Zoom: >5%");
  EXPECT_EQ(anglesAppliedStatusText(270, 0, 15), "Angles applied: X 270\u00b0, Y 0\u00b0, Z 15\u00b0");
  EXPECT_EQ(fileNamePart("/a/b/c.gpx"), "c.gpx");
  EXPECT_EQ(fileNamePart("c.gpx"), "c.gpx");
}

// Long names are shortened for the track box and the status line, at a
// character boundary, with an ellipsis; a name of 1 MB stays one short line.
TEST(TrackAnalysis, LongTrackNamesAreShortenedWithAnEllipsis) {
  const std::string ellipsis = "\u2026";
  auto times = [](const std::string& piece, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"Morning", "Morning"},
      {std::string(100, 'x'), std::string(100, 'x')},
      {std::string(101, 'x'), std::string(99, 'x') + ellipsis},
      {times("\u00e4", 100), times("\u00e4", 100)},
      {times("\u00e4", 101), times("\u00e4", 99) + ellipsis},
      {times("\U0001F6B2", 150), times("\U0001F6B2", 99) + ellipsis},
      {std::string(1 << 20, 'n'), std::string(99, 'n') + ellipsis},
  };
  for (const auto& c : cases) EXPECT_EQ(shownTrackName(c.name), c.shown) << c.name.size();
  EXPECT_EQ(shownTrackName("abcdef", 3), "ab" + ellipsis);

  Track track;
  track.setTrackName(std::string(1 << 20, 'n'));
  track.addWayPoint(new WayPoint());
  EXPECT_EQ(trackSelectedStatusText("/data/ride.gpx", nullptr, track),
            "ride.gpx  |  " + std::string(99, 'n') + ellipsis + "  |  1 point");
}

TEST(TrackAnalysis, PrintTrackStatsWritesTheTreeFigures) {
  auto gpx = timedDocument();
  auto* second = new Track;
  second->setTrackName("Tab\there\nand a line");
  second->addWayPoint(makePoint({48, 11, 100}));
  second->addWayPoint(makePoint({48, 11.01, 120}));
  gpx->addTrack(second);
  gpx->addTrack(new Track);  // empty: only the track info rows

  std::ostringstream plain;
  printTrackStats(plain, *gpx, nullptr);
  const std::string expected =
      "stat\t0\t10\tMorning\n"
      "stat\t0\t11\t7\n"
      "stat\t0\t12\tLogger 3\n"
      "stat\t0\t13\t1.1\n"
      "stat\t0\t20\t2023-05-01 09:08:09\n"
      "stat\t0\t21\t2023-05-01 10:10:14\n"
      "stat\t0\t22\t342 m\n"
      "stat\t0\t23\t402 m\n"
      "stat\t0\t24\t0.0 km/h\n"
      "stat\t0\t25\t80.1 km/h\n"
      "stat\t0\t26\t1:02:05\n"
      "stat\t0\t27\t4.45 km\n"
      "stat\t0\t28\t4.3 km/h\n"
      "stat\t0\t29\t6\n"
      "stat\t0\t37\t68 m\n"
      "stat\t0\t38\t60 m\n"
      "stat\t0\t39\t1:01:15\n"
      "stat\t0\t40\t3.3 km/h\n"
      "stat\t1\t10\tTab here and a line\n"
      "stat\t1\t11\t0\n"
      "stat\t1\t12\tLogger 3\n"
      "stat\t1\t13\t1.1\n"
      "stat\t1\t20\t\n"
      "stat\t1\t21\t\n"
      "stat\t1\t22\t100 m\n"
      "stat\t1\t23\t120 m\n"
      "stat\t1\t24\t-\n"
      "stat\t1\t25\t-\n"
      "stat\t1\t26\t-\n"
      "stat\t1\t27\t0.74 km\n"
      "stat\t1\t28\t-\n"
      "stat\t1\t29\t2\n"
      "stat\t1\t37\t20 m\n"
      "stat\t1\t38\t0 m\n"
      "stat\t1\t39\t-\n"
      "stat\t1\t40\t-\n"
      "stat\t2\t10\tUnnamed\n"
      "stat\t2\t11\t0\n"
      "stat\t2\t12\tLogger 3\n"
      "stat\t2\t13\t1.1\n";
  EXPECT_EQ(plain.str(), expected);

  // With a section: 30 to 36 where both indices are points of the track.
  const long ab[2] = {5, 1};
  std::ostringstream withAb;
  printTrackStats(withAb, *gpx, ab);
  const std::string text = withAb.str();
  EXPECT_EQ(text.substr(0, text.find("stat\t1\t")), expected.substr(0, expected.find("stat\t1\t")) +
                "stat\t0\t30\t6\n"
                "stat\t0\t31\t2\n"
                "stat\t0\t32\t1:00:25\n"
                "stat\t0\t33\t3.34 km\n"
                "stat\t0\t34\t3.3 km/h\n"
                "stat\t0\t35\t5\n"
                "stat\t0\t36\t3.34 km\n"
                // 380.6 -> 402.0 and 341.7 -> 360.0 up, 402.0 -> 341.7 down;
                // moving 50 + 3525 s over 2 x 1111.95 m.
                "stat\t0\t53\t40 m\n"
                "stat\t0\t54\t60 m\n"
                "stat\t0\t55\t0:59:35\n"
                "stat\t0\t56\t2.2 km/h\n");
  EXPECT_NE(text.find("stat\t1\t30\t-\nstat\t1\t31\t2\nstat\t2\t10"), std::string::npos) << text;
  EXPECT_NE(text.find("stat\t2\t30\t-\nstat\t2\t31\t-\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("stat\t1\t32"), std::string::npos);
}

// The noise filter of ascent and descent on height series of known shape.
TEST(TrackAnalysis, AscentAndDescentOutlastTheNoise) {
  std::mt19937 random(16);
  std::uniform_real_distribution<double> noise(-2.0, 2.0);
  auto series = [&](double rise, double wobble, int count) {
    std::vector<double> heights;
    for (int i = 0; i < count; ++i)
      heights.push_back(500 + rise * i / (count - 1) + (wobble > 0 ? noise(random) : 0.0));
    return heights;
  };
  const struct {
    const char* what;
    std::vector<double> heights;
    double ascent, descent, tolerance;
  } cases[] = {
      {"a 100 m climb with +-2 m noise", series(100, 2, 401), 100, 0, 4},
      {"a 100 m descent with +-2 m noise", series(-100, 2, 401), 0, 100, 4},
      {"a flat track with +-2 m noise", series(0, 2, 401), 0, 0, 0},
      {"a clean climb", series(37, 0, 50), 37, 0, 1e-9},
      {"wobbles of 4 m", {500, 504, 500, 504, 500, 504}, 0, 0, 0},
      {"up 10, down 10, up 10", {500, 510, 500, 510}, 20, 10, 1e-9},
      {"a 4 m dip inside a climb", {500, 520, 516, 540}, 40, 0, 1e-9},
      {"one height", {500}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    double ascent = -1, descent = -1;
    climbOf(c.heights.data(), c.heights.size(), ascent, descent);
    EXPECT_NEAR(ascent, c.ascent, c.tolerance) << c.what;
    EXPECT_NEAR(descent, c.descent, c.tolerance) << c.what;
  }
}

// Rows 37 to 40 and the sensor rows: heights per segment, pauses, a segment
// gap that is never moving, missing elevations and sensor values.
TEST(TrackAnalysis, ClimbMovingAndSensorRows) {
  auto gpx = std::make_unique<Gpx>();
  auto* track = new Track;
  const double step = gpsmath::haversineDistance(48, 11, 48.001, 11);  // 111.2 m
  // Segment 1: 60 s steps north, climbing 10 m each; a 120 s stand in the middle.
  const PointData first[] = {{48.000, 11, 400, 1000}, {48.001, 11, 410, 1060},
                             {48.001, 11, 410, 1180}, {48.002, 11, 420, 1240}};
  for (const PointData& p : first) track->addWayPoint(makePoint(p));
  // Segment 2 an hour later, 50 m lower: the gap is neither way, time nor descent.
  track->beginSegment();
  const PointData second[] = {{48.010, 11, 370, 4840}, {48.011, 11, 364, 4900},
                              {48.012, 11, 0, 4960}};
  for (const PointData& p : second) track->addWayPoint(makePoint(p));
  track->setElevationMissing(6);  // read without an ele element
  for (size_t i = 0; i < 7; ++i) {
    if (i != 2) track->setSensorValue(Sensor::HeartRate, i, 100.0f + 10 * i);
  }
  track->setSensorValue(Sensor::Power, 3, 250.0f);
  gpx->addTrack(track);

  auto rows = values(infoTreeRows(gpx.get(), track, 4, 6));
  EXPECT_EQ(rows[22], "364 m");  // the point without elevation is no 0 m
  EXPECT_EQ(rows[37], "20 m");
  EXPECT_EQ(rows[38], "6 m");
  EXPECT_EQ(rows[39], "0:04:00");  // 60 + 60 in each segment
  EXPECT_EQ(rows[40], formatDecimal(4 * step * 3.6 / 240, 1, " km/h"));
  // Heart rate 100, 110, 130, 140, 150, 160 (none at point 2): mean 131.7.
  EXPECT_EQ(rows[41], "100 bpm");
  EXPECT_EQ(rows[42], "132 bpm");
  EXPECT_EQ(rows[43], "160 bpm");
  EXPECT_EQ(rows[47], "250 W");
  EXPECT_EQ(rows[48], "250 W");
  EXPECT_EQ(rows.count(44), 0u);  // no cadence, no temperature
  EXPECT_EQ(rows.count(50), 0u);
  // The section 4..6: heights 370 and 364, one 6 m drop; power rows "-".
  EXPECT_EQ(rows[53], "0 m");
  EXPECT_EQ(rows[54], "6 m");
  EXPECT_EQ(rows[55], "0:02:00");
  EXPECT_EQ(rows[57], "140 bpm");
  EXPECT_EQ(rows[58], "150 bpm");
  EXPECT_EQ(rows[59], "160 bpm");
  EXPECT_EQ(rows[63], "-");
  EXPECT_EQ(rows[65], "-");
  EXPECT_EQ(sensorRowId(Sensor::Temperature) + 2 + kSectionSensorRowOffset, 68);

  // No elevation anywhere: heights, ascent and descent are unknown.
  auto* flat = new Track;
  flat->addWayPoint(makePoint({48, 11, 0, 1000}));
  flat->addWayPoint(makePoint({48.001, 11, 0, 1010}));
  flat->setElevationMissing(0);
  flat->setElevationMissing(1);
  gpx->addTrack(flat);
  auto none = values(infoTreeRows(gpx.get(), flat, 0, 1));
  for (int id : {22, 23, 37, 38, 53, 54}) EXPECT_EQ(none[id], "-") << id;
  EXPECT_EQ(none[39], "0:00:10");
}

namespace {

// A track going north, one point per entry: metres from the point before and
// seconds after it (the first entry's are its own start).
std::unique_ptr<Track> northTrack(const std::vector<std::pair<double, long>>& steps) {
  auto track = std::make_unique<Track>();
  double latitude = 60.0;
  long second = 5000;
  for (const auto& [metres, seconds] : steps) {
    latitude += metres / 6371000.0 * 180.0 / M_PI;
    second += seconds;
    track->addWayPoint(makePoint({latitude, 10.0, 0, second}));
  }
  return track;
}

}  // namespace

// The minimum and maximum speed hold over stretches of 20 s: one jump of
// the receiver is diluted over its stretch instead of being the maximum,
// a steady log keeps its speed, and a log sparser than 20 s keeps the speed
// of each step (see the timed tracks above).
TEST(TrackAnalysis, SpeedsHoldOverAStretch) {
  // A walk at 1.4 m/s, 1 Hz, with a jump of 184 m in 2 s after 60 s.
  std::vector<std::pair<double, long>> steps;
  for (int i = 0; i < 120; ++i)
    steps.push_back({i == 0 ? 0.0 : i == 60 ? 184.0 : 1.4, i == 60 ? 2 : 1});
  auto jump = northTrack(steps);
  const TrackStatistics jumped = trackStatistics(*jump);
  EXPECT_TRUE(jumped.speeds);
  // The worst stretch: the jump and 18 s of walking, over 20 s.
  EXPECT_NEAR(jumped.maxSpeed, (184 + 18 * 1.4) / 20 * 3.6, 0.01);
  EXPECT_NEAR(jumped.minSpeed, 1.4 * 3.6, 0.01);

  // 5.0 m/s at 1 Hz with the usual wobble of a receiver (±0.5 m per step).
  auto steady = std::make_unique<Track>();
  double latitude = 60.0;
  for (int i = 0; i < 600; ++i) {
    const double metres = i == 0 ? 0.0 : 5.0 + (i % 2 ? 0.5 : -0.5);
    latitude += metres / 6371000.0 * 180.0 / M_PI;
    steady->addWayPoint(makePoint({latitude, 10.0, 0, 7000 + i}));
  }
  const TrackStatistics even = trackStatistics(*steady);
  EXPECT_NEAR(even.maxSpeed / 3.6, 5.0, 5.0 * 0.02);
  EXPECT_NEAR(even.minSpeed / 3.6, 5.0, 5.0 * 0.02);

  const struct {
    const char* what;
    std::unique_ptr<Track> track;
    bool speeds;
    double minimum, maximum;  // km/h
  } cases[] = {
      // Shorter than a stretch: the whole run is one.
      {"short run", northTrack({{0, 0}, {10, 2}, {30, 2}}), true, 40 * 3.6 / 4, 40 * 3.6 / 4},
      // Time standing still within a second, then on: one run of 40 s.
      {"same second", northTrack({{0, 0}, {5, 0}, {100, 20}, {100, 20}}), true, 100 * 3.6 / 20,
       105 * 3.6 / 20},
      // A backwards time stamp ends the run; the step back has no speed.
      {"backwards", northTrack({{0, 0}, {100, 25}, {900, -10}, {50, 25}}), true, 50 * 3.6 / 25,
       100 * 3.6 / 25},
      {"no time passes", northTrack({{0, 0}, {100, 0}, {100, 0}}), false, 0, 0},
      {"one point", northTrack({{0, 0}}), false, 0, 0},
  };
  for (const auto& c : cases) {
    const TrackStatistics stats = trackStatistics(*c.track);
    EXPECT_EQ(stats.speeds, c.speeds) << c.what;
    EXPECT_NEAR(stats.minSpeed, c.minimum, 0.01) << c.what;
    EXPECT_NEAR(stats.maxSpeed, c.maximum, 0.01) << c.what;
  }
}
