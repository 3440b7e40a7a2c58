// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/GpxWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "gpx/Gpx.h"
#include "gpx/GpxSource.h"
#include "gpx/Sensor.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"

namespace {

// The namespace bound to the gpxtpx prefix. Each point that needs it declares it on its own
// TrackPointExtension element, so a point written from the model can be dropped into copied source
// text whose root never declared the prefix.
constexpr const char kTrackPointExtension[] =
    "http://www.garmin.com/xmlschemas/TrackPointExtension/v1";

// Escapes the quote as well as the three markup characters, so the same routine serves both
// element text and double-quoted attribute values such as the creator.
void appendEscaped(std::string& out, const std::string& text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c; break;
    }
  }
}

// The shortest text that reads back as `value`.
void appendNumber(std::string& out, double value) {
  // to_chars ignores the locale, so the decimal separator is always a point, and it writes no
  // terminating NUL, hence the append up to result.ptr. The shortest form may have an exponent:
  // 0.00001 becomes 1e-05, which readGpxDecimal takes. 32 characters hold any double in this form.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

// An empty text writes nothing at all, so callers pass optional values without testing them first.
// Only the text is escaped; the name goes out as it is and must be a plain element name.
void appendElement(std::string& out, const char* name, const std::string& text) {
  if (text.empty()) return;
  out += '<';
  out += name;
  out += '>';
  appendEscaped(out, text);
  out += "</";
  out += name;
  out += '>';
}

// The time stamp as the document gave it, else from its seconds.
std::string timeText(const WayPoint& point) {
  // A stamp kept as text wins even if it could not be parsed, so what the document said survives.
  // The seconds are used only when there is no text but the point does have a time.
  std::string text = point.getTime();
  if (!text.empty() || !point.hasTime()) return text;
  const time_t seconds = static_cast<time_t>(point.getSecond());
  std::tm utc{};
  // UTC, because the text ends in Z. Second 0 gives 1970-01-01T00:00:00Z; with 7 milliseconds it
  // ends in 00.007Z, the fraction being padded to three digits.
  gmtime_r(&seconds, &utc);
  char buffer[64];
  if (point.getMillisecond() != 0) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                  utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                  utc.tm_sec, point.getMillisecond());
  } else {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  }
  return buffer;
}

// One point from the model: `tag` (trkpt, rtept, wpt) with its position,
// height, time, texts and sensor values.
void appendModelPoint(std::string& out, const Track& track, size_t index, const char* tag) {
  // The result is dereferenced unchecked, so the index must be below the track's point count.
  const WayPoint& point = *track.getWayPoint(static_cast<long>(index));
  out += '<';
  out += tag;
  out += " lat=\"";
  appendNumber(out, point.getLatitude());
  out += "\" lon=\"";
  appendNumber(out, point.getLongitude());
  out += "\">";
  // The file's own height: one from the elevation model is never written.
  double height = 0;
  if (track.getFileElevation(index, height)) {
    out += "<ele>";
    appendNumber(out, height);
    out += "</ele>";
  }
  // From here the order is that of the GPX 1.1 schema: ele, time, name, cmt, desc, then
  // extensions. Moving a call breaks validity, not just looks.
  appendElement(out, "time", timeText(point));
  appendElement(out, "name", point.getName());
  appendElement(out, "cmt", point.getComment());
  appendElement(out, "desc", point.getDescription());
  double value = 0;
  std::string extension;
  // The order of the extension's schema: atemp, then hr, then cad.
  static constexpr std::pair<Sensor, const char*> kNamed[] = {
      {Sensor::Temperature, "atemp"}, {Sensor::HeartRate, "hr"}, {Sensor::Cadence, "cad"}};
  // These values are gathered in a separate string first, so that the wrapping elements are
  // written only if at least one of the sensors has a value.
  for (const auto& [sensor, name] : kNamed) {
    if (!track.getSensorValue(sensor, index, value)) continue;
    extension += std::string("<gpxtpx:") + name + '>';
    appendNumber(extension, value);
    extension += std::string("</gpxtpx:") + name + '>';
  }
  // Must stay after the loop: both share the variable value, and the power written below is
  // whatever this call left in it.
  const bool power = track.getSensorValue(Sensor::Power, index, value);
  if (!extension.empty() || power) {
    out += "<extensions>";
    if (power) {
      out += "<power>";
      appendNumber(out, value);
      out += "</power>";
    }
    if (!extension.empty()) {
      out += std::string("<gpxtpx:TrackPointExtension xmlns:gpxtpx=\"") + kTrackPointExtension +
             "\">" + extension + "</gpxtpx:TrackPointExtension>";
    }
    out += "</extensions>";
  }
  out += "</";
  out += tag;
  out += '>';
}

// A waypoint's name is kept on its single point, not on the track that wraps it; without a point
// the name is empty.
std::string waypointName(const Track& track) {
  const WayPoint* point = track.getWayPoint(0);
  return point ? point->getName() : std::string();
}

// The indent carries its own line break, as in a newline and two blanks; deeper levels append
// blanks to it. With an empty indent the whole element therefore lands on one line.
void appendModelTrack(std::string& out, const Track& track, const std::string& indent) {
  const size_t count = track.getWayPointCount();
  if (track.kind() == TrackKind::Waypoint) {
    if (count == 0) return;
    out += indent;
    appendModelPoint(out, track, 0, "wpt");
    return;
  }
  const bool route = track.kind() == TrackKind::Route;
  out += indent + (route ? "<rte>" : "<trk>");
  if (!track.getTrackName().empty()) {
    out += indent + "  ";
    appendElement(out, "name", track.getTrackName());
  }
  if (track.hasTrackNumber())
    out += indent + "  <number>" + std::to_string(track.getTrackNumber()) + "</number>";
  for (size_t i = 0; i < count; ++i) {
    // Opens a segment at the first point and wherever a point does not continue the one before.
    // With five points and a break at index 3, points 0 to 2 go into one trkseg and 3 to 4 into
    // the next. Routes have no segments.
    if (!route && (i == 0 || !track.continuesSegment(i))) {
      if (i > 0) out += indent + "  </trkseg>";
      out += indent + "  <trkseg>";
    }
    out += indent + (route ? "  " : "    ");
    appendModelPoint(out, track, i, route ? "rtept" : "trkpt");
  }
  // The loop closes a segment only when the next one opens, so the last is closed here; a track
  // without points opened none.
  if (!route && count > 0) out += indent + "  </trkseg>";
  out += indent + (route ? "</rte>" : "</trk>");
}

// ---------------------------------------------------------------------------
// Copying from the source bytes

class SourceWriter {
 public:
  // Keeps references only, so the document, its source record and the bytes must outlive the
  // writer. The offsets in the record must refer to exactly these bytes.
  SourceWriter(const Gpx& gpx, const GpxSource& source, const std::string& bytes)
      : mGpx(gpx), mSource(source), mBytes(bytes) {}

  // Sorts the tracks by the source element they came from, then walks the elements in file order,
  // copying everything between them unchanged. A placed track thus appears where its element
  // stood, whatever its position in the document.
  std::string write() {
    std::string out;
    // Only a guess that spares reallocations: a 16 MB source reserves 17 MB, and the string still
    // grows if edits need more.
    out.reserve(mBytes.size() + mBytes.size() / 16);
    const size_t elements = mSource.elements.size();
    std::vector<std::vector<const Track*>> placed(elements);
    std::vector<const Track*> unplaced;
    for (size_t t = 0; t < mGpx.getTrackCount(); ++t) {
      const Track* track = mGpx.getTrack(static_cast<long>(t));
      const int element = track->sourceElement();
      // A waypoint whose point was deleted is gone.
      if (track->kind() == TrackKind::Waypoint && track->getWayPointCount() == 0) continue;
      // One element may collect several tracks, when they all name it as their source. A negative
      // or out-of-range index means there is nothing to copy from, and the track is written from
      // the model.
      if (element >= 0 && static_cast<size_t>(element) < elements) {
        placed[static_cast<size_t>(element)].push_back(track);
      } else {
        unplaced.push_back(track);
      }
    }
    // The first source byte not yet dealt with. It must move past each element, written or
    // dropped, or the element's old bytes would be copied again with the next gap.
    uint64_t at = 0;
    for (size_t e = 0; e < elements; ++e) {
      const GpxSourceElement& element = mSource.elements[e];
      const std::vector<const Track*>& tracks = placed[e];
      if (tracks.empty()) {
        // The element went: so does the white space before it.
        copy(out, at, spaceBefore(element.begin));
      } else {
        copy(out, at, element.begin);
        for (size_t k = 0; k < tracks.size(); ++k) {
          // Further tracks from the same element get a copy of the white space before it, so they
          // line up with the first.
          if (k > 0) copy(out, spaceBefore(element.begin), element.begin);
          writeTrack(out, *tracks[k], element, tracks.size() == 1);
        }
      }
      at = element.end;
    }
    if (!unplaced.empty()) {
      // Before the root's end tag.
      const size_t close = mBytes.rfind("</");
      const uint64_t before = close == std::string::npos ? mBytes.size() : spaceBefore(close);
      copy(out, at, before);
      for (const Track* track : unplaced) appendModelTrack(out, *track, "\n  ");
      at = before;
    }
    copy(out, at, mBytes.size());
    return out;
  }

 private:
  // An empty or backward range writes nothing, which callers rely on when two offsets coincide,
  // for example when no white space lies between them.
  void copy(std::string& out, uint64_t from, uint64_t to) const {
    if (to > from) out.append(mBytes, from, to - from);
  }

  // Where the white space of `text` that ends just before `offset` begins.
  static uint64_t spaceBefore(const std::string& text, uint64_t offset) {
    while (offset > 0) {
      const char c = text[offset - 1];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      --offset;
    }
    return offset;
  }
  uint64_t spaceBefore(uint64_t offset) const { return spaceBefore(mBytes, offset); }

  // The white space in front of an offset, reused as indentation for new elements; the fallback
  // applies where the source has none there.
  std::string spaceText(uint64_t offset, const char* otherwise) const {
    const uint64_t begin = spaceBefore(offset);
    return begin < offset ? mBytes.substr(begin, offset - begin) : std::string(otherwise);
  }

  // True for an element that is a single tag ending in a slash. For an empty trk at offset 10, six
  // characters long, both ends are 16 and the slash is at 14. The test for 2 keeps the subtraction
  // from wrapping.
  bool selfClosed(const GpxSourceElement& element) const {
    return element.startTagEnd >= 2 && element.startTagEnd == element.end &&
           mBytes[element.startTagEnd - 2] == '/';
  }

  // The bytes from `from` to `to`, with the name element replaced by the
  // track's name when it was renamed.
  void copyNamed(std::string& out, const Track& track, const GpxSourceElement& element,
                 uint64_t from, uint64_t to, const std::string& name) const {
    if (!track.nameEdited()) return copy(out, from, to);
    std::string named;
    // An empty new name leaves the replacement empty, so an existing name element inside the range
    // is removed rather than left blank.
    if (!name.empty()) {
      named = "<name>";
      appendEscaped(named, name);
      named += "</name>";
    }
    const bool inside = element.nameBegin >= static_cast<int64_t>(from) &&
                        element.nameEnd <= static_cast<int64_t>(to) && element.nameBegin >= 0;
    if (inside) {
      copy(out, from, static_cast<uint64_t>(element.nameBegin));
      out += named;
      copy(out, static_cast<uint64_t>(element.nameEnd), to);
    } else {
      // No name element in this range: the new one goes directly after the start tag, indented
      // like what precedes the body.
      copy(out, from, element.startTagEnd);
      if (!named.empty()) out += spaceText(element.bodyBegin, "\n    ") + named;
      copy(out, element.startTagEnd, to);
    }
  }

  // A point's bytes begin with the white space (and whatever else) between
  // it and the point before it; the first of its parent's begins with its
  // own "<" and is given `indent`, as a point from the model is.
  void writePoint(std::string& out, const Track& track, size_t index, const char* tag,
                  const std::string& indent) const {
    uint64_t begin = 0;
    uint32_t length = 0;
    // Points without recorded bytes, or whose range runs past the text, are written from the model
    // instead.
    if (track.getPointSource(index, begin, length) && begin + length <= mBytes.size()) {
      if (mBytes[begin] == '<') out += indent;
      // Without the white space before the segment's end tag that a last point brings.
      const uint64_t end = std::max<uint64_t>(begin, spaceBefore(begin + length));
      out.append(mBytes, begin, end - begin);
    } else {
      out += indent;
      appendModelPoint(out, track, index, tag);
    }
  }

  // The white space before the points of `track`: that which begins a
  // point's bytes, else `otherwise`.
  std::string pointIndent(const Track& track, const std::string& otherwise) const {
    uint64_t begin = 0;
    uint32_t length = 0;
    for (size_t i = 0; i < track.getWayPointCount(); ++i) {
      // Bytes that start with a tag carry no white space to learn from, so the search goes on to a
      // later point.
      if (!track.getPointSource(i, begin, length) || mBytes[begin] == '<') continue;
      uint64_t end = begin;
      while (end < begin + length && (mBytes[end] == ' ' || mBytes[end] == '\t' ||
                                      mBytes[end] == '\n' || mBytes[end] == '\r'))
        ++end;
      // White space counts as a sample only when a tag follows it directly; before a comment or
      // stray text it may not be the points' own indentation.
      if (mBytes[end] == '<' && mBytes.compare(end, 4, "<!--") != 0)
        return mBytes.substr(begin, end - begin);
    }
    return otherwise;
  }

  // Chooses the least rewriting that holds the edits: the whole element copied, then head and tail
  // copied with a new name, then single points copied or written anew. The white space before the
  // element has already been written by the caller.
  void writeTrack(std::string& out, const Track& track, const GpxSourceElement& element,
                  bool alone) const {
    const size_t count = track.getWayPointCount();
    // Copying the element whole is right only for its sole track; with several, each would repeat
    // all of the element's content.
    if (alone && !track.pointsEdited() && !track.nameEdited()) return copy(out, element.begin, element.end);
    // A single-tag element has no separate end tag to copy after new content, so the track is
    // written entirely from the model.
    if (selfClosed(element)) {
      appendModelTrack(out, track, "");
      return;
    }
    if (track.kind() == TrackKind::Waypoint) {
      if (count == 0) return;
      if (track.pointsEdited()) {
        writePoint(out, track, 0, "wpt", "");
        return;
      }
      copyNamed(out, track, element, element.begin, element.end, waypointName(track));
      return;
    }
    const bool route = track.kind() == TrackKind::Route;
    // The head stops before the white space in front of the body, because the copied body or the
    // indentation of the first new point or segment supplies it. Including it here would double
    // it.
    const uint64_t headEnd = spaceBefore(element.bodyBegin);
    copyNamed(out, track, element, element.begin, headEnd, track.getTrackName());
    // Only the name changed, or the element is shared: the points are still copied byte for byte,
    // comments between them included.
    if (!track.pointsEdited() && element.hasBody) {
      copy(out, headEnd, element.bodyEnd);
    } else if (route) {
      const std::string indent = pointIndent(track, spaceText(element.bodyBegin, "\n    "));
      for (size_t i = 0; i < count; ++i) writePoint(out, track, i, "rtept", indent);
    } else {
      const std::string segmentIndent = spaceText(element.bodyBegin, "\n    ");
      const std::string indent = pointIndent(track, segmentIndent + "  ");
      // A segment's last point may bring the white space before its end tag.
      auto endSegment = [&] {
        // Trims the output itself, not the source, so that the segment's end tag gets exactly one
        // indentation.
        out.erase(spaceBefore(out, out.size()));
        out += segmentIndent + "</trkseg>";
      };
      for (size_t i = 0; i < count; ++i) {
        if (i == 0 || !track.continuesSegment(i)) {
          if (i > 0) endSegment();
          out += segmentIndent + "<trkseg>";
        }
        writePoint(out, track, i, "trkpt", indent);
      }
      if (count > 0) endSegment();
    }
    // The tail up to the end tag. Without a body, bodyBegin and bodyEnd are both the end tag's
    // offset, so it resumes exactly where the head stopped and nothing is lost or repeated.
    copy(out, element.hasBody ? element.bodyEnd : spaceBefore(element.bodyEnd), element.end);
  }

  const Gpx& mGpx;
  const GpxSource& mSource;
  const std::string& mBytes;
};

}  // namespace

std::string writeGpxModel(const Gpx& gpx) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<gpx version=\"1.1\" creator=\"";
  // The creator attribute is mandatory in GPX 1.1, so an empty one gets a default.
  appendEscaped(out, gpx.getCreator().empty() ? std::string("Tarnvik") : gpx.getCreator());
  out += "\" xmlns=\"http://www.topografix.com/GPX/1/1\">";
  // The schema requires all four attributes of bounds, so a partial set is left out altogether.
  if (gpx.hasMinLatitude() && gpx.hasMinLongitude() && gpx.hasMaxLatitude() &&
      gpx.hasMaxLongitude()) {
    out += "\n  <metadata><bounds minlat=\"";
    appendNumber(out, gpx.getMinLatitude());
    out += "\" minlon=\"";
    appendNumber(out, gpx.getMinLongitude());
    out += "\" maxlat=\"";
    appendNumber(out, gpx.getMaxLatitude());
    out += "\" maxlon=\"";
    appendNumber(out, gpx.getMaxLongitude());
    out += "\"/></metadata>";
  }
  // The schema's order: waypoints, routes, tracks.
  for (TrackKind kind : {TrackKind::Waypoint, TrackKind::Route, TrackKind::Track}) {
    // One pass over all tracks for each kind, which groups the kinds while keeping the document's
    // order within each.
    for (size_t t = 0; t < gpx.getTrackCount(); ++t) {
      const Track& track = *gpx.getTrack(static_cast<long>(t));
      if (track.kind() == kind) appendModelTrack(out, track, "\n  ");
    }
  }
  out += "\n</gpx>\n";
  return out;
}

// Copies from the source where possible, else writes the model. The source must be the text the
// offsets refer to, which for a decoded document is the UTF-8 conversion and not the file's own
// bytes. No source, no record or a different size leads to the model.
std::string writeGpxText(const Gpx& gpx, const std::string* source) {
  const GpxSource* kept = gpx.source().get();
  if (!source || !kept || kept->size != source->size()) return writeGpxModel(gpx);
  for (const GpxSourceElement& element : kept->elements) {
    // An element reaching past the end shows that the record does not fit these bytes, and one
    // such element rejects copying for the whole document.
    if (element.end > source->size()) return writeGpxModel(gpx);
  }
  return SourceWriter(gpx, *kept, *source).write();
}
