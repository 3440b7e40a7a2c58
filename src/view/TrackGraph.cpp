// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/TrackGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gpx/Sensor.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "view/GraphAxis.h"
#include "view/TrackAnalysis.h"
#include "view/gpsmath.h"

namespace TrackGraph {

double sensorValue(const Track& track, size_t index, int mode) {
  // The sensor modes follow the order of the sensor kinds.
  const int slot = mode - kHeartRate;
  // valueAt passes on any mode from kHeartRate up, so this check keeps a mode beyond the sensors
  // from indexing past kSensors; it gives NaN instead.
  if (slot < 0 || slot >= static_cast<int>(kSensorCount)) return kNoSpeed;
  const Sensor sensor = kSensors[slot];
  double value = 0;
  // Both refusals give NaN, so the 0 that `value` starts with is not mistaken for a reading.
  if (!track.hasSensor(sensor) || !track.getSensorValue(sensor, index, value)) return kNoSpeed;
  return value;
}

// Walks outwards from the point, adding up steps until the next one would pass kGradientReach.
// With points 10 m apart each side reaches 20 m; a rise of 2 m over that 40 m run gives 5 %.
// seriesValues computes the same window in another way, so a change to the rule has to be made in
// both.
double gradientAt(const Track& track, size_t index) {
  const size_t n = track.getWayPointCount();
  if (index >= n) return kNoSpeed;
  auto point = [&](size_t i) { return track.getWayPoint(static_cast<long>(i)); };
  size_t back = index;
  double behind = 0;
  // The segment test comes before the step is measured, so the window does not reach into the
  // previous segment.
  while (back > 0 && track.continuesSegment(back)) {
    const double step = gpsmath::pointDistance(point(back - 1), point(back));
    if (behind + step > kGradientReach) break;
    behind += step;
    --back;
  }
  size_t ahead = index;
  double before = 0;
  while (ahead + 1 < n && track.continuesSegment(ahead + 1)) {
    const double step = gpsmath::pointDistance(point(ahead), point(ahead + 1));
    if (before + step > kGradientReach) break;
    before += step;
    ++ahead;
  }
  // The run is the way along the track, not the direct distance between the ends. The minimum
  // tested below also keeps the division from meeting a run of 0, as when the steps on both sides
  // are longer than the reach.
  const double run = behind + before;
  // A point without a height has no gradient to give or take.
  if (run < kGradientMinRun || !track.hasElevation(ahead) || !track.hasElevation(back))
    return kNoSpeed;
  return 100 * (point(ahead)->getElevation() - point(back)->getElevation()) / run;
}

// The tests run from the modes that need one point to the speed, which needs two. kHeightSpeed
// falls through to the speed, so callers that want its height ask for kHeight, as makeSeries and
// cursorText do.
double valueAt(const Track& track, size_t index, int mode) {
  // A point without <ele> has no height (not 0 m): the curve leaves it out.
  if (mode == kHeight)
    return track.hasElevation(index) ? track.getWayPoint(static_cast<long>(index))->getElevation()
                                     : kNoSpeed;
  if (mode == kGradient) return gradientAt(track, index);
  if (mode >= kHeartRate) return sensorValue(track, index, mode);
  // Also keeps `index - 1` below from wrapping around. This 0 is finite and looks like a real
  // speed, which is why hasValues starts at index 1 for the speed modes.
  if (index == 0) return 0;
  const WayPoint& p = *track.getWayPoint(static_cast<long>(index - 1));
  const WayPoint& q = *track.getWayPoint(static_cast<long>(index));
  double seconds = 0;
  // Only the verdict of timeStep matters here; the seconds it fills in are not used.
  if (!track.continuesSegment(index) || !gpsmath::timeStep(p, q, seconds)) return kNoSpeed;
  return gpsmath::segmentSpeedKmh(p, q);
}

void seriesValues(const Track& track, int mode, std::vector<double>& out) {
  const size_t n = track.getWayPointCount();
  out.resize(n);
  // Outside the gradient a value depends on the point and at most its predecessor, so calling
  // valueAt for each point stays a single pass.
  if (mode != kGradient) {
    for (size_t i = 0; i < n; ++i) out[i] = valueAt(track, i, mode);
    return;
  }
  // The gradient of every point with two moving ends: `metres` holds the
  // distance from the segment's start, the window [back, ahead] of each
  // point is the one gradientAt walks to.
  std::vector<double> metres(n);
  auto point = [&](size_t i) { return track.getWayPoint(static_cast<long>(i)); };
  // The sum restarts at 0 with every segment, so a difference of two entries is a distance only
  // when both lie in the same segment.
  for (size_t i = 0; i < n; ++i)
    metres[i] = i > 0 && track.continuesSegment(i)
                    ? metres[i - 1] + gpsmath::pointDistance(point(i - 1), point(i))
                    : 0;
  size_t back = 0, ahead = 0;
  for (size_t i = 0; i < n; ++i) {
    // Both ends jump to the start of a new segment; otherwise `back` would stay in the old one and
    // the differences would mix two separate sums.
    if (i == 0 || !track.continuesSegment(i)) back = ahead = i;
    while (back < i && metres[i] - metres[back] > kGradientReach) ++back;
    // Needed after a step longer than the reach: the window of the previous point then ended at
    // that point, one behind this one.
    if (ahead < i) ahead = i;
    // Neither end moves back within a segment, so the whole loop takes time linear in the points.
    // With points at 0, 10, 20, 30, 40 and 50 m, the one at 30 m gets the window from 10 to 50 m.
    while (ahead + 1 < n && track.continuesSegment(ahead + 1) &&
           metres[ahead + 1] - metres[i] <= kGradientReach)
      ++ahead;
    const double run = metres[ahead] - metres[back];
    out[i] = run < kGradientMinRun || !track.hasElevation(ahead) || !track.hasElevation(back)
                 ? kNoSpeed
                 : 100 * (point(ahead)->getElevation() - point(back)->getElevation()) / run;
  }
}

bool hasValues(const Track& track, int mode) {
  if (mode == kHeight || mode == kGradient) return track.getWayPointCount() > 0;
  // Sensor modes are answered by the track's own flag, without a scan. The upper bound protects
  // the index into kSensors.
  if (mode >= kHeartRate && mode - kHeartRate < static_cast<int>(kSensorCount))
    return track.hasSensor(kSensors[mode - kHeartRate]);
  const size_t first = mode == kSpeed || mode == kHeightSpeed ? 1 : 0;
  // Stops at the first finite speed, so the full length is scanned only when there is none.
  for (size_t i = first; i < track.getWayPointCount(); ++i)
    if (std::isfinite(valueAt(track, i, mode))) return true;
  return false;
}

// Compares the track's address and point count, not the points themselves. `axis` is the axis that
// was asked for, not the effective kind it led to.
bool Series::madeFor(const Track& t, int m, int a) const {
  return track == &t && points == t.getWayPointCount() && mode == m && axis == a;
}

void makeSeries(const Track& track, int mode, int axis, Series& out) {
  out.track = &track;
  out.points = track.getWayPointCount();
  out.mode = mode;
  out.axis = axis;
  // The kind used can differ from the requested axis, so both are stored: `axis` for madeFor,
  // `axisKind` for the positions.
  out.axisKind = GraphAxis::effectiveKind(track, axis);
  GraphAxis::positions(track, out.axisKind, out.positions);
  // On the distance axis the positions already are the metres, and copying them saves another pass
  // over the track.
  if (out.axisKind == GraphAxis::kDistance) {
    out.metres = out.positions;
  } else {
    GraphAxis::positions(track, GraphAxis::kDistance, out.metres);
  }
  // missingNote is null for height and gradient, so those modes are never speedless and hasValues
  // is not asked. In the combined mode a track without speeds is speedless even though its heights
  // are filled in below.
  out.speedless = missingNote(mode) != nullptr && !hasValues(track, mode);
  seriesValues(track, mode == kHeightSpeed ? kHeight : mode, out.primary);
  // `out` may still hold the speeds of an earlier mode.
  out.secondary.clear();
  if (mode == kHeightSpeed && !out.speedless) seriesValues(track, kSpeed, out.secondary);
}

const char* unitOf(int mode) {
  switch (mode) {
    case kHeight: return " m";
    case kGradient: return " %";
    case kHeartRate: return " bpm";
    case kCadence: return " rpm";
    case kPower: return " W";
    case kTemperature: return " °C";
    default: return " km/h";
  }
}

const char* unitOf(int mode, UnitSystem system) {
  switch (mode) {
    case kHeight: return heightUnitText(system);
    case kSpeed:
    case kHeightSpeed: return speedUnitText(system);
    // Gradient and sensor units are the same in every unit system.
    default: return unitOf(mode);
  }
}

double unitScale(int mode, UnitSystem system) {
  switch (mode) {
    // The unit's length in metres is turned into units per metre: for a foot of 0.3048 m, 100 m
    // becomes about 328.
    case kHeight: return 1 / heightUnitMetres(system);
    case kSpeed:
    case kHeightSpeed: return speedInUnit(1, system);
    default: return 1;
  }
}

// The limit itself already takes the long unit: in metric units 1999 m reads "1999 m" and 2000 m
// reads "2.00 km".
std::string wayText(double metres, UnitSystem system, const std::string& decimalPoint) {
  return metres >= 2 * distanceUnitMetres(system)
             ? formatDistance(metres, 2, system, decimalPoint)
             : formatHeight(metres, 0, system, decimalPoint);
}

std::string formatValue(double value, int mode, const std::string& decimalPoint,
                        const Units& units) {
  // Comes first so that a missing value reads "-" without a unit in every mode.
  if (!std::isfinite(value)) return "-";
  if (mode == kHeight) return formatHeight(value, 0, units.system, decimalPoint);
  if (mode == kSpeed || mode == kHeightSpeed) return formatSpeed(value, 1, units, decimalPoint);
  const int decimals = mode == kHeight || mode == kHeartRate || mode == kCadence || mode == kPower
                           ? 0
                           : 1;
  return formatDecimal(value, decimals, unitOf(mode), decimalPoint);
}

// The result is also a signal: makeSeries checks for missing values only in modes that have a
// note, so a new sensor mode needs its case here.
const char* missingNote(int mode) {
  switch (mode) {
    case kSpeed:
    case kHeightSpeed: return kNoSpeedNote;
    case kHeartRate: return N_("No heart rate in this track");
    case kCadence: return N_("No cadence in this track");
    case kPower: return N_("No power in this track");
    case kTemperature: return N_("No temperature in this track");
    default: return nullptr;
  }
}

std::string cursorText(const Track& track, size_t index, int mode, int axis, double metres,
                       const std::string& decimalPoint, const Units& units) {
  // The label's values at the point; the first point has no step before it,
  // so no speed ("-"), where the plot starts its line at 0.
  auto at = [&](int of) {
    return of == kSpeed && index == 0 ? kNoSpeed : valueAt(track, index, of);
  };
  const int primary = mode == kHeightSpeed ? kHeight : mode;
  std::string text = formatValue(at(primary), primary, decimalPoint, units);
  if (mode == kHeightSpeed) text += " / " + formatValue(at(kSpeed), kSpeed, decimalPoint, units);
  auto add = [&](const std::string& part) { text += "  " + part; };
  add(wayText(metres, units.system, decimalPoint));
  const WayPoint* point = track.getWayPoint(static_cast<long>(index));
  if (point->hasTime()) {
    if (GraphAxis::effectiveKind(track, axis) == GraphAxis::kClock) {
      add(GraphAxis::clockText(static_cast<double>(point->getSecond()), true));
    } else {
      // Elapsed time counts from the first point with a time stamp, which need not be point 0. The
      // search ends at the cursor's own point at the latest, giving 0 there.
      for (size_t i = 0; i < track.getWayPointCount(); ++i) {
        const WayPoint* first = track.getWayPoint(static_cast<long>(i));
        if (!first->hasTime()) continue;
        add(GraphAxis::elapsedText(static_cast<double>(point->getSecond() - first->getSecond()),
                                   true));
        break;
      }
    }
  }
  if (primary != kHeight)
    add(formatValue(valueAt(track, index, kHeight), kHeight, decimalPoint, units));
  const double speed = at(kSpeed);
  // In the combined mode `primary` is the height, so `mode` has to be tested too or the speed
  // would appear twice.
  if (primary != kSpeed && mode != kHeightSpeed && std::isfinite(speed))
    add(formatValue(speed, kSpeed, decimalPoint, units));
  const double heart = valueAt(track, index, kHeartRate);
  if (primary != kHeartRate && std::isfinite(heart)) add(formatValue(heart, kHeartRate, decimalPoint));
  return text;
}

// Without any finite value the defaults stay: 0 to 0 with a span of 1.
Range rangeOf(const double* values, size_t count) {
  Range range;
  bool first = true;
  for (size_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) continue;
    if (first) {
      range.minimum = range.maximum = values[i];
      first = false;
    }
    range.minimum = std::min(range.minimum, values[i]);
    range.maximum = std::max(range.maximum, values[i]);
  }
  // The floor of 1 keeps sampleY from dividing by 0 and small wobbles from filling the plot:
  // values from 100 to 100.4 use only the lower 40 % of its height.
  range.span = std::max(1.0, range.maximum - range.minimum);
  return range;
}

GraphAxis::Plot plotArea(double width, double height, double leftLabels, double rightLabels) {
  auto margin = [](double labels) {
    // A label 23.4 pixels wide gives 24 + 10 = 34 pixels; a very narrow one still gets kInset.
    return labels > 0 ? std::max(kInset, std::ceil(labels) + kTickRoom) : kInset;
  };
  GraphAxis::Plot plot;
  plot.left = margin(leftLabels);
  // Keeps the plot at least 1 pixel wide when the labels leave no room, so right stays beyond
  // left.
  plot.right = std::max(plot.left + 1, width - margin(rightLabels));
  plot.top = kInset;
  plot.bottom = std::max(plot.top + 1, height - kInset);
  return plot;
}

double sampleX(size_t index, size_t count, const GraphAxis::Plot& plot) {
  // A single sample would otherwise divide 0 by 0; it lands on the left edge.
  const double last = count > 1 ? static_cast<double>(count - 1) : 1.0;
  return (plot.right - plot.left) * static_cast<double>(index) / last + plot.left;
}

double sampleY(double value, const Range& range, const GraphAxis::Plot& plot) {
  // Pixel y grows downwards, hence the subtraction. With a range of 100 to 300 and a plot from 12
  // to 112, the value 150 lies at 112 - 50 * 100 / 200 = 87.
  return plot.bottom - (value - range.minimum) * (plot.bottom - plot.top) / range.span;
}

double sampleX(size_t index, size_t count, double width) {
  // Only left and right are read by the call below; top and bottom are fillers.
  const GraphAxis::Plot plot{kInset, kInset, width - kInset, width - kInset};
  return sampleX(index, count, plot);
}

double sampleY(double value, const Range& range, double height) {
  const GraphAxis::Plot plot{kInset, kInset, kInset + 1, height - kInset};
  return sampleY(value, range, plot);
}

// Assumes the even spacing of sampleX. With 5 samples between 12 and 112, x = 49 gives 1.48 and
// picks sample 1, x = 50 gives 1.52 and picks sample 2.
int sampleAt(size_t count, double localX, const GraphAxis::Plot& plot) {
  if (count == 0) return -1;
  const double fraction =
      std::clamp((localX - plot.left) / std::max(1.0, plot.right - plot.left), 0.0, 1.0);
  return static_cast<int>(std::lround(static_cast<double>(count - 1) * fraction));
}

LabelPosition clampLabel(LabelPosition at, double textWidth, double width, double height) {
  // std::clamp requires its lower bound not to exceed the upper one, which the inner max ensures
  // on a graph too small for the text.
  at.x = std::clamp(at.x, 4.0, std::max(4.0, width - textWidth - 10));
  at.y = std::clamp(at.y, 13.0, std::max(13.0, height - 5));
  return at;
}

GraphAxis::Plot labelBox(LabelPosition at, double textWidth) {
  // cursorLabel uses the same distances of 3, 12 and 4 pixels to keep this box inside the plot, so
  // they have to change together.
  return {at.x - 3, at.y - 12, at.x + textWidth + 3, at.y + 4};
}

// The extreme start values mark a column as empty (top above bottom in value) and let the first
// line replace both through plain min and max.
CurveColumns::CurveColumns(size_t columns)
    : mTop(columns, std::numeric_limits<float>::max()),
      mBottom(columns, std::numeric_limits<float>::lowest()) {}

void CurveColumns::addLine(double x0, double y0, double x1, double y1) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
      mTop.empty())
    return;
  // yAt clamps between x0 and x1 and the loop runs upwards, so the ends must be in order; each y
  // moves with its x.
  if (x1 < x0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const double columns = static_cast<double>(mTop.size());
  // Columns outside the graph are cut off; for a line wholly outside, the first column exceeds the
  // last and nothing is recorded.
  const double firstColumn = std::max(0.0, std::floor(x0));
  const double lastColumn = std::min(columns - 1, std::floor(x1));
  for (double c = firstColumn; c <= lastColumn; ++c) {
    // The line's y over the column [c, c + 1), clipped to the line's ends.
    auto yAt = [&](double x) {
      return x1 > x0 ? y0 + (y1 - y0) * (std::clamp(x, x0, x1) - x0) / (x1 - x0) : y0;
    };
    // A line from (2.5, 10) to (4.5, 30) marks 10 to 15 in column 2, 15 to 25 in column 3 and 25
    // to 30 in column 4.
    const double a = yAt(c), b = yAt(c + 1);
    const size_t i = static_cast<size_t>(c);
    mTop[i] = std::min(mTop[i], static_cast<float>(std::min(a, b)));
    mBottom[i] = std::max(mBottom[i], static_cast<float>(std::max(a, b)));
  }
}

int CurveColumns::covered(const GraphAxis::Plot& box) const {
  int count = 0;
  const double first = std::max(0.0, std::floor(box.left));
  const double last = std::min(static_cast<double>(mTop.size()) - 1, std::floor(box.right));
  for (double c = first; c <= last; ++c) {
    const size_t i = static_cast<size_t>(c);
    // The line is drawn 2 pixels wide: it covers 1 pixel either side.
    const double top = mTop[i], bottom = mBottom[i];
    // The first test skips empty columns. For a box whose bottom is 36, a line at y 37 still
    // counts and one at 38 does not.
    if (top <= bottom && top - 1 <= box.bottom && bottom + 1 >= box.top) ++count;
  }
  return count;
}

namespace {

bool overlaps(const GraphAxis::Plot& a, const GraphAxis::Plot& b) {
  // The comparisons are strict, so boxes that merely share an edge do not overlap.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// Tries every whole-pixel height on each possible side and keeps the cheapest position.
LabelPosition cursorLabel(double cursorX, double cursorY, double textWidth,
                          const GraphAxis::Plot& plot, const GraphAxis::Plot& avoid,
                          const CurveColumns& curve) {
  // Baselines whose box (12 above, 4 below) stays inside the plot.
  const double highest = plot.top + 12, lowest = std::max(highest, plot.bottom - 4);
  // Beside the line: right of it when the box fits inside the plot, else left
  // of it, else as far right as the plot allows.
  std::vector<double> xs;
  // The 7 pixels separate text and cursor line, the 3 are the box's border. With a text of 60 and
  // the plot's right edge at 188, a cursor at 100 fits (170), while one at 150 does not (220) and
  // needs the left side.
  if (cursorX + 7 + textWidth + 3 <= plot.right) xs.push_back(cursorX + 7);
  if (cursorX - 7 - textWidth - 3 >= plot.left) xs.push_back(cursorX - textWidth - 7);
  if (xs.empty())
    xs.push_back(std::max(plot.left + 3, std::min(cursorX + 7, plot.right - textWidth - 3)));
  // `lowest` is never above `highest`, even in a very flat plot, so this clamp is valid and the
  // loop below tries at least one height.
  const double wanted = std::clamp(cursorY - 6, highest, lowest);
  LabelPosition best{xs.front(), wanted};
  double bestCost = std::numeric_limits<double>::max();
  for (size_t side = 0; side < xs.size(); ++side) {
    // The small tolerance keeps rounding from dropping the last height.
    for (double y = highest; y <= lowest + 1e-9; y += 1) {
      const LabelPosition at{xs[side], y};
      const GraphAxis::Plot box = labelBox(at, textWidth);
      // Covering the curve costs most, then covering the maximum label, then
      // the distance from the sample and the side.
      const double cost = 1e6 * curve.covered(box) + (overlaps(box, avoid) ? 1e5 : 0) +
                          std::fabs(y - wanted) + 40.0 * static_cast<double>(side);
      // One covered column outweighs the overlap with `avoid`, and that outweighs any ordinary
      // pixel distance. With equal covering, the second side wins only if it is more than 40
      // pixels nearer to the wanted height. On a tie the first candidate stays: the earlier side,
      // then the higher position.
      if (cost < bestCost) {
        bestCost = cost;
        best = at;
      }
    }
  }
  return best;
}

}  // namespace TrackGraph
