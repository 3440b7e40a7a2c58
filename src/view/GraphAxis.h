// SPDX-License-Identifier: GPL-3.0-or-later
// The axes of the statistics graph: where each point lies along the chosen
// x-axis (point number, distance, elapsed time, clock time), the point a
// click picks through that axis, and the labelled ticks of both axes in
// round steps with their units. Plain arithmetic: no drawing, no window.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "view/Units.h"

class Track;

namespace GraphAxis {

// The x-axes, in the order of the graph's axis selector.
enum Kind : int {
  kDistance = 0,  // metres along the track (no distance across a segment gap)
  kElapsed = 1,   // seconds since the first point with a time
  kClock = 2,     // the points' own time of day, local time
  kPoints = 3,    // the point number
};
constexpr int kKindCount = 4;
constexpr int kDefaultKind = kDistance;

// The axis a track is drawn on when `wanted` is asked for: the time axes need
// at least one point with a time, else the distance axis stands in.
int effectiveKind(const Track& track, int wanted);

// The position of every point along axis `kind` (as effectiveKind gives it);
// NaN for a point without a time on a time axis. The clock axis holds the
// seconds since the epoch.
void positions(const Track& track, int kind, std::vector<double>& out);

// Smallest and largest finite position; span is max(maximum - minimum, a
// tiny width), so that a single position lies at the left edge.
struct Extent {
  double minimum = 0;
  double maximum = 0;
  double span = 1;
};
Extent extentOf(const std::vector<double>& positions);

// The plot's rectangle inside the graph, in graph pixels: the margins around
// it hold the axes' labels, the series and the cursor stay inside it.
struct Plot {
  double left = 0;
  double top = 0;
  double right = 1;
  double bottom = 1;
};

// Graph x of a position on a `width` wide graph with `inset` pixels of margin.
double pixelX(double position, const Extent& extent, double width, double inset);
// Graph x of a position in `plot`: the extent runs from its left to its right.
double pixelX(double position, const Extent& extent, const Plot& plot);

// The point a click at graph x `localX` picks: the one whose position lies
// nearest to the position under the click (the later one of two equally
// near); clicks beyond the insets pick the ends. -1 when no position is finite.
int pickPoint(const std::vector<double>& positions, const Extent& extent, double localX,
              double width, double inset);
// The same for a click at graph x `localX` on `plot` (the inverse of pixelX).
int pickPoint(const std::vector<double>& positions, const Extent& extent, double localX,
              const Plot& plot);

// A round step for a range of `span` with room for about `maxTicks` ticks:
// 1, 2 or 5 times a power of ten.
double roundStep(double span, double maxTicks);

// A round step of time in seconds: 1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15,
// 30 min, 1, 2, 3, 6, 12 h, then whole days in 1/2/5 steps.
double timeStep(double span, double maxTicks);

// One tick: its position on the axis and its label.
struct Tick {
  double value = 0;
  std::string text;
};

// Ticks of the x-axis `kind` from `minimum` to `maximum`, about one per
// `spacing` of `pixels`. Distance: "0 km", "2.5 km" (metres, "200 m", below
// 2 km); elapsed time "0:30" (h:mm, with ":ss" for steps below a minute);
// clock time "07:30" in the local time zone, at round local times; on a clock
// axis that crosses midnight the tick at each local midnight names the day
// ("2 Jun") instead of "00:00".
// In `system` the distance is in its long unit from two of them on, below in
// its height unit ("1 mi", "500 ft").
std::vector<Tick> xTicks(int kind, double minimum, double maximum, double pixels,
                         double spacing = 80, const std::string& decimalPoint = ".",
                         UnitSystem system = UnitSystem::Metric);

// Ticks of a value axis from `minimum` to `maximum` over `pixels`, about one
// per `spacing`, each labelled with `unit` ("352 m", "12.5 km/h").
std::vector<Tick> valueTicks(double minimum, double maximum, double pixels, const char* unit,
                             double spacing = 26, const std::string& decimalPoint = ".");

// "h:mm" or "h:mm:ss" for a number of seconds (negative with a sign).
std::string elapsedText(double seconds, bool withSeconds);
// "hh:mm" or "hh:mm:ss" of the local time of the epoch seconds `seconds`.
std::string clockText(double seconds, bool withSeconds);
// The local date of the epoch seconds `seconds`, day and month ("2 Jun",
// the month's name as the time locale writes it).
std::string dateText(double seconds);

}  // namespace GraphAxis
