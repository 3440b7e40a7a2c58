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

// Days from 1970-01-01 to the given date of the proleptic Gregorian
// calendar (negative before), for any month 1 to 12 and any day: a day
// beyond the month's end counts on into the next. Eras of 400 years repeat
// exactly, so the day in the era comes from the year in it and the day of
// the year counted from 1 March (which puts a leap day at the year's end).
constexpr long daysFromCivil(long year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long yearOfEra = year - era * 400;                                // 0 to 399
  const long dayOfYear = (153L * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}
static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(daysFromCivil(2000, 3, 1) == 11017);
static_assert(daysFromCivil(1969, 12, 31) == -1);
static_assert(daysFromCivil(0, 3, 1) == -719468);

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

// The date and time of a time stamp as files write it, four digits of the
// year and two of every other field ("2023-05-01T07:08:09"), read as
// gpxStrptime reads them by "%Y-%m-%dT%H:%M:%S" but without going through
// the format; null for any other form, which the format then reads.
namespace {

const char* readUsualDateTime(const char* text, std::tm* tm) {
  // Each test stops at the first character that does not fit, so a shorter
  // text is never read beyond its end.
  const auto at = [text](int i) { return static_cast<unsigned>(text[i]) - '0'; };
  const auto two = [&at](int i) { return static_cast<int>(at(i) * 10 + at(i + 1)); };
  if (!(at(0) < 10 && at(1) < 10 && at(2) < 10 && at(3) < 10 && text[4] == '-' && at(5) < 10 &&
        at(6) < 10 && text[7] == '-' && at(8) < 10 && at(9) < 10 && text[10] == 'T' &&
        at(11) < 10 && at(12) < 10 && text[13] == ':' && at(14) < 10 && at(15) < 10 &&
        text[16] == ':' && at(17) < 10 && at(18) < 10))
    return nullptr;
  const int month = two(5), day = two(8), hour = two(11), minute = two(14), second = two(17);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 61)
    return nullptr;
  tm->tm_year = two(0) * 100 + two(2) - 1900;
  tm->tm_mon = month - 1;
  tm->tm_mday = day;
  tm->tm_hour = hour;
  tm->tm_min = minute;
  tm->tm_sec = second;
  return text + 19;
}

}  // namespace

bool parseGpxTime(const char* text, long* seconds, int* milliseconds) {
  if (!text) return false;
  std::tm tm{};
  const char* rest = readUsualDateTime(text, &tm);
  if (!rest) rest = gpxStrptime(text, "%Y-%m-%dT%H:%M:%S", &tm);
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

  // Counted directly in UTC, without the time zone machinery; fields out of
  // their range (31 February, a 60th second) count on into the next day or
  // minute. long is 64 bits here, so dates after 2038 keep their value.
  const long days = daysFromCivil(tm.tm_year + 1900L, tm.tm_mon + 1, tm.tm_mday);
  const long utc = days * 86400 + tm.tm_hour * 3600L + tm.tm_min * 60L + tm.tm_sec;
  *seconds = utc - offset;
  if (milliseconds) *milliseconds = thousandths;
  return true;
}
