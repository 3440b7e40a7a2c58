// SPDX-License-Identifier: GPL-3.0-or-later
// holmark: C++ conveniences over holmarkc.
#pragma once

#include "holmarkc.h"

// One debug record at `level` (HM_DEBUG_ERROR, _WARNING or _INFO):
// "<time stamp> <file>:<line>: <function> <prefix><message>\n",
// written whole (one write of the stream) only when the filter has the
// level's bit.
#define HM_DEBUG(level, ...)                                              \
  do {                                                                    \
    if (holmark_debug_filter & (level)) {                                 \
      _hmDebugRecord((level), __FILE__, __LINE__, __func__, __VA_ARGS__); \
    }                                                                     \
  } while (0)

#define HM_ERROR(...) HM_DEBUG(HM_DEBUG_ERROR, __VA_ARGS__)
#define HM_WARN(...) HM_DEBUG(HM_DEBUG_WARNING, __VA_ARGS__)
#define HM_INFO(...) HM_DEBUG(HM_DEBUG_INFO, __VA_ARGS__)
