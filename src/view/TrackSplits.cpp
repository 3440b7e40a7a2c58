// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/TrackSplits.h"

#include <algorithm>
#include <cmath>

#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "view/gpsmath.h"

namespace {

// A split's end on the step from point p to point q, `fraction` of its way
// from p.
struct Boundary {
  // Each flag tells whether the figure after it holds; without the flag the figure stays 0 and
  // must not be used.
  bool timed = false;
  double second = 0;
  bool elevated = false;
  double height = 0;
};

Boundary atPoint(const Track& track, size_t index) {
  const WayPoint* point = track.getWayPoint(static_cast<long>(index));
  Boundary b;
  b.timed = point->hasTime();
  // Dividing as a double keeps the fraction of a second: 1500 ms become 1.5.
  if (b.timed) b.second = static_cast<double>(point->getMilliseconds()) / 1000;
  b.elevated = track.hasElevation(index);
  if (b.elevated) b.height = point->getElevation();
  return b;
}

// Time needs both ends, since one stamp alone says nothing about a place between them. Height is
// interpolated when both ends have one, so 100 m and 110 m at fraction 0.25 give 102.5 m, and
// otherwise is taken from the end that has it.
Boundary between(const Track& track, size_t p, size_t q, double fraction) {
  const Boundary a = atPoint(track, p);
  const Boundary b = atPoint(track, q);
  Boundary at;
  at.timed = a.timed && b.timed;
  if (at.timed) at.second = a.second + (b.second - a.second) * fraction;
  at.elevated = a.elevated || b.elevated;
  if (a.elevated && b.elevated) {
    at.height = a.height + (b.height - a.height) * fraction;
  } else if (at.elevated) {
    at.height = a.elevated ? a.height : b.height;
  }
  return at;
}

// One split being gathered.
class SplitBuilder {
 public:
  // The starting boundary's height goes in first, so that the climb from the boundary to the first
  // point after it counts for this split.
  void start(int number, double startMetres, const Boundary& from) {
    mSplit = Split();
    mSplit.number = number;
    mSplit.startMetres = startMetres;
    mFrom = from;
    mHeights.clear();
    mHeartRateSum = 0;
    addHeight(from);
  }
  // A point of the split; `height` false for its first, whose height
  // start() took.
  void addPoint(const Track& track, size_t index, bool height = true) {
    if (height) addHeight(atPoint(track, index));
    double value = 0;
    // A point without a heart rate leaves both sum and count alone, so the mean is over the
    // measured points only.
    if (track.getSensorValue(Sensor::HeartRate, index, value)) {
      mHeartRateSum += value;
      ++mSplit.heartRateCount;
    }
  }
  // A new segment starts: the climb so far is counted on its own.
  void breakSegment() { countClimb(); }
  // The end height must be added before the climb is counted, or the stretch from the last point
  // to the boundary would be missing. Seconds run from boundary to boundary, so a pause between
  // segments is included.
  Split finish(double endMetres, const Boundary& to) {
    addHeight(to);
    countClimb();
    mSplit.metres = endMetres - mSplit.startMetres;
    mSplit.timed = mFrom.timed && to.timed;
    if (mSplit.timed) {
      mSplit.seconds = to.second - mFrom.second;
      // Metres per second times 3.6 are km/h: 1000 m in 300 s give 12. When no time passed, the
      // speed keeps its default.
      if (mSplit.seconds > 0) mSplit.speed = mSplit.metres * 3.6 / mSplit.seconds;
    }
    if (mSplit.heartRateCount > 0)
      mSplit.heartRate = mHeartRateSum / static_cast<double>(mSplit.heartRateCount);
    return mSplit;
  }

 private:
  void addHeight(const Boundary& b) {
    if (!b.elevated) return;
    mHeights.push_back(b.height);
    mSplit.elevated = true;
  }
  // Adds the climb of the gathered heights to the split and empties the list, so that the next
  // segment starts afresh and the height difference across the break counts as neither ascent nor
  // descent.
  void countClimb() {
    double ascent = 0, descent = 0;
    climbOf(mHeights.data(), mHeights.size(), ascent, descent);
    mSplit.ascent += ascent;
    mSplit.descent += descent;
    mHeights.clear();
  }
  Split mSplit;
  Boundary mFrom;
  std::vector<double> mHeights;
  double mHeartRateSum = 0;
};

}  // namespace

// Walks the points once, with `way` the metres up to the previous point and `next` the metres at
// which the current split ends. The ends may come in either order.
std::vector<Split> trackSplits(const Track& track, long begin, long end, double splitMetres) {
  std::vector<Split> splits;
  const long count = static_cast<long>(track.getWayPointCount());
  if (begin > end) std::swap(begin, end);
  // Written as a negation so that a NaN length is refused too. An empty track also ends here, as
  // no `end` is below a count of 0.
  if (!(splitMetres > 0) || begin < 0 || end >= count) return splits;
  // A rest shorter than this is rounding, not a split.
  const double tiny = splitMetres * 1e-9;
  SplitBuilder builder;
  builder.start(1, 0, atPoint(track, static_cast<size_t>(begin)));
  builder.addPoint(track, static_cast<size_t>(begin), false);
  double way = 0;
  double next = splitMetres;
  for (long i = begin + 1; i <= end; ++i) {
    const size_t index = static_cast<size_t>(i);
    // The gap between segments adds no metres: `way` stays as it is, and the split goes on with
    // the new segment's first point.
    if (!track.continuesSegment(index)) {
      builder.breakSegment();
      builder.addPoint(track, index);
      continue;
    }
    const double step = gpsmath::pointDistance(track.getWayPoint(i - 1), track.getWayPoint(i));
    // One long step can end several splits: with splits of 1000 m, 900 m behind and a step of 2500
    // m, they end at fractions 0.04, 0.44 and 0.84 of the step. The check for a positive step also
    // guards the division below.
    while (step > 0 && next <= way + step + tiny) {
      // The `tiny` allowance can let `next` lie a hair beyond the step's end, so the fraction is
      // capped at 1.
      const double fraction = std::min(1.0, (next - way) / step);
      const Boundary at = between(track, index - 1, index, fraction);
      splits.push_back(builder.finish(next, at));
      builder.start(static_cast<int>(splits.size()) + 1, next, at);
      // Multiplied from the count instead of added up, so that rounding does not grow over many
      // splits.
      next = splitMetres * static_cast<double>(splits.size() + 1);
    }
    way += step;
    // Added only after the splits ending on this step are finished, so the point belongs to the
    // split that is open at its place.
    builder.addPoint(track, index);
  }
  if (splits.empty() && way <= tiny) return splits;  // no way, no split
  // Equals the end of the last full split. After 2500 m in splits of 1000 m it is 2000, and the
  // remaining 500 m become a third, shorter split.
  const double startOfRest = splits.empty() ? 0.0 : splits.back().startMetres + splitMetres;
  if (splits.empty() || way - startOfRest > tiny)
    splits.push_back(builder.finish(way, atPoint(track, static_cast<size_t>(end))));
  else if (!splits.empty() && track.getSensorValueCount(Sensor::HeartRate) > 0) {
    // The last point lies on the last split's end; its heart rate is the last split's.
    double value = 0;
    Split& last = splits.back();
    if (track.getSensorValue(Sensor::HeartRate, static_cast<size_t>(end), value) && end > begin) {
      // The last point went into the split just started, which is dropped, so its value is worked
      // into the finished mean: 140 over 4 points and a new 150 give 142 over 5.
      last.heartRate = (last.heartRate * static_cast<double>(last.heartRateCount) + value) /
                       static_cast<double>(last.heartRateCount + 1);
      ++last.heartRateCount;
    }
  }
  return splits;
}

namespace {

// A waypoint's name as gpsbabel gives a lap: "LAP" and digits.
bool lapName(const std::string& name) {
  const std::string prefix = "WP: LAP";
  // The prefix alone is refused, as at least one digit must follow it.
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  return std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<long> lapStarts(const Gpx& gpx, const Track& track) {
  std::vector<long> starts;
  if (track.kind() == TrackKind::Waypoint) return starts;  // a lap waypoint has no laps
  const long count = static_cast<long>(track.getWayPointCount());
  for (size_t t = 0; t < gpx.getTrackCount(); ++t) {
    const Track* lap = gpx.getTrack(static_cast<long>(t));
    // Only a waypoint track of a single point, named as a lap, marks a lap.
    if (!lap || lap == &track || lap->kind() != TrackKind::Waypoint ||
        lap->getWayPointCount() != 1 || !lapName(lap->getTrackName()))
      continue;
    const WayPoint* mark = lap->getWayPoint(0);
    if (!mark->hasTime()) continue;
    const int64_t at = mark->getMilliseconds();
    // The lap starts at the first timed point at or after the mark. A mark later than all timed
    // points adds no start.
    for (long i = 0; i < count; ++i) {
      const WayPoint* point = track.getWayPoint(i);
      if (point->hasTime() && point->getMilliseconds() >= at) {
        starts.push_back(i);
        break;
      }
    }
  }
  // Marks may stand in any order in the document, and two of them can fall on the same point, so
  // the starts are put in ascending order without repeats, as lapSplits pairs each with the next.
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

std::vector<Split> lapSplits(const Track& track, const std::vector<long>& starts) {
  std::vector<Split> laps;
  const long count = static_cast<long>(track.getWayPointCount());
  double way = 0;
  for (size_t i = 0; i < starts.size(); ++i) {
    const long begin = starts[i];
    // Neighbouring laps share a point, so the step leading to the next start is measured in this
    // lap. The last lap runs to the track's end.
    const long end = i + 1 < starts.size() ? starts[i + 1] : count - 1;
    if (begin < 0 || begin >= count || end < begin) continue;
    // One split as long as the lap: its figures, numbered as the lap.
    const double metres = gpsmath::trackDistance(&track, begin, end);
    // At twice the lap's length no split ends inside it, so the whole lap comes back as one. A lap
    // of 0 m asks for 1 m instead, because a length of 0 is refused.
    std::vector<Split> whole = trackSplits(track, begin, end, metres > 0 ? metres * 2 : 1);
    Split lap = whole.empty() ? Split() : whole.front();
    if (whole.empty()) {
      // A lap without way (standing): its time still counts.
      const Boundary from = atPoint(track, static_cast<size_t>(begin));
      const Boundary to = atPoint(track, static_cast<size_t>(end));
      lap.timed = from.timed && to.timed;
      if (lap.timed) lap.seconds = to.second - from.second;
    }
    // The next lap's first point is its own: the heart rate of this lap's points before it.
    const long last = i + 1 < starts.size() ? end - 1 : end;
    // Counted anew, because the split's own mean includes the end point shared with the next lap.
    double sum = 0;
    lap.heartRateCount = 0;
    for (long p = begin; p <= last; ++p) {
      double value = 0;
      if (!track.getSensorValue(Sensor::HeartRate, static_cast<size_t>(p), value)) continue;
      sum += value;
      ++lap.heartRateCount;
    }
    lap.heartRate = lap.heartRateCount > 0 ? sum / static_cast<double>(lap.heartRateCount) : 0;
    lap.number = static_cast<int>(laps.size()) + 1;
    // Laps are laid end to end from the first lap's start, so metres before that start are not
    // included.
    lap.startMetres = way;
    lap.metres = metres;
    way += metres;
    laps.push_back(lap);
  }
  return laps;
}

SplitRow splitRow(const Split& split, const DisplayStyle& style) {
  const char* none = "-";
  const Units& units = style.units;
  SplitRow row;
  row.number = std::to_string(split.number);
  // The distance shown is where the split ends, not its length: the third split of 1000 m shows
  // 3000 m in the chosen units.
  row.distance = formatDistance(split.startMetres + split.metres, 2, units.system,
                                style.decimalPoint);
  row.time = split.timed ? formatDuration(std::lround(split.seconds)) : none;
  // Without a positive duration no speed was worked out, so a dash stands there instead of a
  // misleading number.
  row.speed = split.timed && split.seconds > 0 ? formatSpeed(split.speed, 1, units,
                                                             style.decimalPoint)
                                               : none;
  row.ascent = split.elevated ? formatHeight(split.ascent, 0, units.system, style.decimalPoint)
                              : none;
  row.descent = split.elevated ? formatHeight(split.descent, 0, units.system, style.decimalPoint)
                               : none;
  row.heartRate = split.heartRateCount > 0 ? formatDecimal(split.heartRate, 0, " bpm") : none;
  return row;
}

// One unit of distance in the given system makes one split.
double defaultSplitMetres(UnitSystem system) { return distanceUnitMetres(system); }
