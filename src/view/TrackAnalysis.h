// SPDX-License-Identifier: GPL-3.0-or-later
// The figures the viewer shows about a track: the whole track's and a
// section's statistics, the value formatters, the rows of the information
// tree, and the "stat" report of tarnvik-info, which is built on the same
// rows. The status line texts are in view/StatusText.h.
//
// Texts the user reads pass through a translation hook: a function from an
// English message id to its translation (the viewer passes gettext's `_`,
// tests and tarnvik-info the identity).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "gpx/Sensor.h"
#include "translation.h"
#include "view/Units.h"

class Gpx;
class Track;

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
  // Values a track does not have read "-" (a track without <number>, start
  // and stop without time stamps, speeds without a timed step), as the rest
  // of the tree; the reports keep their own figures for them (0, empty, 0.0).
  bool dashForMissing = false;
  // The units of distances, heights and speeds (view/Units.h); metric speeds
  // by default.
  Units units;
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

// The moment `seconds` (since the epoch, UTC) in the local time zone (TZ) as
// "YYYY-MM-DD HH:MM:SS"; empty when the system cannot convert it.
std::string formatLocalTime(long seconds);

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

// Ascent and descent count only changes of height that outlast the noise of
// the elevations: a hysteresis of kClimbThreshold metres over each segment's
// points that have an elevation. The height is followed from a turning
// point; a rise or fall becomes a climb or a drop only once the height has
// moved kClimbThreshold metres away from the last turning point, and the
// climb or drop then runs to the highest or lowest point reached before the
// height turns by kClimbThreshold again (the last one to the segment's end).
// Wobbles smaller than the threshold add nothing.
constexpr double kClimbThreshold = 5.0;  // metres
// A step between two consecutive points of one segment counts as moving when
// both have valid time stamps, the time runs forward and the speed over the
// step is above kPauseSpeed; every other step is a pause (standing, or the
// device switched off between segments, which is never moving).
constexpr double kPauseSpeed = 1.0;  // km/h
// The minimum and maximum speed are taken over stretches, not single steps,
// so that one position jump of the receiver does not become the track's
// maximum: the speed of a stretch is its way along the track over its time,
// and a stretch starts at any point and runs to the first later point at
// least kSpeedStretchSeconds after it. A stretch stays within one run of
// points of a segment whose time stamps are valid and never run backwards;
// a run shorter than kSpeedStretchSeconds (but longer than 0 s) is one
// stretch.
constexpr long kSpeedStretchSeconds = 20;

// Minimum, average (over the points that have a value) and maximum of one
// kind of sensor value.
struct SensorFigures {
  size_t count = 0;            // points with a value; the rest 0 without any
  double minimum = 0;
  double average = 0;
  double maximum = 0;
};

// Climbing, moving and sensor figures over points begin .. end of a track.
struct EffortStatistics {
  bool elevated = false;       // some point has an elevation
  double ascent = 0;           // metres, see kClimbThreshold
  double descent = 0;          // metres, positive
  double movingSeconds = 0;    // seconds of the moving steps (kPauseSpeed), to the millisecond
  double movingMetres = 0;     // great-circle way of the moving steps
  double movingSpeed = 0;      // km/h, movingMetres over movingSeconds; 0 without
  SensorFigures sensors[kSensorCount];  // by sensorSlot
};

// The effort figures of points `begin` to `end` (valid indices, begin <= end).
EffortStatistics effortStatistics(const Track& track, long begin, long end);

// The ascent and descent of a series of heights with the hysteresis
// described at kClimbThreshold (one segment).
void climbOf(const double* heights, size_t count, double& ascent, double& descent);

// Figures over all points of a track. Nothing bridges two segments: the gap
// between them adds no distance and gives no speed. Times count only where a
// point has a valid time stamp.
struct TrackStatistics {
  size_t pointCount = 0;
  bool timed = false;          // some point has a valid time stamp
  long startSecond = 0;        // time stamp of the first point that has one
  long stopSecond = 0;         // time stamp of the last point that has one
  double minElevation = 0;     // metres
  double maxElevation = 0;     // metres
  bool speeds = false;         // some stretch has a speed (kSpeedStretchSeconds)
  double minSpeed = 0;         // km/h over the stretches; 0 without
  double maxSpeed = 0;         // km/h, likewise
  long seconds = 0;            // |stopSecond - startSecond|
  double metres = 0;           // great-circle length within the segments
  double averageSpeed = 0;     // km/h from startSecond's point to stopSecond's; 0 when `seconds` is 0
  EffortStatistics effort;     // ascent, moving time, sensor data
};

// The figures of `track`; all zero (pointCount 0) for an empty track.
TrackStatistics trackStatistics(const Track& track);

// Figures between two points of a track, in track order whatever the order of
// the markers.
struct SectionStatistics {
  long begin = 0;              // smaller index
  long end = 0;                // larger index
  double metres = 0;           // along the track, within its segments
  double directMetres = 0;     // great circle from begin to end
  bool timed = false;          // some point of the section has a valid time stamp
  long seconds = 0;            // between its first and last valid time stamp
  double averageSpeed = 0;     // km/h between the points of those; 0 when `seconds` is 0
  EffortStatistics effort;     // ascent, moving time, sensor data
};

// The section between marker indices `a` and `b`, both valid indices of
// `track`.
SectionStatistics sectionStatistics(const Track& track, long a, long b);

// True when `mark` is a point index of `track` (not unset, not past the end).
bool validMark(const Track& track, long mark);

// The marker as the user counts points: its 1-based number, or "-" when unset.
std::string markText(const Track& track, long mark);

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
// with 20 to 29, then 37 to 40 (ascent, descent, moving time, moving average)
// and the sensor rows 41 to 52 (minimum, average and maximum of heart rate,
// cadence, power and temperature, three ids per kind, only the kinds the
// track has) when the track has points, "A-B analyses" with 30 and 31 and,
// when both markers are set, 32 to 36, then 53 to 56 and the sensor rows 57
// to 68 in the same way. No rows without a document or track.
// Distances, heights and speeds are in `style.units`; with a pace, rows 24
// and 25 read "Slowest pace" and "Fastest pace".
// Durations and speeds read "-" when no point (of the track, of the section)
// has a valid time stamp; start and stop times are then empty. Heights,
// ascent and descent read "-" when no point of the track has an elevation,
// and a sensor's figures "-" when the section has no value of it.
// The first row id of a kind's three rows (minimum, average, maximum) in the
// track's section; the A-B section's are kSectionSensorRowOffset later.
int sensorRowId(Sensor sensor);
constexpr int kSectionSensorRowOffset = 16;

std::vector<InfoRow> infoTreeRows(const Gpx* gpx, const Track* track, long markA, long markB,
                                  Translator tr = untranslated);
// The same in `style` (the window's rows).
std::vector<InfoRow> infoTreeRows(const Gpx* gpx, const Track* track, long markA, long markB,
                                  const DisplayStyle& style);

