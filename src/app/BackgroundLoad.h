// SPDX-License-Identifier: GPL-3.0-or-later
// Long work off the main thread: one job (reading a GPX file, reading a map,
// downloading a map) runs on a worker thread of its own while the window
// keeps drawing; the main thread polls it once a frame, shows its progress
// and adopts its result. A job can be cancelled (its result is then thrown
// away); starting another job in the same slot cancels the one running.
// Cancelled workers that are still busy are joined once they end, never
// waited for on the main thread (except when the slot itself goes).
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <thread>
#include <utility>

#include "translation.h"

// What a worker sees of its job: whether it should stop, and where to put
// its progress.
class JobControl {
 public:
  bool cancelled() const { return mCancelled.load(std::memory_order_relaxed); }
  // `done` of `total` units (bytes); `total` 0 when unknown.
  void report(uint64_t done, uint64_t total) {
    mTotal.store(total, std::memory_order_relaxed);
    mDone.store(done, std::memory_order_relaxed);
  }
  uint64_t done() const { return mDone.load(std::memory_order_relaxed); }
  uint64_t total() const { return mTotal.load(std::memory_order_relaxed); }
  void cancel() { mCancelled.store(true, std::memory_order_relaxed); }

 private:
  std::atomic<bool> mCancelled{false};
  std::atomic<uint64_t> mDone{0};
  std::atomic<uint64_t> mTotal{0};
};

template <typename Result>
class BackgroundJob {
 public:
  using Work = std::function<Result(JobControl&)>;

  BackgroundJob() = default;
  ~BackgroundJob() {
    cancel();
    for (Worker& worker : mRetired) worker.thread.join();
  }
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Starts `work` on a new thread; `label` names what it does (for the status
  // line). A job still running is cancelled first.
  void start(std::string label, Work work) {
    cancel();
    auto state = std::make_shared<State>();
    mLabel = std::move(label);
    mCurrent = Worker{state, std::thread([state, work = std::move(work)] {
                        try {
                          Result result = work(state->control);
                          std::lock_guard<std::mutex> lock(state->mutex);
                          state->result = std::move(result);
                        } catch (...) {
                          std::lock_guard<std::mutex> lock(state->mutex);
                          state->error = std::current_exception();
                        }
                        state->finished.store(true, std::memory_order_release);
                      })};
    mBusy = true;
  }

  // Asks the running job to stop; nothing of it is adopted.
  void cancel() {
    reapRetired();
    if (!mBusy) return;
    mCurrent.state->control.cancel();
    mRetired.push_back(std::move(mCurrent));
    mCurrent = Worker{};
    mBusy = false;
  }

  // True from start until the result was taken or the job cancelled.
  bool busy() const { return mBusy; }
  // True when the job has ended and poll() will hand out its result.
  bool ended() const {
    return mBusy && mCurrent.state->finished.load(std::memory_order_acquire);
  }
  const std::string& label() const { return mLabel; }
  uint64_t done() const { return mBusy ? mCurrent.state->control.done() : 0; }
  uint64_t total() const { return mBusy ? mCurrent.state->control.total() : 0; }

  // The result once the job has ended (rethrowing what the work threw), and
  // the slot is free again; nothing while it runs.
  std::optional<Result> poll() {
    reapRetired();
    if (!mBusy || !mCurrent.state->finished.load(std::memory_order_acquire)) return std::nullopt;
    return collect();
  }

  // Waits for the running job and returns its result (tests, and callers that
  // need the result at once).
  std::optional<Result> wait() {
    if (!mBusy) return std::nullopt;
    return collect();
  }

 private:
  struct State {
    JobControl control;
    std::atomic<bool> finished{false};
    std::mutex mutex;
    std::optional<Result> result;
    std::exception_ptr error;
  };
  struct Worker {
    std::shared_ptr<State> state;
    std::thread thread;
  };

  std::optional<Result> collect() {
    mCurrent.thread.join();
    std::shared_ptr<State> state = std::move(mCurrent.state);
    mCurrent = Worker{};
    mBusy = false;
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->error) std::rethrow_exception(state->error);
    return std::move(state->result);
  }

  void reapRetired() {
    for (auto it = mRetired.begin(); it != mRetired.end();) {
      if (it->state->finished.load(std::memory_order_acquire)) {
        it->thread.join();
        it = mRetired.erase(it);
      } else {
        ++it;
      }
    }
  }

  Worker mCurrent;
  bool mBusy = false;
  std::string mLabel;
  std::list<Worker> mRetired;  // cancelled, possibly still running
};

// Watches the main window's frames while a job runs, and logs when its
// result is adopted how long the job ran and the longest time between two
// frames meanwhile ("Read ride.gpx in 1520 ms; longest frame gap 18.2 ms"):
// the measure of a window that does not freeze while it reads.
class FrameGapLog {
 public:
  // A job starts (again).
  void begin(double milliseconds);
  // Called at the start of every frame of the main window.
  void frame(double milliseconds);
  // The job's result is adopted now: logs `what`, the time and the gap.
  void end(const std::string& what, double milliseconds);
  double longestGap() const { return mLongest; }

 private:
  bool mWatching = false;
  double mStart = 0;
  double mLast = 0;  // the start of the last frame
  long mFrames = 0;  // frames started
  double mLongest = 0;
};

// The status line while a job runs: the translation of "Reading " or
// "Downloading OSM map for " (as `action` gives it), the file name, and the
// progress: "45 %" when the total is known, else the amount received
// ("1.5 MB"), nothing before the first byte. For instance
// "Reading ride.gpx … 45 %  (Esc cancels)".
std::string backgroundStatusText(const std::string& action, const std::string& fileName,
                                 uint64_t done, uint64_t total, Translator translate = untranslated);

// The thousands separator that goes with `decimalPoint`: "." beside a decimal comma, else ",".
std::string groupSeparatorFor(const std::string& decimalPoint);

// "1.5 MB", "820 kB", "312 bytes": an amount of data for the status line.
std::string byteAmountText(uint64_t bytes);
