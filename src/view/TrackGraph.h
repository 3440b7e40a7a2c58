// SPDX-License-Identifier: GPL-3.0-or-later
// The arithmetic of the statistics graph below the track canvas: the values
// of every mode at a point, the series the graph draws from, their ranges,
// the pixel positions of the samples and the placement of the labels. Needs
// no cairo; GraphPainter draws from it.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "translation.h"
#include "view/GraphAxis.h"
#include "view/Units.h"

class Track;

// The note the graph shows instead of a speed series when the track has no
// speed anywhere (message id; the caller passes its translation).
constexpr const char* kNoSpeedNote = N_("No speeds: the track has no usable time stamps");

namespace TrackGraph {
// The graph's data, in the order of the data selector.
enum Mode : int {
  kHeight = 0,
  kSpeed = 1,
  kHeightSpeed = 2,  // height, with the speed on its own scale
  kGradient = 3,
  kHeartRate = 4,
  kCadence = 5,
  kPower = 6,
  kTemperature = 7,
};
constexpr int kModeCount = 8;
// The note shown instead of the series when the track has no value of `mode`
// (message id), null for the height, which every point has.
const char* missingNote(int mode);

constexpr double kInset = 12;  // pixels of margin on every side (more where value labels stand)

// The value of a point that has none: no speed ends there.
constexpr double kNoSpeed = std::numeric_limits<double>::quiet_NaN();

// The graph value of point `index`: mode 0 the elevation in metres, any other
// mode the speed in km/h of the step ending there (0 for index 0), kNoSpeed
// when the point starts a track segment or the step has no time
// (gpsmath::timeStep); such samples are left out of the series.
double valueAt(const Track& track, size_t index, int mode);

// "352 m" for mode 0, "12.3 km/h" for the speed modes, "4.5 %", "142 bpm",
// "85 rpm", "230 W", "18.5 °C" for the others, with `decimalPoint` as the
// separator; "-" for a value that is not finite.
// In `units` heights are in its height unit and speeds in its speed unit,
// or as a pace ("5:00 min/km").
std::string formatValue(double value, int mode, const std::string& decimalPoint = ".",
                        const Units& units = Units());
// The unit of a mode's values as formatValue writes it (" m", " km/h", ...);
// with `units` the height or speed unit of its system (never the pace: the
// graph's value axis is one of speeds).
const char* unitOf(int mode);
const char* unitOf(int mode, UnitSystem system);
// The factor from a mode's values (metres, km/h) to `system`'s units.
double unitScale(int mode, UnitSystem system);
// The way from the start as the cursor label and the distance axis give it:
// in the long distance unit from two of them on ("2.50 km", "1.38 mi"),
// below in the height unit ("850 m", "3281 ft").
std::string wayText(double metres, UnitSystem system, const std::string& decimalPoint = ".");

// The sensor value of point `index` for the modes from kHeartRate on; NaN
// where the point has none.
double sensorValue(const Track& track, size_t index, int mode);

// The gradient in percent at point `index`: the height difference over the
// distance from the point up to kGradientReach metres back to the point up
// to that far ahead, within the point's segment; NaN when those lie less than
// kGradientMinRun metres apart. Smooths the noise of single steps.
constexpr double kGradientReach = 25;
constexpr double kGradientMinRun = 10;
double gradientAt(const Track& track, size_t index);

// The values of a whole series (valueAt for every point, in one pass).
void seriesValues(const Track& track, int mode, std::vector<double>& out);

// True when some point of the track has a value of `mode`.
bool hasValues(const Track& track, int mode);

// What the graph's series take from every point of a track, for one mode and
// x-axis: all the graph needs besides its size. Made by the painter when the
// graph is drawn for a new track, mode or axis; made beforehand (on a worker
// thread, for a long track) and handed to TrackPainter::offerGraphSeries, it
// spares the drawing thread the passes over every point.
struct Series {
  const Track* track = nullptr;  // made for this track, its point count, mode and axis
  size_t points = 0;
  int mode = 0;
  int axis = 0;
  int axisKind = 0;               // GraphAxis::effectiveKind of `axis`
  std::vector<double> positions;  // every point along the x-axis
  std::vector<double> metres;     // every point's distance from the start
  std::vector<double> primary;    // the primary series' values
  std::vector<double> secondary;  // the speeds of the combined mode, else empty
  bool speedless = false;         // the track has no value of the mode: no series is drawn
  bool madeFor(const Track& t, int mode, int axis) const;
};
// Fills `out` for `track` in `mode` over `axis` (GraphAxis::Kind).
void makeSeries(const Track& track, int mode, int axis, Series& out);

// The cursor's figures: the graph's value there ("352 m", in mode 2 "352 m /
// 12.3 km/h"), then the distance from the start (`metres`), the time (time
// of day on the clock axis, elapsed time otherwise), and height, speed and
// heart rate where the point has them and the graph's value is not already
// one of them; joined by two spaces.
std::string cursorText(const Track& track, size_t index, int mode, int axis, double metres,
                       const std::string& decimalPoint = ".", const Units& units = Units());

// Vertical range of a series: span is max(1, maximum - minimum).
struct Range {
  double minimum = 0;
  double maximum = 0;
  double span = 1;
};
Range rangeOf(const double* values, size_t count);

// The plot of a `width` x `height` graph: kInset from every edge, more at
// the left (right) where value labels stand there, `leftLabels`
// (`rightLabels`) the widest of them in pixels, 0 for none. Such a margin
// holds the label, a gap and the tick mark, in whole pixels.
constexpr double kTickRoom = 10;
GraphAxis::Plot plotArea(double width, double height, double leftLabels = 0,
                         double rightLabels = 0);

// Sample positions of `count` samples spread over `plot`, and of a value of
// `range` in it (its minimum at the bottom, minimum + span at the top).
double sampleX(size_t index, size_t count, const GraphAxis::Plot& plot);
double sampleY(double value, const Range& range, const GraphAxis::Plot& plot);
// The same on a `width` x `height` graph without value labels (plotArea(width, height)).
double sampleX(size_t index, size_t count, double width);
double sampleY(double value, const Range& range, double height);
// The sample of `count` a click at graph x `localX` picks (the inverse of
// sampleX, rounding half up); the ends for clicks beyond the plot; -1
// without samples.
int sampleAt(size_t count, double localX, const GraphAxis::Plot& plot);

// A text's baseline position.
struct LabelPosition {
  double x = 0;
  double y = 0;
};

// The position drawStatLabel uses: x clamped into [4, max(4, W - w - 10)],
// y into [13, max(13, H - 5)].
LabelPosition clampLabel(LabelPosition at, double textWidth, double width, double height);

// The box a label of `textWidth` with its baseline at `at` covers: 3 pixels
// around the text, 12 above the baseline and 4 below it.
GraphAxis::Plot labelBox(LabelPosition at, double textWidth);

// Where the drawn lines of the series run: for every pixel column of the
// graph the highest and lowest y any line covers there.
class CurveColumns {
 public:
  explicit CurveColumns(size_t columns = 0);
  // A line from (x0, y0) to (x1, y1); a single point when both are equal.
  void addLine(double x0, double y0, double x1, double y1);
  // The columns of `box` (inclusive pixel ranges) in which a line runs within it.
  int covered(const GraphAxis::Plot& box) const;

 private:
  std::vector<float> mTop, mBottom;  // top > bottom: no line in the column
};

// The cursor label's baseline: beside the cursor line at `cursorX` (right of
// it when it fits inside the plot, else left of it), at the height where its
// box covers the fewest columns of `curve`, and among those the nearest to 6
// pixels above the sample at `cursorY`. The box stays inside the plot, so it
// never covers the value labels in the margins, and clear of `avoid` (the
// maximum label) where the plot leaves room.
LabelPosition cursorLabel(double cursorX, double cursorY, double textWidth,
                          const GraphAxis::Plot& plot, const GraphAxis::Plot& avoid,
                          const CurveColumns& curve);

}  // namespace TrackGraph
