// SPDX-License-Identifier: GPL-3.0-or-later
#include "holmarkc.h"

#include <cstdarg>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/time.h>

// Builds each log text completely in a string before any output, so the lock covers only the
// choice of stream, one fwrite and the flush, not the formatting. The three public writers share
// the helpers for time stamp, prefix and printf formatting, and all of them end in writeWhole.
// None of them reads the filter; a caller that wants filtering tests it first.
int holmark_debug_filter = 0x8F;
FILE* holmark_debug_out = nullptr;

namespace {

// Held while a record is written: the records of different threads never mix.
std::mutex& writing() {
  // A function-local static is built on first use, and C++ makes that thread-safe, so even a log
  // call from another file's static initialiser finds a working mutex.
  static std::mutex mutex;
  return mutex;
}

FILE* debugStream() {
  // Runs under the lock taken by writeWhole, so two threads never store the default at the same
  // time.
  if (!holmark_debug_out) holmark_debug_out = stdout;
  return holmark_debug_out;
}

const char* prefixFor(int type) {
  switch (type) {
    case HM_DEBUG_ERROR: return "error: ";
    case HM_DEBUG_WARNING: return "warn: ";
    case HM_DEBUG_INFO: return "info: ";
    default: return "";
  }
}

// Appends the printf-formatted text to `out`.
void appendFormatted(std::string& out, const char* format, va_list args) {
  va_list again;
  // The first vsnprintf uses up `args`, so a second pass needs its own copy, taken beforehand.
  // Each path out must end that copy.
  va_copy(again, args);
  char small[256];
  const int length = std::vsnprintf(small, sizeof small, format, args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(length) < sizeof small) {
    out.append(small, static_cast<size_t>(length));
  } else {
    const size_t start = out.size();
    // The extra byte is for the terminating null that vsnprintf writes. A text of 300 characters
    // grows the string by 301, is formatted in place, and the last resize drops the null again. A
    // length of 256 already comes here, since `small` holds 255 characters and the null.
    out.resize(start + static_cast<size_t>(length) + 1);
    std::vsnprintf(&out[start], static_cast<size_t>(length) + 1, format, again);
    out.resize(start + static_cast<size_t>(length));
  }
  va_end(again);
}

// The local date and time with milliseconds, of one reading of the clock.
void appendTimeStamp(std::string& out) {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  const std::time_t now = tv.tv_sec;
  std::tm local{};
  // The reentrant form is needed because stamps are made before the lock is taken, where another
  // thread could overwrite localtime's shared result.
  localtime_r(&now, &local);
  char stamp[64];
  const int length = std::snprintf(stamp, sizeof stamp, "%d.%02d.%02d %02d:%02d:%02d.%03ld",
                                   local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                   local.tm_hour, local.tm_min, local.tm_sec,
                                   static_cast<long>(tv.tv_usec / 1000));
  if (length > 0) out.append(stamp, static_cast<size_t>(length));
}

// Writes `text` with one call and flushes the stream.
void writeWhole(const std::string& text) {
  std::lock_guard<std::mutex> lock(writing());
  FILE* out = debugStream();
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

}  // namespace

void _hmDebugRecord(int type, const char* file, int line, const char* function,
                    const char* format, ...) {
  std::string record;
  record.reserve(160);
  appendTimeStamp(record);
  record += ' ';
  record += file;
  record += ':';
  record += std::to_string(line);
  record += ": ";
  record += function;
  record += ' ';
  record += prefixFor(type);
  va_list args;
  va_start(args, format);
  appendFormatted(record, format, args);
  va_end(args);
  record += '\n';
  writeWhole(record);
}

void _hmDebug(int type, const char* format, ...) {
  std::string text = prefixFor(type);
  va_list args;
  va_start(args, format);
  appendFormatted(text, format, args);
  va_end(args);
  writeWhole(text);
}

void _hmDebugTS() {
  std::string stamp;
  appendTimeStamp(stamp);
  writeWhole(stamp);
}
