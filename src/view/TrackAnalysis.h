// The figures the viewer shows about a track: the whole track's and a
// section's statistics, the value formatters, the rows of the information
// tree, the status line texts of the cursor and of a track selection, and the
// "stat" report of tarnvik-info, which is built on the same rows.
//
// Texts the user reads pass through a translation hook: a function from an
// English message id to its translation (the viewer passes gettext's `_`,
// tests and tarnvik-info the identity).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

class Gpx;
class Track;

using Translator = const char* (*)(const char*);

// The identity translation.
const char* untranslated(const char* text);

// A translation hook for texts with a count: the singular or plural form of
// the catalog's language for `count` (the viewer passes ngettext).
using PluralTranslator = const char* (*)(const char* singular, const char* plural,
                                         unsigned long count);
// English: the singular for 1, else the plural.
const char* untranslatedPlural(const char* singular, const char* plural, unsigned long count);

// How the texts for people are written: the translation hooks, the decimal
// separator of the numbers and the name of an unnamed track. The default is
// the classic one of tarnvik-info's reports (English, a point, "Unnamed"); the
// window takes the user's language and locale (windowDisplayStyle).
struct DisplayStyle {
  Translator tr = untranslated;
  PluralTranslator ntr = untranslatedPlural;
  std::string decimalPoint = ".";
  // An unnamed track is named as the track box lists it ("Track 2"), not
  // "Unnamed".
  bool numberUnnamedTracks = false;
};

// The name a track is shown under in the track box, the tree and the status
// line: its own name, or "Track " and its position from 1 when it has none.
std::string trackTitle(const std::string& name, size_t index, Translator tr = untranslated);
// The same for `track` of `gpx`, its position looked up there ("Unnamed
// track" for an unnamed track that is not in `gpx`).
std::string trackTitle(const Gpx* gpx, const Track& track, Translator tr = untranslated);

// [SECTION] Formatters

// "H:MM:SS": hours without padding or upper bound (3725 gives "1:02:05",
// 90000 gives "25:00:00"); a negative duration gets a leading "-".
std::string formatDuration(long seconds);

// The eight characters after the first "T" of an ISO 8601 time stamp
// ("2023-05-01T07:08:09Z" gives "07:08:09"); a text without "T", or too short
// to hold the time after it, is returned unchanged.
std::string formatClockTime(const std::string& timestamp);

// `value` in fixed notation with `precision` decimals, directly followed by
// `unit` (which carries its leading space: " m", " km", " km/h").
std::string formatDecimal(double value, int precision, const char* unit);
// The same with `decimalPoint` as the separator ("0,90 km").
std::string formatDecimal(double value, int precision, const char* unit,
                          const std::string& decimalPoint);
// A number text of the classic locale ("352.5", "-0.5") with `decimalPoint`
// in place of its point.
std::string withDecimalPoint(std::string number, const std::string& decimalPoint);

// [SECTION] Statistics

// Figures over all points of a track.
struct TrackStatistics {
  size_t pointCount = 0;
  std::string startTime;       // time text of the first point
  std::string stopTime;        // time text of the last point
  double minElevation = 0;     // metres
  double maxElevation = 0;     // metres
  double minSpeed = 0;         // km/h over the segments with a positive time step; 0 without
  double maxSpeed = 0;         // km/h, likewise
  long seconds = 0;            // |last - first| time stamp, seconds
  double metres = 0;           // great-circle length
  double averageSpeed = 0;     // km/h; 0 when `seconds` is 0
};

// The figures of `track`; all zero (pointCount 0) for an empty track.
TrackStatistics trackStatistics(const Track& track);

// Figures between two points of a track, in track order whatever the order of
// the markers.
struct SectionStatistics {
  long begin = 0;              // smaller index
  long end = 0;                // larger index
  double metres = 0;           // along the track
  double directMetres = 0;     // great circle from begin to end
  long seconds = 0;            // |end - begin| time stamp
  double averageSpeed = 0;     // km/h; 0 when `seconds` is 0
};

// The section between marker indices `a` and `b`, both valid indices of
// `track`.
SectionStatistics sectionStatistics(const Track& track, long a, long b);

// True when `mark` is a point index of `track` (not unset, not past the end).
bool validMark(const Track& track, long mark);

// [SECTION] Information tree

// One row of the information tree. Section rows (ids 1, 2, 3) have parent -1
// and an empty value; every other row has its section's id as parent.
struct InfoRow {
  int id;
  int parent;
  std::string parameter;  // translated
  std::string value;
};

// The rows of the information tree for `track` of `gpx` with markers A and B
// (point indices; negative or past the track's end counts as unset), in the
// order they are added: "Track info" with rows 10 to 13, "Track analyses"
// with 20 to 29 when the track has points, "A-B analyses" with 30 and 31 and,
// when both markers are set, 32 to 36. No rows without a document or track.
std::vector<InfoRow> infoTreeRows(const Gpx* gpx, const Track* track, long markA, long markB,
                                  Translator tr = untranslated);
// The same in `style` (the window's rows).
std::vector<InfoRow> infoTreeRows(const Gpx* gpx, const Track* track, long markA, long markB,
                                  const DisplayStyle& style);

// [SECTION] Status line

// The cursor description of the status line; empty (leave the status as it
// is) without a track or with a negative cursor. `path` is the document's
// path; only its file name is shown.
struct CursorStatus {
  const Track* track = nullptr;
  int cursor = -1;
  int markA = -1;
  int markB = -1;
  bool freeCursorMode = false;
  double freeLatitude = 0;   // degrees
  double freeLongitude = 0;  // degrees
};
std::string cursorStatusText(const std::string& path, const CursorStatus& status,
                             Translator tr = untranslated);
// The same in `style`. With a decimal comma the two coordinates of the free
// cursor are parted by "; " instead of ", ".
std::string cursorStatusText(const std::string& path, const CursorStatus& status,
                             const DisplayStyle& style);

// The status after selecting `track` of `gpx`: file name, its trackTitle and
// the point count ("1 point", "250 points" in the catalog's plural forms), or
// "Selected track contains no waypoints".
std::string trackSelectedStatusText(const std::string& path, const Gpx* gpx, const Track& track,
                                    const DisplayStyle& style = DisplayStyle());

// "Zoom: " and the zoom percentage with "%".
std::string zoomStatusText(double zoom, Translator tr = untranslated);

// "Angles applied: X 10°, Y 20°, Z 30°".
std::string anglesAppliedStatusText(int angleX, int angleY, int angleZ,
                                    Translator tr = untranslated);

// The last path component of `path` (the whole text when it has no '/').
std::string fileNamePart(const std::string& path);
