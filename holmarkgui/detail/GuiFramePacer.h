// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiFramePacer: how long the main loop sleeps after a pass so that it runs at most `fps` passes
// a second. Deadlines advance by the exact period (1000 / fps ms, not rounded to whole
// milliseconds), so 60 frames a second are 60, not 62.5; a loop that fell behind by more than a
// period starts afresh instead of racing to catch up.

#include <cstdint>

class GuiFramePacer {
 public:
  // fps <= 0: no pacing (every delay is 0). `nowMs` is the current time in milliseconds.
  GuiFramePacer(int fps, double nowMs) : mPeriod(fps > 0 ? 1000.0 / fps : 0.0), mDeadline(nowMs) {}

  // Milliseconds to sleep at the end of a pass that ends at `nowMs` (whole ms, rounded down;
  // the remainder is made up by the next deadline).
  std::uint32_t delayAfterPass(double nowMs) {
    if (mPeriod <= 0.0) return 0;
    mDeadline += mPeriod;
    if (mDeadline < nowMs - mPeriod) mDeadline = nowMs;  // far behind: no burst of passes
    if (mDeadline <= nowMs) return 0;
    return static_cast<std::uint32_t>(mDeadline - nowMs);
  }

 private:
  double mPeriod;    // ms per pass
  double mDeadline;  // when the current pass should end, in ms
};
