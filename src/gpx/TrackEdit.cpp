// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/TrackEdit.h"

#include <algorithm>
#include <numeric>

#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"

namespace {

// Carries out an edit by building a new document and leaving the given one as it was.
// applyTrackEdit turns the edit into lists of point indices, copies those points into one or two
// new tracks, and then puts them where the old track stood among copies of the others. A null
// result means that the edit does not apply or would change nothing. keptPoints decides what a
// removal leaves, both for the edit itself and for the count that trackEditName shows, so the two
// agree.
constexpr const char kWaypointPrefix[] = "WP: ";

// The segment of every point of `track`.
std::vector<size_t> segmentOfPoints(const Track& track) {
  std::vector<size_t> segment(track.getWayPointCount());
  size_t current = 0;
  for (size_t i = 0; i < segment.size(); ++i) {
    // Each point that does not continue its predecessor's segment raises the number: five points
    // with a break at 3 give 0, 0, 0, 1, 1.
    if (i > 0 && !track.continuesSegment(i)) ++current;
    segment[i] = current;
  }
  return segment;
}

// A copy of `from` with its name, kind, number and source element, no points.
void copyTrackHead(const Track& from, Track& to) {
  to.setTrackName(from.getTrackName());
  to.setKind(from.kind());
  // Set only when there is one, so a track without a number does not turn into one numbered 0.
  if (from.hasTrackNumber()) to.setTrackNumber(std::to_string(from.getTrackNumber()));
  to.setSourceElement(from.sourceElement());
  to.setPointsEdited(from.pointsEdited());
  to.setNameEdited(from.nameEdited());
}

std::unique_ptr<Track> copyTrack(const Track& from) {
  auto to = std::make_unique<Track>();
  copyTrackHead(from, *to);
  std::vector<size_t> all(from.getWayPointCount());
  std::iota(all.begin(), all.end(), size_t{0});
  copyTrackPoints(from, all, *to);
  return to;
}

// The points of `track` but those in [first, last].
std::vector<size_t> pointsOutside(size_t count, size_t first, size_t last) {
  std::vector<size_t> order;
  // Needs first <= last < count, which keptPoints checks before it calls; otherwise the unsigned
  // subtraction would wrap to a huge size.
  order.reserve(count - (last - first + 1));
  for (size_t i = 0; i < first; ++i) order.push_back(i);
  for (size_t i = last + 1; i < count; ++i) order.push_back(i);
  return order;
}

// Both ends are included, so the result holds at least one index and cannot describe an empty
// range; callers with an empty track must skip the copy themselves.
std::vector<size_t> pointsWithin(size_t first, size_t last) {
  std::vector<size_t> order(last - first + 1);
  std::iota(order.begin(), order.end(), first);
  return order;
}

// The points a removal keeps, or false when the edit removes nothing or is
// not one.
bool keptPoints(const Track& track, const TrackEdit& edit, std::vector<size_t>& order) {
  const size_t count = track.getWayPointCount();
  // A and B may come in either order, so sections and crops work on the sorted pair. DeletePoint
  // looks at edit.first alone.
  const size_t first = std::min(edit.first, edit.last);
  const size_t last = std::max(edit.first, edit.last);
  switch (edit.kind) {
    case TrackEditKind::DeletePoint:
      if (edit.first >= count) return false;
      order = pointsOutside(count, edit.first, edit.first);
      return true;
    case TrackEditKind::DeleteSection:
      if (last >= count) return false;
      order = pointsOutside(count, first, last);
      return true;
    case TrackEditKind::Crop:
      // A crop to the whole track would keep every point, so it counts as no edit.
      if (last >= count || (first == 0 && last + 1 == count)) return false;
      order = pointsWithin(first, last);
      return true;
    case TrackEditKind::RemovePoints: {
      if (edit.points.empty()) return false;
      order.clear();
      order.reserve(count);
      // Walks the points and the removal list side by side in one pass, so edit.points must be
      // ascending. Duplicates and indices past the end do no harm: with 6 points, {2, 2, 5, 9}
      // keeps 0, 1, 3, 4.
      size_t next = 0;
      for (size_t i = 0; i < count; ++i) {
        while (next < edit.points.size() && edit.points[next] < i) ++next;
        if (next < edit.points.size() && edit.points[next] == i) continue;
        order.push_back(i);
      }
      // False when none of the listed indices was a point of the track.
      return order.size() < count;
    }
    default:
      return false;
  }
}

// A waypoint's track name carries the prefix, while edit.name is the bare name the user sees:
// "Home" becomes "WP: Home".
std::string shownName(const Track& track, const std::string& name) {
  return track.kind() == TrackKind::Waypoint ? kWaypointPrefix + name : name;
}

}  // namespace

// Copies the points of `from` in the given order and starts a new segment wherever two neighbours
// in that order came from different ones. A break therefore survives when the points beside it are
// removed, and points left on both sides of a gap within one segment stay joined. Reversing
// segments {0, 1, 2} and {3, 4} gives {4, 3} and {2, 1, 0}. No break is made before the first
// copied point; a caller appending to a track that has points calls beginSegment itself.
void copyTrackPoints(const Track& from, const std::vector<size_t>& order, Track& to,
                     bool withSource) {
  const std::vector<size_t> segment = segmentOfPoints(from);
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t i = order[k];
    if (k > 0 && segment[order[k - 1]] != segment[i]) to.beginSegment();
    to.appendPointFrom(from, i, withSource);
  }
}

std::unique_ptr<Gpx> applyTrackEdit(const Gpx& gpx, const TrackEdit& edit) {
  const Track* track = gpx.getTrack(edit.track);
  if (!track) return nullptr;
  const size_t count = track->getWayPointCount();
  // The edited track (or tracks) that stand in the place of `track`.
  std::vector<std::unique_ptr<Track>> made;
  bool dropNext = false;
  std::vector<size_t> order;
  switch (edit.kind) {
    case TrackEditKind::DeletePoint:
    case TrackEditKind::DeleteSection:
    case TrackEditKind::Crop:
    case TrackEditKind::RemovePoints: {
      if (!keptPoints(*track, edit, order)) return nullptr;
      made.push_back(std::make_unique<Track>());
      copyTrackHead(*track, *made.back());
      copyTrackPoints(*track, order, *made.back());
      break;
    }
    case TrackEditKind::SplitSegment:
    case TrackEditKind::SplitTrack: {
      // The point at edit.first opens the second part, so 0 would leave the first part empty. This
      // also rejects an empty track and keeps edit.first - 1 from wrapping.
      if (edit.first == 0 || edit.first >= count) return nullptr;
      // A point that already starts a segment has nothing to split.
      if (edit.kind == TrackEditKind::SplitSegment && !track->continuesSegment(edit.first))
        return nullptr;
      if (edit.kind == TrackEditKind::SplitSegment) {
        made.push_back(std::make_unique<Track>());
        copyTrackHead(*track, *made.back());
        order = pointsWithin(0, edit.first - 1);
        copyTrackPoints(*track, order, *made.back());
        // copyTrackPoints makes no break before its first point, so without this call the two
        // halves would run on as one segment.
        made.back()->beginSegment();
        order = pointsWithin(edit.first, count - 1);
        copyTrackPoints(*track, order, *made.back());
      } else {
        for (int part = 0; part < 2; ++part) {
          made.push_back(std::make_unique<Track>());
          copyTrackHead(*track, *made.back());
          order = part == 0 ? pointsWithin(0, edit.first - 1) : pointsWithin(edit.first, count - 1);
          copyTrackPoints(*track, order, *made.back());
        }
        // Both parts got the same head, so only the second is renamed, and marked as renamed since
        // its name no longer matches the file.
        made.back()->setTrackName(track->getTrackName() + " (2)");
        made.back()->setNameEdited(true);
      }
      break;
    }
    case TrackEditKind::JoinNext: {
      // The next track comes from another document when one is given, otherwise from the place
      // after the edited track in this one.
      const Gpx* from = edit.other ? edit.other.get() : &gpx;
      const int index = edit.other ? edit.otherTrack : edit.track + 1;
      const Track* next = from->getTrack(index);
      if (!next || next == track) return nullptr;
      made.push_back(std::make_unique<Track>());
      copyTrackHead(*track, *made.back());
      // For an empty track pointsWithin still returns {0}, an index that does not exist; the check
      // on count keeps it from being copied.
      order = pointsWithin(0, count == 0 ? 0 : count - 1);
      if (count > 0) copyTrackPoints(*track, order, *made.back());
      // The joined tracks stay separate segments, so no line or distance runs between them. If the
      // first track was empty, the request makes no break.
      made.back()->beginSegment();
      const size_t nextCount = next->getWayPointCount();
      order = pointsWithin(0, nextCount == 0 ? 0 : nextCount - 1);
      // The bytes of another file's points are not this file's.
      const bool sameSource = !edit.other || edit.other->source() == gpx.source();
      if (nextCount > 0) copyTrackPoints(*next, order, *made.back(), sameSource);
      // Only a track of this document is taken out after its points moved; one from another
      // document is not in the result anyway.
      dropNext = !edit.other;
      break;
    }
    case TrackEditKind::Reverse: {
      if (count < 2) return nullptr;
      order.resize(count);
      for (size_t i = 0; i < count; ++i) order[i] = count - 1 - i;
      made.push_back(std::make_unique<Track>());
      copyTrackHead(*track, *made.back());
      copyTrackPoints(*track, order, *made.back());
      break;
    }
    case TrackEditKind::Rename: {
      const std::string name = shownName(*track, edit.name);
      made.push_back(copyTrack(*track));
      made.back()->setTrackName(name);
      // Compared after setTrackName has trimmed the name, so added spaces alone do not count as a
      // rename.
      if (made.back()->getTrackName() == track->getTrackName()) return nullptr;
      made.back()->setNameEdited(true);
      // A waypoint's name is also held by its single point, which takes the bare name without the
      // prefix.
      if (track->kind() == TrackKind::Waypoint && count > 0)
        made.back()->getWayPoint(0)->setName(edit.name);
      break;
    }
  }
  // A rename leaves the points alone, so it keeps the flag copied from the old track; the other
  // edits mark each track they made.
  if (edit.kind != TrackEditKind::Rename) {
    for (auto& part : made) part->setPointsEdited(true);
  }
  auto result = std::make_unique<Gpx>();
  result->copyHeaderFrom(gpx);
  // Positions refer to the old document. The made tracks go in at edit.track, so a split moves the
  // later tracks up by one and a join within the document moves them down by one.
  for (size_t t = 0; t < gpx.getTrackCount(); ++t) {
    const auto index = static_cast<int>(t);
    if (index == edit.track) {
      for (auto& part : made) result->addTrack(part.release());
    } else if (!(dropNext && index == edit.track + 1)) {
      result->addTrack(copyTrack(*gpx.getTrack(index)).release());
    }
  }
  return result;
}

// Gives 0 for edits that remove no points, for a missing track and for indices out of range,
// because keptPoints returns false for them.
size_t removedPointCount(const Gpx& gpx, const TrackEdit& edit) {
  const Track* track = gpx.getTrack(edit.track);
  std::vector<size_t> order;
  if (!track || !keptPoints(*track, edit, order)) return 0;
  return track->getWayPointCount() - order.size();
}

std::string trackEditName(const Gpx& gpx, const TrackEdit& edit, Translator tr,
                          PluralTranslator ntr) {
  switch (edit.kind) {
    case TrackEditKind::DeletePoint:
    case TrackEditKind::DeleteSection:
    case TrackEditKind::RemovePoints: {
      const size_t removed = removedPointCount(gpx, edit);
      const char* format = edit.kind == TrackEditKind::RemovePoints
                               ? ntr("remove %lu spike", "remove %lu spikes", removed)
                               : ntr("delete %lu point", "delete %lu points", removed);
      // The count goes where the translation has "%lu".
      std::string text = format;
      // The number is put in by plain text replacement rather than printf, so a translation
      // without "%lu" is shown as it stands.
      const size_t at = text.find("%lu");
      if (at != std::string::npos) text.replace(at, 3, std::to_string(removed));
      return text;
    }
    case TrackEditKind::Crop: return tr(N_("crop to A–B"));
    case TrackEditKind::SplitSegment: return tr(N_("split into segments"));
    case TrackEditKind::SplitTrack: return tr(N_("split into tracks"));
    case TrackEditKind::JoinNext: return tr(N_("join with the next track"));
    case TrackEditKind::Reverse: return tr(N_("reverse"));
    case TrackEditKind::Rename: return tr(N_("rename"));
  }
  return {};
}
