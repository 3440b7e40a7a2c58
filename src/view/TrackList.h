// SPDX-License-Identifier: GPL-3.0-or-later
// The track list: one row per track of every shown file (waypoints apart, as
// "Places"), its columns and texts, and the orders it is sorted in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "translation.h"
#include "view/TrackTotals.h"
#include "view/ViewProjection.h"

class Gpx;

// A column of the list: its title (a message id) and width in pixels.
struct TrackListColumn {
  const char* title;
  int width;
};
// The check box and colour (drawn by the list), name, date, distance, file.
const std::vector<TrackListColumn>& trackListColumns();

// One track of a shown file.
struct TrackListEntry {
  int file = 0;                 // index of its file among those shown
  int track = 0;                // index of the track in its file
  std::string name;             // as the track box names it
  std::string fileName;         // its file's name, without the folder
  int64_t startMs = -1;         // its first time stamp (ms since the epoch), -1 for none
  double metres = 0;            // its length
  bool shown = true;            // its check box
  bool place = false;           // a waypoint of the file: listed under "Places"
};

// The rows of `gpx`, the `file`-th file shown, at `path`; `shown` per track
// (missing ones count as shown).
std::vector<TrackListEntry> trackListEntries(const Gpx& gpx, int file, const std::string& path,
                                             const std::vector<char>& shown,
                                             Translator tr = untranslated);

// What the list, the totals and the view take from each track of a file,
// worked out once (for a file that joins, on the worker that read it).
struct TrackListFigures {
  std::vector<TrackListEntry> entries;   // trackListEntries, every track shown
  std::vector<TrackTotals> totals;       // trackTotals of each track
  std::vector<ProjectionBounds> bounds;  // trackProjectionBounds of each track
};
TrackListFigures trackListFigures(const Gpx& gpx, const std::string& path,
                                  Translator tr = untranslated);

enum class TrackListOrder { Date, Name, Distance };
// Sorts tracks by `order` (a tie, and a track without time for Date, keeps
// the files' order), places after the tracks.
void sortTrackList(std::vector<TrackListEntry>& entries, TrackListOrder order);

// The row's cells: none under the check box and colour, then name, date
// ("2024-05-01", "-" without time), distance ("12.3 km", none for a place) and file.
std::vector<std::string> trackListCells(const TrackListEntry& entry,
                                        const std::string& decimalPoint);
