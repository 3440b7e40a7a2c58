// SPDX-License-Identifier: GPL-3.0-or-later
// The graph's axes: point positions along each x-axis, the point a click
// picks, round tick steps and their labels (clock times in fixed time zones).
#include "view/GraphAxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "TrackFixtures.h"

namespace {

// Sets the process's time zone for the life of the object.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) mOld = old, mHad = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (mHad) {
      setenv("TZ", mOld.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string mOld;
  bool mHad = false;
};

std::vector<std::string> texts(const std::vector<GraphAxis::Tick>& ticks) {
  std::vector<std::string> out;
  for (const GraphAxis::Tick& tick : ticks) out.push_back(tick.text);
  return out;
}

// 2024-06-01T06:00:00Z in seconds since the epoch.
constexpr long kJune1At6 = 1717221600;

}  // namespace

TEST(GraphAxis, RoundStepsOfValuesAndTimes) {
  const struct {
    double span, ticks, step;
  } values[] = {
      {100, 4, 50},   {100, 5, 20},    {12300, 6.2, 2000}, {850, 6.2, 200},
      {2.5, 6.2, 0.5}, {1, 10, 0.1},   {0.03, 3, 0.01},   {7e6, 7, 1e6},
  };
  for (const auto& c : values)
    EXPECT_DOUBLE_EQ(GraphAxis::roundStep(c.span, c.ticks), c.step) << c.span << "/" << c.ticks;
  const struct {
    double span, ticks, step;
  } times[] = {
      {100, 6.2, 30},      {5400, 6.2, 900},    {2700, 6.2, 600},  {21600, 6.2, 3600},
      {86400, 6.2, 21600}, {20 * 86400, 6, 5 * 86400}, {50, 100, 1},
  };
  for (const auto& c : times)
    EXPECT_DOUBLE_EQ(GraphAxis::timeStep(c.span, c.ticks), c.step) << c.span << "/" << c.ticks;
}

TEST(GraphAxis, DistanceAndElapsedTimeTicks) {
  using V = std::vector<std::string>;
  // 496 pixels, about one tick per 80: 6.2 ticks at most.
  EXPECT_EQ(texts(GraphAxis::xTicks(GraphAxis::kDistance, 0, 12300, 496)),
            (V{"0 km", "2 km", "4 km", "6 km", "8 km", "10 km", "12 km"}));
  EXPECT_EQ(texts(GraphAxis::xTicks(GraphAxis::kDistance, 0, 850, 496)),
            (V{"0 m", "200 m", "400 m", "600 m", "800 m"}));
  EXPECT_EQ(texts(GraphAxis::xTicks(GraphAxis::kDistance, 0, 2500, 496)),
            (V{"0.0 km", "0.5 km", "1.0 km", "1.5 km", "2.0 km", "2.5 km"}));
  // A range that does not start at a round value starts at the next one.
  const auto shifted = GraphAxis::xTicks(GraphAxis::kDistance, 130, 950, 496);
  ASSERT_FALSE(shifted.empty());
  EXPECT_DOUBLE_EQ(shifted.front().value, 200);
  EXPECT_EQ(texts(GraphAxis::xTicks(GraphAxis::kElapsed, 0, 5400, 496)),
            (V{"0:00", "0:15", "0:30", "0:45", "1:00", "1:15", "1:30"}));
  EXPECT_EQ(texts(GraphAxis::xTicks(GraphAxis::kElapsed, 0, 100, 496)),
            (V{"0:00:00", "0:00:30", "0:01:00", "0:01:30"}));
  // Point numbers count from 1, as the information tree does.
  EXPECT_EQ(texts(GraphAxis::xTicks(GraphAxis::kPoints, 0, 100, 496)),
            (V{"20", "40", "60", "80", "100"}));
  EXPECT_EQ(GraphAxis::elapsedText(3725, true), "1:02:05");
  EXPECT_EQ(GraphAxis::elapsedText(-90, false), "-0:01");
}

TEST(GraphAxis, ValueTicksCarryTheirUnit) {
  using V = std::vector<std::string>;
  EXPECT_EQ(texts(GraphAxis::valueTicks(100, 200, 106, " m")), (V{"100 m", "150 m", "200 m"}));
  EXPECT_EQ(texts(GraphAxis::valueTicks(0, 37.4, 106, " km/h")),
            (V{"0 km/h", "10 km/h", "20 km/h", "30 km/h"}));
  // 106 pixels hold about four ticks: 11.1 % in steps of 5, 1 m in steps of 0.5.
  EXPECT_EQ(texts(GraphAxis::valueTicks(-3.2, 7.9, 106, " %")), (V{"0 %", "5 %"}));
  EXPECT_EQ(texts(GraphAxis::valueTicks(-3.2, 7.9, 212, " %")),
            (V{"-2 %", "0 %", "2 %", "4 %", "6 %"}));
  EXPECT_EQ(texts(GraphAxis::valueTicks(352.2, 353.2, 106, " m")), (V{"352.5 m", "353.0 m"}));
}

// Clock ticks fall on round times of the local zone, also in a zone half an
// hour off the hour, and across a change to summer time.
TEST(GraphAxis, ClockTicksAtRoundLocalTimes) {
  using V = std::vector<std::string>;
  {
    TimeZone zone("Europe/Berlin");  // UTC+2 in June
    const double start = kJune1At6 + 7 * 60;  // 08:07 local
    EXPECT_EQ(texts(GraphAxis::xTicks(GraphAxis::kClock, start, start + 45 * 60, 496)),
              (V{"08:10", "08:20", "08:30", "08:40", "08:50"}));
    EXPECT_EQ(GraphAxis::clockText(start + 5, true), "08:07:05");
  }
  {
    TimeZone zone("Asia/Kolkata");  // UTC+5:30
    const double start = kJune1At6;  // 11:30 local
    EXPECT_EQ(texts(GraphAxis::xTicks(GraphAxis::kClock, start, start + 6 * 3600, 496)),
              (V{"12:00", "13:00", "14:00", "15:00", "16:00", "17:00"}));
  }
  {
    TimeZone zone("UTC");
    const double start = kJune1At6;
    EXPECT_EQ(texts(GraphAxis::xTicks(GraphAxis::kClock, start, start + 100, 496)),
              (V{"06:00:00", "06:00:30", "06:01:00", "06:01:30"}));
  }
}

// A clock axis across midnight names the new day at its midnight tick (in
// the local zone: 22:00 UTC is midnight in Berlin in June); one that does not
// cross it keeps its times, also at a tick on 00:00 at its very start.
TEST(GraphAxis, AClockAxisAcrossMidnightShowsTheDate) {
  using V = std::vector<std::string>;
  const double june1At20Utc = kJune1At6 + 14 * 3600;
  {
    TimeZone zone("Europe/Berlin");
    EXPECT_EQ(texts(GraphAxis::xTicks(GraphAxis::kClock, june1At20Utc, june1At20Utc + 5 * 3600,
                                      496)),
              (V{"22:00", "23:00", "2 Jun", "01:00", "02:00", "03:00"}));
    EXPECT_EQ(GraphAxis::dateText(june1At20Utc + 2 * 3600), "2 Jun");
  }
  {
    TimeZone zone("UTC");
    EXPECT_EQ(texts(GraphAxis::xTicks(GraphAxis::kClock, june1At20Utc, june1At20Utc + 5 * 3600,
                                      496)),
              (V{"20:00", "21:00", "22:00", "23:00", "2 Jun", "01:00"}));
    // Midnight at the start, the axis within one day: the time.
    const double june2 = kJune1At6 + 18 * 3600;
    EXPECT_EQ(texts(GraphAxis::xTicks(GraphAxis::kClock, june2, june2 + 3 * 3600, 496)),
              (V{"00:00", "00:30", "01:00", "01:30", "02:00", "02:30", "03:00"}));
  }
}

// Positions along each axis for an unevenly sampled track in two segments:
// the gap between them is no distance but is time. Distances along the
// meridian with a 6371 km earth radius: 0.001 degree is 111.195 m.
TEST(GraphAxis, PointPositionsAlongEachAxis) {
  auto track = std::make_unique<Track>();
  track->addWayPoint(makePoint({48.000, 11, 500, kJune1At6}));
  track->addWayPoint(makePoint({48.001, 11, 500, kJune1At6 + 10}));
  track->addWayPoint(makePoint({48.010, 11, 500, 0}));  // no time
  track->beginSegment();
  track->addWayPoint(makePoint({48.020, 11, 500, kJune1At6 + 620}));
  track->addWayPoint(makePoint({48.021, 11, 500, kJune1At6 + 630}));
  std::vector<double> p;
  GraphAxis::positions(*track, GraphAxis::kDistance, p);
  ASSERT_EQ(p.size(), 5u);
  const double expected[] = {0, 111.19493, 1111.94927, 1111.94927, 1223.14419};
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(p[i], expected[i], 1e-3) << i;

  GraphAxis::positions(*track, GraphAxis::kElapsed, p);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 10);
  EXPECT_TRUE(std::isnan(p[2]));
  EXPECT_EQ(p[3], 620);
  GraphAxis::positions(*track, GraphAxis::kClock, p);
  EXPECT_EQ(p[4], kJune1At6 + 630);
  GraphAxis::positions(*track, GraphAxis::kPoints, p);
  EXPECT_EQ(p[4], 4);
  // The time axes to the millisecond.
  track->getWayPoint(1)->setSecond(kJune1At6 + 10, 500);
  GraphAxis::positions(*track, GraphAxis::kElapsed, p);
  EXPECT_EQ(p[1], 10.5);
  GraphAxis::positions(*track, GraphAxis::kClock, p);
  EXPECT_EQ(p[1], kJune1At6 + 10.5);

  // Without any time the time axes fall back to distance.
  auto untimed = makeTrack({{48, 11}, {48.001, 11}});
  EXPECT_EQ(GraphAxis::effectiveKind(*untimed, GraphAxis::kClock), GraphAxis::kDistance);
  EXPECT_EQ(GraphAxis::effectiveKind(*untimed, GraphAxis::kElapsed), GraphAxis::kDistance);
  EXPECT_EQ(GraphAxis::effectiveKind(*track, GraphAxis::kClock), GraphAxis::kClock);
  EXPECT_EQ(GraphAxis::effectiveKind(*track, 17), GraphAxis::kDistance);
}

TEST(GraphAxis, ClickPicksTheNearestPosition) {
  const double nan = std::nan("");
  const std::vector<double> p = {0, 10, 20, nan, 620, 620, 1230};
  const GraphAxis::Extent e = GraphAxis::extentOf(p);
  EXPECT_EQ(e.minimum, 0);
  EXPECT_EQ(e.maximum, 1230);
  // 520 wide, 12 pixels of inset: 496 pixels for 1230 s.
  const struct {
    double x;
    int point;
  } clicks[] = {
      {0, 0},          {12, 0},                       {12 + 496 * 14.0 / 1230, 1},
      {12 + 496 * 16.0 / 1230, 2},  // nearer 20 than 10
      {12 + 496 * 600.0 / 1230, 5},  // two at 620: the later
      {12 + 496 * 900.0 / 1230, 5}, {12 + 496 * 930.0 / 1230, 6}, {519, 6},
  };
  for (const auto& c : clicks)
    EXPECT_EQ(GraphAxis::pickPoint(p, e, c.x, 520, 12), c.point) << c.x;
  // The inverse of pixelX.
  EXPECT_DOUBLE_EQ(GraphAxis::pixelX(620, e, 520, 12), 12 + 496 * 620.0 / 1230);
  EXPECT_EQ(GraphAxis::pickPoint({nan, nan}, GraphAxis::extentOf({nan, nan}), 100, 520, 12), -1);
  // A single position lies at the left inset.
  const GraphAxis::Extent one = GraphAxis::extentOf({42});
  EXPECT_DOUBLE_EQ(GraphAxis::pixelX(42, one, 520, 12), 12);
}
