// SPDX-License-Identifier: GPL-3.0-or-later
// The GPX elements the readers take: each element's name, the element it
// belongs to, what it fills in and how its text is read. The direct reader
// (GpxDirectReader.cpp) and the cleaning path's tree walkers
// (GpxAnalyzer.cpp) both take their names and rules from this table, so
// that they read the same elements the same way.
//
// An element is one of the table only under its exact name: no namespace
// prefix, no other case, no other character ("gpx:trkpt", "TRKPT" and a
// name that merely looks like "trkpt" are other elements). The sensor values
// inside a track point's extensions are matched by their own rules
// (PointExtensions.h), which allow any prefix and case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Track;
class WayPoint;

// The elements of the table; Other stands for every other name.
enum class GpxElement : uint8_t {
  Gpx, Bounds, Trk, Rte, Wpt, Trkseg, Trkpt, Rtept, Extensions,
  Name, Number, Ele, Time, Cmt, Desc,
  Other
};
constexpr size_t kGpxElementCount = static_cast<size_t>(GpxElement::Other);

// Names, in the order of GpxElement.
inline constexpr const char* kGpxElementNames[kGpxElementCount] = {
    "gpx", "bounds", "trk", "rte", "wpt", "trkseg", "trkpt", "rtept", "extensions",
    "name", "number", "ele", "time", "cmt", "desc",
};

// What an element fills in.
enum class GpxField : uint8_t {
  Document,     // the document: the creator and version attributes
  Bounds,       // its bounds: the minlat, minlon, maxlat and maxlon attributes
  Track,        // a track
  Route,        // a route (a track of its own, after the tracks)
  Waypoint,     // a waypoint (a one-point track of its own, after the routes)
  Segment,      // the next segment of the track
  TrackPoint,   // a point of the segment: the lat and lon attributes
  RoutePoint,   // a point of the route: the lat and lon attributes
  TrackName,    // the name of the track or route
  TrackNumber,  // its number
  Elevation,    // the point's height (a point without one is marked so)
  Time,         // the point's time
  PointName,    // the waypoint's name
  Comment,      // the waypoint's comment
  Description,  // the waypoint's description
  Sensors,      // the point's sensor values, from the elements inside at any depth
};

// How an element's text is read.
enum class GpxParse : uint8_t {
  None,       // no text: attributes and elements inside only
  Text,       // as it is (Track::setTrackName trims a name)
  Integer,    // a whole number (Track::setTrackNumber)
  Decimal,    // a decimal number (readGpxDecimal) within the heights a receiver reports
  TimeStamp,  // kept as written, and its seconds by parseGpxTime; -1 when unreadable
  Sensors,    // each sensor element's text by parseSensorValue
};

// Where an element is taken in the element it belongs to.
enum class GpxPlace : uint8_t {
  Child,  // a direct child; of a text, only the first such child counts
  Below,  // the first anywhere below it
};

struct GpxElementRule {
  GpxElement element;
  GpxElement parent;  // Other for the root
  GpxPlace place;
  GpxField field;
  GpxParse parse;
};

// The table (GpxElements.cpp). The structural elements (those without text,
// except bounds) have one row each; an element with a text may belong to
// several parents.
extern const GpxElementRule kGpxElementRules[];
extern const size_t kGpxElementRuleCount;

// The name of an element of the table (not of Other).
constexpr const char* gpxElementName(GpxElement element) {
  return kGpxElementNames[static_cast<size_t>(element)];
}

// The element called exactly `name` (NUL-terminated), or Other.
GpxElement gpxElementNamed(const char* name);

// The rule of `element` inside `parent` (Other for the root), or null.
const GpxElementRule* gpxRuleOf(GpxElement parent, GpxElement element);

// The rule of a structural element (gpx, trk, rte, wpt, trkseg, trkpt,
// rtept), or null for the others.
const GpxElementRule* gpxStructureRule(GpxElement element);

// What became of a text (storeGpxText).
enum class GpxStored : uint8_t {
  Stored,       // read and stored (a time stamp that did not parse included)
  Unreadable,   // a height that is no finite decimal number: the point has none
  Implausible,  // a height no receiver reports (kLowestHeight, kHighestHeight): none
};

// Heights beyond these, metres, are taken for no height at all.
inline constexpr double kLowestHeight = -1000;
inline constexpr double kHighestHeight = 100000;

// Reads `text` by the rule and stores it: the track fields in `track`, the
// point fields in `point` (either may be null when the rule fills none of
// its fields). For the rules with a text other than the sensor values.
GpxStored storeGpxText(const GpxElementRule& rule, const std::string& text, Track* track,
                       WayPoint* point);

// The number a coordinate or height text means. The form is xsd:decimal's,
// blanks (space, tab, line break) around it trimmed: an optional sign ("+"
// or "-"), digits with at most one decimal point and at least one digit
// ("5", "+47.0015", "-.5", "3."). Beyond xsd:decimal an exponent is taken
// too ("1.2e3", "5E-1"), as devices and other GPX readers write and read it.
// False, `value` untouched, for anything else: an empty text, other
// characters before or after the number ("12 m", "5,5", "0x10"), "nan",
// "inf", and a number beyond the range of double ("1e309"); a number too
// small for a double reads as 0.
bool readGpxDecimal(const char* text, double& value);

// The position a point's lat and lon attributes give (null for a missing
// one). False when the point is to be left out: a latitude or longitude that
// is missing (as in a start tag cut off at the end of a file), not a decimal
// number (readGpxDecimal), or beyond +-90 or +-180 degrees.
bool readGpxPosition(const char* lat, const char* lon, double& latitude, double& longitude);

// The debug records of what a segment, route or the waypoints lost: `points`
// left out for their position, `heights` left out as implausible (warnings;
// nothing for none).
void logGpxLeftOut(int points, int heights);
