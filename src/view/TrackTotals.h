// SPDX-License-Identifier: GPL-3.0-or-later
// The totals over a set of tracks: how many, their distance, duration,
// moving time, ascent and descent, each track counted with the figures of
// trackStatistics (the information tree's), and the rows that show them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "view/TrackAnalysis.h"

class Gpx;
class Track;

struct TrackTotals {
  size_t tracks = 0;           // tracks and routes counted
  size_t points = 0;
  double metres = 0;           // sum of each track's distance (TrackStatistics::metres)
  size_t timedTracks = 0;      // tracks with a valid time stamp
  long seconds = 0;            // sum of the timed tracks' durations
  double movingSeconds = 0;    // sum of the timed tracks' moving time
  size_t elevatedTracks = 0;   // tracks with an elevation
  double ascent = 0;           // metres, sum over the elevated tracks
  double descent = 0;          // metres, positive

  // Counts one track with its figures.
  void add(const TrackStatistics& stats);
  TrackTotals& operator+=(const TrackTotals& other);
};

// True for the tracks the totals count: tracks and routes; a file's
// waypoints (one-point tracks of kind Waypoint) are places, not tracks.
bool countsInTotals(const Track& track);

// The totals of one track (trackStatistics), counted or not by
// countsInTotals.
TrackTotals trackTotals(const Track& track);
// The totals of the tracks of `gpx` that countsInTotals.
TrackTotals trackTotals(const Gpx& gpx);
// The totals of `tracks` (null entries and waypoints are left out).
TrackTotals trackTotals(const std::vector<const Track*>& tracks);

// The rows of the totals, in the information tree's formats: the section
// "All shown tracks" (id kTotalsSectionRow, parent -1), then under it 70
// "Tracks", 71 "Distance", 72 "Duration", 73 "Moving time", 74 "Ascent",
// 75 "Descent". Durations read "-" when no track has a time stamp, ascent
// and descent when none has an elevation.
constexpr int kTotalsSectionRow = 4;
constexpr int kTotalsFirstRow = 70;
std::vector<InfoRow> totalsRows(const TrackTotals& totals,
                                const DisplayStyle& style = DisplayStyle());
