// holmark: C++ conveniences over holmarkc.
#pragma once

#include "holmarkc.h"

// One debug record at `level` (HM_DEBUG_ERROR, _WARNING or _INFO):
// "<time stamp> <file>:<line>: <function> <prefix><message>\n",
// written only when the filter has the level's bit.
#define HM_DEBUG(level, ...)                                                  \
  do {                                                                        \
    if (holmark_debug_filter & (level)) {                                     \
      _hmDebugTS();                                                           \
      _hmDebug(HM_DEBUG_CONTINUE, " %s:%d: %s ", __FILE__, __LINE__, __func__); \
      _hmDebug((level), __VA_ARGS__);                                         \
      _hmDebug(HM_DEBUG_CONTINUE, "\n");                                      \
    }                                                                         \
  } while (0)

#define HM_ERROR(...) HM_DEBUG(HM_DEBUG_ERROR, __VA_ARGS__)
#define HM_WARN(...) HM_DEBUG(HM_DEBUG_WARNING, __VA_ARGS__)
#define HM_INFO(...) HM_DEBUG(HM_DEBUG_INFO, __VA_ARGS__)
