// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/GpxElements.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "gpx/strptime.h"
#include "holmark.h"

namespace {

using E = GpxElement;
using F = GpxField;
using P = GpxParse;
constexpr GpxPlace kChild = GpxPlace::Child;
constexpr GpxPlace kBelow = GpxPlace::Below;

}  // namespace

constexpr GpxElementRule kGpxElementRules[] = {
    // element     parent (Other: root)  place   field            parse
    {E::Gpx,        E::Other,  kChild, F::Document,    P::None},
    {E::Bounds,     E::Gpx,    kBelow, F::Bounds,      P::None},
    {E::Trk,        E::Gpx,    kChild, F::Track,       P::None},
    {E::Rte,        E::Gpx,    kChild, F::Route,       P::None},
    {E::Wpt,        E::Gpx,    kChild, F::Waypoint,    P::None},
    {E::Trkseg,     E::Trk,    kChild, F::Segment,     P::None},
    {E::Trkpt,      E::Trkseg, kChild, F::TrackPoint,  P::None},
    {E::Rtept,      E::Rte,    kChild, F::RoutePoint,  P::None},
    {E::Name,       E::Trk,    kChild, F::TrackName,   P::Text},
    {E::Number,     E::Trk,    kChild, F::TrackNumber, P::Integer},
    {E::Name,       E::Rte,    kChild, F::TrackName,   P::Text},
    {E::Number,     E::Rte,    kChild, F::TrackNumber, P::Integer},
    {E::Ele,        E::Trkpt,  kChild, F::Elevation,   P::Decimal},
    {E::Time,       E::Trkpt,  kChild, F::Time,        P::TimeStamp},
    {E::Extensions, E::Trkpt,  kChild, F::Sensors,     P::Sensors},
    {E::Ele,        E::Rtept,  kChild, F::Elevation,   P::Decimal},
    {E::Time,       E::Rtept,  kChild, F::Time,        P::TimeStamp},
    {E::Ele,        E::Wpt,    kChild, F::Elevation,   P::Decimal},
    {E::Time,       E::Wpt,    kChild, F::Time,        P::TimeStamp},
    {E::Name,       E::Wpt,    kChild, F::PointName,   P::Text},
    {E::Cmt,        E::Wpt,    kChild, F::Comment,     P::Text},
    {E::Desc,       E::Wpt,    kChild, F::Description, P::Text},
};
constexpr size_t kGpxElementRuleCount = sizeof kGpxElementRules / sizeof kGpxElementRules[0];

namespace {

constexpr size_t index(GpxElement element) { return static_cast<size_t>(element); }

// The elements by the first letter and the length of their names: no two
// share both, so a name read from a file is compared with one element at
// most (a name is looked up for every element of a file).
constexpr size_t kLongestName = 10;
struct ByLetterAndLength {
  GpxElement element[26][kLongestName + 1];
  bool unique;  // no two elements share a slot
};

constexpr size_t nameLength(const char* name) {
  size_t length = 0;
  while (name[length]) ++length;
  return length;
}

constexpr ByLetterAndLength byLetterAndLength() {
  ByLetterAndLength table{};
  table.unique = true;
  for (auto& letter : table.element) {
    for (GpxElement& slot : letter) slot = GpxElement::Other;
  }
  for (size_t e = 0; e < kGpxElementCount; ++e) {
    const char* name = kGpxElementNames[e];
    const size_t length = nameLength(name);
    if (length > kLongestName || name[0] < 'a' || name[0] > 'z') {
      table.unique = false;
      continue;
    }
    GpxElement& slot = table.element[name[0] - 'a'][length];
    if (slot != GpxElement::Other) table.unique = false;
    slot = static_cast<GpxElement>(e);
  }
  return table;
}
constexpr ByLetterAndLength kByLetterAndLength = byLetterAndLength();
static_assert(kByLetterAndLength.unique,
              "every element name has a first letter and a length of its own, at most "
              "kLongestName letters");

// The rule of every element in every parent (the parent Other for the
// root), as a row number plus one; 0 where there is none.
struct RuleIndex {
  uint8_t row[kGpxElementCount + 1][kGpxElementCount];
  uint8_t structure[kGpxElementCount];  // the row of a structural element, plus one
};

constexpr bool isStructure(const GpxElementRule& rule) {
  return rule.parse == GpxParse::None && rule.place == GpxPlace::Child;
}

constexpr RuleIndex ruleIndex() {
  RuleIndex table{};
  for (size_t r = 0; r < kGpxElementRuleCount; ++r) {
    const GpxElementRule& rule = kGpxElementRules[r];
    table.row[index(rule.parent)][index(rule.element)] = static_cast<uint8_t>(r + 1);
    if (isStructure(rule)) table.structure[index(rule.element)] = static_cast<uint8_t>(r + 1);
  }
  return table;
}
constexpr RuleIndex kRuleIndex = ruleIndex();

// The fields each way of reading a text fills (storeGpxText).
constexpr bool parsedAs(GpxField field, GpxParse parse) {
  switch (parse) {
    case GpxParse::None:
      return field <= GpxField::RoutePoint;
    case GpxParse::Text:
      return field == GpxField::TrackName || field == GpxField::PointName ||
             field == GpxField::Comment || field == GpxField::Description;
    case GpxParse::Integer:
      return field == GpxField::TrackNumber;
    case GpxParse::Decimal:
      return field == GpxField::Elevation;
    case GpxParse::TimeStamp:
      return field == GpxField::Time;
    case GpxParse::Sensors:
      return field == GpxField::Sensors;
  }
  return false;
}

// Every element's name is of lower-case letters; each way of reading a text
// goes with the fields it fills; each element has at most
// one rule in a parent, and each structural element one rule in all.
constexpr bool tableIsSound() {
  for (size_t e = 0; e < kGpxElementCount; ++e) {
    for (const char* c = kGpxElementNames[e]; *c; ++c) {
      if (*c < 'a' || *c > 'z') return false;
    }
  }
  size_t structures[kGpxElementCount] = {};
  for (size_t r = 0; r < kGpxElementRuleCount; ++r) {
    const GpxElementRule& rule = kGpxElementRules[r];
    if (rule.element == GpxElement::Other) return false;
    for (size_t s = 0; s < r; ++s) {
      if (kGpxElementRules[s].element == rule.element && kGpxElementRules[s].parent == rule.parent)
        return false;
    }
    if (isStructure(rule) && ++structures[index(rule.element)] > 1) return false;
    if (!parsedAs(rule.field, rule.parse)) return false;
  }
  for (size_t r = 0; r < kGpxElementRuleCount; ++r) {
    if (isStructure(kGpxElementRules[r]) && structures[index(kGpxElementRules[r].element)] != 1)
      return false;
  }
  return true;
}
static_assert(tableIsSound(), "the GPX element table is inconsistent");
static_assert(kGpxElementRuleCount < 255, "rows are counted in a byte");

}  // namespace

GpxElement gpxElementNamed(const char* name) {
  const auto letter = static_cast<unsigned>(static_cast<unsigned char>(name[0]) - 'a');
  if (letter >= 26) return GpxElement::Other;
  size_t length = 1;
  while (name[length]) {
    if (++length > kLongestName) return GpxElement::Other;
  }
  const GpxElement candidate = kByLetterAndLength.element[letter][length];
  if (candidate == GpxElement::Other) return GpxElement::Other;
  const char* known = gpxElementName(candidate);
  for (size_t i = 1; i < length; ++i) {
    if (name[i] != known[i]) return GpxElement::Other;
  }
  return candidate;
}

const GpxElementRule* gpxRuleOf(GpxElement parent, GpxElement element) {
  if (element == GpxElement::Other) return nullptr;
  const uint8_t row = kRuleIndex.row[index(parent)][index(element)];
  return row ? &kGpxElementRules[row - 1] : nullptr;
}

const GpxElementRule* gpxStructureRule(GpxElement element) {
  if (element == GpxElement::Other) return nullptr;
  const uint8_t row = kRuleIndex.structure[index(element)];
  return row ? &kGpxElementRules[row - 1] : nullptr;
}

GpxStored storeGpxText(const GpxElementRule& rule, const std::string& text, Track* track,
                       WayPoint* point) {
  switch (rule.parse) {
    case GpxParse::Text:
      if (rule.field == GpxField::TrackName) {
        track->setTrackName(text);
      } else if (rule.field == GpxField::PointName) {
        point->setName(text);
      } else if (rule.field == GpxField::Comment) {
        point->setComment(text);
      } else {
        point->setDescription(text);
      }
      break;
    case GpxParse::Integer:
      track->setTrackNumber(text);
      break;
    case GpxParse::Decimal: {
      double height = 0;
      if (!readGpxDecimal(text.c_str(), height)) return GpxStored::Unreadable;
      if (height < kLowestHeight || height > kHighestHeight) return GpxStored::Implausible;
      point->setElevation(height);
      break;
    }
    case GpxParse::TimeStamp: {
      point->setTime(text);
      long seconds = 0;
      int milliseconds = 0;
      if (parseGpxTime(text.c_str(), &seconds, &milliseconds)) {
        point->setSecond(seconds, milliseconds);
      } else {
        point->setUnreadableTime();
      }
      break;
    }
    case GpxParse::None:
    case GpxParse::Sensors:
      break;
  }
  return GpxStored::Stored;
}

namespace {

constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

namespace {

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common form of a decimal in a GPX file, "-12.345678" with blanks
// around it allowed: at most 15 digits, at least one on each side of a
// point, no exponent. Its digits as a whole number and the power of ten they
// are divided by are both exact doubles, so the one division rounds as a
// full decimal conversion does. False for any other form (which the full
// reading then takes).
bool readShortDecimal(const char* text, double& value) {
  while (isBlank(*text)) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  uint64_t digits = 0;
  int count = 0;
  const char* start = text;
  for (; isDigit(*text); ++text, ++count) digits = digits * 10 + static_cast<unsigned>(*text - '0');
  if (text == start) return false;
  int fraction = 0;
  if (*text == '.') {
    start = ++text;
    for (; isDigit(*text); ++text, ++count)
      digits = digits * 10 + static_cast<unsigned>(*text - '0');
    fraction = static_cast<int>(text - start);
    if (fraction == 0) return false;
  }
  if (count > 15) return false;
  while (isBlank(*text)) ++text;
  if (*text != '\0') return false;
  const double number = static_cast<double>(digits) / kExactPowersOfTen[fraction];
  value = negative ? -number : number;
  return true;
}

}  // namespace

bool readGpxDecimal(const char* text, double& value) {
  if (!text) return false;
  if (readShortDecimal(text, value)) return true;
  const char* begin = text;
  const char* end = text + std::strlen(text);
  while (begin < end && isBlank(*begin)) ++begin;
  while (end > begin && isBlank(end[-1])) --end;
  const bool negative = begin < end && *begin == '-';
  if (begin < end && (*begin == '+' || *begin == '-')) ++begin;
  // The digits, with the power of ten of the first significant one (for a
  // number beyond the range of double: too large, or too small, which is 0).
  const char* at = begin;
  long magnitude = 0;
  bool significant = false, point = false, digits = false;
  for (; at < end; ++at) {
    if (*at == '.' && !point) {
      point = true;
    } else if (isDigit(*at)) {
      digits = true;
      if (*at != '0') significant = true;
      if (significant && !point) ++magnitude;
      if (!significant && point) --magnitude;
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (at < end && (*at == 'e' || *at == 'E')) {
    ++at;
    const bool down = at < end && *at == '-';
    if (at < end && (*at == '+' || *at == '-')) ++at;
    if (at == end) return false;
    long exponent = 0;
    for (; at < end && isDigit(*at); ++at) exponent = std::min(exponent * 10 + (*at - '0'), 100000L);
    if (at < end) return false;
    magnitude += down ? -exponent : exponent;
  } else if (at < end) {
    return false;
  }
  // from_chars takes a minus sign but no plus sign.
  const char* from = negative ? begin - 1 : begin;
  double number = 0;
  const auto result = std::from_chars(from, end, number, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    if (!significant || magnitude > 0) return false;
    number = negative ? -0.0 : 0.0;
  } else if (result.ec != std::errc() || result.ptr != end || !std::isfinite(number)) {
    return false;
  }
  value = number;
  return true;
}

bool readGpxPosition(const char* lat, const char* lon, double& latitude, double& longitude) {
  double north = 0, east = 0;
  if (!lat || !lon || !readGpxDecimal(lat, north) || !readGpxDecimal(lon, east)) return false;
  if (std::fabs(north) > 90 || std::fabs(east) > 180) return false;
  latitude = north;
  longitude = east;
  return true;
}

void logGpxLeftOut(int points, int heights) {
  if (points > 0) HM_WARN("Skipped %d point(s) with coordinates out of range", points);
  if (heights > 0)
    HM_WARN("Left out %d height(s) below %g m or above %g m", heights, kLowestHeight,
            kHighestHeight);
}
