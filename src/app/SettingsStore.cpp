// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SettingsStore.h"

#include <utility>

#include "app/RecentlyUsed.h"
#include "app/Settings.h"

// One worker thread does the disk writes, fed through a single text slot and a queue of used
// paths, all guarded by mMutex. save() and used() only store their argument and wake the worker.
// run() takes one item at a time and releases the lock while writing, so callers are not blocked
// by the disk. flush() lifts the interval and waits on mDone until nothing is queued or being
// written, and the destructor relies on it before stopping the thread.
SettingsStore::SettingsStore(std::string settingsPath, std::string recentlyUsedPath,
                             std::function<void(const std::string&)> warn,
                             std::chrono::milliseconds interval)
    : mSettingsPath(std::move(settingsPath)),
      mRecentlyUsedPath(std::move(recentlyUsedPath)),
      mWarn(std::move(warn)),
      mInterval(interval) {
  // Set back by one interval so that the first save() is due at once. It must precede the thread's
  // start, because run() reads it.
  mLastWrite = std::chrono::steady_clock::now() - mInterval;
  mWorker = std::thread([this] { run(); });
}

SettingsStore::~SettingsStore() {
  flush();
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStopping = true;
  }
  mWake.notify_all();
  mWorker.join();
}

void SettingsStore::save(std::string text) {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mText = std::move(text);
    mTextWaiting = true;
  }
  mWake.notify_all();
}

void SettingsStore::used(std::string path, std::time_t when) {
  if (mRecentlyUsedPath.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mUsed.emplace_back(std::move(path), when);
  }
  mWake.notify_all();
}

void SettingsStore::flush() {
  std::unique_lock<std::mutex> lock(mMutex);
  mFlushing = true;
  mWake.notify_all();
  // mBusy is needed here because run() empties the slot and the queue before it writes.
  mDone.wait(lock, [this] { return !mBusy && !mTextWaiting && mUsed.empty(); });
  mFlushing = false;
}

int SettingsStore::settingsWrites() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mWrites;
}

void SettingsStore::run() {
  std::unique_lock<std::mutex> lock(mMutex);
  for (;;) {
    const auto due = mLastWrite + mInterval;
    // With an interval of 1000 ms and a write ending at 0, texts saved at 200 and 600 give one
    // write at 1000, with the second text.
    const bool textDue =
        mTextWaiting && (mFlushing || mStopping || std::chrono::steady_clock::now() >= due);
    if (!mUsed.empty()) {
      auto [path, when] = std::move(mUsed.front());
      mUsed.pop_front();
      mBusy = true;
      lock.unlock();
      std::string error;
      if (!addRecentlyUsedFile(mRecentlyUsedPath, path, when, error))
        mWarn("Recently used files not updated: " + error);
      lock.lock();
      mBusy = false;
      continue;
    }
    if (textDue) {
      std::string text = std::move(mText);
      mTextWaiting = false;
      mBusy = true;
      lock.unlock();
      std::string error;
      const bool written = writeFileAtomically(mSettingsPath, text, error);
      if (!written) mWarn("Settings not saved: " + error);
      lock.lock();
      mBusy = false;
      // A failed write starts a new interval too, and its text is not put back.
      mLastWrite = std::chrono::steady_clock::now();
      if (written) ++mWrites;
      continue;
    }
    mDone.notify_all();
    if (mStopping) return;
    if (mTextWaiting) {
      mWake.wait_until(lock, due);
    } else {
      mWake.wait(lock);
    }
  }
}
