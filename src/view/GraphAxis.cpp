// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/GraphAxis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "view/TrackAnalysis.h"
#include "view/gpsmath.h"

namespace GraphAxis {

namespace {

// Places a track's points along a chosen x-axis, converts between those positions and pixels, and
// makes round, labelled ticks. positions() fills one value per way point, extentOf() reduces them
// to a range, and pixelX() and pickPoint() use that range in opposite directions, so both need the
// same extent and plot. Points without a time travel through as NaN and are skipped by the finite
// checks. xTicks() and valueTicks() choose a step from the range and the room, then leave the
// layout to ticksAt(). Clock labels depend on the local time zone of the process.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Lower limit of Extent::span, so that pixelX does not divide by zero when all positions coincide.
constexpr double kMinSpan = 1e-9;

bool anyTime(const Track& track) {
  for (size_t i = 0; i < track.getWayPointCount(); ++i)
    if (track.getWayPoint(static_cast<long>(i))->hasTime()) return true;
  return false;
}

// Decimals that show a step of 1, 2 or 5 times 10^n exactly.
int decimalsFor(double step) {
  // A step of 0.5 has the logarithm -0.3, floor -1, so one decimal; a step of 20 gives -1, raised
  // to 0. The small addend keeps 0.001 at three decimals if its logarithm comes out just below -3.
  return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
}

// Ticks at the multiples of `step` (shifted by `offset`) from minimum to maximum.
template <typename Text>
std::vector<Tick> ticksAt(double minimum, double maximum, double step, double offset, Text text) {
  std::vector<Tick> ticks;
  // Written as a negation so that a NaN step is refused too.
  if (!(step > 0) || !std::isfinite(minimum) || !std::isfinite(maximum)) return ticks;
  // The first multiple not below the minimum: from 12 with step 5 it is 15. The tolerance keeps a
  // tick that lies on the minimum when the division comes out slightly too high.
  const double first = std::ceil((minimum + offset) / step - 1e-9) * step - offset;
  // The limit bounds the number of ticks whatever the range. Each value is computed from k rather
  // than by repeated adding, so rounding errors do not build up.
  for (int k = 0; k < 1000; ++k) {
    const double value = first + k * step;
    if (value > maximum + step * 1e-9) break;
    ticks.push_back({value, text(value)});
  }
  return ticks;
}

// Seconds east of UTC of the local time zone at `seconds`.
long localOffset(double seconds) {
  const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
  std::tm local{};
  // Without a local time the offset is 0, which puts the ticks at round UTC times.
  if (!localtime_r(&t, &local)) return 0;
  return local.tm_gmtoff;
}

// The local date of the epoch seconds `seconds` as one number (year, day of
// the year); -1 when it has none.
long localDay(double seconds) {
  const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
  std::tm local{};
  if (!localtime_r(&t, &local)) return -1;
  // tm_yday goes up to 365, so a factor of 400 keeps the days of neighbouring years apart.
  return local.tm_year * 400L + local.tm_yday;
}

bool isLocalMidnight(double seconds) {
  // Rounds to the nearest second because a computed tick may lie a fraction below midnight, which
  // floor would turn into 23:59:59.
  const std::time_t t = static_cast<std::time_t>(std::llround(seconds));
  std::tm local{};
  if (!localtime_r(&t, &local)) return false;
  return local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
}

}  // namespace

std::string dateText(double seconds) {
  const std::time_t t = static_cast<std::time_t>(std::llround(seconds));
  std::tm local{};
  if (!localtime_r(&t, &local)) return "-";
  char text[32];
  if (std::strftime(text, sizeof text, "%e %b", &local) == 0) return "-";
  std::string date = text;
  // %e pads a single-digit day with a blank, " 2 Jun", which is removed here.
  date.erase(0, date.find_first_not_of(' '));
  return date;
}

int effectiveKind(const Track& track, int wanted) {
  // An unknown number, such as a stale setting, falls back to the default axis before any point is
  // looked at.
  if (wanted < 0 || wanted >= kKindCount) return kDefaultKind;
  if ((wanted == kElapsed || wanted == kClock) && !anyTime(track)) return kDistance;
  return wanted;
}

void positions(const Track& track, int kind, std::vector<double>& out) {
  const size_t n = track.getWayPointCount();
  // out[i] belongs to way point i, so an index from pickPoint is also the point's index in the
  // track.
  out.resize(n);
  switch (effectiveKind(track, kind)) {
    case kPoints:
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<double>(i);
      break;
    case kDistance: {
      double metres = 0;
      const WayPoint* previous = nullptr;
      for (size_t i = 0; i < n; ++i) {
        const WayPoint* point = track.getWayPoint(static_cast<long>(i));
        // Where continuesSegment is false nothing is added, so the point gets the same position as
        // the one before it.
        if (previous && track.continuesSegment(i)) metres += gpsmath::pointDistance(previous, point);
        out[i] = metres;
        previous = point;
      }
      break;
    }
    case kElapsed:
    case kClock: {
      const bool clock = effectiveKind(track, kind) == kClock;
      double start = kNaN;
      for (size_t i = 0; i < n; ++i) {
        const WayPoint* point = track.getWayPoint(static_cast<long>(i));
        if (!point->hasTime()) {
          out[i] = kNaN;
          continue;
        }
        const double seconds = static_cast<double>(point->getSecond()) +
                               static_cast<double>(point->getMillisecond()) / 1000;
        // Zero is the first point that has a time, not the earliest time; a later point with an
        // earlier time gets a negative position.
        if (!std::isfinite(start)) start = seconds;
        out[i] = clock ? seconds : seconds - start;
      }
      break;
    }
    default: break;
  }
}

Extent extentOf(const std::vector<double>& values) {
  Extent extent;
  bool first = true;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    // The first finite value sets both ends, as the default 0 would otherwise stretch a range of
    // epoch seconds back to zero. With no finite value both ends stay 0 and the span becomes
    // kMinSpan.
    if (first) {
      extent.minimum = extent.maximum = v;
      first = false;
    }
    extent.minimum = std::min(extent.minimum, v);
    extent.maximum = std::max(extent.maximum, v);
  }
  extent.span = std::max(kMinSpan, extent.maximum - extent.minimum);
  return extent;
}

double pixelX(double position, const Extent& extent, double width, double inset) {
  // Only left and right matter to the horizontal mapping; top and bottom are just filled in.
  return pixelX(position, extent, Plot{inset, inset, width - inset, width - inset});
}

double pixelX(double position, const Extent& extent, const Plot& plot) {
  // With an extent of 0 to 10 and a plot from 50 to 450, position 2.5 lands at 50 + 0.25 * 400 =
  // 150.
  return plot.left + (position - extent.minimum) / extent.span * (plot.right - plot.left);
}

int pickPoint(const std::vector<double>& values, const Extent& extent, double localX,
              double width, double inset) {
  return pickPoint(values, extent, localX, Plot{inset, inset, width - inset, width - inset});
}

int pickPoint(const std::vector<double>& values, const Extent& extent, double localX,
              const Plot& plot) {
  // The divisor is at least one pixel, so a plot squeezed to nothing does not divide by zero.
  const double fraction =
      std::clamp((localX - plot.left) / std::max(1.0, plot.right - plot.left), 0.0, 1.0);
  const double wanted = extent.minimum + fraction * (extent.maximum - extent.minimum);
  int best = -1;
  double bestDistance = 0;
  // Looks at every value because positions may hold NaN and clock times need not rise from point
  // to point.
  for (size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) continue;
    const double distance = std::fabs(values[i] - wanted);
    if (best < 0 || distance <= bestDistance) {
      best = static_cast<int>(i);
      bestDistance = distance;
    }
  }
  return best;
}

double roundStep(double span, double maxTicks) {
  if (!(span > 0) || !std::isfinite(span)) return 1;
  // The step is rounded up from the raw one, so the ticks do not get denser than asked: a span of
  // 23 with room for 8 gives 2.875 and a step of 5.
  const double raw = span / std::max(1.0, maxTicks);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // The tolerance lets a raw step that is only a rounding error above 2 still take 2 instead of 5.
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw * (1 - 1e-9)) return m * power;
  return 10 * power;
}

double timeStep(double span, double maxTicks) {
  static const double steps[] = {1,    2,    5,    10,   15,    30,    60,    120,   300,
                                 600,  900,  1800, 3600, 7200,  10800, 21600, 43200, 86400};
  if (!(span > 0) || !std::isfinite(span)) return 60;
  const double raw = span / std::max(1.0, maxTicks);
  // The table must stay in ascending order, since the first step that is large enough wins.
  for (double s : steps)
    if (s >= raw) return s;
  // Beyond a day the step is rounded in days: 10 days with room for 4 ticks gives 2.5, so 5 days.
  return 86400 * roundStep(raw / 86400, 1);
}

std::string elapsedText(double seconds, bool withSeconds) {
  // Rounding comes before the split into fields, so 59.6 seconds reads 0:01:00 and not 0:00:60.
  const long long total = std::llround(seconds);
  // The fields are taken from the absolute value, as division and remainder of a negative number
  // would put a minus sign in several of them.
  const long long a = total < 0 ? -total : total;
  char text[48];
  if (withSeconds) {
    std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld", total < 0 ? "-" : "", a / 3600,
                  a / 60 % 60, a % 60);
  } else {
    std::snprintf(text, sizeof text, "%s%lld:%02lld", total < 0 ? "-" : "", a / 3600, a / 60 % 60);
  }
  return text;
}

std::string clockText(double seconds, bool withSeconds) {
  const std::time_t t = static_cast<std::time_t>(std::llround(seconds));
  std::tm local{};
  if (!localtime_r(&t, &local)) return "-";
  char text[16];
  std::strftime(text, sizeof text, withSeconds ? "%H:%M:%S" : "%H:%M", &local);
  return text;
}

std::vector<Tick> xTicks(int kind, double minimum, double maximum, double pixels, double spacing,
                         const std::string& decimalPoint, UnitSystem system) {
  const double span = maximum - minimum;
  const double room = std::max(1.0, pixels / spacing);
  switch (kind) {
    case kDistance: {
      // The maximum decides, not the span, so all ticks of an axis share one unit.
      const bool km = maximum >= 2 * distanceUnitMetres(system);
      const double scale = km ? distanceUnitMetres(system) : heightUnitMetres(system);
      // The step is made round in the unit shown and then turned back into metres, the unit of the
      // positions. For 10 km with room for 8 ticks, 1.25 becomes 2, so a tick every 2000 m.
      const double step = roundStep(span / scale, room) * scale;
      const int decimals = km ? decimalsFor(step / scale) : 0;
      return ticksAt(minimum, maximum, step, 0, [&](double v) {
        // A value that is zero but for rounding is set to 0, which avoids a label like "-0".
        return formatDecimal(std::fabs(v) < step * 1e-6 ? 0.0 : v / scale, decimals,
                             km ? distanceUnitText(system) : heightUnitText(system),
                             decimalPoint);
      });
    }
    case kElapsed: {
      const double step = timeStep(span, room);
      return ticksAt(minimum, maximum, step, 0,
                     [&](double v) { return elapsedText(v, step < 60); });
    }
    case kClock: {
      const double step = timeStep(span, room);
      // Shifts the multiples to local time: in a zone 5:30 ahead of UTC, hourly ticks would
      // otherwise all stand at half past. The offset is taken once, at the start of the axis.
      const double offset = static_cast<double>(localOffset(minimum));
      // An axis that crosses midnight names the day at each midnight.
      const bool days = localDay(minimum) != localDay(maximum);
      return ticksAt(minimum, maximum, step, offset, [&](double v) {
        return days && isLocalMidnight(v) ? dateText(v) : clockText(v, step < 60);
      });
    }
    default: {
      // Point numbers, counted from 1 as the information tree counts them.
      const double step = std::max(1.0, roundStep(span, room));
      return ticksAt(minimum, maximum, step, 1, [](double v) {
        return formatDecimal(v + 1, 0, "");
      });
    }
  }
}

std::vector<Tick> valueTicks(double minimum, double maximum, double pixels, const char* unit,
                             double spacing, const std::string& decimalPoint) {
  // For 340 to 365 over 130 pixels at spacing 26 there is room for 5, so the step is 5. A flat
  // range gets step 1 and shows a tick only if its value is a whole number.
  const double step = roundStep(maximum - minimum, std::max(1.0, pixels / spacing));
  const int decimals = decimalsFor(step);
  return ticksAt(minimum, maximum, step, 0, [&](double v) {
    return formatDecimal(std::fabs(v) < step * 1e-6 ? 0.0 : v, decimals, unit, decimalPoint);
  });
}

}  // namespace GraphAxis
