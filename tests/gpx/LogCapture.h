// SPDX-License-Identifier: GPL-3.0-or-later
// Captures the debug log in a temporary file for the life of the object.
#pragma once

#include <cstdio>
#include <string>

#include "holmarkc.h"

class LogCapture {
 public:
  LogCapture() : mFile(std::tmpfile()), mPrevious(holmark_debug_out) {
    if (mFile) holmark_debug_out = mFile;
  }
  ~LogCapture() {
    holmark_debug_out = mPrevious;
    if (mFile) std::fclose(mFile);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Everything written to the log so far.
  std::string text() const {
    std::string all;
    if (!mFile) return all;
    std::fflush(mFile);
    std::rewind(mFile);
    char piece[4096];
    size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, mFile)) > 0) all.append(piece, got);
    std::fseek(mFile, 0, SEEK_END);
    return all;
  }

 private:
  FILE* mFile;
  FILE* mPrevious;
};
