// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the settings file and the desktop's recently-used file on a worker
// thread of its own, so that a slow disk never holds up a frame. Settings
// handed over quickly one after another are coalesced: the file is written
// at most once per interval, always with the latest text; flush() writes
// what waits at once and returns when everything is on the disk.
#pragma once

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class SettingsStore {
 public:
  // `settingsPath`: the settings file; `recentlyUsedPath`: the XBEL file
  // (empty: none is kept). `warn` gets a text for each failed write (on
  // the worker thread). The worker starts at once.
  SettingsStore(std::string settingsPath, std::string recentlyUsedPath,
                std::function<void(const std::string&)> warn,
                std::chrono::milliseconds interval = std::chrono::milliseconds(1000));
  // flush(), then the worker ends.
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The settings file's new text; written once the interval since the last
  // write has passed (a text handed over meanwhile replaces this one).
  void save(std::string text);
  // `path` used now: added to the recently-used file.
  void used(std::string path, std::time_t when);
  // Writes whatever waits now and returns once it is written.
  void flush();
  // How many times the settings file was written (for tests).
  int settingsWrites() const;

 private:
  void run();

  const std::string mSettingsPath;
  const std::string mRecentlyUsedPath;
  const std::function<void(const std::string&)> mWarn;
  const std::chrono::milliseconds mInterval;
  mutable std::mutex mMutex;
  std::condition_variable mWake;   // work came, or flush or stop was asked for
  std::condition_variable mDone;   // the worker went idle
  bool mTextWaiting = false;
  std::string mText;
  std::deque<std::pair<std::string, std::time_t>> mUsed;
  bool mFlushing = false;
  bool mStopping = false;
  bool mBusy = false;  // the worker is writing
  int mWrites = 0;
  std::chrono::steady_clock::time_point mLastWrite{};
  std::thread mWorker;
};
