// SPDX-License-Identifier: GPL-3.0-or-later
// The background job: results handed over once, cancelled and replaced jobs
// dropped, progress and errors passed on; the status texts.
#include "app/BackgroundLoad.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>


namespace {

// Polls until the job hands out its result (at most a few seconds).
template <typename R>
std::optional<R> pollUntilDone(BackgroundJob<R>& job) {
  for (int i = 0; i < 5000 && job.busy(); ++i) {
    if (std::optional<R> result = job.poll()) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

}  // namespace

TEST(BackgroundJob, HandsOverItsResultOnceAndShowsItsProgress) {
  BackgroundJob<int> job;
  std::atomic<bool> go{false};
  job.start("ride.gpx", [&go](JobControl& control) {
    control.report(30, 120);
    while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 42;
  });
  EXPECT_TRUE(job.busy());
  EXPECT_EQ(job.label(), "ride.gpx");
  while (job.done() != 30) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(job.total(), 120u);
  EXPECT_FALSE(job.poll());  // still running
  go = true;
  const std::optional<int> result = pollUntilDone(job);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 42);
  EXPECT_FALSE(job.busy());
  EXPECT_FALSE(job.poll());
}

TEST(BackgroundJob, CancelledAndReplacedJobsAreDropped) {
  // Declared before the job: the job's end joins its cancelled workers, which
  // write it.
  std::atomic<bool> sawCancel{false};
  BackgroundJob<std::string> job;
  auto slow = [&sawCancel](const std::string& name) {
    return [&sawCancel, name](JobControl& control) {
      while (!control.cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      sawCancel = true;
      return name;
    };
  };
  job.start("first", slow("first"));
  job.cancel();
  EXPECT_FALSE(job.busy());
  EXPECT_FALSE(job.poll());
  // A new job in the slot cancels the running one; only the new one's result
  // comes out.
  job.start("second", slow("second"));
  job.start("third", [](JobControl&) { return std::string("third"); });
  const std::optional<std::string> result = pollUntilDone(job);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "third");
  // A cancelled worker ends in its own time; it must see the cancel.
  for (int i = 0; i < 5000 && !sawCancel; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(sawCancel);
}

TEST(BackgroundJob, PassesOnWhatTheWorkThrowsAndWaitsWhenAsked) {
  BackgroundJob<int> job;
  job.start("bad", [](JobControl&) -> int { throw std::runtime_error("disk on fire"); });
  EXPECT_THROW(job.wait(), std::runtime_error);
  EXPECT_FALSE(job.busy());
  job.start("good", [](JobControl&) { return 7; });
  EXPECT_EQ(job.wait().value_or(0), 7);
}

TEST(BackgroundStatusText, ShowsPercentOrAmount) {
  EXPECT_EQ(backgroundStatusText("Reading ", "ride.gpx", 45, 100), "Reading ride.gpx … 45 %  (Esc cancels)");
  EXPECT_EQ(backgroundStatusText("Reading ", "ride.gpx", 0, 0), "Reading ride.gpx …  (Esc cancels)");
  EXPECT_EQ(backgroundStatusText("Downloading OSM map for ", "ride.gpx", 1500000, 0),
            "Downloading OSM map for ride.gpx … 1.5 MB  (Esc cancels)");
  EXPECT_EQ(backgroundStatusText("Reading ", "a", 200, 100), "Reading a … 100 %  (Esc cancels)");
  EXPECT_EQ(byteAmountText(999), "999 bytes");
  EXPECT_EQ(byteAmountText(820500), "820 kB");
}

TEST(FrameGapLog, MeasuresTheLongestGapBetweenFramesWhileAJobRuns) {
  FrameGapLog gaps;
  gaps.begin(100);       // before the first frame: start-up is no gap
  gaps.frame(300);
  gaps.frame(400);       // nor is the first frame itself
  gaps.frame(416);
  gaps.frame(500);       // 84 ms
  gaps.frame(510);
  gaps.end("Read a.gpx", 510);
  EXPECT_DOUBLE_EQ(gaps.longestGap(), 84);
  gaps.frame(900);       // not watched
  gaps.begin(905);
  gaps.frame(920);       // 20 ms since the last frame, of which 15 in the job
  gaps.end("Read b.osm", 920);
  EXPECT_DOUBLE_EQ(gaps.longestGap(), 20);
}
