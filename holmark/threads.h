// SPDX-License-Identifier: GPL-3.0-or-later
// Running one piece of work on several threads at once.
#pragma once

#include <system_error>
#include <thread>
#include <vector>

// Runs work() on `threads` threads at once (at least one), the calling thread
// included, and returns when every call has returned. The calls are meant to
// share a queue of their own; where the system gives no more threads, those
// already running share it.
template <typename Work>
void runOnThreads(unsigned threads, Work& work) {
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back([&work] { work(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the others share the work
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}
