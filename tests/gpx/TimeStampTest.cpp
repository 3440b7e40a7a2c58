// SPDX-License-Identifier: GPL-3.0-or-later
// Time stamps: the strptime for the GPX format and the conversion to UTC.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "gpx/strptime.h"

namespace {

TEST(TimeStamp, StrptimeReadsTheGpxFormat) {
  const struct {
    const char* text;
    bool parses;
    int year, month, day, hour, minute, second;
    const char* rest;  // what the parse leaves over
  } cases[] = {
      {"2023-05-01T07:08:09Z", true, 2023, 5, 1, 7, 8, 9, ""},
      {"1-2-3T4:5:6Z", true, 1, 2, 3, 4, 5, 6, ""},
      {"0-01-01T00:00:00Z", true, 0, 1, 1, 0, 0, 0, ""},
      {"9999-12-31T23:59:61Z", true, 9999, 12, 31, 23, 59, 61, ""},
      {"2023-05-01T07:08:09Zand more", true, 2023, 5, 1, 7, 8, 9, "and more"},
      {"2023-05-01T07:08:09.250Z", false, 0, 0, 0, 0, 0, 0, nullptr},
      {"2023-05-01T07:08:09+02:00", false, 0, 0, 0, 0, 0, 0, nullptr},
      {"2023-05-01T07:08:09", false, 0, 0, 0, 0, 0, 0, nullptr},
      {"2023-05-01 07:08:09Z", false, 0, 0, 0, 0, 0, 0, nullptr},
      {"2023-13-01T07:08:09Z", false, 0, 0, 0, 0, 0, 0, nullptr},
      {"2023-00-01T07:08:09Z", false, 0, 0, 0, 0, 0, 0, nullptr},
      {"2023-05-32T07:08:09Z", false, 0, 0, 0, 0, 0, 0, nullptr},
      {"2023-05-01T24:08:09Z", false, 0, 0, 0, 0, 0, 0, nullptr},
      {"2023-05-01T07:60:09Z", false, 0, 0, 0, 0, 0, 0, nullptr},
      {"2023-05-01T07:08:62Z", false, 0, 0, 0, 0, 0, 0, nullptr},
      {"12023-05-01T07:08:09Z", false, 0, 0, 0, 0, 0, 0, nullptr},
      {"-2023-05-01T07:08:09Z", false, 0, 0, 0, 0, 0, 0, nullptr},
      {"2023-05-01t07:08:09z", false, 0, 0, 0, 0, 0, 0, nullptr},
      {"", false, 0, 0, 0, 0, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    std::tm tm{};
    const char* rest = gpxStrptime(c.text, kGpxTimeFormat, &tm);
    ASSERT_EQ(rest != nullptr, c.parses) << c.text;
    if (!c.parses) continue;
    EXPECT_STREQ(rest, c.rest) << c.text;
    EXPECT_EQ(tm.tm_year + 1900, c.year) << c.text;
    EXPECT_EQ(tm.tm_mon + 1, c.month) << c.text;
    EXPECT_EQ(tm.tm_mday, c.day) << c.text;
    EXPECT_EQ(tm.tm_hour, c.hour) << c.text;
    EXPECT_EQ(tm.tm_min, c.minute) << c.text;
    EXPECT_EQ(tm.tm_sec, c.second) << c.text;
  }
}

TEST(TimeStamp, StrptimeFormatDetails) {
  std::tm tm{};
  EXPECT_STREQ(gpxStrptime("50%", "%S%%", &tm), "");
  EXPECT_EQ(gpxStrptime("50", "%S%%", &tm), nullptr);
  EXPECT_EQ(gpxStrptime("Monday", "%A", &tm), nullptr);  // not a conversion of this parser
  EXPECT_EQ(gpxStrptime("5", "%", &tm), nullptr);
  EXPECT_EQ(gpxStrptime(nullptr, kGpxTimeFormat, &tm), nullptr);
}

TEST(TimeStamp, ConvertsToSecondsInUtc) {
  const struct {
    const char* text;
    long seconds;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2023-05-01T07:08:09Z", 1682924889},
      {"2023-05-01T07:08:09.250Z", 1682924889},        // the fraction is dropped
      {"2023-05-01T07:08:09.999999Z", 1682924889},
      {"2023-05-01T09:08:09+02:00", 1682924889},
      {"2023-05-01T01:38:09-05:30", 1682924889},
      {"2023-05-01T09:08:09+0200", 1682924889},
      {"2023-05-01T09:08:09+02", 1682924889},
      {"2023-05-01T07:08:09.5+00:00", 1682924889},
      {"2023-05-01T07:08:09-00:00", 1682924889},
      {"2023-05-01T07:08:09Z trailing", 1682924889},
      {"2038-01-19T03:14:08Z", 2147483648L},           // one second past 32 bits
      {"2040-01-01T00:00:00Z", 2208988800L},
      {"9999-12-31T23:59:59Z", 253402300799L},
      {"1969-12-31T23:59:58Z", -2},
      {"2016-12-31T23:59:60Z", 1483228800},             // a leap second is the next minute
      {"2023-02-29T12:00:00Z", 1677672000},             // 1 March, normalised
      // Without a zone: UTC, whatever the local zone is.
      {"2013-01-01T12:00:00", 1357041600},
      {"2023-05-01T07:08:09", 1682924889},
      {"2023-05-01T07:08:09.250", 1682924889},
      {"2023-05-01T07:08:09\n", 1682924889},
      {"2023-05-01T07:08:09 Z", 1682924889},             // text after the time is ignored
  };
  for (const auto& c : cases) {
    long seconds = 12345;
    ASSERT_TRUE(parseGpxTime(c.text, &seconds)) << c.text;
    EXPECT_EQ(seconds, c.seconds) << c.text;
  }
}

// The fraction gives milliseconds: its first three digits, the rest dropped.
TEST(TimeStamp, FractionsGiveMilliseconds) {
  const struct {
    const char* text;
    long seconds;
    int milliseconds;
  } cases[] = {
      {"2023-05-01T07:08:09Z", 1682924889, 0},
      {"2023-05-01T07:08:09.250Z", 1682924889, 250},
      {"2023-05-01T07:08:09.5Z", 1682924889, 500},
      {"2023-05-01T07:08:09.05", 1682924889, 50},
      {"2023-05-01T07:08:09.999999Z", 1682924889, 999},
      {"2023-05-01T07:08:09.0019+00:00", 1682924889, 1},
      {"2023-05-01T09:08:09.125+02:00", 1682924889, 125},
      {"1969-12-31T23:59:58.750Z", -2, 750},  // 1.25 s before the epoch
  };
  for (const auto& c : cases) {
    long seconds = 12345;
    int milliseconds = -1;
    ASSERT_TRUE(parseGpxTime(c.text, &seconds, &milliseconds)) << c.text;
    EXPECT_EQ(seconds, c.seconds) << c.text;
    EXPECT_EQ(milliseconds, c.milliseconds) << c.text;
  }
}

TEST(TimeStamp, RejectsWhatIsNotATimeStamp) {
  for (const char* text : {"", "yesterday", "2023-05-01", "2023-05-01T07:08",
                           "2023-05-01T07:08:09.Z", "2023-05-01T07:08:09.250x",
                           "2023-05-01T07:08:09+2:00", "2023-05-01T07:08:09+25:00",
                           "2023-05-01T07:08:09+02:60", "2023-05-01T07:08:09+02:0",
                           "2023-05-01T07:08:09X", "2023-05-01T07:08:09z"}) {
    long seconds = 12345;
    EXPECT_FALSE(parseGpxTime(text, &seconds)) << text;
    EXPECT_EQ(seconds, 12345) << text;
  }
}

// The conversion does not depend on the local time zone, so that durations
// across a change to or from daylight-saving time come out right.
TEST(TimeStamp, LocalTimeZoneDoesNotMatter) {
  const char* saved = std::getenv("TZ");
  const std::string previous = saved ? saved : "";
  for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"}) {
    setenv("TZ", zone, 1);
    tzset();
    long before = 0;
    long after = 0;
    // The night Central Europe moved its clocks forward in 2023.
    ASSERT_TRUE(parseGpxTime("2023-03-26T00:30:00Z", &before));
    ASSERT_TRUE(parseGpxTime("2023-03-26T01:30:00Z", &after));
    EXPECT_EQ(before, 1679790600) << zone;
    EXPECT_EQ(after - before, 3600) << zone;
    long zoneless = 0;  // a time without a zone is UTC too, not local time
    ASSERT_TRUE(parseGpxTime("2013-01-01T12:00:00", &zoneless));
    EXPECT_EQ(zoneless, 1357041600) << zone;
  }
  if (saved) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// The seconds against libc's timegm, which reads a broken-down time as UTC
// and normalises fields beyond their range: every day of 1890 to 2110, the
// first and last days of every year 0 to 9999, and days 29 to 31 of every
// month (into the next month where it has fewer) with the leap seconds 60
// and 61, in leap and common years and across the century rules.
TEST(TimeStamp, SecondsAgreeWithTimegm) {
  auto check = [](int year, int month, int day, int hour, int minute, int second) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour,
                  minute, second);
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    const long expected = static_cast<long>(timegm(&tm));
    long seconds = 12345;
    if (!parseGpxTime(text, &seconds)) return ::testing::AssertionFailure() << text;
    if (seconds != expected)
      return ::testing::AssertionFailure() << text << ": " << seconds << ", timegm " << expected;
    return ::testing::AssertionSuccess();
  };
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int year = 1890; year <= 2110; ++year) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    for (int month = 1; month <= 12; ++month) {
      const int days = kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0);
      for (int day = 1; day <= days; ++day)
        ASSERT_TRUE(check(year, month, day, (day * 7) % 24, (day * 13) % 60, (day * 17) % 60));
    }
  }
  for (int year = 0; year <= 9999; ++year) {
    ASSERT_TRUE(check(year, 1, 1, 0, 0, 0));
    ASSERT_TRUE(check(year, 12, 31, 23, 59, 59));
  }
  for (int year : {0, 1, 4, 100, 399, 400, 1600, 1700, 1900, 1970, 2000, 2023, 2024, 2100, 9999}) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 29; day <= 31; ++day) {
        ASSERT_TRUE(check(year, month, day, 23, 59, 60));
        ASSERT_TRUE(check(year, month, day, 23, 59, 61));
      }
    }
  }
}

}  // namespace
