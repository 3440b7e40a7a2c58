/*
 * Writes debug records in pieces to one shared stream: a local time stamp, then printf-style texts
 * whose prefix depends on the level. Both writers take the stream from debugStream, and neither
 * looks at the filter.
 */
#include "holmarkc.h"

#include <cstdarg>
#include <ctime>
#include <sys/time.h>

int holmark_debug_filter = 0x8F;
FILE* holmark_debug_out = nullptr;

namespace {

FILE* debugStream() {
  if (!holmark_debug_out) holmark_debug_out = stdout;
  return holmark_debug_out;
}

// HM_DEBUG_CONTINUE ends in the empty default, so the location and the line end join a record
// without a second prefix.
const char* prefixFor(int type) {
  switch (type) {
    case HM_DEBUG_ERROR: return "error: ";
    case HM_DEBUG_WARNING: return "warn: ";
    case HM_DEBUG_INFO: return "info: ";
    default: return "";
  }
}

}  // namespace

void _hmDebug(int type, const char* format, ...) {
  FILE* out = debugStream();
  std::fputs(prefixFor(type), out);
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  std::fflush(out);
}

void _hmDebugTS() {
  FILE* out = debugStream();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The milliseconds come from a separate reading of the clock.
  timeval tv{};
  gettimeofday(&tv, nullptr);
  // tm_year counts from 1900 and tm_mon from 0: 125 and 1 print as 2025.02.
  std::fprintf(out, "%d.%02d.%02d %02d:%02d:%02d.", local.tm_year + 1900, local.tm_mon + 1,
               local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::fprintf(out, "%03ld", static_cast<long>(tv.tv_usec / 1000));
}
