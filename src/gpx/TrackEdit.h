// SPDX-License-Identifier: GPL-3.0-or-later
// The edits of a document's tracks as plain functions: each makes a new
// document from the old one (the old one stays as it is, so that what holds
// it, a worker or the undo history, is not disturbed). The points that stay
// keep every field, their sensor values and the bytes they were read from,
// so that a writer copies them as they were.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "translation.h"

class Gpx;
class Track;

enum class TrackEditKind {
  DeletePoint,    // point `first`
  DeleteSection,  // points `first` to `last`, both included
  Crop,           // everything but points `first` to `last`
  SplitSegment,   // a new segment begins at point `first`
  SplitTrack,     // a new track, after this one, begins at point `first`
  JoinNext,       // the next track (or `other`'s track `otherTrack`) is appended as segments
  Reverse,        // the points in the opposite order
  Rename,         // the track (or waypoint) is called `name`
  RemovePoints,   // the points `points` (ascending) go
};

// One edit of track `track` of a document.
struct TrackEdit {
  TrackEditKind kind = TrackEditKind::DeletePoint;
  int track = -1;
  size_t first = 0;
  size_t last = 0;
  std::string name;
  std::vector<size_t> points;
  // JoinNext from another document: its track `otherTrack` is appended, and
  // the next track of this document stays.
  std::shared_ptr<const Gpx> other;
  int otherTrack = -1;
};

// The document `gpx` with `edit` done, or null when the edit does not apply
// (a track or point out of range, a split at a segment's first point, a join
// of the last track, a crop of the whole track, nothing to remove, a name that
// is no change).
std::unique_ptr<Gpx> applyTrackEdit(const Gpx& gpx, const TrackEdit& edit);

// The number of points `edit` removes from its track (0 for the edits that
// remove none).
size_t removedPointCount(const Gpx& gpx, const TrackEdit& edit);

// The edit's name for the status line ("delete 1 point", "crop to A–B"),
// translated with `tr` and `ntr` (texts with a count).
std::string trackEditName(const Gpx& gpx, const TrackEdit& edit, Translator tr = untranslated,
                          PluralTranslator ntr = untranslatedPlural);

// Appends to `to` the points `order` of track `from` (indices of `from`, any
// order): a segment begins wherever two points that follow each other in
// `order` lay in different segments of `from`, so that the neighbours of
// points left out are joined. Source bytes go with the points when
// `withSource`.
void copyTrackPoints(const Track& from, const std::vector<size_t>& order, Track& to,
                     bool withSource = true);
