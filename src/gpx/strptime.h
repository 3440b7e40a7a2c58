// SPDX-License-Identifier: GPL-3.0-or-later
// Time stamps of GPX files: a small strptime of our own for the one format the
// files use, and the conversion of a whole time stamp to seconds in UTC.
#pragma once

#include <ctime>

// The format of GPX time stamps.
constexpr const char* kGpxTimeFormat = "%Y-%m-%dT%H:%M:%SZ";

// Parses `text` by `format` as POSIX strptime does, for the conversions %Y
// (one to four digits, 0 to 9999), %m (1 to 12), %d (1 to 31), %H (0 to 23),
// %M (0 to 59), %S (0 to 61) and %%; any other character of the format must
// match exactly. Fills the matching fields of `tm` and returns the position
// after the parsed text, or null when the text does not match.
const char* gpxStrptime(const char* text, const char* format, std::tm* tm);

// Converts a GPX time stamp (xsd:dateTime) to seconds since the epoch, UTC:
// "%Y-%m-%dT%H:%M:%S", optional fractional seconds (their first three digits
// go to `milliseconds` when given, the rest is dropped), then "Z" or a
// numeric zone offset "+hh:mm", "+hhmm" or "+hh" (or with "-"), or no zone
// at all (the end of the text or white space), which reads as UTC. Text after
// the zone is ignored; out-of-range fields are normalised (a second of 60 is
// the next minute). Returns false when the text does not parse.
bool parseGpxTime(const char* text, long* seconds, int* milliseconds = nullptr);
