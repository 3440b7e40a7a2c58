// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/BackgroundLoad.h"

#include <algorithm>
#include <cstdio>

#include <SDL_log.h>


void FrameGapLog::begin(double milliseconds) {
  mWatching = true;
  mStart = milliseconds;
  mLongest = 0;
}

void FrameGapLog::frame(double milliseconds) {
  // The gaps between the starts of frames. The time before the first frame
  // of the program and the first frame itself (which makes every text and
  // picture of the window) are start-up, logged as the first frame.
  if (mWatching && mFrames >= 2) mLongest = std::max(mLongest, milliseconds - mLast);
  mLast = milliseconds;
  ++mFrames;
}

void FrameGapLog::end(const std::string& what, double milliseconds) {
  if (!mWatching) return;
  mWatching = false;
  SDL_Log("%s in %.0f ms; longest frame gap %.1f ms", what.c_str(), milliseconds - mStart,
          mLongest);
}


std::string byteAmountText(uint64_t bytes) {
  char text[32];
  if (bytes >= 1000000) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  } else if (bytes >= 1000) {
    std::snprintf(text, sizeof text, "%llu kB", static_cast<unsigned long long>(bytes / 1000));
  } else {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  }
  return text;
}

std::string backgroundStatusText(const std::string& action, const std::string& fileName,
                                 uint64_t done, uint64_t total, Translator translate) {
  if (!translate) translate = untranslated;
  std::string text = action + fileName + " …";
  if (total > 0) {
    const uint64_t percent = done >= total ? 100 : done * 100 / total;
    text += " " + std::to_string(percent) + " %";
  } else if (done > 0) {
    text += " " + byteAmountText(done);
  }
  return text + "  " + translate(N_("(Esc cancels)"));
}

std::string groupSeparatorFor(const std::string& decimalPoint) {
  return decimalPoint == "," ? "." : ",";
}

