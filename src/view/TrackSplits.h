// SPDX-License-Identifier: GPL-3.0-or-later
// The splits of a track or of a section of it: the way cut into pieces of
// one length (a kilometre, a mile), each with its time, speed, ascent,
// descent and average heart rate, as a runner's watch lists them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "view/TrackAnalysis.h"

class Gpx;
class Track;

struct Split {
  int number = 0;            // from 1
  double startMetres = 0;    // way along the track from the first point to its start
  double metres = 0;         // its length: the split length, the last one maybe less
  bool timed = false;        // both its ends have a time (see trackSplits)
  double seconds = 0;        // the time from its start to its end, to the millisecond
  double speed = 0;          // km/h, metres over seconds; 0 when not timed or no time passed
  bool elevated = false;     // some height lies in it
  double ascent = 0;         // metres, with the hysteresis of kClimbThreshold
  double descent = 0;
  size_t heartRateCount = 0; // its points with a heart rate
  double heartRate = 0;      // their average, bpm
};

// The splits of `splitMetres` (above 0) over points `begin` to `end` of
// `track` (valid indices in either order). The way is the great-circle way
// within the segments (the gap between two segments adds none, as in the
// figures). A split's ends lie on the steps where the way reaches a multiple
// of `splitMetres`; the time and height there are interpolated along the
// step by its way, and a split is timed when the points around both ends
// have time stamps. Its ascent and descent follow the heights of its points
// with the interpolated heights at its ends, each segment's part on its own.
// A point belongs to the split whose way it lies in (one on a split's end to
// the next split, the last point to the last split). The last split is the
// rest, when there is any; a section without way has no splits.
std::vector<Split> trackSplits(const Track& track, long begin, long end, double splitMetres);

// The laps a watch recorded, as they arrive from a FIT or TCX file through
// gpsbabel: a waypoint "LAP001", "LAP002", ... at the start of each lap, with
// its time. The points of `track` where laps start: for each lap waypoint of
// `gpx` with a time within the track's time stamps, the first point whose
// time is not before it; sorted, without repeats. Empty when the file has no
// laps, and for a waypoint.
std::vector<long> lapStarts(const Gpx& gpx, const Track& track);
// The laps of `track` from those starts: from each start to the next one,
// the last to the track's end (the points before the first start are left
// out), with the figures of a split (startMetres from the first lap's start;
// the heart rate of its points up to the next lap's first).
std::vector<Split> lapSplits(const Track& track, const std::vector<long>& starts);

// The rows of the splits page and of tarnvik-info: the split's number, the
// way at its end, its time, speed or pace, ascent, descent and average heart
// rate, in `style` ("-" for what it lacks).
struct SplitRow {
  std::string number;
  std::string distance;
  std::string time;
  std::string speed;
  std::string ascent;
  std::string descent;
  std::string heartRate;
};
SplitRow splitRow(const Split& split, const DisplayStyle& style);

// The default split length for `system`: one kilometre, mile or nautical mile.
double defaultSplitMetres(UnitSystem system);
