// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/PointExtensions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {

// Recognises the sensor elements of a track point by name and turns their text into a checked
// number. sensorOfElement drops the namespace prefix and looks the rest up in kElements; the kind
// it yields selects the row of kRanges that parseSensorValue checks against. Both leave their
// output argument untouched when they return false.
bool sameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  }
  // At least one name has ended here, so they match only if both have: "hr" against "hrv" compares
  // the terminator with 'v' and fails.
  return *a == *b;
}

struct ElementSensor {
  const char* name;
  Sensor sensor;
};

// Local names, compared without regard to case.
constexpr ElementSensor kElements[] = {
    {"hr", Sensor::HeartRate},         {"heartrate", Sensor::HeartRate},
    {"heartratebpm", Sensor::HeartRate}, {"cad", Sensor::Cadence},
    {"cadence", Sensor::Cadence},      {"power", Sensor::Power},
    {"powerinwatts", Sensor::Power},   {"watts", Sensor::Power},
    {"atemp", Sensor::Temperature},    {"temp", Sensor::Temperature},
    {"temperature", Sensor::Temperature},
};

struct Range {
  double low;
  bool lowInclusive;
  double high;
};
// Indexed by sensorSlot, so the rows must stay in the order of the slots.
constexpr Range kRanges[kSensorCount] = {
    {0, false, 300},   // heart rate: 0 is "no contact", not a pulse
    {0, true, 300},    // cadence
    {0, true, 5000},   // power
    {-90, true, 70},   // temperature
};

}  // namespace

bool sensorOfElement(const char* qualifiedName, Sensor& sensor) {
  if (!qualifiedName) return false;
  const char* colon = std::strrchr(qualifiedName, ':');
  const char* local = colon ? colon + 1 : qualifiedName;
  for (const ElementSensor& element : kElements) {
    if (sameName(local, element.name)) {
      sensor = element.sensor;
      return true;
    }
  }
  return false;
}

bool parseSensorValue(Sensor sensor, const char* text, float& value) {
  if (!text) return false;
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
  // A decimal point whatever the locale; no hexadecimal, no sign "+".
  const char* end = text + std::strlen(text);
  double number = 0;
  const auto result = std::from_chars(text, end, number, std::chars_format::general);
  if (result.ec != std::errc()) return false;
  // Trailing white space is allowed, anything else is not: "72 " passes, "72 bpm" fails.
  for (end = result.ptr; *end; ++end) {
    if (*end != ' ' && *end != '\t' && *end != '\n' && *end != '\r') return false;
  }
  // from_chars also accepts "nan", which would pass each comparison of the range check below.
  if (!std::isfinite(number)) return false;
  const Range& range = kRanges[sensorSlot(sensor)];
  if (number > range.high || number < range.low || (!range.lowInclusive && number == range.low))
    return false;
  value = static_cast<float>(number);
  return true;
}
