// SPDX-License-Identifier: GPL-3.0-or-later
// Index of this file:
// [SECTION] Formatters
// [SECTION] Statistics
// [SECTION] Information tree
#include "view/TrackAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <iomanip>
#include <locale>
#include <ostream>
#include <sstream>
#include <vector>

#include "gpx/Gpx.h"
#include "translation.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "view/gpsmath.h"


// The index counts from 0, so index 1 gives "Track 2". A track's own name is not translated.
std::string trackTitle(const std::string& name, size_t index, Translator tr) {
  if (!name.empty()) return name;
  if (!tr) tr = untranslated;
  return std::string(tr("Track ")) + std::to_string(index + 1);
}

std::string trackTitle(const Gpx* gpx, const Track& track, Translator tr) {
  if (!tr) tr = untranslated;
  if (!track.getTrackName().empty()) return track.getTrackName();
  for (size_t i = 0; gpx && i < gpx->getTrackCount(); ++i) {
    // The track is recognised by its address, so a copy with equal contents would not be found.
    // The empty name makes the other overload build the numbered title.
    if (gpx->getTrack(static_cast<long>(i)) == &track) return trackTitle(std::string(), i, tr);
  }
  return tr("Unnamed track");
}

namespace {

// Streams of the figures use the classic locale whatever the process's
// global C++ locale is, so that the decimal point and grouping never change.
struct ClassicStream : std::ostringstream {
  ClassicStream() { imbue(std::locale::classic()); }
};

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Formatters
//-----------------------------------------------------------------------------

std::string formatDuration(long seconds) {
  // Magnitude in unsigned arithmetic so that the most negative long is safe.
  const unsigned long magnitude =
      seconds < 0 ? 0UL - static_cast<unsigned long>(seconds) : static_cast<unsigned long>(seconds);
  ClassicStream text;
  if (seconds < 0) text << '-';
  // The width applies to one output only and has to be set again for the seconds. 3725 gives 3725
  // / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so "1:02:05".
  text << magnitude / 3600 << ':' << std::setw(2) << std::setfill('0') << (magnitude / 60) % 60
       << ':' << std::setw(2) << std::setfill('0') << magnitude % 60;
  return text.str();
}

std::string formatClockTime(const std::string& timestamp) {
  const size_t t = timestamp.find('T');
  // The "T" and eight characters after it need t + 9 characters in all. In "2023-05-01T07:08:09Z"
  // t is 10 and the size 20, which is enough.
  if (t == std::string::npos || timestamp.size() < t + 9) return timestamp;
  return timestamp.substr(t + 1, 8);
}

std::string formatLocalTime(long seconds) {
  const std::time_t moment = static_cast<std::time_t>(seconds);
  std::tm local{};
  // localtime_r fills the caller's structure rather than a shared static one, so calls on several
  // threads do not overwrite each other's result.
  if (!localtime_r(&moment, &local)) return std::string();
  char text[64];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  // strftime returns 0 when the text does not fit, which gives an empty string here.
  return std::string(text, length);
}

std::string formatDecimal(double value, int precision, const char* unit) {
  ClassicStream text;
  // The stream rounds to the given decimals: 0.896 with precision 2 and " km" reads "0.90 km". A
  // null unit adds nothing.
  text << std::fixed << std::setprecision(precision) << value << (unit ? unit : "");
  return text.str();
}

std::string withDecimalPoint(std::string number, const std::string& decimalPoint) {
  if (decimalPoint == ".") return number;
  const size_t point = number.find('.');
  // Only the first point is replaced, so pass the bare number, without grouping or a unit. Whole
  // numbers have no point and come back unchanged.
  if (point != std::string::npos) number.replace(point, 1, decimalPoint);
  return number;
}

std::string formatDecimal(double value, int precision, const char* unit,
                          const std::string& decimalPoint) {
  // The unit is added after the separator is exchanged, so a point inside the unit would survive.
  return withDecimalPoint(formatDecimal(value, precision, nullptr), decimalPoint) +
         (unit ? unit : "");
}

//-----------------------------------------------------------------------------
// [SECTION] Statistics
//-----------------------------------------------------------------------------

namespace {

// First and last valid time stamp among the points begin .. end.
struct TimeSpan {
  bool timed = false;
  long first = 0;       // seconds
  long last = 0;
  long firstIndex = 0;  // the points that carry them
  long lastIndex = 0;
};

// Both ends are included and must be valid indices, as the points are used without a null check.
// First and last follow track order, not time, so `last` may be earlier than `first`. Without any
// time stamp all fields stay zero.
TimeSpan timeSpan(const Track& track, long begin, long end) {
  TimeSpan span;
  for (long i = begin; i <= end; ++i) {
    const WayPoint* point = track.getWayPoint(i);
    if (!point->hasTime()) continue;
    if (!span.timed) {
      span.first = point->getSecond();
      span.firstIndex = i;
    }
    span.last = point->getSecond();
    span.lastIndex = i;
    span.timed = true;
  }
  return span;
}

// The average over the timed part: the way from the first to the last point
// with a time stamp, over the time between them (points before and after,
// without a time, would add way but no time).
double averageKmh(const Track& track, const TimeSpan& span) {
  // The absolute value also gives a track recorded backwards in time a positive duration.
  const long seconds = std::labs(span.last - span.first);
  // A single timed point, or equal first and last stamps, leaves no time to divide by.
  if (!span.timed || seconds <= 0) return 0.0;
  // Metres per second times 3.6 are km/h: 1000 m in 300 s give 12 km/h. The distance runs between
  // the two timed points only, matching the time it is divided by.
  return gpsmath::trackDistance(&track, span.firstIndex, span.lastIndex) * 3.6 /
         static_cast<double>(seconds);
}

// The hysteresis of climbOf, fed one height at a time.
class ClimbCounter {
 public:
  void add(double height) {
    if (!mStarted) {
      mAnchor = mExtreme = height;
      mStarted = true;
      return;
    }
    switch (mTrend) {
      case Trend::Up:
        if (height > mExtreme) {
          mExtreme = height;
        } else if (mExtreme - height >= kClimbThreshold) {
          mAscent += mExtreme - mAnchor;
          turn(Trend::Down, height);
        }
        break;
      case Trend::Down:
        if (height < mExtreme) {
          mExtreme = height;
        } else if (height - mExtreme >= kClimbThreshold) {
          mDescent += mAnchor - mExtreme;
          turn(Trend::Up, height);
        }
        break;
      case Trend::None:
        if (height - mAnchor >= kClimbThreshold) {
          mTrend = Trend::Up;
          mExtreme = height;
        } else if (mAnchor - height >= kClimbThreshold) {
          mTrend = Trend::Down;
          mExtreme = height;
        }
        break;
    }
  }
  // The end of a segment: the climb or drop under way counts to its extreme.
  void finish() {
    if (mTrend == Trend::Up) mAscent += mExtreme - mAnchor;
    if (mTrend == Trend::Down) mDescent += mAnchor - mExtreme;
    mTrend = Trend::None;
    mStarted = false;
  }
  double ascent() const { return mAscent; }
  double descent() const { return mDescent; }

 private:
  enum class Trend { None, Up, Down };
  void turn(Trend trend, double height) {
    mAnchor = mExtreme;
    mExtreme = height;
    mTrend = trend;
  }
  bool mStarted = false;
  Trend mTrend = Trend::None;
  double mAnchor = 0;   // the last turning point (or the segment's first height)
  double mExtreme = 0;  // the highest (Up) or lowest (Down) height since then
  double mAscent = 0;
  double mDescent = 0;
};

}  // namespace

void climbOf(const double* heights, size_t count, double& ascent, double& descent) {
  ClimbCounter counter;
  for (size_t i = 0; i < count; ++i) counter.add(heights[i]);
  counter.finish();
  ascent = counter.ascent();
  descent = counter.descent();
}

namespace {

// The minimum and maximum speed over the stretches of kSpeedStretchSeconds,
// fed one point at a time. A point is kept only until its stretch ends, and
// each point is added and dropped once, so a track costs O(n).
class SpeedStretches {
 public:
  // The next point, with the way from the one before along its segment, or
  // a negative way where it starts a segment.
  void add(const WayPoint* point, double metres) {
    const double second = point->hasTime() ? static_cast<double>(point->getMilliseconds()) / 1000
                                           : 0.0;
    const bool continues = metres >= 0 && point->hasTime() && !mRun.empty() &&
                           second >= mRun.back().second;
    if (!continues) {
      finish();
      if (!point->hasTime()) return;
      mRun.push_back({second, 0.0});
      return;
    }
    mRun.push_back({second, mRun.back().way + metres});
    // Every stretch that starts before the new point and first reaches the
    // length at it ends here.
    while (mRun.size() > 1 && mRun.back().second - mRun.front().second >= kSpeedStretchSeconds) {
      take(mRun.front(), mRun.back());
      mRun.pop_front();
      mStretched = true;
    }
  }
  // The end of a run: one shorter than a stretch is a stretch of its own.
  void finish() {
    if (!mStretched && mRun.size() > 1 && mRun.back().second > mRun.front().second)
      take(mRun.front(), mRun.back());
    mRun.clear();
    mStretched = false;
  }
  bool seen() const { return mSeen; }
  double minimum() const { return mMinimum; }
  double maximum() const { return mMaximum; }

 private:
  struct Mark {
    double second;  // the point's time stamp, to the millisecond
    double way;     // metres along the run from its first point
  };
  void take(const Mark& from, const Mark& to) {
    const double speed = (to.way - from.way) * 3.6 / (to.second - from.second);
    mMinimum = mSeen ? std::min(mMinimum, speed) : speed;
    mMaximum = mSeen ? std::max(mMaximum, speed) : speed;
    mSeen = true;
  }
  std::deque<Mark> mRun;   // the points of the run whose stretch has not ended yet
  bool mStretched = false; // the run has a whole stretch
  bool mSeen = false;
  double mMinimum = 0;
  double mMaximum = 0;
};

// The pause rule of kPauseSpeed for one step with a time step of `seconds`.
bool movingStep(double metres, double seconds) { return metres * 3.6 / seconds > kPauseSpeed; }

void finishMoving(EffortStatistics& effort) {
  effort.movingSpeed =
      effort.movingSeconds > 0 ? effort.movingMetres * 3.6 / effort.movingSeconds : 0.0;
}

void climbAndMoving(const Track& track, long begin, long end, EffortStatistics& effort) {
  ClimbCounter climb;
  const WayPoint* previous = nullptr;
  for (long i = begin; i <= end; ++i) {
    const WayPoint* point = track.getWayPoint(i);
    const size_t index = static_cast<size_t>(i);
    if (previous && track.continuesSegment(index)) {
      double seconds = 0;
      if (gpsmath::timeStep(*previous, *point, seconds)) {
        const double metres = gpsmath::pointDistance(previous, point);
        if (movingStep(metres, seconds)) {
          effort.movingSeconds += seconds;
          effort.movingMetres += metres;
        }
      }
    } else {
      climb.finish();
    }
    if (track.hasElevation(index)) {
      climb.add(point->getElevation());
      effort.elevated = true;
    }
    previous = point;
  }
  climb.finish();
  effort.ascent = climb.ascent();
  effort.descent = climb.descent();
  finishMoving(effort);
}

void sensorFigures(const Track& track, long begin, long end, EffortStatistics& effort) {
  for (Sensor sensor : kSensors) {
    if (!track.hasSensor(sensor)) continue;
    SensorFigures& figures = effort.sensors[sensorSlot(sensor)];
    double sum = 0;
    for (long i = begin; i <= end; ++i) {
      double value = 0;
      if (!track.getSensorValue(sensor, static_cast<size_t>(i), value)) continue;
      if (figures.count == 0) figures.minimum = figures.maximum = value;
      figures.minimum = std::min(figures.minimum, value);
      figures.maximum = std::max(figures.maximum, value);
      sum += value;
      ++figures.count;
    }
    if (figures.count > 0) figures.average = sum / static_cast<double>(figures.count);
  }
}

// effortStatistics; without `points` only the sensor figures, and the
// climbing and moving figures are left to the caller, which walks the points
// anyway.
EffortStatistics effortOver(const Track& track, long begin, long end, bool points) {
  EffortStatistics effort;
  const long count = static_cast<long>(track.getWayPointCount());
  if (begin < 0 || end >= count || begin > end) return effort;
  if (points) climbAndMoving(track, begin, end, effort);
  sensorFigures(track, begin, end, effort);
  return effort;
}

}  // namespace

EffortStatistics effortStatistics(const Track& track, long begin, long end) {
  return effortOver(track, begin, end, true);
}

TrackStatistics trackStatistics(const Track& track) {
  TrackStatistics stats;
  const size_t count = track.getWayPointCount();
  stats.pointCount = count;
  if (count == 0) return stats;
  const WayPoint* first = track.getWayPoint(0);
  // Heights only of the points that have one.
  bool heightSeen = false;
  auto widenHeights = [&](size_t i, const WayPoint* point) {
    if (!track.hasElevation(i)) return;
    const double height = point->getElevation();
    stats.minElevation = heightSeen ? std::min(stats.minElevation, height) : height;
    stats.maxElevation = heightSeen ? std::max(stats.maxElevation, height) : height;
    heightSeen = true;
  };
  ClimbCounter climb;
  auto climbTo = [&](size_t i, const WayPoint* point) {
    if (track.hasElevation(i)) climb.add(point->getElevation());
  };
  widenHeights(0, first);
  climbTo(0, first);
  SpeedStretches stretches;
  stretches.add(first, -1.0);
  const WayPoint* previous = first;
  for (size_t i = 1; i < count; ++i) {
    const WayPoint* point = track.getWayPoint(static_cast<long>(i));
    widenHeights(i, point);
    double stepSeconds = 0;
    if (!track.continuesSegment(i)) climb.finish();
    climbTo(i, point);
    if (track.continuesSegment(i)) {
      const double metres = gpsmath::pointDistance(previous, point);
      stats.metres += metres;
      if (gpsmath::timeStep(*previous, *point, stepSeconds)) {
        if (movingStep(metres, stepSeconds)) {
          stats.effort.movingSeconds += stepSeconds;
          stats.effort.movingMetres += metres;
        }
      }
    }
    stretches.add(point, track.continuesSegment(i) ? gpsmath::pointDistance(previous, point)
                                                   : -1.0);
    previous = point;
  }
  stretches.finish();
  stats.speeds = stretches.seen();
  stats.minSpeed = stretches.minimum();
  stats.maxSpeed = stretches.maximum();
  const TimeSpan span = timeSpan(track, 0, static_cast<long>(count - 1));
  stats.timed = span.timed;
  stats.startSecond = span.first;
  stats.stopSecond = span.last;
  stats.seconds = std::labs(span.last - span.first);
  stats.averageSpeed = averageKmh(track, span);
  // Climbing and moving came with the loop above.
  climb.finish();
  const double movingSeconds = stats.effort.movingSeconds;
  const double movingMetres = stats.effort.movingMetres;
  stats.effort = effortOver(track, 0, static_cast<long>(count - 1), false);
  stats.effort.elevated = heightSeen;
  stats.effort.ascent = climb.ascent();
  stats.effort.descent = climb.descent();
  stats.effort.movingSeconds = movingSeconds;
  stats.effort.movingMetres = movingMetres;
  finishMoving(stats.effort);
  return stats;
}

SectionStatistics sectionStatistics(const Track& track, long a, long b) {
  SectionStatistics section;
  section.begin = std::min(a, b);
  section.end = std::max(a, b);
  const WayPoint* begin = track.getWayPoint(section.begin);
  const WayPoint* end = track.getWayPoint(section.end);
  if (!begin || !end) return section;
  section.metres = gpsmath::trackDistance(&track, section.begin, section.end);
  section.directMetres = gpsmath::pointDistance(begin, end);
  const TimeSpan span = timeSpan(track, section.begin, section.end);
  section.timed = span.timed;
  section.seconds = std::labs(span.last - span.first);
  section.averageSpeed = averageKmh(track, span);
  section.effort = effortStatistics(track, section.begin, section.end);
  return section;
}

bool validMark(const Track& track, long mark) {
  // In a track of 5 points the marks 0 to 4 are valid, -1 and 5 are not.
  return mark >= 0 && static_cast<unsigned long>(mark) < track.getWayPointCount();
}

//-----------------------------------------------------------------------------
// [SECTION] Information tree
//-----------------------------------------------------------------------------

// What a figure reads that the track cannot give (no time stamps, no marker).
const char* const kNoValue = "-";

std::string markText(const Track& track, long mark) {
  return validMark(track, mark) ? std::to_string(mark + 1) : std::string(kNoValue);
}

namespace {

struct SensorRows {
  const char* minimum;
  const char* average;
  const char* maximum;
  int precision;
  const char* unit;
};

const SensorRows& sensorRows(Sensor sensor) {
  static const SensorRows rows[kSensorCount] = {
      {N_("Min. heart rate"), N_("Avg. heart rate"), N_("Max. heart rate"), 0, " bpm"},
      {N_("Min. cadence"), N_("Avg. cadence"), N_("Max. cadence"), 0, " rpm"},
      {N_("Min. power"), N_("Avg. power"), N_("Max. power"), 0, " W"},
      {N_("Min. temperature"), N_("Avg. temperature"), N_("Max. temperature"), 1, " \u00b0C"},
  };
  return rows[sensorSlot(sensor)];
}

}  // namespace

int sensorRowId(Sensor sensor) { return 41 + 3 * static_cast<int>(sensorSlot(sensor)); }

std::vector<InfoRow> infoTreeRows(const Gpx* gpx, const Track* track, long markA, long markB,
                                  Translator tr) {
  DisplayStyle style;
  // The other fields keep their defaults, so this overload writes a decimal point and calls an
  // unnamed track "Unnamed".
  style.tr = tr;
  return infoTreeRows(gpx, track, markA, markB, style);
}

std::vector<InfoRow> infoTreeRows(const Gpx* gpx, const Track* track, long markA, long markB,
                                  const DisplayStyle& style) {
  std::vector<InfoRow> rows;
  if (!gpx || !track) return rows;
  const Translator tr = style.tr ? style.tr : untranslated;
  auto formatDecimal = [&style](double value, int precision, const char* unit) {
    return ::formatDecimal(value, precision, unit, style.decimalPoint);
  };
  const Units& units = style.units;
  auto height = [&](double metres) {
    return formatHeight(metres, 0, units.system, style.decimalPoint);
  };
  auto distance = [&](double metres) {
    return formatDistance(metres, 2, units.system, style.decimalPoint);
  };
  auto speed = [&](double kmh) { return formatSpeed(kmh, 1, units, style.decimalPoint); };
  auto add = [&](int id, int parent, const char* parameter, std::string value) {
    rows.push_back(InfoRow{id, parent, tr(parameter), std::move(value)});
  };
  // Ascent, descent, moving time and average, and the sensor rows of a
  // section: from `firstId` on, under `parent`.
  auto addEffort = [&](int firstId, int parent, const EffortStatistics& effort, bool timed,
                       int sensorOffset) {
    const bool elevated = effort.elevated;
    add(firstId, parent, N_("Ascent"), elevated ? height(effort.ascent) : kNoValue);
    add(firstId + 1, parent, N_("Descent"),
        elevated ? height(effort.descent) : kNoValue);
    add(firstId + 2, parent, N_("Moving time"),
        timed ? formatDuration(std::lround(effort.movingSeconds)) : kNoValue);
    add(firstId + 3, parent, N_("Moving average"),
        timed ? speed(effort.movingSpeed) : kNoValue);
    for (Sensor sensor : kSensors) {
      if (!track->hasSensor(sensor)) continue;
      const SensorRows& names = sensorRows(sensor);
      const SensorFigures& figures = effort.sensors[sensorSlot(sensor)];
      auto value = [&](double v) {
        return figures.count > 0 ? formatDecimal(v, names.precision, names.unit)
                                 : std::string(kNoValue);
      };
      const int id = sensorRowId(sensor) + sensorOffset;
      add(id, parent, names.minimum, value(figures.minimum));
      add(id + 1, parent, names.average, value(figures.average));
      add(id + 2, parent, names.maximum, value(figures.maximum));
    }
  };

  add(1, -1, N_("Track info"), "");
  add(10, 1, N_("Name"),
      style.numberUnnamedTracks || !track->getTrackName().empty() ? trackTitle(gpx, *track, tr)
                                                                   : tr("Unnamed"));
  add(11, 1, N_("Number"),
      track->hasTrackNumber() || !style.dashForMissing ? std::to_string(track->getTrackNumber())
                                                        : kNoValue);
  add(12, 1, N_("Creator"), gpx->getCreator());
  add(13, 1, N_("GPX version"), gpx->getVersion());

  add(2, -1, N_("Track analyses"), "");
  const TrackStatistics stats = trackStatistics(*track);
  if (stats.pointCount > 0) {
    const bool timed = stats.timed;
    const std::string noTime = style.dashForMissing ? kNoValue : "";
    add(20, 2, N_("Start time"), timed ? formatLocalTime(stats.startSecond) : noTime);
    add(21, 2, N_("Stop time"), timed ? formatLocalTime(stats.stopSecond) : noTime);
    const bool elevated = stats.effort.elevated;
    // Heights taken from the elevation model: how many of the points have one.
    if (track->modelElevationCount() > 0)
      add(19, 2, N_("Height (from elevation data)"),
          std::to_string(track->modelElevationCount()) + " / " + std::to_string(stats.pointCount));
    add(22, 2, N_("Min. height"), elevated ? height(stats.minElevation) : kNoValue);
    add(23, 2, N_("Max. height"), elevated ? height(stats.maxElevation) : kNoValue);
    // A speed needs a step between two timed points.
    const bool speeds = style.dashForMissing ? stats.speeds : timed;
    add(24, 2, units.pace ? N_("Slowest pace") : N_("Min. speed"),
        speeds ? speed(stats.minSpeed) : kNoValue);
    add(25, 2, units.pace ? N_("Fastest pace") : N_("Max. speed"),
        speeds ? speed(stats.maxSpeed) : kNoValue);
    add(26, 2, N_("Duration"), timed ? formatDuration(stats.seconds) : kNoValue);
    add(27, 2, N_("Distance"), distance(stats.metres));
    add(28, 2, N_("Average"), timed ? speed(stats.averageSpeed) : kNoValue);
    add(29, 2, N_("Points"), std::to_string(stats.pointCount));
    addEffort(37, 2, stats.effort, timed, 0);
  }

  add(3, -1, N_("A-B analyses"), "");
  add(30, 3, N_("Point A"), markText(*track, markA));
  add(31, 3, N_("Point B"), markText(*track, markB));
  if (validMark(*track, markA) && validMark(*track, markB)) {
    const SectionStatistics section = sectionStatistics(*track, markA, markB);
    const bool timed = section.timed;
    add(32, 3, N_("Duration"), timed ? formatDuration(section.seconds) : kNoValue);
    add(33, 3, N_("Distance"), distance(section.metres));
    add(34, 3, N_("Average"), timed ? speed(section.averageSpeed) : kNoValue);
    add(35, 3, N_("Points"), std::to_string(section.end - section.begin + 1));
    add(36, 3, N_("Direct"), distance(section.directMetres));
    addEffort(53, 3, section.effort, timed, kSectionSensorRowOffset);
  }
  return rows;
}
