// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/TrackList.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "view/TrackAnalysis.h"
#include "view/gpsmath.h"

// Turns the tracks of a file into list rows, orders the rows and formats them as cell texts.
// trackListEntries builds the rows in track order, sortTrackList reorders them in place, and
// trackListCells returns a row's texts in the order of the columns here. Each row carries its file
// and track index, so it can be traced to its track after sorting. trackListFigures bundles
// unsorted rows with totals and bounds.
const std::vector<TrackListColumn>& trackListColumns() {
  static const std::vector<TrackListColumn> kColumns = {
      {"", 44}, {N_("Track"), 110}, {N_("Date"), 78}, {N_("Distance"), 64}, {N_("File"), 100}};
  return kColumns;
}

std::vector<TrackListEntry> trackListEntries(const Gpx& gpx, int file, const std::string& path,
                                             const std::vector<char>& shown, Translator tr) {
  std::vector<TrackListEntry> entries;
  const std::string fileName = std::filesystem::u8path(path).filename().u8string();
  for (size_t i = 0; i < gpx.getTrackCount(); ++i) {
    const Track* track = gpx.getTrack(static_cast<long>(i));
    TrackListEntry entry;
    entry.file = file;
    entry.track = static_cast<int>(i);
    entry.place = track->kind() == TrackKind::Waypoint;
    entry.name = entry.place ? track->getTrackName() : trackTitle(&gpx, *track, tr);
    // A waypoint is named "WP: name" as a track; the list names the place alone.
    if (entry.place && entry.name.rfind("WP: ", 0) == 0) entry.name = entry.name.substr(4);
    entry.fileName = fileName;
    entry.shown = i >= shown.size() || shown[i] != 0;
    // The first point with a time gives the start, even if earlier points lack one; with none,
    // startMs stays -1.
    for (size_t p = 0; p < track->getWayPointCount(); ++p) {
      const WayPoint* point = track->getWayPoint(static_cast<long>(p));
      if (point->hasTime()) {
        entry.startMs = point->getMilliseconds();
        break;
      }
    }
    const long count = static_cast<long>(track->getWayPointCount());
    // The last index is inclusive, and fewer than two points have no length.
    entry.metres = count > 1 ? gpsmath::trackDistance(track, 0, count - 1) : 0.0;
    entries.push_back(std::move(entry));
  }
  return entries;
}

void sortTrackList(std::vector<TrackListEntry>& entries, TrackListOrder order) {
  std::stable_sort(entries.begin(), entries.end(),
                   [order](const TrackListEntry& a, const TrackListEntry& b) {
                     // Tested before the order, so places stay last in all three.
                     if (a.place != b.place) return !a.place;
                     switch (order) {
                       // Untimed rows hold -1, which a plain comparison would put first.
                       case TrackListOrder::Date:
                         // Tracks without time after those with.
                         if ((a.startMs < 0) != (b.startMs < 0)) return a.startMs >= 0;
                         return a.startMs < b.startMs;
                       case TrackListOrder::Name: return a.name < b.name;
                       case TrackListOrder::Distance: return a.metres > b.metres;
                     }
                     return false;
                   });
}

std::vector<std::string> trackListCells(const TrackListEntry& entry,
                                        const std::string& decimalPoint) {
  std::string date = "-";
  if (entry.startMs >= 0) {
    // Whole seconds, read as UTC: 1714521600000 ms becomes 1714521600 s, shown as 2024-05-01
    // whatever the local time zone.
    const std::time_t seconds = static_cast<std::time_t>(entry.startMs / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    date = text;
  }
  const std::string distance = formatDecimal(entry.metres / 1000.0, 1, " km", decimalPoint);
  return {std::string(), entry.name, date, entry.place ? std::string() : distance,
          entry.fileName};
}

TrackListFigures trackListFigures(const Gpx& gpx, const std::string& path, Translator tr) {
  TrackListFigures figures;
  // The empty vector marks every track as shown, and the file index is 0 whichever file this is.
  figures.entries = trackListEntries(gpx, 0, path, {}, tr);
  // Index i means the same track in all three vectors; sorting the entries breaks that match,
  // after which entry.track is the index to use.
  for (size_t i = 0; i < gpx.getTrackCount(); ++i) {
    const Track& track = *gpx.getTrack(static_cast<long>(i));
    figures.totals.push_back(trackTotals(track));
    figures.bounds.push_back(trackProjectionBounds(track));
  }
  return figures;
}
