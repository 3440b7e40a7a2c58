// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/TrackTotals.h"

#include <cmath>
#include <string>
#include <vector>

#include "gpx/Gpx.h"
#include "gpx/Track.h"

namespace {

// The value of a row without a figure, as in the information tree.
const char* const kNoValue = "-";

}  // namespace

// Points and distance add up for every track, but the time and climb sums take in only tracks with
// those figures, each with a count beside it. A new field has to be added here and in operator+=
// alike, or the totals of several tracks lose it.
void TrackTotals::add(const TrackStatistics& stats) {
  ++tracks;
  points += stats.pointCount;
  metres += stats.metres;
  if (stats.timed) {
    ++timedTracks;
    seconds += stats.seconds;
    movingSeconds += stats.effort.movingSeconds;
  }
  if (stats.effort.elevated) {
    ++elevatedTracks;
    ascent += stats.effort.ascent;
    descent += stats.effort.descent;
  }
}

TrackTotals& TrackTotals::operator+=(const TrackTotals& other) {
  tracks += other.tracks;
  points += other.points;
  metres += other.metres;
  timedTracks += other.timedTracks;
  seconds += other.seconds;
  movingSeconds += other.movingSeconds;
  elevatedTracks += other.elevatedTracks;
  ascent += other.ascent;
  descent += other.descent;
  return *this;
}

bool countsInTotals(const Track& track) { return track.kind() != TrackKind::Waypoint; }

TrackTotals trackTotals(const Track& track) {
  TrackTotals totals;
  // A waypoint leaves the totals at zero, so merging them changes nothing and the two overloads
  // below need no filter of their own.
  if (countsInTotals(track)) totals.add(trackStatistics(track));
  return totals;
}

TrackTotals trackTotals(const Gpx& gpx) {
  TrackTotals totals;
  for (size_t t = 0; t < gpx.getTrackCount(); ++t)
    totals += trackTotals(*gpx.getTrack(static_cast<long>(t)));
  return totals;
}

TrackTotals trackTotals(const std::vector<const Track*>& tracks) {
  TrackTotals totals;
  // A track listed twice is counted twice.
  for (const Track* track : tracks)
    if (track) totals += trackTotals(*track);
  return totals;
}

std::vector<InfoRow> totalsRows(const TrackTotals& totals, const DisplayStyle& style) {
  const Translator tr = style.tr ? style.tr : untranslated;
  auto decimal = [&style](double value, int precision, const char* unit) {
    return formatDecimal(value, precision, unit, style.decimalPoint);
  };
  // The counts decide, not the sums: a flat track with heights shows an ascent of 0 m, one without
  // heights a dash.
  const bool timed = totals.timedTracks > 0;
  const bool elevated = totals.elevatedTracks > 0;
  const int parent = kTotalsSectionRow;
  const int id = kTotalsFirstRow;
  // Moving time stays fractional until here and is rounded once: two tracks of 10.4 s make 20.8,
  // rounded to 21, where rounding each first would give 20.
  return {
      {parent, -1, tr(N_("All shown tracks")), ""},
      {id, parent, tr(N_("Tracks")), std::to_string(totals.tracks)},
      {id + 1, parent, tr(N_("Distance")), decimal(totals.metres / 1000, 2, " km")},
      {id + 2, parent, tr(N_("Duration")), timed ? formatDuration(totals.seconds) : kNoValue},
      {id + 3, parent, tr(N_("Moving time")),
       timed ? formatDuration(std::lround(totals.movingSeconds)) : kNoValue},
      {id + 4, parent, tr(N_("Ascent")), elevated ? decimal(totals.ascent, 0, " m") : kNoValue},
      {id + 5, parent, tr(N_("Descent")), elevated ? decimal(totals.descent, 0, " m") : kNoValue},
  };
}
