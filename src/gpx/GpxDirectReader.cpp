// SPDX-License-Identifier: GPL-3.0-or-later
// The direct GPX reader.
//
// [SECTION] What the reader takes
// [SECTION] Parser state and handlers
// [SECTION] Entry points
//
// Why expat: it is a push parser fed in pieces straight into its own buffer,
// so the file is never held whole and progress and cancelling come between
// pieces; it reports elements, attributes and character data and nothing
// more. On this machine the whole direct reading of the 1M-point benchmark
// file (parse and document) takes about as long as libxml2's reader alone
// (xmllint --stream --noout, which builds nothing): 1.2 to 1.7 s against
// 1.2 to 1.3 s.
#include "gpx/GpxDirectReader.h"

#include <expat.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/GpxElements.h"
#include "gpx/GpxLimits.h"
#include "gpx/GpxSource.h"
#include "gpx/PointExtensions.h"
#include "gpx/TextEncoding.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "holmark.h"

namespace {

// ---------------------------------------------------------------------------
// [SECTION] What the reader takes
// ---------------------------------------------------------------------------

// The cleaning path refuses texts beyond its limits (GpxLimits.h); the direct
// reader declines them, and well before them where it counts otherwise
// than the cleaning path's guard, so that the refusal comes from there.
constexpr size_t kMaxDepth = kMaxNesting;
constexpr int kMaxDirectAttributes = static_cast<int>(kMaxAttributes / 2);
constexpr int kMaxDirectTagLength = static_cast<int>(kMaxTagLength / 2);

// Bytes handed to the parser at a time (and between two progress reports).
constexpr size_t kPiece = 1 << 20;

// True when the cleaning pass is known to hand a text over unchanged: no
// white space other than single blanks between other characters.
bool plainText(const std::string& text) {
  if (text.empty()) return true;
  if (text.front() == ' ' || text.back() == ' ') return false;
  char previous = 0;
  for (char c : text) {
    // Most characters of a text lie above the blank: one test for them.
    if (static_cast<unsigned char>(c) <= ' ') {
      if (c == '\t' || c == '\n' || c == '\r') return false;
      if (c == ' ' && previous == ' ') return false;
    }
    previous = c;
  }
  return true;
}

// True when `text` holds U+FEFF (a byte order mark out of place, or a zero
// width no-break space), which the cleaning pass drops wherever it stands.
bool holdsDroppedCharacter(const char* text, size_t size) {
  for (const char* end = text + size;
       (text = static_cast<const char*>(std::memchr(text, '\xEF', static_cast<size_t>(end - text))));
       ++text) {
    if (end - text >= 3 && text[1] == '\xBB' && text[2] == '\xBF') return true;
  }
  return false;
}

// An element's text as the cleaning pass hands it over when it was written
// without character references: each run of blanks, tabs and line breaks
// one blank, none at either end.
void collapseWhiteSpace(std::string& text) {
  size_t to = 0;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      blank = to > 0;
      continue;
    }
    if (blank) text[to++] = ' ';
    blank = false;
    text[to++] = c;
  }
  text.resize(to);
}

// What an open element is to the reader: an element of the structure
// (Structure, with its element of the table), the text of a direct child
// that is read (Text), a track point's first extensions element
// (Extensions) with all that is in it (InExtensions, and Sensor for an
// element holding a sensor value), or anything else (Other).
enum class Kind : uint8_t { Structure, Text, Extensions, InExtensions, Sensor, Other };

// The bit of Frame::seen for the first child `element` of a structural
// element.
constexpr uint16_t seenBit(GpxElement element) {
  return static_cast<uint16_t>(1u << static_cast<unsigned>(element));
}
static_assert(kGpxElementCount <= 16, "Frame::seen has a bit per element");

// True when the value of the creator or version attribute in the start tag
// `tag` (`size` bytes from "<" to ">", as written) holds a tab or a line
// break.
bool writtenWithBreaks(const char* tag, size_t size) {
  const char* const end = tag + size;
  const char* c = tag + 1;
  while (c < end && *c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') ++c;  // the name
  for (;;) {
    while (c < end && (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r')) ++c;
    const char* name = c;
    while (c < end && *c != '=' && *c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') ++c;
    const std::string_view attributeName(name, static_cast<size_t>(c - name));
    while (c < end && *c != '"' && *c != '\'') ++c;
    if (c >= end) return false;
    const char quote = *c++;
    const char* value = c;
    while (c < end && *c != quote) ++c;
    if (c >= end) return false;
    if (attributeName == "creator" || attributeName == "version") {
      for (const char* v = value; v < c; ++v) {
        if (*v == '\t' || *v == '\n' || *v == '\r') return true;
      }
    }
    ++c;
  }
}

// The bytes of the event the parser reports, as written; false when they
// are out of its reach.
bool writtenInput(XML_Parser parser, const char*& data, size_t& size) {
  int offset = 0;
  int available = 0;
  const char* context = XML_GetInputContext(parser, &offset, &available);
  const int count = XML_GetCurrentByteCount(parser);
  if (!context || count <= 0 || offset + count > available) return false;
  data = context + offset;
  size = static_cast<size_t>(count);
  return true;
}

// True when the names are equal (inline: attribute names are short).
bool sameName(const char* a, const char* b) {
  for (; *a == *b; ++a, ++b) {
    if (*a == '\0') return true;
  }
  return false;
}

const char* attribute(const XML_Char** attributes, const char* name) {
  for (const XML_Char** a = attributes; *a; a += 2) {
    if (sameName(a[0], name)) return a[1];
  }
  return nullptr;
}

// True when the attribute names are the same without regard to case, as the
// cleaning pass compares them: ASCII letters folded here, a name with other
// bytes compared by strcasecmp.
bool sameNameInAnyCase(const char* a, const char* b) {
  const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (size_t i = 0;; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 0x80 || y >= 0x80) return strcasecmp(a, b) == 0;
    if (fold(x) != fold(y)) return false;
    if (x == 0) return true;
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Parser state and handlers
// ---------------------------------------------------------------------------

struct Frame {
  Kind kind;
  GpxElement element;  // of a Structure frame (Other for the others)
  uint16_t seen;       // of a Structure frame, bit per element (seenBit): the
                       // first such child was met; of a Sensor, the slot of its kind
};

// The open elements: at most kMaxDepth (deeper documents are declined
// before a push), so the room is fixed and a push never allocates.
class FrameStack {
 public:
  bool empty() const { return mSize == 0; }
  size_t size() const { return mSize; }
  Frame& back() { return mFrames[mSize - 1]; }
  void push_back(const Frame& frame) { mFrames[mSize++] = frame; }
  void pop_back() { --mSize; }

 private:
  Frame mFrames[kMaxDepth];
  size_t mSize = 0;
};

// A track or route being read, with what its debug records name.
struct TrackBuild {
  std::unique_ptr<Track> track;
  std::vector<int> segmentPoints;   // points per segment (tracks only)
  std::vector<int> segmentSkipped;  // points left out per segment
  std::vector<int> segmentHeights;  // implausible heights left out per segment
  int skipped = 0;                  // route points left out
  int heights = 0;                  // implausible heights of route points left out
  GpxSourceElement source;          // where it lies in the text
};

class DirectReader {
 public:
  explicit DirectReader(XML_Parser parser) : mParser(parser) {
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &DirectReader::onStart, &DirectReader::onEnd);
    XML_SetCharacterDataHandler(parser, &DirectReader::onText);
    XML_SetCommentHandler(parser, &DirectReader::onComment);
    XML_SetProcessingInstructionHandler(parser, &DirectReader::onInstruction);
    XML_SetCdataSectionHandler(parser, &DirectReader::onCData, &DirectReader::onCDataEnd);
    XML_SetStartDoctypeDeclHandler(parser, &DirectReader::onDoctype);
    XML_SetXmlDeclHandler(parser, &DirectReader::onDeclaration);
  }

  bool declined() const { return mDeclined; }
  // What made the reader decline the document (null when it did not).
  const char* declineReason() const { return mReason; }
  size_t indentation() const { return mIndentation; }
  // Records where the tracks and points lie in the text (GpxSource.h).
  void keepSource() { mSource = std::make_shared<GpxSource>(); }

  // The finished document, or null when the text held no gpx element or
  // `stop` asked to stop while the tracks were added.
  std::unique_ptr<Gpx> finish(const std::function<bool()>& stop, uint64_t size) {
    if (!mGpx || !logAndAdd(stop)) return nullptr;
    if (mSource) {
      mSource->size = size;
      mGpx->setSource(std::move(mSource));
    }
    return std::move(mGpx);
  }

 private:
  static DirectReader& self(void* data) { return *static_cast<DirectReader*>(data); }

  void decline(const char* reason) {
    if (mDeclined) return;
    mDeclined = true;
    mReason = reason;
    XML_StopParser(mParser, XML_FALSE);
  }

  static void XMLCALL onDeclaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
    // The text is read as UTF-8 (converted to it when it declares another
    // encoding that iconv knows); a document naming another encoding still
    // (one iconv does not know, or UTF-16 in a text without a byte order
    // mark) is left to the cleaning path, which reads it its own way.
    if (encoding && strcasecmp(encoding, "UTF-8") != 0 && strcasecmp(encoding, "UTF8") != 0)
      self(data).decline("an encoding that is not converted");
  }

  static void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                int) {
    // Entities it declares are not expanded by the cleaning pass.
    self(data).decline("a document type declaration");
  }

  static void XMLCALL onComment(void* data, const XML_Char* text) {
    // The cleaning pass misreads an empty comment ("<!---->") and one that
    // starts with a dash, also when it has made them so by dropping U+FEFF.
    if (text[0] == '\0' || text[0] == '-' || holdsDroppedCharacter(text, std::strlen(text)))
      return self(data).decline("an empty comment");
    self(data).markup();
  }
  static void XMLCALL onInstruction(void* data, const XML_Char*, const XML_Char*) {
    // The cleaning pass reads processing instructions its own way (quotes
    // in them, for one, confuse it).
    self(data).decline("a processing instruction");
  }
  // A CDATA section inside a text that is read holds (part of) that text.
  static void XMLCALL onCData(void* data) {
    DirectReader& reader = self(data);
    if (reader.mStack.empty() || !readsText(reader.mStack.back().kind)) return;
    reader.mInCData = true;
    reader.mHasCData = true;
  }
  static void XMLCALL onCDataEnd(void* data) { self(data).mInCData = false; }

  // A comment: harmless except inside a text that is read.
  void markup() {
    if (!mStack.empty() && readsText(mStack.back().kind)) decline("markup inside a text");
  }

  static bool readsText(Kind kind) { return kind == Kind::Text || kind == Kind::Sensor; }

  static void XMLCALL onText(void* data, const XML_Char* text, int length) {
    DirectReader& reader = self(data);
    if (!reader.mCollecting) return;
    if (reader.mInCData) {
      reader.mCData.append(text, static_cast<size_t>(length));
      // The XML parser turns a carriage return in it into a line feed; the
      // cleaning pass does otherwise with some.
      const char* written = nullptr;
      size_t size = 0;
      if (!reader.mCDataReturn)
        reader.mCDataReturn = !writtenInput(reader.mParser, written, size) ||
                              std::memchr(written, '\r', size) != nullptr;
      return;
    }
    reader.mText.append(text, static_cast<size_t>(length));
    // A character reference ("&#10;", "&#32;") comes as a piece of its own;
    // the cleaning pass keeps the white space such references give. A piece
    // of as many bytes as were written is the written text itself (every
    // reference is longer than what it stands for).
    const char* written = nullptr;
    size_t size = 0;
    if (!reader.mTextReferenced && XML_GetCurrentByteCount(reader.mParser) != length)
      reader.mTextReferenced = !writtenInput(reader.mParser, written, size) || written[0] == '&';
  }

  static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    self(data).start(name, attributes);
  }
  static void XMLCALL onEnd(void* data, const XML_Char*) { self(data).end(); }

  void start(const char* name, const char** attributes) {
    if (mDeclined) return;
    if (mStack.size() >= kMaxDepth) return decline("elements nested deeply");
    int count = 0;
    for (; attributes[2 * count]; ++count) {
      const char* value = attributes[2 * count + 1];
      if (std::strchr(value, '\xEF') && holdsDroppedCharacter(value, std::strlen(value)))
        return decline("a character the cleaning pass drops");
    }
    if (count > kMaxDirectAttributes) return decline("many attributes");
    // The cleaning pass takes attribute names without regard to case, and
    // drops what it sees as a repeated attribute.
    for (int i = 1; i < count; ++i) {
      for (int j = 0; j < i; ++j) {
        if (sameNameInAnyCase(attributes[2 * i], attributes[2 * j]))
          return decline("an attribute repeated in another case");
      }
    }
    const int tagLength = XML_GetCurrentByteCount(mParser);
    if (tagLength > kMaxDirectTagLength) return decline("a long start tag");
    // The cleaning pass prints each element's start and end on lines of
    // their own, indented by two blanks a level; an empty element ("<x/>")
    // is not counted, which the end tells (see end()).
    mIndentation += 2 * mStack.size();
    if (mStack.empty()) {
      // The cleaning path looks for the gpx element anywhere; the direct
      // reader takes it only as the root.
      if (gpxElementNamed(name) != GpxElement::Gpx)
        return decline("another root element than gpx");
      startGpx(attributes);
      mStack.push_back({Kind::Structure, GpxElement::Gpx, 0});
      return;
    }
    Frame& parent = mStack.back();
    if (readsText(parent.kind)) return decline("an element inside a text");
    const GpxElement element = gpxElementNamed(name);
    // The first bounds anywhere below the root.
    if (element == GpxElement::Bounds && !mHaveBounds) readBounds(attributes);
    if (const GpxElementRule* structure = gpxStructureRule(element)) {
      // A gpx element inside the document, or a structural element out of
      // its place, is found by the cleaning path's descending searches.
      if (element == GpxElement::Gpx || parent.kind != Kind::Structure ||
          parent.element != structure->parent)
        return decline("a structural element out of its place");
      startStructural(element, attributes);
      if (mSource) {
        noteTag(tagLength);
        recordStart(element);
      }
      mStack.push_back({Kind::Structure, element, 0});
      return;
    }
    if (parent.kind == Kind::Extensions || parent.kind == Kind::InExtensions) {
      // Sensor values, at any depth in the extensions (PointExtensions.h).
      Sensor sensor = Sensor::HeartRate;
      if (sensorOfElement(name, sensor)) {
        mCollecting = true;
        startText();
        const auto slot = static_cast<uint16_t>(sensorSlot(sensor));
        mStack.push_back({Kind::Sensor, GpxElement::Other, slot});
      } else {
        mStack.push_back({Kind::InExtensions, GpxElement::Other, 0});
      }
      return;
    }
    if (parent.kind == Kind::Structure) {
      const GpxElementRule* rule = gpxRuleOf(parent.element, element);
      // Only the first such child counts, with or without a text (and only
      // a point's first extensions element holds its sensor values).
      if (rule && rule->place == GpxPlace::Child && rule->parse != GpxParse::None &&
          !(parent.seen & seenBit(element))) {
        parent.seen |= seenBit(element);
        if (rule->parse == GpxParse::Sensors) {
          mStack.push_back({Kind::Extensions, GpxElement::Other, 0});
          return;
        }
        mTextRule = rule;
        mCollecting = true;
        if (mSource && element == GpxElement::Name) {
          noteTag(tagLength);
          mNameBegin = mTagBegin;
        }
        startText();
        mStack.push_back({Kind::Text, GpxElement::Other, 0});
        return;
      }
    }
    mStack.push_back({Kind::Other, GpxElement::Other, 0});
  }

  void end() {
    if (mDeclined || mStack.empty()) return;
    const Frame frame = mStack.back();
    mStack.pop_back();
    const int endLength = XML_GetCurrentByteCount(mParser);
    if (mSource && (frame.kind == Kind::Structure || mNameBegin != UINT64_MAX)) {
      // Just past the element: its end tag, or its start tag for "<x/>".
      mElementEndTag = endLength == 0 ? mTagEnd
                                      : static_cast<uint64_t>(XML_GetCurrentByteIndex(mParser));
      mElementEnd = endLength == 0 ? mTagEnd : mElementEndTag + static_cast<uint64_t>(endLength);
    }
    if (endLength == 0) {
      mIndentation -= 2 * mStack.size();  // "<x/>": neither line is printed
    } else {
      mIndentation += 2 * mStack.size();
    }
    switch (frame.kind) {
      case Kind::Text:
        if (mSource && mNameBegin != UINT64_MAX) recordName();
        endText();
        break;
      case Kind::Sensor:
        endSensor(kSensors[frame.seen]);
        break;
      case Kind::Structure:
        endStructural(frame.element);
        break;
      default:
        break;
    }
  }

  void endStructural(GpxElement element) {
    const bool point = element == GpxElement::Trkpt || element == GpxElement::Rtept;
    if (mSource) recordEnd(element);
    // A point without a height text is marked as such, as the cleaning path does.
    if (point && mPoint != &mSkipped && !mPointHasEle) {
      Track& track = *(element == GpxElement::Trkpt ? mTracks : mRoutes).back().track;
      track.setElevationMissing(track.getWayPointCount() - 1);
    }
    if (element == GpxElement::Wpt && mPoint != &mSkipped) mWaypointHasEle.push_back(mPointHasEle);
    switch (element) {
      case GpxElement::Trkpt:
        if (mPoint != &mSkipped) ++mTracks.back().segmentPoints.back();
        mPoint = nullptr;
        break;
      case GpxElement::Rtept:
        mPoint = nullptr;
        break;
      case GpxElement::Wpt:
        if (mPoint != &mSkipped) {
          mWaypoints.push_back(std::move(mWaypoint));
          if (mSource) mWaypointSources.push_back(mWaypointSource);
        }
        mWaypoint.reset();
        mPoint = nullptr;
        break;
      default:
        break;
    }
  }

  void startGpx(const char** attributes) {
    mGpx = std::make_unique<Gpx>();
    const char* creator = attribute(attributes, "creator");
    const char* version = attribute(attributes, "version");
    if (!creator && !version) return;
    // The cleaning pass keeps attribute values as written, where the XML
    // parser turns line breaks and tabs in them into blanks: a value written
    // with such characters is left to it.
    if ((creator && !plainText(creator)) || (version && !plainText(version)))
      return decline("white space the cleaning pass may change");
    if ((creator && std::strchr(creator, ' ')) || (version && std::strchr(version, ' '))) {
      const char* tag = nullptr;
      size_t size = 0;
      if (!writtenInput(mParser, tag, size)) return decline("a start tag out of reach");
      if (writtenWithBreaks(tag, size)) return decline("white space the cleaning pass may change");
    }
    if (creator) mGpx->setCreator(creator);
    if (version) mGpx->setVersion(version);
  }

  void readBounds(const char** attributes) {
    mHaveBounds = true;
    setGpxBounds(*mGpx, [attributes](const char* name) { return attribute(attributes, name); });
  }

  // Where the start tag just met lies, `length` bytes long.
  void noteTag(int length) {
    mTagBegin = static_cast<uint64_t>(XML_GetCurrentByteIndex(mParser));
    mTagEnd = mTagBegin + static_cast<uint64_t>(length);
  }

  // The source bytes of an element of the structure that has just begun.
  void recordStart(GpxElement element) {
    if (element == GpxElement::Trk || element == GpxElement::Rte || element == GpxElement::Wpt) {
      GpxSourceElement& source = element == GpxElement::Wpt ? mWaypointSource
                                 : element == GpxElement::Trk ? mTracks.back().source
                                                              : mRoutes.back().source;
      source = GpxSourceElement{};
      source.begin = mTagBegin;
      source.startTagEnd = mTagEnd;
      mLastPointEnd = UINT64_MAX;
      return;
    }
    if (element == GpxElement::Trkseg || element == GpxElement::Rtept) {
      GpxSourceElement& source =
          (element == GpxElement::Trkseg ? mTracks : mRoutes).back().source;
      if (!source.hasBody) source.bodyBegin = mTagBegin;
      source.hasBody = true;
    }
    if (element == GpxElement::Trkseg) mLastPointEnd = mTagEnd;
    // A point's bytes run from the end of the point before it (or of its
    // segment's start tag), so that what lies between, points left out and
    // comments too, goes with it.
    if (element == GpxElement::Trkpt || element == GpxElement::Rtept) {
      if (mLastPointEnd == UINT64_MAX) mLastPointEnd = mTagBegin;
      mPointBegin = mLastPointEnd;
    }
  }

  // ... and of one that has just ended.
  void recordEnd(GpxElement element) {
    switch (element) {
      case GpxElement::Trk:
      case GpxElement::Rte: {
        GpxSourceElement& source = (element == GpxElement::Trk ? mTracks : mRoutes).back().source;
        source.end = mElementEnd;
        // The end tag's "<" (the start tag's end for "<trk/>").
        if (!source.hasBody) source.bodyBegin = source.bodyEnd = mElementEndTag;
        break;
      }
      case GpxElement::Wpt:
        mWaypointSource.end = mElementEnd;
        mWaypointSource.bodyBegin = mWaypointSource.begin;
        mWaypointSource.bodyEnd = mElementEnd;
        break;
      case GpxElement::Trkseg: {
        TrackBuild& build = mTracks.back();
        build.source.bodyEnd = mElementEnd;
        // What follows the segment's last point (points left out, its
        // extensions) goes with that point.
        Track& track = *build.track;
        uint64_t begin = 0;
        uint32_t length = 0;
        if (build.segmentPoints.back() > 0 && mLastPointEnd != UINT64_MAX &&
            mElementEndTag > mLastPointEnd &&
            track.getPointSource(track.getWayPointCount() - 1, begin, length) &&
            mElementEndTag - begin <= UINT32_MAX)
          track.setPointSource(track.getWayPointCount() - 1, begin,
                               static_cast<uint32_t>(mElementEndTag - begin));
        break;
      }
      case GpxElement::Trkpt:
      case GpxElement::Rtept: {
        TrackBuild& build = (element == GpxElement::Trkpt ? mTracks : mRoutes).back();
        if (element == GpxElement::Rtept) build.source.bodyEnd = mElementEnd;
        if (mPoint == &mSkipped) break;
        Track& track = *build.track;
        const uint64_t length = mElementEnd - mPointBegin;
        if (length <= UINT32_MAX)
          track.setPointSource(track.getWayPointCount() - 1, mPointBegin,
                               static_cast<uint32_t>(length));
        mLastPointEnd = mElementEnd;
        break;
      }
      default:
        break;
    }
  }

  void startStructural(GpxElement element, const char** attributes) {
    switch (element) {
      case GpxElement::Trk:
        mTracks.emplace_back();
        mTracks.back().track = std::make_unique<Track>();
        break;
      case GpxElement::Rte:
        mRoutes.emplace_back();
        mRoutes.back().track = std::make_unique<Track>();
        mRoutes.back().track->setKind(TrackKind::Route);
        break;
      case GpxElement::Trkseg:
        mTracks.back().track->beginSegment();
        mTracks.back().segmentPoints.push_back(0);
        mTracks.back().segmentSkipped.push_back(0);
        mTracks.back().segmentHeights.push_back(0);
        break;
      case GpxElement::Trkpt:
      case GpxElement::Rtept: {
        mPointHasEle = false;
        TrackBuild& build = (element == GpxElement::Trkpt ? mTracks : mRoutes).back();
        double latitude = 0, longitude = 0;
        if (!readPosition(attributes, latitude, longitude)) {
          // A point that lies nowhere is left out; its texts go nowhere.
          mPoint = &mSkipped;
          if (element == GpxElement::Trkpt) {
            ++build.segmentSkipped.back();
          } else {
            ++build.skipped;
          }
          break;
        }
        mPoint = &build.track->appendWayPoint();
        mPoint->setLatitude(latitude);
        mPoint->setLongitude(longitude);
        mSensorsTaken = 0;
        break;
      }
      case GpxElement::Wpt: {
        mPointHasEle = false;
        double latitude = 0, longitude = 0;
        if (!readPosition(attributes, latitude, longitude)) {
          mPoint = &mSkipped;
          ++mSkippedWaypoints;
          break;
        }
        mWaypoint = std::make_unique<WayPoint>();
        mPoint = mWaypoint.get();
        mPoint->setLatitude(latitude);
        mPoint->setLongitude(longitude);
        break;
      }
      default:
        break;
    }
  }

  // readGpxPosition: false for a point that is left out.
  static bool readPosition(const char** attributes, double& latitude, double& longitude) {
    return readGpxPosition(attribute(attributes, "lat"), attribute(attributes, "lon"), latitude,
                           longitude);
  }

  void startText() {
    mText.clear();
    mCData.clear();
    mTextReferenced = false;
    mHasCData = false;
    mCDataReturn = false;
  }

  // Makes mText the text that the cleaning path reads from the element just
  // ended; false when it has none, or when the document was declined.
  bool finishText() {
    if (mHasCData) {
      // The cleaning path reads the CDATA sections, joined, as they are;
      // other text beside them it joins its own way.
      if (mTextReferenced || !isWhiteSpace(mText)) {
        decline("text beside a CDATA section");
        return false;
      }
      // It prints tabs in them as blanks to the next tab stop.
      if (mCData.find('\t') != std::string::npos || mCDataReturn) {
        decline("a tab or carriage return in a CDATA section");
        return false;
      }
      mText.swap(mCData);
    } else {
      if (!plainText(mText)) {
        if (mTextReferenced) {
          decline("white space the cleaning pass may change");
          return false;
        }
        collapseWhiteSpace(mText);
      }
      // An element without text counts as absent, as in the cleaning path.
      if (mText.empty()) return false;
    }
    if (holdsDroppedCharacter(mText.data(), mText.size())) {
      decline("a character the cleaning pass drops");
      return false;
    }
    return true;
  }

  static bool isWhiteSpace(const std::string& text) {
    return text.find_first_not_of(" \t\n\r") == std::string::npos;
  }

  // The bytes of the name element just ended, of a track, route or waypoint.
  void recordName() {
    const GpxElement owner = mStack.back().element;
    GpxSourceElement* source = owner == GpxElement::Trk   ? &mTracks.back().source
                               : owner == GpxElement::Rte ? &mRoutes.back().source
                               : owner == GpxElement::Wpt ? &mWaypointSource
                                                          : nullptr;
    if (source) {
      source->nameBegin = static_cast<int64_t>(mNameBegin);
      source->nameEnd = static_cast<int64_t>(mElementEnd);
    }
    mNameBegin = UINT64_MAX;
  }

  // Stores the text of a direct child by its rule (GpxElements.h).
  void endText() {
    const GpxElementRule& rule = *mTextRule;
    mTextRule = nullptr;
    mCollecting = false;
    if (!finishText()) return;
    const GpxElement owner = mStack.back().element;
    const bool ofTrack = owner == GpxElement::Trk || owner == GpxElement::Rte;
    Track* track = ofTrack ? &currentTrack(owner) : nullptr;
    const GpxStored stored = storeGpxText(rule, mText, track, mPoint);
    if (rule.field == GpxField::Elevation && stored == GpxStored::Stored) mPointHasEle = true;
    if (stored == GpxStored::Implausible && mPoint != &mSkipped) countImplausibleHeight(owner);
  }

  void countImplausibleHeight(GpxElement owner) {
    if (owner == GpxElement::Trkpt) {
      ++mTracks.back().segmentHeights.back();
    } else if (owner == GpxElement::Rtept) {
      ++mRoutes.back().heights;
    } else {
      ++mWaypointHeights;
    }
  }

  // The first readable value of each kind counts, as in the cleaning path.
  void endSensor(Sensor sensor) {
    mCollecting = false;
    if (!finishText() || mPoint == &mSkipped) return;
    const auto bit = static_cast<uint8_t>(1u << sensorSlot(sensor));
    float value = 0;
    if ((mSensorsTaken & bit) || !parseSensorValue(sensor, mText.c_str(), value)) return;
    mSensorsTaken |= bit;
    Track& track = *mTracks.back().track;
    track.setSensorValue(sensor, track.getWayPointCount() - 1, value);
  }

  Track& currentTrack(GpxElement owner) {
    return *(owner == GpxElement::Trk ? mTracks : mRoutes).back().track;
  }

  // Adds tracks, routes and waypoints in this order, with the debug records
  // of the cleaning path; false when `stop` asked to stop (asked every 1024
  // segments: a cancelled reading writes no more records of them).
  bool logAndAdd(const std::function<bool()>& stop) {
    if (mHaveBounds) HM_INFO("Found boundaries in GPX-header");
    for (TrackBuild& build : mTracks) {
      Track* track = build.track.get();
      const char* name = track->getTrackName().c_str();
      HM_INFO("Found track: \"%s\" (%d)", name, track->getTrackNumber());
      for (size_t s = 0; s < build.segmentPoints.size(); ++s) {
        if (s % 1024 == 0 && stop()) {
          HM_INFO("Reading cancelled at segment %zu of track \"%s\"", s, name);
          return false;
        }
        HM_INFO("Found track-segment for track \"%s\"", name);
        HM_INFO("Found %d trackpoint(s) in the current track-segment", build.segmentPoints[s]);
        logGpxLeftOut(build.segmentSkipped[s], build.segmentHeights[s]);
      }
      HM_INFO("%d track-segment(s) for track \"%s\"", static_cast<int>(build.segmentPoints.size()),
              name);
      addSource(*track, build.source);
      mGpx->addTrack(build.track.release());
    }
    HM_INFO("Got %d track(s) from the XML-data", static_cast<int>(mTracks.size()));
    for (TrackBuild& build : mRoutes) {
      Track* track = build.track.get();
      HM_INFO("Found route: \"%s\" (%d)", track->getTrackName().c_str(), track->getTrackNumber());
      HM_INFO("Found %d routepoint(s) in the current route",
              static_cast<int>(track->getWayPointCount()));
      logGpxLeftOut(build.skipped, build.heights);
      addSource(*track, build.source);
      mGpx->addTrack(build.track.release());
    }
    HM_INFO("Got %d route(s) from the XML-data", static_cast<int>(mRoutes.size()));
    for (size_t w = 0; w < mWaypoints.size(); ++w) {
      std::unique_ptr<WayPoint>& point = mWaypoints[w];
      if (!point->getName().empty()) HM_INFO("Name: %s", point->getName().c_str());
      if (!point->getComment().empty()) HM_INFO("Cmt: %s", point->getComment().c_str());
      if (!point->getDescription().empty()) HM_INFO("Desc: %s", point->getDescription().c_str());
      auto track = std::make_unique<Track>();
      track->setTrackName("WP: " + point->getName());
      track->setKind(TrackKind::Waypoint);
      track->addWayPoint(point.release());
      if (!mWaypointHasEle[w]) track->setElevationMissing(0);
      if (mSource) {
        const GpxSourceElement& source = mWaypointSources[w];
        addSource(*track, source);
        if (source.end - source.begin <= UINT32_MAX)
          track->setPointSource(0, source.begin, static_cast<uint32_t>(source.end - source.begin));
      }
      mGpx->addTrack(track.release());
    }
    logGpxLeftOut(mSkippedWaypoints, mWaypointHeights);
    if (mSource) {
      // In the file's order, which is not the tracks' order.
      std::vector<GpxSourceElement>& elements = mSource->elements;
      std::vector<size_t> order(elements.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::sort(order.begin(), order.end(),
                [&](size_t a, size_t b) { return elements[a].begin < elements[b].begin; });
      std::vector<GpxSourceElement> sorted;
      std::vector<int> place(order.size());
      for (size_t i = 0; i < order.size(); ++i) {
        place[order[i]] = static_cast<int>(i);
        sorted.push_back(elements[order[i]]);
      }
      elements.swap(sorted);
      for (size_t t = 0; t < mGpx->getTrackCount(); ++t) {
        Track* track = mGpx->getTrack(static_cast<long>(t));
        if (track->sourceElement() >= 0) track->setSourceElement(place[track->sourceElement()]);
      }
    }
    return true;
  }

  void addSource(Track& track, const GpxSourceElement& source) {
    if (!mSource) return;
    track.setSourceElement(static_cast<int>(mSource->elements.size()));
    mSource->elements.push_back(source);
  }

  XML_Parser mParser;
  bool mDeclined = false;
  const char* mReason = nullptr;
  bool mPointHasEle = false;  // the point being read had a height text
  bool mHaveBounds = false;
  uint8_t mSensorsTaken = 0;  // bit per sensor slot: the track point has its value
  FrameStack mStack;
  bool mCollecting = false;  // a text that is read is being collected
  const GpxElementRule* mTextRule = nullptr;  // that of a direct child (not a sensor's)
  std::string mText;
  bool mTextReferenced = false;  // a piece of mText came from a reference
  std::string mCData;            // the text's CDATA sections, joined
  bool mInCData = false;
  bool mHasCData = false;
  bool mCDataReturn = false;  // a CDATA section of the text holds a carriage return
  std::unique_ptr<Gpx> mGpx;
  std::vector<TrackBuild> mTracks;
  std::vector<TrackBuild> mRoutes;
  std::vector<std::unique_ptr<WayPoint>> mWaypoints;
  std::vector<bool> mWaypointHasEle;  // per waypoint: it had a height text
  WayPoint* mPoint = nullptr;            // the point being read
  WayPoint mSkipped;                     // stands in for a point that is left out
  int mSkippedWaypoints = 0;
  int mWaypointHeights = 0;              // implausible heights of waypoints left out
  size_t mIndentation = 0;               // what the cleaning pass would indent
  std::unique_ptr<WayPoint> mWaypoint;   // the waypoint being read
  // Where the elements lie in the text (null when that is not kept).
  std::shared_ptr<GpxSource> mSource;
  uint64_t mTagBegin = 0;     // the last start tag's "<"
  uint64_t mTagEnd = 0;       // just past it
  uint64_t mElementEnd = 0;   // just past the element that ended last
  uint64_t mElementEndTag = 0;  // the "<" of its end tag (its start tag's end for "<x/>")
  uint64_t mPointBegin = 0;   // where the bytes of the point being read begin
  uint64_t mLastPointEnd = UINT64_MAX;  // just past the last point kept, of its parent
  uint64_t mNameBegin = UINT64_MAX;  // the "<" of the name being read
  GpxSourceElement mWaypointSource;  // of the waypoint being read
  std::vector<GpxSourceElement> mWaypointSources;  // of mWaypoints
};

// The "&" in `size` bytes at `data`: at least as many as the cleaning path's
// guard counts (it leaves out those in comments and CDATA).
size_t ampersandsIn(const char* data, size_t size) {
  size_t count = 0;
  for (const char* end = data + size;
       (data = static_cast<const char*>(std::memchr(data, '&', static_cast<size_t>(end - data))));
       ++data)
    ++count;
  return count;
}

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// What the pieces fed to the parser so far hold.
struct Fed {
  uint64_t parsed = 0;     // bytes of UTF-8 text handed to the parser
  size_t ampersands = 0;   // "&" among them
  uint64_t position = 0;   // bytes of the input taken (for the progress)
};

// Feeds the text to the parser piece by piece: `feed` parses the next piece,
// adding to its Fed, and returns 1, or 0 once it parsed the final piece, or
// -1 on a read error or when the parser stopped.
template <typename Feed>
GpxDirectResult readWith(Feed feed, uint64_t total, const GpxReadProgress& progress,
                         bool keepSource = false) {
  GpxDirectResult result;
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate("UTF-8"));
  if (!parser) throw std::bad_alloc();
  DirectReader reader(parser.get());
  if (keepSource) reader.keepSource();
  Fed fed;
  for (;;) {
    const int status = feed(parser.get(), fed);
    if (status < 0 || reader.declined()) {
      const XML_Error error = XML_GetErrorCode(parser.get());
      if (error == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
      if (reader.declined()) {
        HM_INFO("Read the cleaning way: %s", reader.declineReason());
      } else if (error != XML_ERROR_NONE) {
        HM_INFO("Read the cleaning way: not well-formed (line %lu: %s)",
                static_cast<unsigned long>(XML_GetCurrentLineNumber(parser.get())),
                XML_ErrorString(error));
      } else {
        HM_INFO("Read the cleaning way: the file cannot be read");
      }
      return result;
    }
    if (status == 0) break;
    if (progress && !progress(fed.position, total)) {
      result.status = GpxDirectStatus::Cancelled;
      return result;
    }
  }
  // With half the cleaning path's bounds, so that its count never exceeds
  // them when this one does not.
  const auto size = static_cast<size_t>(fed.parsed);
  if (2 * fed.ampersands > maxAmpersands(size) ||
      2 * reader.indentation() > maxIndentation(size)) {
    HM_INFO("Read the cleaning way: near the reader's limits");
    return result;
  }
  bool stopped = false;
  result.gpx = reader.finish([&] { return stopped = progress && !progress(fed.position, total); },
                             fed.parsed);
  if (stopped) {
    result.status = GpxDirectStatus::Cancelled;
    return result;
  }
  if (result.gpx) {
    HM_INFO("Read directly");
    result.status = GpxDirectStatus::Read;
  } else {
    HM_INFO("Read the cleaning way: no gpx element");
  }
  return result;
}

// Parses `size` bytes of `text` as the next piece; `final` for the last.
int parsePiece(XML_Parser parser, const char* text, size_t size, bool final, Fed& fed) {
  fed.parsed += size;
  fed.ampersands += ampersandsIn(text, size);
  if (XML_Parse(parser, text, static_cast<int>(size), final ? XML_TRUE : XML_FALSE) !=
      XML_STATUS_OK)
    return -1;
  return final ? 0 : 1;
}

// Reads `size` bytes of UTF-8 text at `text`; progress is reported as a
// share of `total`.
GpxDirectResult readText(const char* text, size_t size, uint64_t total,
                         const GpxReadProgress& progress, bool keepSource) {
  size_t offset = 0;
  return readWith(
      [&](XML_Parser parser, Fed& fed) -> int {
        const size_t got = std::min(kPiece, size - offset);
        const int status = parsePiece(parser, text + offset, got, got == 0, fed);
        offset += got;
        fed.position = size == 0 ? total : offset * total / size;
        return status;
      },
      total, progress, keepSource);
}

// The file the document's source offsets came from (`decoded`: of its
// text converted to UTF-8), as it was when it was read.
void keepFileIdentity(GpxDirectResult& result, const struct stat& info, bool decoded) {
  if (!result.gpx || !result.gpx->source()) return;
  auto source = std::make_shared<GpxSource>(*result.gpx->source());
  source->decoded = decoded;
  source->file.known = true;
  source->file.device = static_cast<uint64_t>(info.st_dev);
  source->file.inode = static_cast<uint64_t>(info.st_ino);
  source->file.size = static_cast<uint64_t>(info.st_size);
  source->file.modifiedNs =
      static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  result.gpx->setSource(std::move(source));
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Entry points
// ---------------------------------------------------------------------------

GpxDirectResult readGpxDirectFile(const char* filename, const GpxReadProgress& progress) {
  if (!filename) return {};
  // Opened without waiting, so that a pipe does not block before it is
  // declined: only a regular file can be read a second time the cleaning
  // way when the direct reader declines it.
  const int fd = ::open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::unique_ptr<FILE, int (*)(FILE*)> file(::fdopen(fd, "rb"), &std::fclose);
  if (!file) {
    ::close(fd);
    return {};
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return {};
  const auto total = static_cast<uint64_t>(info.st_size);
  if (total > kMaxGpxFileSize) return {};
  // The head tells the encoding. (Its byte count, not strlen: a UTF-16 text
  // holds NUL bytes.)
  std::string head(encodingHeadSize(), '\0');
  head.resize(std::fread(&head[0], 1, head.size(), file.get()));
  if (std::ferror(file.get())) return {};
  // The next piece of the file, the head first (kPiece bytes at most).
  bool headFed = false;
  auto readPiece = [&](char* buffer) {
    size_t got = 0;
    if (!headFed) {
      headFed = true;
      std::memcpy(buffer, head.data(), head.size());
      got = head.size();
    }
    return got + std::fread(buffer + got, 1, kPiece - got, file.get());
  };
  Utf8Decoder decoder;
  if (namesOtherEncoding(head.data(), head.size())) {
    if (!decoder.start(head.data(), head.size())) {
      HM_INFO("Read the cleaning way: an encoding that is not converted");
      return {};
    }
    // Converted piece by piece, as the cleaning path converts it whole.
    std::vector<char> piece(kPiece);
    std::string converted;
    GpxDirectResult result = readWith(
        [&](XML_Parser parser, Fed& fed) -> int {
          const size_t got = readPiece(piece.data());
          if (got == 0 && std::ferror(file.get())) return -1;
          fed.position += got;
          converted.clear();
          decoder.convert(piece.data(), got, got == 0, converted);
          return parsePiece(parser, converted.data(), converted.size(), got == 0, fed);
        },
        total, progress, true);
    keepFileIdentity(result, info, true);
    return result;
  }
  // A UTF-8 text is read straight into the parser's own buffer, and where
  // its elements lie is kept for the writer.
  GpxDirectResult result = readWith(
      [&](XML_Parser parser, Fed& fed) -> int {
        void* buffer = XML_GetBuffer(parser, static_cast<int>(kPiece));
        if (!buffer) throw std::bad_alloc();
        const size_t got = readPiece(static_cast<char*>(buffer));
        if (got == 0 && std::ferror(file.get())) return -1;
        fed.parsed += got;
        fed.position += got;
        fed.ampersands += ampersandsIn(static_cast<const char*>(buffer), got);
        if (XML_ParseBuffer(parser, static_cast<int>(got), got == 0 ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK)
          return -1;
        return got == 0 ? 0 : 1;
      },
      total, progress, true);
  keepFileIdentity(result, info, false);
  return result;
}

GpxDirectResult readGpxDirectText(const char* text, size_t size, const GpxReadProgress& progress) {
  if (!text) return {};
  std::string utf8;
  if (decodeToUtf8(text, size, utf8))
    return readText(utf8.data(), utf8.size(), size, progress, false);
  return readText(text, size, size, progress, true);
}
