// SPDX-License-Identifier: GPL-3.0-or-later
// The GPX reader.
//
// [SECTION] Nesting guard: bounds how deep the text nests before Tidy sees it
// [SECTION] Tidy pass
// [SECTION] Numbers and element texts
// [SECTION] Tree walkers
// [SECTION] Documents
#include "gpx/GpxAnalyzer.h"
#include "gpx/GpxLimits.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <tidy/tidybuffio.h>
#include <unistd.h>

#include "translation.h"

#include "gpx/Gpx.h"
#include "gpx/GpxElements.h"
#include "gpx/PointExtensions.h"
#include "gpx/TextEncoding.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "holmark.h"

namespace {

// ---------------------------------------------------------------------------
// [SECTION] Nesting guard
// ---------------------------------------------------------------------------


// Follows the element nesting of an XML text fed in pieces, the way Tidy
// lexes it: start tags open an element unless they end in "/>", an end tag
// closes the nearest open element of its name (and those inside it) and is
// ignored when no such element is open; comments, CDATA sections,
// processing instructions (up to "?>"), the XML declaration (up to ">" or
// "<" outside its quoted values), other declarations (up to the first ">")
// and quoted attribute values are skipped.
//
// Tidy drops control characters (other than tab, line feed and carriage
// return) wherever they stand, and decodes UTF-16 after a byte order mark:
// the gauge does the same, so that it measures the nesting Tidy will see.
//
// Tidy takes a tag only when a letter of ASCII follows "<" or "</"; another
// character there it prints as text and then as a byte of its code (U+0174
// after "<" comes out as "&lt;" and then "<t"), so that "<\u0174rkpt>"
// would become a track point. The gauge notes where such a name starts
// (nameStarts()), and the text gets a letter in front of it before Tidy
// sees it: the element stays one under a name that is no GPX element.
class NestingGauge {
 public:
  // Feeds the next piece of the text, given as bytes in UTF-8 (or any
  // single-byte encoding). False once the text was refused.
  bool feed(const char* data, size_t size) {
    for (size_t i = 0; i < size && mRefusal == GpxRefusal::None; ++i, ++mOffset) step(data[i]);
    return mRefusal == GpxRefusal::None;
  }

  // Feeds the next code unit of a UTF-16 text. Every unit beyond ASCII is a
  // letter as far as markup goes.
  bool feedUnit(unsigned unit) {
    mBytes = false;
    if (mRefusal == GpxRefusal::None) step(unit < 0x80 ? static_cast<char>(unit) : '\x80');
    return mRefusal == GpxRefusal::None;
  }

  GpxRefusal refusal() const { return mRefusal; }
  // The "&" characters of texts and values so far.
  size_t ampersands() const { return mAmpersands; }
  // The blanks that Tidy's indentation of the text so far will print.
  size_t indentation() const { return mIndentation; }

  // Offsets of the names (in start and end tags) that begin with a byte
  // beyond ASCII, in a text fed as bytes.
  const std::vector<size_t>& nameStarts() const { return mNameStarts; }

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

  // Tidy prints every element on a line of its own, indented by two blanks a
  // level: the blanks it will print.
  void addLine() { mIndentation += 2 * mOpen.size(); }

  void openElement() {
    addLine();
    mOpen.push_back(mName);
    if (mOpen.size() > kMaxNesting) mRefusal = GpxRefusal::TooDeep;
  }

  // Counts what a start tag holds as it is read: its length and, at the first
  // character of every attribute name, its attributes.
  void countTag(char c, State state) {
    if (++mTagLength > kMaxTagLength) mRefusal = GpxRefusal::ElementTooLong;
    if (state == State::InTag && !isSpace(c) && c != '/' && c != '=' && c != '>' && !mInAttributeName) {
      mInAttributeName = true;
      if (++mAttributes > kMaxAttributes) mRefusal = GpxRefusal::TooManyAttributes;
    } else if (isSpace(c) || c == '=' || c == '/') {
      mInAttributeName = false;
    }
  }

  void closeElement() {
    for (size_t i = mOpen.size(); i > 0; --i) {
      if (mOpen[i - 1] == mName) {
        mOpen.resize(i - 1);
        addLine();
        return;
      }
    }
  }

  void step(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && !isSpace(c)) return;  // dropped by Tidy
    if (c == '&' && (mState == State::Text || mState == State::Quoted || mState == State::Unquoted))
      ++mAmpersands;
    if (mState == State::StartName || mState == State::InTag || mState == State::AfterEquals ||
        mState == State::Quoted || mState == State::Unquoted)
      countTag(c, mState);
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
          if (u >= 0x80 && mBytes) mNameStarts.push_back(mOffset);
          mName.push_back(c);
          mTagLength = 2;
          mAttributes = 0;
          mInAttributeName = false;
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
          if (mSlash) {
            addLine();
          } else {
            openElement();
          }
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
        if (u >= 0x80 && mBytes && mName.empty()) mNameStarts.push_back(mOffset);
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
  size_t mTagLength = 0;           // characters of the start tag being read
  size_t mAttributes = 0;          // attributes of the start tag being read
  bool mInAttributeName = false;   // inside an attribute name of that tag
  size_t mAmpersands = 0;
  size_t mIndentation = 0;
  bool mBytes = true;                  // fed as bytes, not as UTF-16 units
  std::vector<size_t> mNameStarts;
  GpxRefusal mRefusal = GpxRefusal::None;
};

// What the nesting guard found in a text.
struct TextCheck {
  GpxRefusal refusal = GpxRefusal::None;
  size_t cut = std::string::npos;  // length to hand to Tidy, npos for all
  std::vector<size_t> nameStarts;  // where a name needs a letter in front
};

TextCheck checkText(const char* text, size_t size) {
  NestingGauge gauge;
  TextCheck check;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const bool little = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
  const bool big = size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
  if (little || big) {
    for (size_t i = 2; i + 1 < size; i += 2) {
      const unsigned unit = little ? bytes[i] | bytes[i + 1] << 8 : bytes[i] << 8 | bytes[i + 1];
      if (!gauge.feedUnit(unit)) break;
    }
  } else {
    gauge.feed(text, size);
  }
  check.refusal = gauge.refusal();
  // Tidy spends some time on every "&" (valid or not), and on every blank it
  // indents the cleaned text with: in the amounts that real files hold, in
  // proportion to their size, far below these bounds.
  if (check.refusal == GpxRefusal::None && gauge.ampersands() > maxAmpersands(size))
    check.refusal = GpxRefusal::TooManyAmpersands;
  if (check.refusal == GpxRefusal::None && gauge.indentation() > maxIndentation(size))
    check.refusal = GpxRefusal::TooMuchIndentation;
  // (A UTF-16 text is handed over whole: the arena takes back what Tidy
  // would lose on it.)
  if (!little && !big) check.cut = gauge.unfinishedDeclaration();
  check.nameStarts = gauge.nameStarts();
  return check;
}

// Reads the regular file `filename` whole into `text`. Anything else (a
// directory, pipe or device), a file larger than kMaxGpxFileSize and a
// failed read give the reason; a pipe is never waited for.
GpxRefusal readFile(const char* filename, std::string& text) {
  const int fd = ::open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return GpxRefusal::CannotRead;
  std::unique_ptr<FILE, int (*)(FILE*)> file(::fdopen(fd, "rb"), &std::fclose);
  if (!file) {
    ::close(fd);
    return GpxRefusal::CannotRead;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) return GpxRefusal::CannotRead;
  if (!S_ISREG(info.st_mode)) return GpxRefusal::NotRegularFile;
  if (static_cast<unsigned long long>(info.st_size) > kMaxGpxFileSize) return GpxRefusal::TooLarge;
  text.reserve(static_cast<size_t>(info.st_size));
  std::vector<char> piece(1 << 16);
  size_t got = 0;
  while ((got = std::fread(piece.data(), 1, piece.size(), file.get())) > 0) {
    // The file may grow while it is read.
    if (text.size() + got > kMaxGpxFileSize) return GpxRefusal::TooLarge;
    text.append(piece.data(), got);
  }
  return std::ferror(file.get()) ? GpxRefusal::CannotRead : GpxRefusal::None;
}

void logRefusal(GpxRefusal refusal) {
  if (refusal != GpxRefusal::None) HM_ERROR("Not read: %s", gpxRefusalText(refusal));
}

// ---------------------------------------------------------------------------
// [SECTION] Tidy pass
// ---------------------------------------------------------------------------

char* emptyText() {
  char* text = new char[1];
  text[0] = '\0';
  return text;
}

// Tidy's memory, counted block by block, so that running out of it ends the
// pass instead of the process: Tidy expects an allocation never to fail and
// stops the program when one does. Here a failed allocation jumps back to the
// start of the pass (only Tidy's C code lies between), and the arena then
// releases every block Tidy held. Each block carries a 16-byte link.
class TidyArena {
 public:
  TidyArena() : mAllocator{{&kVtbl}, this} {}
  ~TidyArena() {
    while (mHead.next != &mHead) {
      Block* block = mHead.next;
      unlink(block);
      std::free(block);
    }
  }
  TidyArena(const TidyArena&) = delete;
  TidyArena& operator=(const TidyArena&) = delete;

  TidyAllocator* allocator() { return &mAllocator.base; }
  // Where a failed allocation returns to; null outside a pass.
  std::jmp_buf* escape = nullptr;

 private:
  struct alignas(16) Block {
    Block* prev;
    Block* next;
  };
  static_assert(sizeof(Block) == 16, "the link keeps the data aligned");

  // Tidy's allocator, first, and the arena it belongs to.
  struct Allocator {
    TidyAllocator base;
    TidyArena* arena;
  };
  static TidyArena& of(TidyAllocator* allocator) {
    return *reinterpret_cast<Allocator*>(allocator)->arena;
  }
  void link(Block* block) {
    block->prev = &mHead;
    block->next = mHead.next;
    mHead.next->prev = block;
    mHead.next = block;
  }
  static void unlink(Block* block) {
    block->prev->next = block->next;
    block->next->prev = block->prev;
  }
  [[noreturn]] void outOfMemory() {
    if (escape) std::longjmp(*escape, 1);
    std::abort();  // no pass to return to: cannot happen
  }

  static void* TIDY_CALL alloc(TidyAllocator* self, size_t size) {
    TidyArena& arena = of(self);
    void* raw = size <= SIZE_MAX - sizeof(Block) ? std::malloc(sizeof(Block) + size) : nullptr;
    if (!raw) arena.outOfMemory();
    auto* block = static_cast<Block*>(raw);
    arena.link(block);
    return block + 1;
  }
  static void* TIDY_CALL grow(TidyAllocator* self, void* data, size_t size) {
    if (!data) return alloc(self, size);
    TidyArena& arena = of(self);
    Block* block = static_cast<Block*>(data) - 1;
    unlink(block);
    void* raw =
        size <= SIZE_MAX - sizeof(Block) ? std::realloc(block, sizeof(Block) + size) : nullptr;
    if (!raw) {
      arena.link(block);
      arena.outOfMemory();
    }
    block = static_cast<Block*>(raw);
    arena.link(block);
    return block + 1;
  }
  static void TIDY_CALL release(TidyAllocator*, void* data) {
    if (!data) return;
    Block* block = static_cast<Block*>(data) - 1;
    unlink(block);
    std::free(block);
  }
  static void TIDY_CALL panic(TidyAllocator* self, ctmbstr) { of(self).outOfMemory(); }

  static constexpr TidyAllocatorVtbl kVtbl = {alloc, grow, release, panic};
  Allocator mAllocator;
  Block mHead{&mHead, &mHead};
};

// What one Tidy pass produced.
struct TidyPass {
  int parseStatus = 0, cleanStatus = 0, saveStatus = 0;
  TidyBuffer output{};
  TidyBuffer errors{};
};

// Gives the memory of a text back.
void releaseText(std::string* text) {
  if (text) std::string().swap(*text);
}

// Parses, repairs and prints `text` with Tidy, all of Tidy's memory in
// `arena`; false when the memory ran out. `owner`, when given, holds the text
// and is emptied once Tidy holds its own copy. Nothing here may need a
// destructor: a failed allocation leaves this function by a jump.
bool runTidy(TidyArena& arena, const char* text, size_t size, std::string* owner, TidyPass& pass) {
  std::jmp_buf escape;
  if (setjmp(escape) != 0) {
    arena.escape = nullptr;
    return false;
  }
  arena.escape = &escape;
  TidyDoc doc = tidyCreateWithAllocator(arena.allocator());
  setTidyDefaults(doc);
  // Tidy's report goes to a buffer that is thrown away, not to stderr.
  tidyBufInitWithAllocator(&pass.errors, arena.allocator());
  tidySetErrorBuffer(doc, &pass.errors);
  TidyBuffer input;
  tidyBufInitWithAllocator(&input, arena.allocator());
  tidyBufAttach(&input, reinterpret_cast<byte*>(const_cast<char*>(text)), static_cast<uint>(size));
  pass.parseStatus = tidyParseBuffer(doc, &input);
  tidyBufDetach(&input);
  releaseText(owner);
  pass.cleanStatus = tidyCleanAndRepair(doc);
  tidyBufInitWithAllocator(&pass.output, arena.allocator());
  pass.saveStatus = tidySaveBuffer(doc, &pass.output);
  tidyRelease(doc);
  arena.escape = nullptr;
  return true;
}

// Puts the process locale (every category) back as it was when the guard was
// made: creating a Tidy document sets LC_ALL behind the program's back, which
// would switch a translated program back to English from the first file on.
// One guard at a time: files cleaned on several threads at once would race
// on the process locale, and a guard made while another pass had Tidy's
// locale set would put that one back.
std::mutex gTidyLocale;

class LocaleGuard {
 public:
  LocaleGuard() : mOneAtATime(gTidyLocale) {
    if (const char* current = std::setlocale(LC_ALL, nullptr)) mSaved = current;
  }
  ~LocaleGuard() {
    if (!mSaved.empty()) std::setlocale(LC_ALL, mSaved.c_str());
  }
  LocaleGuard(const LocaleGuard&) = delete;
  LocaleGuard& operator=(const LocaleGuard&) = delete;

 private:
  std::lock_guard<std::mutex> mOneAtATime;
  std::string mSaved;  // setlocale's name of the whole locale
};

// Cleans `size` bytes of `text` in one pass and hands out the cleaned text
// (empty when Tidy ran out of memory, which `outOfMemory` tells). The output
// is printed once into a Tidy buffer; the document is released before the
// copy, so that the text is held at most twice at any moment.
char* cleanText(const char* text, size_t size, std::string* owner, bool& outOfMemory) {
  const LocaleGuard locale;
  TidyArena arena;
  TidyPass pass;
  outOfMemory = !runTidy(arena, text, size, owner, pass);
  if (outOfMemory) return emptyText();
  // The log macros skip their arguments when the level is filtered out, so
  // the calls stand on their own.
  HM_INFO("tidyParseFile: %d", pass.parseStatus);
  HM_INFO("tidyCleanAndRepair: %d", pass.cleanStatus);
  HM_INFO("tidySaveBuffer: %d", pass.saveStatus);
  const size_t length = pass.output.size;
  HM_INFO("Allocating %zu bytes of memory", length + 1);
  char* cleaned = new char[length + 1];
  if (length > 0) std::memcpy(cleaned, pass.output.bp, length);
  cleaned[length] = '\0';
  HM_INFO("tidySaveBuffer (buflen): %zu", length);
  HM_INFO("tidyme - end");
  return cleaned;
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

// Latitude and longitude (readGpxPosition). False for a point that is left
// out.
bool readPosition(mxml_node_t* node, WayPoint& point) {
  double latitude = 0, longitude = 0;
  if (!readGpxPosition(mxmlElementGetAttr(node, "lat"), mxmlElementGetAttr(node, "lon"),
                       latitude, longitude))
    return false;
  point.setLatitude(latitude);
  point.setLongitude(longitude);
  return true;
}

// A bit per GpxField.
constexpr unsigned fieldBit(GpxField field) { return 1u << static_cast<unsigned>(field); }
// The bit of a height left out as implausible.
constexpr unsigned kImplausibleHeight = 1u << 31;

// The texts that the table reads from the direct children of `node`, an
// element `element`: of each the first such child, stored in `track` or
// `point`. The fields that had a text that was stored (fieldBit), and
// kImplausibleHeight.
unsigned readTexts(mxml_node_t* node, GpxElement element, Track* track, WayPoint* point,
                   std::string& scratch) {
  unsigned found = 0;
  for (size_t r = 0; r < kGpxElementRuleCount; ++r) {
    const GpxElementRule& rule = kGpxElementRules[r];
    if (rule.parent != element || rule.place != GpxPlace::Child) continue;
    if (rule.parse == GpxParse::None || rule.parse == GpxParse::Sensors) continue;
    if (!childText(node, gpxElementName(rule.element), scratch)) continue;
    const GpxStored stored = storeGpxText(rule, scratch, track, point);
    if (stored == GpxStored::Stored) found |= fieldBit(rule.field);
    if (stored == GpxStored::Implausible) found |= kImplausibleHeight;
  }
  return found;
}

// The sensor values in the extensions element of `node` (an element
// `element`), for point `index` of `track`: the first readable value of each
// kind, at any depth inside.
void readSensors(mxml_node_t* node, GpxElement element, Track& track, size_t index,
                 std::string& scratch) {
  for (size_t r = 0; r < kGpxElementRuleCount; ++r) {
    const GpxElementRule& rule = kGpxElementRules[r];
    if (rule.parent != element || rule.parse != GpxParse::Sensors) continue;
    mxml_node_t* extensions = childElement(node, gpxElementName(rule.element));
    if (!extensions) continue;
    bool taken[kSensorCount] = {};
    for (mxml_node_t* child = mxmlWalkNext(extensions, extensions, MXML_DESCEND); child;
         child = mxmlWalkNext(child, extensions, MXML_DESCEND)) {
      if (mxmlGetType(child) != MXML_ELEMENT) continue;
      Sensor sensor = Sensor::HeartRate;
      if (!sensorOfElement(mxmlGetElement(child), sensor) || taken[sensorSlot(sensor)]) continue;
      float value = 0;
      if (elementText(child, scratch) && parseSensorValue(sensor, scratch.c_str(), value)) {
        track.setSensorValue(sensor, index, value);
        taken[sensorSlot(sensor)] = true;
      }
    }
  }
}

mxml_node_t* nextElement(mxml_node_t* after, mxml_node_t* top, GpxElement element) {
  return mxmlFindElement(after, top, gpxElementName(element), nullptr, nullptr, MXML_DESCEND);
}

}  // namespace

void setTidyDefaults(TidyDoc doc) {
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

namespace {

// Cleans `text` (the whole text, or its first `check.cut` bytes).
// `owner`, when given, holds the text and is emptied as soon as Tidy needs it
// no longer.
char* tidyText(const char* text, size_t size, std::string* owner, const TextCheck& check,
               GpxRefusal& refusal) {
  if (check.cut != std::string::npos) size = std::min(size, check.cut);
  std::string marked;
  if (!check.nameStarts.empty()) {
    // The names Tidy would misread get a letter in front ("x"), which makes
    // them names that no GPX element has.
    marked.reserve(size + check.nameStarts.size());
    size_t from = 0;
    for (size_t at : check.nameStarts) {
      if (at >= size) break;
      marked.append(text + from, at - from).push_back('x');
      from = at;
    }
    marked.append(text + from, size - from);
    releaseText(owner);
    owner = &marked;
    text = marked.data();
    size = marked.size();
  }
  if (size > UINT_MAX) {  // Tidy counts in unsigned int
    refusal = GpxRefusal::TooLarge;
    logRefusal(refusal);
    return emptyText();
  }
  bool outOfMemory = false;
  char* cleaned = cleanText(text, size, owner, outOfMemory);
  if (outOfMemory) {
    refusal = GpxRefusal::OutOfMemory;
    logRefusal(refusal);
  }
  return cleaned;
}

// tidyFile, telling why a file was not cleaned.
// `endsEarly`, when given, tells whether the text read ends early
// (gpxTextEndsEarly).
char* tidyFile(const char* filename, GpxRefusal& refusal, bool* endsEarly = nullptr) {
  HM_INFO("tidyme");
  if (!filename) filename = "";
  // The file is read once, for the guard and for Tidy.
  std::string text;
  refusal = readFile(filename, text);
  if (refusal == GpxRefusal::None) {
    std::string utf8;
    if (decodeToUtf8(text.data(), text.size(), utf8)) text.swap(utf8);
    if (endsEarly) *endsEarly = gpxTextEndsEarly(text.data(), text.size());
    const TextCheck check = checkText(text.data(), text.size());
    refusal = check.refusal;
    if (refusal == GpxRefusal::None) return tidyText(text.data(), text.size(), &text, check, refusal);
  }
  logRefusal(refusal);
  return emptyText();
}

}  // namespace

const char* gpxRefusalText(GpxRefusal refusal) {
  switch (refusal) {
    case GpxRefusal::None: return "";
    case GpxRefusal::CannotRead: return N_("the file cannot be read");
    case GpxRefusal::NotRegularFile: return N_("not a regular file");
    case GpxRefusal::TooLarge: return N_("the file is larger than 512 MB");
    case GpxRefusal::TooDeep: return N_("elements nested more than 256 levels deep");
    case GpxRefusal::TooManyAttributes: return N_("an element with more than 100 attributes");
    case GpxRefusal::ElementTooLong: return N_("an element longer than 1 MB");
    case GpxRefusal::TooManyAmpersands: return N_("too many \"&\" characters for the file's size");
    case GpxRefusal::TooMuchIndentation:
      return N_("too many elements nested too deeply for the file's size");
    case GpxRefusal::OutOfMemory: return N_("not enough memory to read the file");
    case GpxRefusal::ConverterMissing:
      return N_("the program gpsbabel is needed to read this format and is not installed");
    case GpxRefusal::ConversionFailed: return N_("gpsbabel could not convert the file");
    case GpxRefusal::ConverterSilent:
      return N_("gpsbabel wrote nothing for 60 seconds and was stopped");
    case GpxRefusal::ConvertedTooLarge:
      return N_("the GPX that gpsbabel made of the file is larger than 512 MB");
  }
  return "";
}

char* tidyFile(const char* filename) {
  GpxRefusal refusal = GpxRefusal::None;
  return tidyFile(filename, refusal);
}

namespace {

char* tidyBuf(const char* text, bool* endsEarly) {
  HM_INFO("tidyme");
  if (!text) text = "";
  std::string utf8;
  if (decodeToUtf8(text, std::strlen(text), utf8)) text = utf8.c_str();
  const size_t size = std::strlen(text);
  if (endsEarly) *endsEarly = gpxTextEndsEarly(text, size);
  const TextCheck check = checkText(text, size);
  if (check.refusal != GpxRefusal::None) {
    logRefusal(check.refusal);
    return emptyText();
  }
  GpxRefusal refusal = GpxRefusal::None;
  return tidyText(text, size, nullptr, check, refusal);
}

}  // namespace

char* tidyBuf(const char* text) { return tidyBuf(text, nullptr); }

bool gpxTextEndsEarly(const char* text, size_t size) {
  const std::string_view whole(text, size);
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // The gpx start tag: "<gpx" and a blank, "/" or ">", outside the comments
  // and processing instructions before it.
  size_t start = 0;
  for (;;) {
    start = whole.find('<', start);
    if (start == std::string_view::npos) return false;
    const std::string_view rest = whole.substr(start);
    const bool comment = rest.compare(0, 4, "<!--") == 0;
    if (comment || rest.compare(0, 2, "<?") == 0) {
      // Past its end ("<!-->" does not end the comment it starts).
      start = whole.find(comment ? "-->" : "?>", start + (comment ? 4 : 2));
      if (start == std::string_view::npos) return false;
      continue;
    }
    if (rest.size() > 4 && rest.compare(0, 4, "<gpx") == 0 &&
        (rest[4] == '>' || rest[4] == '/' || blank(rest[4])))
      break;
    ++start;
  }
  // Its end, past quoted attribute values.
  size_t close = start + 4;
  for (char quote = 0; close < size; ++close) {
    const char c = whole[close];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    }
  }
  if (close >= size) return true;
  if (whole[close - 1] == '/') return false;  // <gpx .../>: nothing inside
  // Its end tag: "</gpx", blanks and ">".
  for (size_t end = whole.size(); end > close;) {
    end = whole.rfind("</gpx", end - 1);
    if (end == std::string_view::npos || end <= close) return true;
    size_t at = end + 5;
    while (at < size && blank(whole[at])) ++at;
    if (at < size && whole[at] == '>') return false;
    if (end == 0) return true;
  }
  return true;
}

void setGpxBounds(Gpx& gpx, const std::function<const char*(const char*)>& attribute) {
  // A bound beyond +-90 or +-180 degrees is left out like a missing one.
  auto bound = [&attribute](const char* name, double limit, double& value) {
    const char* v = attribute(name);
    return v && readGpxDecimal(v, value) && std::fabs(value) <= limit;
  };
  double value = 0;
  if (bound("minlat", 90, value)) gpx.setMinLatitude(value);
  if (bound("minlon", 180, value)) gpx.setMinLongitude(value);
  if (bound("maxlat", 90, value)) gpx.setMaxLatitude(value);
  if (bound("maxlon", 180, value)) gpx.setMaxLongitude(value);
}

// ---------------------------------------------------------------------------
// [SECTION] Tree walkers
// ---------------------------------------------------------------------------

namespace {

// The cancel check of the file being read on this thread, while
// analyzeXmlFile walks its cleaned tree; null otherwise. The walk asks it
// every kCancelCheckSegments segments and, once it says stop, writes one line
// and adds nothing more.
thread_local const GpxReadProgress* tTreeStop = nullptr;
thread_local bool tTreeStopped = false;
constexpr int kCancelCheckSegments = 1024;

// Whether the walk is to stop before segment `segment` of `track`.
bool treeWalkStops(const Track& track, int segment) {
  if (tTreeStopped) return true;
  if (!tTreeStop || segment % kCancelCheckSegments != 0 || (*tTreeStop)(0, 0)) return false;
  tTreeStopped = true;
  HM_INFO("Reading cancelled at segment %d of track \"%s\"", segment,
          track.getTrackName().c_str());
  return true;
}

// Sets the check for one walk and takes it away again, also on an exception.
class TreeStopScope {
 public:
  explicit TreeStopScope(const GpxReadProgress& progress) {
    tTreeStop = progress ? &progress : nullptr;
    tTreeStopped = false;
  }
  ~TreeStopScope() {
    tTreeStop = nullptr;
    tTreeStopped = false;
  }
  TreeStopScope(const TreeStopScope&) = delete;
  TreeStopScope& operator=(const TreeStopScope&) = delete;
  bool stopped() const { return tTreeStopped; }
};

}  // namespace

void analyzeTracks(Gpx* gpx, mxml_node_t* gpxNode) {
  if (!gpx || !gpxNode) return;
  std::string scratch;
  int count = 0;
  for (mxml_node_t* trk = nextElement(gpxNode, gpxNode, GpxElement::Trk); trk && !tTreeStopped;
       trk = nextElement(trk, gpxNode, GpxElement::Trk)) {
    auto track = std::make_unique<Track>();
    readTexts(trk, GpxElement::Trk, track.get(), nullptr, scratch);
    HM_INFO("Found track: \"%s\" (%d)", track->getTrackName().c_str(), track->getTrackNumber());
    analyzeTrackSegments(track.get(), trk);
    gpx->addTrack(track.get());
    track.release();
    ++count;
  }
  HM_INFO("Got %d track(s) from the XML-data", count);
}

void analyzeTrackSegments(Track* track, mxml_node_t* trk) {
  if (!track || !trk) return;
  int count = 0;
  for (mxml_node_t* seg = nextElement(trk, trk, GpxElement::Trkseg); seg;
       seg = nextElement(seg, trk, GpxElement::Trkseg)) {
    if (treeWalkStops(*track, count)) return;
    HM_INFO("Found track-segment for track \"%s\"", track->getTrackName().c_str());
    track->beginSegment();
    analyzeTrackPoints(track, seg);
    ++count;
  }
  HM_INFO("%d track-segment(s) for track \"%s\"", count, track->getTrackName().c_str());
}

void analyzeTrackPoints(Track* track, mxml_node_t* trkseg) {
  if (!track || !trkseg) return;
  std::string scratch;
  int count = 0, skipped = 0, heights = 0;
  for (mxml_node_t* pt = nextElement(trkseg, trkseg, GpxElement::Trkpt); pt;
       pt = nextElement(pt, trkseg, GpxElement::Trkpt)) {
    auto point = std::make_unique<WayPoint>();
    if (!readPosition(pt, *point)) {
      ++skipped;
      continue;
    }
    const unsigned found = readTexts(pt, GpxElement::Trkpt, nullptr, point.get(), scratch);
    if (found & kImplausibleHeight) ++heights;
    track->addWayPoint(point.get());
    point.release();
    const size_t index = track->getWayPointCount() - 1;
    if (!(found & fieldBit(GpxField::Elevation))) track->setElevationMissing(index);
    readSensors(pt, GpxElement::Trkpt, *track, index, scratch);
    ++count;
  }
  HM_INFO("Found %d trackpoint(s) in the current track-segment", count);
  logGpxLeftOut(skipped, heights);
}

void analyzeRoutes(Gpx* gpx, mxml_node_t* gpxNode) {
  if (!gpx || !gpxNode) return;
  std::string scratch;
  int count = 0;
  for (mxml_node_t* rte = nextElement(gpxNode, gpxNode, GpxElement::Rte); rte;
       rte = nextElement(rte, gpxNode, GpxElement::Rte)) {
    auto track = std::make_unique<Track>();
    track->setKind(TrackKind::Route);
    readTexts(rte, GpxElement::Rte, track.get(), nullptr, scratch);
    HM_INFO("Found route: \"%s\" (%d)", track->getTrackName().c_str(), track->getTrackNumber());
    analyzeRoutePoints(track.get(), rte);
    gpx->addTrack(track.get());
    track.release();
    ++count;
  }
  HM_INFO("Got %d route(s) from the XML-data", count);
}

void analyzeRoutePoints(Track* track, mxml_node_t* rte) {
  if (!track || !rte) return;
  std::string scratch;
  int count = 0, skipped = 0, heights = 0;
  for (mxml_node_t* pt = nextElement(rte, rte, GpxElement::Rtept); pt;
       pt = nextElement(pt, rte, GpxElement::Rtept)) {
    auto point = std::make_unique<WayPoint>();
    if (!readPosition(pt, *point)) {
      ++skipped;
      continue;
    }
    const unsigned found = readTexts(pt, GpxElement::Rtept, nullptr, point.get(), scratch);
    if (found & kImplausibleHeight) ++heights;
    track->addWayPoint(point.get());
    point.release();
    if (!(found & fieldBit(GpxField::Elevation)))
      track->setElevationMissing(track->getWayPointCount() - 1);
    ++count;
  }
  HM_INFO("Found %d routepoint(s) in the current route", count);
  logGpxLeftOut(skipped, heights);
}

void analyzeWaypoints(Gpx* gpx, mxml_node_t* gpxNode) {
  if (!gpx || !gpxNode) return;
  std::string scratch;
  int skipped = 0, heights = 0;
  for (mxml_node_t* wpt = nextElement(gpxNode, gpxNode, GpxElement::Wpt); wpt;
       wpt = nextElement(wpt, gpxNode, GpxElement::Wpt)) {
    auto point = std::make_unique<WayPoint>();
    if (!readPosition(wpt, *point)) {
      ++skipped;
      continue;
    }
    const unsigned found = readTexts(wpt, GpxElement::Wpt, nullptr, point.get(), scratch);
    if (found & kImplausibleHeight) ++heights;
    if (found & fieldBit(GpxField::PointName)) HM_INFO("Name: %s", point->getName().c_str());
    if (found & fieldBit(GpxField::Comment)) HM_INFO("Cmt: %s", point->getComment().c_str());
    if (found & fieldBit(GpxField::Description))
      HM_INFO("Desc: %s", point->getDescription().c_str());
    auto track = std::make_unique<Track>();
    track->setTrackName("WP: " + point->getName());
    track->setKind(TrackKind::Waypoint);
    track->addWayPoint(point.get());
    point.release();
    if (!(found & fieldBit(GpxField::Elevation))) track->setElevationMissing(0);
    gpx->addTrack(track.get());
    track.release();
  }
  logGpxLeftOut(skipped, heights);
}

// ---------------------------------------------------------------------------
// [SECTION] Documents
// ---------------------------------------------------------------------------

mxml_node_t* loadXmlTree(const char* cleaned) {
  if (!cleaned) return nullptr;
  // A top node of our own holds whatever comes first (a declaration, a
  // comment or the gpx element itself), so every well-formed document has
  // its gpx element below the top.
  mxml_node_t* top = mxmlNewXML(nullptr);
  if (!top) throw std::bad_alloc();
  // Mini-XML gives up in the same way on a malformed text and when memory
  // runs out; only the latter leaves ENOMEM behind.
  errno = 0;
  if (!mxmlLoadString(top, cleaned, MXML_OPAQUE_CALLBACK)) {
    const bool outOfMemory = errno == ENOMEM;
    mxmlDelete(top);
    if (outOfMemory) throw std::bad_alloc();
    return nullptr;
  }
  return top;
}

Gpx* analyzeGpxTree(mxml_node_t* tree) {
  if (!tree) return nullptr;
  mxml_node_t* gpxNode = isElement(tree, gpxElementName(GpxElement::Gpx))
                             ? tree
                             : nextElement(tree, tree, GpxElement::Gpx);
  if (!gpxNode) return nullptr;

  auto gpx = std::make_unique<Gpx>();
  if (const char* creator = mxmlElementGetAttr(gpxNode, "creator")) gpx->setCreator(creator);
  if (const char* version = mxmlElementGetAttr(gpxNode, "version")) gpx->setVersion(version);

  if (mxml_node_t* bounds = nextElement(gpxNode, gpxNode, GpxElement::Bounds)) {
    HM_INFO("Found boundaries in GPX-header");
    setGpxBounds(*gpx, [bounds](const char* name) { return mxmlElementGetAttr(bounds, name); });
  }

  analyzeTracks(gpx.get(), gpxNode);
  analyzeRoutes(gpx.get(), gpxNode);
  analyzeWaypoints(gpx.get(), gpxNode);
  return gpx.release();
}

namespace {

struct TreeDelete {
  void operator()(mxml_node_t* node) const { mxmlDelete(node); }
};

// `endsEarly`: the text the cleaned one came from ends early.
Gpx* analyzeCleaned(std::unique_ptr<char[]> cleaned, bool fromFile, bool endsEarly) {
  std::unique_ptr<mxml_node_t, TreeDelete> tree(loadXmlTree(cleaned.get()));
  // The tree holds copies of every text; the cleaned text is not needed now.
  cleaned.reset();
  Gpx* gpx = analyzeGpxTree(tree.get());
  if (!gpx && fromFile) HM_ERROR("No <gpx> tag found!");
  if (gpx && endsEarly) {
    gpx->setEndsEarly(true);
    HM_WARN("The file ends early (cut off after %zu points)", gpx->getPointCount());
  }
  return gpx;
}

}  // namespace

namespace {

// The cleaning path for a file, telling why it was refused.
Gpx* analyzeFileCleaned(const char* filename, GpxRefusal& refusal) {
  bool endsEarly = false;
  std::unique_ptr<char[]> cleaned(tidyFile(filename, refusal, &endsEarly));
  if (refusal != GpxRefusal::None) return nullptr;
  return analyzeCleaned(std::move(cleaned), true, endsEarly);
}

}  // namespace

Gpx* analyzeXmlFile(const char* filename) {
  GpxRefusal refusal = GpxRefusal::None;
  return analyzeXmlFile(filename, refusal);
}

Gpx* analyzeXmlFile(const char* filename, GpxRefusal& refusal) {
  return analyzeXmlFile(filename, refusal, {});
}

Gpx* analyzeXmlFile(const char* filename, GpxRefusal& refusal, const GpxReadProgress& progress) {
  if (!filename) filename = "";
  HM_INFO("Loading XML/GPX file \"%s\"", filename);
  refusal = GpxRefusal::None;
  try {
    // A document the direct reader takes needs no cleaning; it declines all
    // that the cleaning path would refuse, so the refusals come from there.
    GpxDirectResult direct = readGpxDirectFile(filename, progress);
    if (direct.status == GpxDirectStatus::Read) return direct.gpx.release();
    if (direct.status == GpxDirectStatus::Cancelled) return nullptr;
    if (progress && !progress(0, 0)) return nullptr;
    const TreeStopScope stop(progress);
    std::unique_ptr<Gpx> gpx(analyzeFileCleaned(filename, refusal));
    if (stop.stopped() || (progress && !progress(0, 0))) return nullptr;
    return gpx.release();
  } catch (const std::bad_alloc&) {
    refusal = GpxRefusal::OutOfMemory;
    logRefusal(refusal);
    return nullptr;
  }
}

Gpx* analyzeXmlBuf(const char* text) {
  HM_INFO("Loading XML/GPX buffer");
  if (text) {
    GpxDirectResult direct = readGpxDirectText(text, std::strlen(text));
    if (direct.status == GpxDirectStatus::Read) return direct.gpx.release();
  }
  bool endsEarly = false;
  std::unique_ptr<char[]> cleaned(tidyBuf(text, &endsEarly));
  return analyzeCleaned(std::move(cleaned), false, endsEarly);
}

Gpx* analyzeXmlFileCleaned(const char* filename) {
  if (!filename) filename = "";
  HM_INFO("Loading XML/GPX file \"%s\"", filename);
  GpxRefusal refusal = GpxRefusal::None;
  try {
    return analyzeFileCleaned(filename, refusal);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

Gpx* analyzeXmlBufCleaned(const char* text) {
  HM_INFO("Loading XML/GPX buffer");
  bool endsEarly = false;
  std::unique_ptr<char[]> cleaned(tidyBuf(text, &endsEarly));
  return analyzeCleaned(std::move(cleaned), false, endsEarly);
}
