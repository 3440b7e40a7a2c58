// SPDX-License-Identifier: GPL-3.0-or-later
// holmarkc: the plain-function utility library. This program uses its debug log.
//
// A debug record is written whole, with one write of the stream under a lock
// (_hmDebugRecord), so that records of different threads never mix; the
// HM_DEBUG macro of holmark.h applies the filter and calls it.
#pragma once

#include <cstdio>

// Record levels (the `type` argument of _hmDebug).
enum {
  HM_DEBUG_CONTINUE = -1,  // no level, no prefix
  HM_DEBUG_ERROR = 1,      // "error: "
  HM_DEBUG_WARNING = 2,    // "warn: "
  HM_DEBUG_INFO = 4,       // "info: "
};

// Bit set of the levels that are written; 0x8F includes the three above.
extern int holmark_debug_filter;
// Output stream; null means standard output, stored here on first use.
extern FILE* holmark_debug_out;

// Writes one record, "<time stamp> <file>:<line>: <function> <prefix><message>\n",
// to the output stream with one write, then flushes it. Always writes;
// filtering is the caller's.
void _hmDebugRecord(int type, const char* file, int line, const char* function,
                    const char* format, ...) __attribute__((format(printf, 5, 6)));

// Writes the prefix of `type` (none for -1) and the printf-formatted text to
// the output stream, then flushes it. Always writes; filtering is the caller's.
void _hmDebug(int type, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes the current local date and time with milliseconds:
// "2025.02.02 09:05:03.042" (no separator after the milliseconds).
void _hmDebugTS();
