// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/strptime.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one to `maxDigits` decimal digits into `value` if it lies in
// [low, high]; returns the position after them, or null.
const char* readNumber(const char* text, int maxDigits, int low, int high, int* value) {
  int result = 0;
  int digits = 0;
  while (digits < maxDigits && isDigit(text[digits])) {
    result = result * 10 + (text[digits] - '0');
    ++digits;
  }
  if (digits == 0 || result < low || result > high) return nullptr;
  *value = result;
  return text + digits;
}

// Reads exactly two digits; returns the position after them, or null.
const char* readTwoDigits(const char* text, int* value) {
  if (!isDigit(text[0]) || !isDigit(text[1])) return nullptr;
  *value = (text[0] - '0') * 10 + (text[1] - '0');
  return text + 2;
}

}  // namespace

const char* gpxStrptime(const char* text, const char* format, std::tm* tm) {
  if (!text || !format || !tm) return nullptr;
  const char* in = text;
  for (const char* f = format; *f; ++f) {
    if (*f != '%') {
      if (*in != *f) return nullptr;
      ++in;
      continue;
    }
    ++f;
    int value = 0;
    switch (*f) {
      case 'Y':
        in = readNumber(in, 4, 0, 9999, &value);
        if (in) tm->tm_year = value - 1900;
        break;
      case 'm':
        in = readNumber(in, 2, 1, 12, &value);
        if (in) tm->tm_mon = value - 1;
        break;
      case 'd':
        in = readNumber(in, 2, 1, 31, &value);
        if (in) tm->tm_mday = value;
        break;
      case 'H':
        in = readNumber(in, 2, 0, 23, &value);
        if (in) tm->tm_hour = value;
        break;
      case 'M':
        in = readNumber(in, 2, 0, 59, &value);
        if (in) tm->tm_min = value;
        break;
      case 'S':
        in = readNumber(in, 2, 0, 61, &value);
        if (in) tm->tm_sec = value;
        break;
      case '%':
        in = *in == '%' ? in + 1 : nullptr;
        break;
      default:  // a conversion this parser does not know, or a lone '%' at the end
        return nullptr;
    }
    if (!in) return nullptr;
  }
  return in;
}

bool parseGpxTime(const char* text, long* seconds, int* milliseconds) {
  std::tm tm{};
  const char* rest = gpxStrptime(text, "%Y-%m-%dT%H:%M:%S", &tm);
  if (!rest) return false;

  // Fractional seconds: milliseconds, the digits after them dropped.
  int thousandths = 0;
  if (*rest == '.') {
    ++rest;
    if (!isDigit(*rest)) return false;
    for (int place = 100; isDigit(*rest); ++rest, place /= 10)
      thousandths += (*rest - '0') * place;
  }

  long offset = 0;  // seconds east of UTC
  if (*rest == 'Z') {
    ++rest;
  } else if (*rest == '+' || *rest == '-') {
    const int sign = *rest == '-' ? -1 : 1;
    int hours = 0;
    int minutes = 0;
    rest = readTwoDigits(rest + 1, &hours);
    if (!rest) return false;
    if (*rest == ':') {
      rest = readTwoDigits(rest + 1, &minutes);
      if (!rest) return false;
    } else if (isDigit(*rest)) {
      rest = readTwoDigits(rest, &minutes);
      if (!rest) return false;
    }
    if (hours > 23 || minutes > 59) return false;
    offset = sign * (hours * 3600L + minutes * 60L);
  } else if (*rest != '\0' && *rest != ' ' && *rest != '\t' && *rest != '\n' && *rest != '\r') {
    return false;  // no zone is UTC, as GPX times are; anything else is no time
  }

  // timegm reads the broken-down time as UTC and normalises out-of-range
  // fields; time_t is 64 bits here, so dates after 2038 keep their value.
  const std::time_t utc = timegm(&tm);
  *seconds = static_cast<long>(utc) - offset;
  if (milliseconds) *milliseconds = thousandths;
  return true;
}
