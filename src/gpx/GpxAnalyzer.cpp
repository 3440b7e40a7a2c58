// The GPX reader.
//
// [SECTION] Nesting guard: bounds how deep the text nests before Tidy sees it
// [SECTION] Tidy pass
// [SECTION] Numbers and element texts
// [SECTION] Tree walkers
// [SECTION] Documents
#include "gpx/GpxAnalyzer.h"

#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <tidy/tidybuffio.h>

#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "holmark.h"
#include "gpx/strptime.h"

namespace {

// ---------------------------------------------------------------------------
// [SECTION] Nesting guard
// ---------------------------------------------------------------------------

// Tidy's parser and printer recurse once per level of element nesting and
// indent every line by its depth: a text nested some ten thousand levels deep
// overflows the stack or makes the cleaned text grow with the square of the
// depth. GPX nests less than ten levels; anything beyond this is refused.
constexpr size_t kMaxNesting = 256;

// Follows the element nesting of an XML text fed in pieces, the way Tidy
// lexes it: start tags open an element unless they end in "/>", an end tag
// closes the nearest open element of its name (and those inside it) and is
// ignored when no such element is open; comments, CDATA sections,
// processing instructions (up to "?>"), the XML declaration (up to ">" or
// "<" outside its quoted values), other declarations (up to the first ">")
// and quoted attribute values are skipped.
class NestingGauge {
 public:
  // Feeds the next piece; false once the nesting went beyond kMaxNesting.
  bool feed(const char* data, size_t size) {
    for (size_t i = 0; i < size && !mTooDeep; ++i, ++mOffset) step(data[i]);
    return !mTooDeep;
  }

  // Where an XML declaration begins that the text, fed to its end, leaves
  // unfinished, or npos. Tidy loses memory on such a text, and nothing of
  // the text after that point can be an element.
  size_t unfinishedDeclaration() const {
    return mState == State::XmlDeclaration || mState == State::XmlDeclQuoted ||
                   (mState == State::PiTarget && mMarkup == "xml")
               ? mMarkupStart
               : std::string::npos;
  }

 private:
  enum class State {
    Text,        // character data
    Open,        // after "<"
    Bang,        // after "<!", deciding between comment, CDATA and declaration
    Comment,     // inside "<!-- ... -->"
    CData,       // inside "<![CDATA[ ... ]]>"
    Declaration, // inside "<!DOCTYPE ...>" and the like, up to ">"
    PiTarget,    // the target name after "<?"
    Pi,          // inside "<? ... ?>"
    XmlDeclaration, // inside "<?xml ...", up to ">" (or "<") outside quotes
    XmlDeclQuoted,  // inside a quoted value of the XML declaration
    StartName,   // the name of a start tag
    InTag,       // between the attributes of a start tag
    AfterEquals, // after "=" of an attribute
    Quoted,      // inside a quoted attribute value
    Unquoted,    // inside an unquoted attribute value
    EndName,     // the name of an end tag
    EndRest,     // after the name of an end tag, up to ">"
  };

  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool isNameStart(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
  }

  void openElement() {
    mOpen.push_back(mName);
    if (mOpen.size() > kMaxNesting) mTooDeep = true;
  }

  void closeElement() {
    for (size_t i = mOpen.size(); i > 0; --i) {
      if (mOpen[i - 1] == mName) {
        mOpen.resize(i - 1);
        return;
      }
    }
  }

  void step(char c) {
    switch (mState) {
      case State::Text:
        if (c == '<') mState = State::Open;
        break;
      case State::Open:
        mName.clear();
        if (c == '/') {
          mState = State::EndName;
        } else if (c == '!') {
          mMarkup.clear();
          mState = State::Bang;
        } else if (c == '?') {
          mMarkup.clear();
          mMarkupStart = mOffset - 1;
          mState = State::PiTarget;
        } else if (isNameStart(c)) {
          mName.push_back(c);
          mState = State::StartName;
        } else if (c != '<') {
          mState = State::Text;
        }
        break;
      case State::Bang:
        mMarkup.push_back(c);
        if (mMarkup == "--") {
          mTail = 0;
          mState = State::Comment;
        } else if (mMarkup == "[CDATA[") {
          mTail = 0;
          mState = State::CData;
        } else if (c == '>') {
          mState = State::Text;
        } else if (std::strncmp("--", mMarkup.c_str(), mMarkup.size()) != 0 &&
                   std::strncmp("[CDATA[", mMarkup.c_str(), mMarkup.size()) != 0) {
          mState = State::Declaration;
        }
        break;
      case State::Comment:
        if (c == '>' && mTail >= 2) mState = State::Text;
        mTail = c == '-' ? mTail + 1 : 0;
        break;
      case State::CData:
        if (c == '>' && mTail >= 2) mState = State::Text;
        mTail = c == ']' ? mTail + 1 : 0;
        break;
      case State::Declaration:
        if (c == '>') mState = State::Text;
        break;
      case State::PiTarget:
        // "<?xml" followed by white space, "?" or ">" is the XML declaration.
        if (mMarkup == "xml" && (isSpace(c) || c == '?' || c == '>')) {
          mState = c == '>' ? State::Text : State::XmlDeclaration;
        } else if (mMarkup.size() < 3 && c != '>' && !isSpace(c)) {
          mMarkup.push_back(c);
        } else {
          mTail = 0;
          mState = State::Pi;
          step(c);
        }
        break;
      case State::Pi:
        if (c == '>' && mTail >= 1) mState = State::Text;
        mTail = c == '?' ? 1 : 0;
        break;
      case State::XmlDeclaration:
        if (c == '>') {
          mState = State::Text;
        } else if (c == '<') {
          mState = State::Open;  // Tidy ends the declaration's attributes here
        } else if (c == '"' || c == '\'') {
          mQuote = c;
          mState = State::XmlDeclQuoted;
        }
        break;
      case State::XmlDeclQuoted:
        if (c == mQuote) mState = State::XmlDeclaration;
        break;
      case State::StartName:
        if (c == '>') {
          openElement();
          mState = State::Text;
        } else if (isSpace(c) || c == '/') {
          mSlash = c == '/';
          mState = State::InTag;
        } else {
          mName.push_back(c);
        }
        break;
      case State::InTag:
        if (c == '>') {
          if (!mSlash) openElement();
          mState = State::Text;
        } else if (c == '=') {
          mSlash = false;
          mState = State::AfterEquals;
        } else if (!isSpace(c)) {
          mSlash = c == '/';
        }
        break;
      case State::AfterEquals:
        if (c == '"' || c == '\'') {
          mQuote = c;
          mState = State::Quoted;
        } else if (c == '>') {
          openElement();
          mState = State::Text;
        } else if (!isSpace(c)) {
          mState = State::Unquoted;
        }
        break;
      case State::Quoted:
        if (c == mQuote) mState = State::InTag;
        break;
      case State::Unquoted:
        // A "/" inside an unquoted value does not make the tag empty.
        if (c == '>') {
          openElement();
          mState = State::Text;
        } else if (isSpace(c)) {
          mState = State::InTag;
        }
        break;
      case State::EndName:
        if (c == '>') {
          closeElement();
          mState = State::Text;
        } else if (isSpace(c)) {
          mState = State::EndRest;
        } else {
          mName.push_back(c);
        }
        break;
      case State::EndRest:
        if (c == '>') {
          closeElement();
          mState = State::Text;
        }
        break;
    }
  }

  State mState = State::Text;
  std::vector<std::string> mOpen;  // names of the open elements, outermost first
  std::string mName;               // name of the tag being read
  std::string mMarkup;             // what follows "<!" or "<?" while it is undecided
  size_t mMarkupStart = 0;         // offset of the "<" of the last "<?"
  size_t mOffset = 0;              // offset of the character being read
  int mTail = 0;                   // run of '-', ']' or '?' just read
  char mQuote = '"';               // delimiter of the quoted value being read
  bool mSlash = false;             // the last character of the tag so far was "/"
  bool mTooDeep = false;
};

// What the nesting guard found in a text.
struct TextCheck {
  bool tooDeep = false;
  size_t cut = std::string::npos;  // length to hand to Tidy, npos for all
};

TextCheck checkText(const char* text, size_t size) {
  NestingGauge gauge;
  TextCheck check;
  check.tooDeep = !gauge.feed(text, size);
  check.cut = gauge.unfinishedDeclaration();
  return check;
}

// Reads a whole file (a pipe or device too) into `text`; false when it
// cannot be opened or read.
bool readFile(const char* filename, std::string& text) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(filename, "rb"), &std::fclose);
  if (!file) return false;
  std::vector<char> piece(1 << 16);
  size_t got = 0;
  while ((got = std::fread(piece.data(), 1, piece.size(), file.get())) > 0) text.append(piece.data(), got);
  return !std::ferror(file.get());
}

// ---------------------------------------------------------------------------
// [SECTION] Tidy pass
// ---------------------------------------------------------------------------

char* emptyText() {
  char* text = new char[1];
  text[0] = '\0';
  return text;
}

struct TidyDocRelease {
  void operator()(const _TidyDoc* doc) const { tidyRelease(doc); }
};
using TidyDocPtr = std::unique_ptr<const _TidyDoc, TidyDocRelease>;

struct TidyBufferGuard {
  TidyBuffer buffer;
  TidyBufferGuard() { tidyBufInit(&buffer); }
  ~TidyBufferGuard() { tidyBufFree(&buffer); }
  TidyBufferGuard(const TidyBufferGuard&) = delete;
  TidyBufferGuard& operator=(const TidyBufferGuard&) = delete;
};

// Puts the process locale (every category) back as it was when the guard was
// made: creating a Tidy document sets LC_ALL behind the program's back, which
// would switch a translated program back to English from the first file on.
class LocaleGuard {
 public:
  LocaleGuard() {
    if (const char* current = std::setlocale(LC_ALL, nullptr)) mSaved = current;
  }
  ~LocaleGuard() {
    if (!mSaved.empty()) std::setlocale(LC_ALL, mSaved.c_str());
  }
  LocaleGuard(const LocaleGuard&) = delete;
  LocaleGuard& operator=(const LocaleGuard&) = delete;

 private:
  std::string mSaved;  // setlocale's name of the whole locale
};

TidyDocPtr newTidyDoc() {
  TidyDocPtr doc(tidyCreate());
  SetTidyDefaults(doc.get());
  return doc;
}

// Cleans the parsed document and hands out its text. The output is printed
// once into a Tidy buffer; the document is released before the copy so that
// the text is held at most twice at any moment.
char* cleanAndSave(TidyDocPtr doc) {
  // The log macros skip their arguments when the level is filtered out, so
  // the calls stand on their own.
  const int cleanStatus = tidyCleanAndRepair(doc.get());
  HM_INFO("tidyCleanAndRepair: %d", cleanStatus);
  TidyBufferGuard output;
  const int saveStatus = tidySaveBuffer(doc.get(), &output.buffer);
  HM_INFO("tidySaveBuffer: %d", saveStatus);
  doc.reset();
  const size_t length = output.buffer.size;
  HM_INFO("Allocating %zu bytes of memory", length + 1);
  char* text = new char[length + 1];
  if (length > 0) std::memcpy(text, output.buffer.bp, length);
  text[length] = '\0';
  HM_INFO("tidySaveBuffer (buflen): %zu", length);
  HM_INFO("tidyme - end");
  return text;
}

// ---------------------------------------------------------------------------
// [SECTION] Numbers and element texts
// ---------------------------------------------------------------------------

bool isElement(mxml_node_t* node, const char* name) {
  if (mxmlGetType(node) != MXML_ELEMENT) return false;
  const char* element = mxmlGetElement(node);
  return element && std::strcmp(element, name) == 0;
}

// The first direct child of `parent` that is an element called `name`.
mxml_node_t* childElement(mxml_node_t* parent, const char* name) {
  for (mxml_node_t* child = mxmlGetFirstChild(parent); child; child = mxmlGetNextSibling(child)) {
    if (isElement(child, name)) return child;
  }
  return nullptr;
}

bool isBlank(const char* text) {
  for (; *text; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
  }
  return true;
}

// The text of `element`: the value of its first child when that is text.
// When the element holds CDATA sections, their content joined with the
// non-blank text around them (Tidy sets CDATA apart on lines of its own).
// False when the element has no text at all.
bool elementText(mxml_node_t* element, std::string& text) {
  mxml_node_t* first = mxmlGetFirstChild(element);
  if (!first) return false;
  bool hasCData = false;
  for (mxml_node_t* child = first; child; child = mxmlGetNextSibling(child)) {
    if (mxmlGetCDATA(child)) hasCData = true;
  }
  if (!hasCData) {
    const char* opaque = mxmlGetType(first) == MXML_OPAQUE ? mxmlGetOpaque(first) : nullptr;
    if (!opaque) return false;
    text.assign(opaque);
    return true;
  }
  text.clear();
  for (mxml_node_t* child = first; child; child = mxmlGetNextSibling(child)) {
    if (const char* cdata = mxmlGetCDATA(child)) {
      text.append(cdata);
    } else if (mxmlGetType(child) == MXML_OPAQUE) {
      const char* opaque = mxmlGetOpaque(child);
      if (opaque && !isBlank(opaque)) text.append(opaque);
    }
  }
  return true;
}

// The text of the direct child `name` of `parent`; false without one.
bool childText(mxml_node_t* parent, const char* name, std::string& text) {
  mxml_node_t* child = childElement(parent, name);
  return child && elementText(child, text);
}

// Latitude and longitude, set only when both attributes are present.
void readPosition(mxml_node_t* node, WayPoint& point) {
  const char* lat = mxmlElementGetAttr(node, "lat");
  const char* lon = mxmlElementGetAttr(node, "lon");
  if (lat && lon) {
    point.setLatitude(ParseXmlDouble(lat));
    point.setLongitude(ParseXmlDouble(lon));
  }
}

void readElevation(mxml_node_t* node, WayPoint& point, std::string& scratch) {
  if (childText(node, "ele", scratch)) point.setElevation(ParseXmlDouble(scratch.c_str()));
}

void readTime(mxml_node_t* node, WayPoint& point, std::string& scratch) {
  if (!childText(node, "time", scratch)) return;
  point.setTime(scratch);
  long seconds = 0;
  point.setSecond(ParseGpxTime(scratch.c_str(), &seconds) ? seconds : -1);
}

// Name and number of a trk or rte, from its own children.
void readTrackHeader(mxml_node_t* node, Track& track, std::string& scratch) {
  if (childText(node, "name", scratch)) track.setTrackName(scratch);
  if (childText(node, "number", scratch)) track.setTrackNumber(scratch);
}

mxml_node_t* nextElement(mxml_node_t* after, mxml_node_t* top, const char* name) {
  return mxmlFindElement(after, top, name, nullptr, nullptr, MXML_DESCEND);
}

}  // namespace

void SetTidyDefaults(TidyDoc doc) {
  tidyOptSetBool(doc, TidyXmlTags, yes);
  tidyOptSetBool(doc, TidyMakeClean, yes);
  tidyOptSetInt(doc, TidyIndentContent, TidyAutoState);
  tidyOptSetInt(doc, TidyWrapLen, 0);
  tidyOptSetInt(doc, TidyVertSpace, TidyNoState);
  tidyOptSetBool(doc, TidyLiteralAttribs, yes);
  tidyOptSetBool(doc, TidyQuiet, yes);
  tidyOptSetBool(doc, TidyShowWarnings, no);
  tidyOptSetInt(doc, TidyShowErrors, 0);
  tidySetCharEncoding(doc, "utf8");
  tidySetReportFilter(doc, nullptr);
}

char* TidyFile(const char* filename) {
  HM_INFO("tidyme");
  if (!filename) filename = "";
  // The file is read once, for the nesting guard and for Tidy, so that pipes
  // work as well as plain files.
  std::string text;
  const bool haveText = readFile(filename, text);
  const TextCheck check = haveText ? checkText(text.data(), text.size()) : TextCheck();
  if (check.tooDeep) {
    HM_ERROR("Elements nested more than %zu levels deep, not read", kMaxNesting);
    return emptyText();
  }
  if (text.size() > UINT_MAX) {  // Tidy counts in unsigned int
    HM_ERROR("File of %zu bytes is too large to be cleaned", text.size());
    return emptyText();
  }
  if (check.cut != std::string::npos) text.resize(check.cut);
  const LocaleGuard locale;
  TidyDocPtr doc = newTidyDoc();
  // Tidy's report goes to a buffer that is thrown away, not to stderr.
  TidyBufferGuard errors;
  tidySetErrorBuffer(doc.get(), &errors.buffer);
  int parseStatus = 0;
  if (haveText) {
    TidyBuffer input;
    tidyBufInit(&input);
    tidyBufAttach(&input, reinterpret_cast<byte*>(text.data()), static_cast<uint>(text.size()));
    parseStatus = tidyParseBuffer(doc.get(), &input);
    tidyBufDetach(&input);
    std::string().swap(text);  // Tidy holds its own copy now
  } else {
    // Tidy reports why the file cannot be read, and yields an empty text.
    parseStatus = tidyParseFile(doc.get(), filename);
  }
  HM_INFO("tidyParseFile: %d", parseStatus);
  return cleanAndSave(std::move(doc));
}

char* TidyBuf(const char* text) {
  HM_INFO("tidyme");
  if (!text) text = "";
  const TextCheck check = checkText(text, std::strlen(text));
  if (check.tooDeep) {
    HM_ERROR("Elements nested more than %zu levels deep, not read", kMaxNesting);
    return emptyText();
  }
  const LocaleGuard locale;
  TidyDocPtr doc = newTidyDoc();
  TidyBufferGuard errors;
  tidySetErrorBuffer(doc.get(), &errors.buffer);
  const int parseStatus = check.cut == std::string::npos
                              ? tidyParseString(doc.get(), text)
                              : tidyParseString(doc.get(), std::string(text, check.cut).c_str());
  HM_INFO("tidyParseFile: %d", parseStatus);
  return cleanAndSave(std::move(doc));
}

double ParseXmlDouble(const char* text) {
  if (!text) return 0;
  double value = 0;
  const auto result =
      std::from_chars(text, text + std::strlen(text), value, std::chars_format::general);
  if (result.ec != std::errc() || !std::isfinite(value)) return 0;
  return value;
}

// ---------------------------------------------------------------------------
// [SECTION] Tree walkers
// ---------------------------------------------------------------------------

void AnalyzeTracks(Gpx* gpx, mxml_node_t* gpxNode) {
  if (!gpx || !gpxNode) return;
  std::string scratch;
  int count = 0;
  for (mxml_node_t* trk = nextElement(gpxNode, gpxNode, "trk"); trk;
       trk = nextElement(trk, gpxNode, "trk")) {
    auto track = std::make_unique<Track>();
    readTrackHeader(trk, *track, scratch);
    HM_INFO("Found track: \"%s\" (%d)", track->getTrackName().c_str(), track->getTrackNumber());
    AnalyzeTrackSegments(track.get(), trk);
    gpx->addTrack(track.get());
    track.release();
    ++count;
  }
  HM_INFO("Got %d track(s) from the XML-data", count);
}

void AnalyzeTrackSegments(Track* track, mxml_node_t* trk) {
  if (!track || !trk) return;
  int count = 0;
  for (mxml_node_t* seg = nextElement(trk, trk, "trkseg"); seg; seg = nextElement(seg, trk, "trkseg")) {
    HM_INFO("Found track-segment for track \"%s\"", track->getTrackName().c_str());
    AnalyzeTrackPoints(track, seg);
    ++count;
  }
  HM_INFO("%d track-segment(s) for track \"%s\"", count, track->getTrackName().c_str());
}

void AnalyzeTrackPoints(Track* track, mxml_node_t* trkseg) {
  if (!track || !trkseg) return;
  std::string scratch;
  int count = 0;
  for (mxml_node_t* pt = nextElement(trkseg, trkseg, "trkpt"); pt;
       pt = nextElement(pt, trkseg, "trkpt")) {
    auto point = std::make_unique<WayPoint>();
    readPosition(pt, *point);
    readElevation(pt, *point, scratch);
    readTime(pt, *point, scratch);
    track->addWayPoint(point.get());
    point.release();
    ++count;
  }
  HM_INFO("Found %d trackpoint(s) in the current track-segment", count);
}

void AnalyzeRoutes(Gpx* gpx, mxml_node_t* gpxNode) {
  if (!gpx || !gpxNode) return;
  std::string scratch;
  int count = 0;
  for (mxml_node_t* rte = nextElement(gpxNode, gpxNode, "rte"); rte;
       rte = nextElement(rte, gpxNode, "rte")) {
    auto track = std::make_unique<Track>();
    readTrackHeader(rte, *track, scratch);
    HM_INFO("Found route: \"%s\" (%d)", track->getTrackName().c_str(), track->getTrackNumber());
    AnalyzeRoutePoints(track.get(), rte);
    gpx->addTrack(track.get());
    track.release();
    ++count;
  }
  HM_INFO("Got %d route(s) from the XML-data", count);
}

void AnalyzeRoutePoints(Track* track, mxml_node_t* rte) {
  if (!track || !rte) return;
  std::string scratch;
  int count = 0;
  for (mxml_node_t* pt = nextElement(rte, rte, "rtept"); pt; pt = nextElement(pt, rte, "rtept")) {
    auto point = std::make_unique<WayPoint>();
    readPosition(pt, *point);
    readElevation(pt, *point, scratch);
    track->addWayPoint(point.get());
    point.release();
    ++count;
  }
  HM_INFO("Found %d routepoint(s) in the current route", count);
}

void AnalyzeWaypoints(Gpx* gpx, mxml_node_t* gpxNode) {
  if (!gpx || !gpxNode) return;
  std::string scratch;
  for (mxml_node_t* wpt = nextElement(gpxNode, gpxNode, "wpt"); wpt;
       wpt = nextElement(wpt, gpxNode, "wpt")) {
    auto point = std::make_unique<WayPoint>();
    readPosition(wpt, *point);
    if (childText(wpt, "name", scratch)) {
      HM_INFO("Name: %s", scratch.c_str());
      point->setName(scratch);
    }
    if (childText(wpt, "cmt", scratch)) {
      HM_INFO("Cmt: %s", scratch.c_str());
      point->setComment(scratch);
    }
    if (childText(wpt, "desc", scratch)) {
      HM_INFO("Desc: %s", scratch.c_str());
      point->setDescription(scratch);
    }
    auto track = std::make_unique<Track>();
    track->setTrackName("WP: " + point->getName());
    track->addWayPoint(point.get());
    point.release();
    gpx->addTrack(track.get());
    track.release();
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Documents
// ---------------------------------------------------------------------------

mxml_node_t* LoadXmlTree(const char* cleaned) {
  if (!cleaned) return nullptr;
  // A top node of our own holds whatever comes first (a declaration, a
  // comment or the gpx element itself), so every well-formed document has
  // its gpx element below the top.
  mxml_node_t* top = mxmlNewXML(nullptr);
  if (!top) throw std::bad_alloc();
  if (!mxmlLoadString(top, cleaned, MXML_OPAQUE_CALLBACK)) {
    mxmlDelete(top);
    return nullptr;
  }
  return top;
}

Gpx* AnalyzeGpxTree(mxml_node_t* tree) {
  if (!tree) return nullptr;
  mxml_node_t* gpxNode = isElement(tree, "gpx") ? tree : nextElement(tree, tree, "gpx");
  if (!gpxNode) return nullptr;

  auto gpx = std::make_unique<Gpx>();
  if (const char* creator = mxmlElementGetAttr(gpxNode, "creator")) gpx->setCreator(creator);
  if (const char* version = mxmlElementGetAttr(gpxNode, "version")) gpx->setVersion(version);

  if (mxml_node_t* bounds = nextElement(gpxNode, gpxNode, "bounds")) {
    HM_INFO("Found boundaries in GPX-header");
    if (const char* v = mxmlElementGetAttr(bounds, "minlat")) gpx->setMinLatitude(ParseXmlDouble(v));
    if (const char* v = mxmlElementGetAttr(bounds, "minlon")) gpx->setMinLongitude(ParseXmlDouble(v));
    if (const char* v = mxmlElementGetAttr(bounds, "maxlat")) gpx->setMaxLatitude(ParseXmlDouble(v));
    if (const char* v = mxmlElementGetAttr(bounds, "maxlon")) gpx->setMaxLongitude(ParseXmlDouble(v));
  }

  AnalyzeTracks(gpx.get(), gpxNode);
  AnalyzeRoutes(gpx.get(), gpxNode);
  AnalyzeWaypoints(gpx.get(), gpxNode);
  return gpx.release();
}

namespace {

struct TreeDelete {
  void operator()(mxml_node_t* node) const { mxmlDelete(node); }
};

Gpx* analyzeCleaned(std::unique_ptr<char[]> cleaned, bool fromFile) {
  std::unique_ptr<mxml_node_t, TreeDelete> tree(LoadXmlTree(cleaned.get()));
  // The tree holds copies of every text; the cleaned text is not needed now.
  cleaned.reset();
  Gpx* gpx = AnalyzeGpxTree(tree.get());
  if (!gpx && fromFile) HM_ERROR("No <gpx> tag found!");
  return gpx;
}

}  // namespace

Gpx* AnalyzeXmlFile(const char* filename) { return AnalyzeXmlFile(filename, {}); }

Gpx* AnalyzeXmlFile(const char* filename, const GpxReadProgress& progress) {
  if (!filename) filename = "";
  HM_INFO("Loading XML/GPX file \"%s\"", filename);
  GpxDirectResult direct = ReadGpxDirectFile(filename, progress);
  if (direct.status == GpxDirectStatus::Read) return direct.gpx.release();
  if (direct.status == GpxDirectStatus::Cancelled) return nullptr;
  if (progress && !progress(0, 0)) return nullptr;
  Gpx* gpx = analyzeCleaned(std::unique_ptr<char[]>(TidyFile(filename)), true);
  if (progress && !progress(0, 0)) {
    delete gpx;
    return nullptr;
  }
  return gpx;
}

Gpx* AnalyzeXmlBuf(const char* text) {
  HM_INFO("Loading XML/GPX buffer");
  if (text) {
    GpxDirectResult direct = ReadGpxDirectText(text, std::strlen(text));
    if (direct.status == GpxDirectStatus::Read) return direct.gpx.release();
  }
  return analyzeCleaned(std::unique_ptr<char[]>(TidyBuf(text)), false);
}

Gpx* AnalyzeXmlFileCleaned(const char* filename) {
  if (!filename) filename = "";
  HM_INFO("Loading XML/GPX file \"%s\"", filename);
  return analyzeCleaned(std::unique_ptr<char[]>(TidyFile(filename)), true);
}

Gpx* AnalyzeXmlBufCleaned(const char* text) {
  HM_INFO("Loading XML/GPX buffer");
  return analyzeCleaned(std::unique_ptr<char[]>(TidyBuf(text)), false);
}
