// SPDX-License-Identifier: GPL-3.0-or-later
// The debug log: record layout, level prefixes, filtering and flushing.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "ScratchFolder.h"
#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/GpxDirectReader.h"
#include "holmark.h"
#include "holmarkc.h"

namespace {

// The stamp is parsed by width and position, the rest of the record is compared as one exact
// string, and the stamp is then turned back into seconds to be set against clock readings taken
// around the call.
TEST(DebugLog, RecordHasTimeStampLocationLevelAndMessage) {
  LogCapture log;
  const std::time_t before = std::time(nullptr);
  // Holds the number of the line the macro stands on, so the two lines must stay adjacent: a line
  // put between them makes the expected location one too small.
  const int line = __LINE__ + 1;
  HM_INFO("loaded %d points from \"%s\"", 42, "walk.gpx");
  const std::time_t after = std::time(nullptr);

  const std::string text = log.text();
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
  int consumed = 0;
  // %n stores the characters read so far and does not count towards the result, hence 7 for eight
  // arguments.
  ASSERT_EQ(std::sscanf(text.c_str(), "%4d.%2d.%2d %2d:%2d:%2d.%3d%n", &year, &month, &day, &hour,
                        &minute, &second, &millis, &consumed),
            7)
      << text;
  // Every field has its full width: "2025.02.02 09:05:03.042".
  ASSERT_EQ(consumed, 23) << text;
  // sscanf's widths are upper limits and %d skips leading blanks, so the separators are also
  // checked at their fixed places: 4 digits put the first dot at 4, two more the next at 7, and
  // the date ends before the blank at 10.
  for (int at : {4, 7}) EXPECT_EQ(text[at], '.') << text;
  EXPECT_EQ(text[10], ' ') << text;
  for (int at : {13, 16}) EXPECT_EQ(text[at], ':') << text;
  EXPECT_EQ(text[19], '.') << text;
  EXPECT_GE(millis, 0);
  EXPECT_LE(millis, 999);
  // TestBody is the function that gtest's TEST macro wraps around this code, so it is the function
  // name the record carries.
  const std::string expected = std::string(" ") + __FILE__ + ":" + std::to_string(line) +
                               ": TestBody info: loaded 42 points from \"walk.gpx\"\n";
  EXPECT_EQ(text.substr(23), expected);

  // Year, month and day, hours, minutes and seconds are local time.
  std::tm stamp{};
  stamp.tm_year = year - 1900;
  stamp.tm_mon = month - 1;
  stamp.tm_mday = day;
  stamp.tm_hour = hour;
  stamp.tm_min = minute;
  stamp.tm_sec = second;
  // -1 lets mktime work out whether summer time applies; 0 would shift a stamp written in summer
  // by an hour.
  stamp.tm_isdst = -1;
  const std::time_t written = std::mktime(&stamp);
  // Both readings are whole seconds, so a second of slack on each side keeps a record written at
  // the turn of a second from failing.
  EXPECT_GE(written, before - 1);
  EXPECT_LE(written, after + 1);
}

TEST(DebugLog, LevelsWriteTheirPrefix) {
  const struct {
    int level;
    const char* expected;
  } cases[] = {
      {HM_DEBUG_ERROR, "error: text 1"},
      {HM_DEBUG_WARNING, "warn: text 1"},
      {HM_DEBUG_INFO, "info: text 1"},
      {HM_DEBUG_CONTINUE, "text 1"},
  };
  // A fresh capture for each level keeps the text to a single call. The comparison is exact, so it
  // also shows that a direct _hmDebug call adds no time stamp, location or line end, unlike the
  // macros.
  for (const auto& c : cases) {
    LogCapture log;
    _hmDebug(c.level, "text %d", 1);
    EXPECT_EQ(log.text(), c.expected) << "level " << c.level;
  }
}

TEST(DebugLog, FilterDecidesWhichRecordsAreWritten) {
  // The later cases overwrite this global and put back the value read here, so the default has to
  // be checked first.
  ASSERT_EQ(holmark_debug_filter, 0x8F);
  const int initial = holmark_debug_filter;
  const struct {
    int filter;
    bool error, warning, info;
  } cases[] = {
      {0x8F, true, true, true},
      {HM_DEBUG_ERROR, true, false, false},
      {HM_DEBUG_WARNING | HM_DEBUG_INFO, false, true, true},
      {0, false, false, false},
  };
  for (const auto& c : cases) {
    LogCapture log;
    holmark_debug_filter = c.filter;
    HM_ERROR("E");
    HM_WARN("W");
    HM_INFO("I");
    // Put back before the checks, so that neither the next case nor another test runs with a
    // narrowed filter.
    holmark_debug_filter = initial;
    const std::string text = log.text();
    // Comparing the search result with the expected flag tests both directions: with filter 0 all
    // three texts must be absent.
    EXPECT_EQ(text.find("error: E\n") != std::string::npos, c.error) << c.filter;
    EXPECT_EQ(text.find("warn: W\n") != std::string::npos, c.warning) << c.filter;
    EXPECT_EQ(text.find("info: I\n") != std::string::npos, c.info) << c.filter;
  }
}

TEST(DebugLog, EveryCallFlushes) {
  char path[] = "/tmp/tarnvik-debuglog-XXXXXX";
  // mkstemp replaces the X's in the array itself, so path names the real file for the reader and
  // for unlink below.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* out = fdopen(fd, "w");
  ASSERT_NE(out, nullptr);
  // Fully buffered: without the flushes nothing would reach the file yet.
  std::setvbuf(out, nullptr, _IOFBF, 1 << 16);
  FILE* previous = holmark_debug_out;
  holmark_debug_out = out;
  HM_WARN("half a record is never left behind");
  // Read through a second stream while the first is still open: fclose would write out the buffer
  // itself and hide a lacking flush.
  std::ifstream reader(path);
  std::stringstream seen;
  seen << reader.rdbuf();
  // The global must let go of the stream before fclose, or later records would go to a closed
  // FILE.
  holmark_debug_out = previous;
  std::fclose(out);
  unlink(path);
  EXPECT_NE(seen.str().find("warn: half a record is never left behind\n"), std::string::npos)
      << seen.str();
}

// Records of threads writing at the same time come out whole, one a line.
TEST(DebugLog, RecordsOfThreadsNeverMix) {
  LogCapture log;
  constexpr int kThreads = 8, kRecords = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, since the loop goes on changing it while the threads run.
    threads.emplace_back([t] {
      for (int r = 0; r < kRecords; ++r) HM_INFO("thread %d record %d", t, r);
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::istringstream lines(log.text());
  std::set<std::pair<int, int>> seen;
  std::string line;
  while (std::getline(lines, line)) {
    int consumed = 0, t = -1, r = -1;
    int fields[7];
    ASSERT_EQ(std::sscanf(line.c_str(), "%4d.%2d.%2d %2d:%2d:%2d.%3d%n", &fields[0], &fields[1],
                          &fields[2], &fields[3], &fields[4], &fields[5], &fields[6], &consumed),
              7)
        << line;
    const size_t message = line.find(" info: thread ");
    ASSERT_NE(message, std::string::npos) << line;
    // consumed now counts from the start of the message, so added to message it must give the
    // line's length; anything more would be a piece of another record.
    ASSERT_EQ(std::sscanf(line.c_str() + message, " info: thread %d record %d%n", &t, &r, &consumed),
              2)
        << line;
    EXPECT_EQ(message + static_cast<size_t>(consumed), line.size()) << line;
    // insert reports false for a pair already seen, so no record may appear twice; with 8 * 400 =
    // 3200 distinct pairs at the end, none is lost either.
    EXPECT_TRUE(seen.insert({t, r}).second) << line;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kRecords));
}

// A reading cancelled once its text is parsed, while its tracks are added,
// stops before the records of its many segments: one record tells of the
// cancel.
TEST(DebugLog, ACancelledReadingStopsItsRecords) {
  std::string gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><trk><name>many</name>";
  constexpr int kSegments = 5000;
  for (int s = 0; s < kSegments; ++s) gpx += "<trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg>";
  gpx += "</trk></gpx>\n";
  // The uncancelled run is the control: it shows that all 5000 segments are logged, without which
  // a low count after cancelling would prove nothing.
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "read");
    LogCapture log;
    // The callback returns false to cancel. The colon in "Found track: " matters, as segment
    // records begin with "Found track-segment".
    const GpxDirectResult result =
        readGpxDirectText(gpx.data(), gpx.size(), [&](uint64_t, uint64_t) {
          // Cancelled once the text is parsed and the tracks are being added.
          return !(cancel && log.text().find("Found track: ") != std::string::npos);
        });
    const std::string text = log.text();
    size_t segments = 0;
    for (size_t at = text.find("Found track-segment"); at != std::string::npos;
         at = text.find("Found track-segment", at + 1))
      ++segments;
    // Some segment records may be written before the cancel takes hold; up to 1024 of the 5000 are
    // accepted here.
    if (cancel) {
      EXPECT_EQ(result.status, GpxDirectStatus::Cancelled);
      EXPECT_FALSE(result.gpx);
      EXPECT_LE(segments, 1024u);
      EXPECT_NE(text.find("Reading cancelled at segment "), std::string::npos) << text.substr(0, 500);
    } else {
      EXPECT_EQ(result.status, GpxDirectStatus::Read);
      ASSERT_TRUE(result.gpx);
      EXPECT_EQ(segments, static_cast<size_t>(kSegments));
    }
  }
}

// The same on the cleaning path: a file the direct reader cannot take (an
// entity XML does not know) is cleaned and its tree walked; cancelled while
// its tracks are added, the walk stops before the records of its segments,
// tells of the cancel once, and nothing is read.
TEST(DebugLog, ACancelledCleaningStopsItsRecords) {
  std::string gpx =
      "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><trk><name>many&nbsp;</name>";
  constexpr int kSegments = 5000;
  for (int s = 0; s < kSegments; ++s) gpx += "<trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg>";
  gpx += "</trk></gpx>\n";
  const ScratchFolder scratch("tarnvik-cancel");
  const std::string path = scratch.write("many.gpx", gpx).string();
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "read");
    LogCapture log;
    GpxRefusal refusal = GpxRefusal::None;
    // The reader returns a raw pointer that the caller owns. Null stands for a cancelled reading
    // as well as a refused file.
    std::unique_ptr<Gpx> read(analyzeXmlFile(path.c_str(), refusal, [&](uint64_t, uint64_t) {
      return !(cancel && log.text().find("Found track: ") != std::string::npos);
    }));
    const std::string text = log.text();
    size_t segments = 0, cancels = 0;
    for (size_t at = text.find("Found track-segment"); at != std::string::npos;
         at = text.find("Found track-segment", at + 1))
      ++segments;
    for (size_t at = text.find("Reading cancelled at segment"); at != std::string::npos;
         at = text.find("Reading cancelled at segment", at + 1))
      ++cancels;
    // Expected in both runs: a cancel is not reported as a refusal, so a caller sees a null
    // document with GpxRefusal::None.
    EXPECT_EQ(refusal, GpxRefusal::None);
    if (cancel) {
      EXPECT_FALSE(read);
      // Stricter than for the direct reader: here the cancel must take hold before the first
      // segment is logged.
      EXPECT_EQ(segments, 0u);
      EXPECT_EQ(cancels, 1u) << text.substr(0, 500);
    } else {
      ASSERT_TRUE(read);
      EXPECT_EQ(segments, static_cast<size_t>(kSegments));
      EXPECT_EQ(cancels, 0u);
    }
  }
}

TEST(DebugLog, NullStreamMeansStandardOutput) {
  FILE* previous = holmark_debug_out;
  holmark_debug_out = nullptr;
  testing::internal::CaptureStdout();
  _hmDebug(HM_DEBUG_INFO, "to stdout");
  const std::string out = testing::internal::GetCapturedStdout();
  // The call replaces the null global with stdout, so this has to be checked before the previous
  // stream is put back.
  EXPECT_EQ(holmark_debug_out, stdout);
  holmark_debug_out = previous;
  EXPECT_EQ(out, "info: to stdout");
}

}  // namespace
