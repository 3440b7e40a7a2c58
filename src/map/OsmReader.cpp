// SPDX-License-Identifier: GPL-3.0-or-later
// Index of this file
// [SECTION] Attribute scanning and entity decoding
// [SECTION] Numbers
// [SECTION] Node table
// [SECTION] Element scanner
// [SECTION] Texts and default map files
#include "map/OsmReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <istream>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "translation.h"

namespace {

const char* tr(Translator translate, const char* text) {
  const char* translated = translate ? translate(text) : text;
  return translated ? translated : text;
}

// ---------------------------------------------------------------------------
// [SECTION] Attribute scanning and entity decoding
// ---------------------------------------------------------------------------

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Characters that can be part of an attribute name as this scanner sees it:
// anything but white space and the markup characters < > / " ' =.
struct NameChars {
  bool is[256];
  NameChars() {
    for (int c = 0; c < 256; ++c) is[c] = true;
    for (char c : {' ', '\t', '\r', '\n', '<', '>', '/', '"', '\'', '='})
      is[static_cast<unsigned char>(c)] = false;
  }
};
const NameChars kNameChars;

bool isNameChar(char c) { return kNameChars.is[static_cast<unsigned char>(c)]; }

// The first `c` in [p, end), or null. Inline and eight bytes at a time: the
// spans searched here (attribute values, the gaps between attributes) are too
// short for a library call to pay off.
inline const char* findChar(const char* p, const char* end, char c) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    const uint64_t x = word ^ pattern;
    // The lowest set bit marks the first zero byte of x exactly.
    const uint64_t zero = (x - kOnes) & ~x & kHighs;
    if (zero) return p + (__builtin_ctzll(zero) >> 3);
    p += 8;
  }
#endif
  for (; p < end; ++p)
    if (*p == c) return p;
  return nullptr;
}

// The closing `quote` of a value starting at p, or null; `entity` tells
// whether an "&" comes before it, so that values without one need no second look.
inline const char* findValueEnd(const char* p, const char* end, char quote, bool& entity) {
  entity = false;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  const uint64_t quotes = kOnes * static_cast<unsigned char>(quote), amps = kOnes * '&';
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    const uint64_t x = word ^ quotes, y = word ^ amps;
    const uint64_t atQuote = (x - kOnes) & ~x & kHighs;
    const uint64_t atAmp = (y - kOnes) & ~y & kHighs;
    if (atAmp) {
      // An "&" before the quote, or in a word without one, is in the value.
      if (!atQuote || __builtin_ctzll(atAmp) < __builtin_ctzll(atQuote)) entity = true;
    }
    if (atQuote) return p + (__builtin_ctzll(atQuote) >> 3);
    p += 8;
  }
#endif
  for (; p < end; ++p) {
    if (*p == quote) return p;
    if (*p == '&') entity = true;
  }
  return nullptr;
}

// One attribute found by scanAttributes.
struct Attribute {
  const char* begin;       // start of the scanned range
  const char* lower;       // the name cannot start before this (end of the previous value)
  const char* eq;          // the "=" after the name
  std::string_view value;  // raw, between the quotes
  bool entity;             // the value holds an "&" and needs decoding

  // Whether the attribute's name is exactly `name` (made of name characters):
  // `name` ends at "=" and starts the range or follows white space or "<".
  bool is(std::string_view name) const {
    if (name.empty() || static_cast<size_t>(eq - lower) < name.size()) return false;
    const char* start = eq - name.size();
    if (std::memcmp(start, name.data(), name.size()) != 0) return false;
    return start == begin || isXmlSpace(start[-1]) || start[-1] == '<';
  }
};

// Calls f(attribute) for every "=" followed by a single or double quote in
// [begin, end), left to right, until f returns true. A quoted value is skipped
// as a whole, so text inside a value is never taken for an attribute.
// Scanning stops at a value whose closing quote is missing.
template <class F>
void scanAttributes(const char* begin, const char* end, F&& f) {
  const char* p = begin;
  while (p < end) {
    const char* eq = findChar(p, end, '=');
    if (!eq || eq + 1 >= end) return;
    const char quote = eq[1];
    if (quote != '"' && quote != '\'') {
      p = eq + 1;
      continue;
    }
    const char* value = eq + 2;
    bool entity = false;
    const char* close = findValueEnd(value, end, quote, entity);
    if (!close) return;
    if (f(Attribute{begin, p, eq, std::string_view(value, static_cast<size_t>(close - value)),
                    entity}))
      return;
    p = close + 1;
  }
}

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The code point of a character reference body ("#223", "#xDF"), or 0 when
// it is malformed or names no character XML allows.
uint32_t characterReference(std::string_view body) {
  if (body.size() < 2 || body[0] != '#') return 0;
  const bool hex = body[1] == 'x';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return 0;
  uint32_t cp = 0;
  const auto [ptr, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return 0;
  const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                       (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
  return allowed ? cp : 0;
}

// Appends `raw` with the predefined entities and character references
// decoded; anything else after "&" is kept as written.
void appendDecoded(std::string& out, std::string_view raw) {
  size_t start = 0;
  while (true) {
    const size_t amp = raw.find('&', start);
    if (amp == std::string_view::npos) break;
    out.append(raw.data() + start, amp - start);
    // No reference this decoder knows is longer than "&#x10FFFF;": looking no
    // further keeps a long value full of "&" linear.
    const size_t semi = raw.substr(0, amp + 11).find(';', amp + 1);
    if (semi == std::string_view::npos) {
      out += '&';
      start = amp + 1;
      continue;
    }
    const std::string_view body = raw.substr(amp + 1, semi - amp - 1);
    char single = 0;
    if (body == "amp")
      single = '&';
    else if (body == "lt")
      single = '<';
    else if (body == "gt")
      single = '>';
    else if (body == "quot")
      single = '"';
    else if (body == "apos")
      single = '\'';
    if (single) {
      out += single;
    } else if (const uint32_t cp = characterReference(body)) {
      appendUtf8(out, cp);
    } else {
      out += '&';
      start = amp + 1;
      continue;
    }
    start = semi + 1;
  }
  out.append(raw.data() + start, raw.size() - start);
}

// `raw` decoded into `buffer` when it holds an entity, else `raw` itself.
std::string_view decoded(std::string_view raw, bool entity, std::string& buffer) {
  if (!entity) return raw;
  buffer.clear();
  appendDecoded(buffer, raw);
  return buffer;
}

// ---------------------------------------------------------------------------
// [SECTION] Numbers
// ---------------------------------------------------------------------------

// A value as error messages show it: whole up to 64 bytes, else its start (cut
// at a character boundary) and an ellipsis, so that garbage in a file cannot
// flood the status line.
std::string shownValue(std::string_view text) {
  constexpr size_t kShown = 64;
  if (text.size() <= kShown) return std::string(text);
  size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "\u2026";
}

bool parseXmlNumber(std::string_view text, double& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

// A node id or reference, read as std::stoll reads base 10: leading white
// space and one sign are allowed, digits must follow, anything after them is
// ignored; a value beyond 64 bits fails.
bool parseOsmId(std::string_view text, int64_t& id) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && (isXmlSpace(text[i]) || text[i] == '\v' || text[i] == '\f')) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulated as a negative number, whose range reaches the smallest id.
  // Up to 18 digits cannot overflow; only longer numbers are checked.
  int64_t value = 0;
  const size_t first = i;
  const size_t safe = std::min(n, first + 18);
  for (; i < safe && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 - (text[i] - '0');
  for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (__builtin_mul_overflow(value, 10, &value) ||
        __builtin_sub_overflow(value, text[i] - '0', &value))
      return false;
  }
  if (i == first) return false;
  if (!negative) {
    if (value == std::numeric_limits<int64_t>::min()) return false;
    value = -value;
  }
  id = value;
  return true;
}

// Coordinates are kept as integers of 1e-7 degrees when the text holds at
// most seven decimals, the precision OSM itself stores: N / 1e7 is then the
// double nearest to the written decimal, the same value xmlNumber gives, in
// half the memory. Other texts go the general way.
constexpr double kFixedScale = OsmCoordinate::kScale;
constexpr int32_t kFixedLimit = std::numeric_limits<int32_t>::max() - 1;

bool parseFixed7(std::string_view text, int32_t& fixed) {
  size_t i = 0;
  const size_t n = text.size();
  bool negative = false;
  if (i < n && text[i] == '-') {
    negative = true;
    ++i;
  }
  int64_t value = 0;
  int digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    if (value > 1000) return false;
    ++i;
    ++digits;
  }
  int decimals = 0;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      if (++decimals > 7) return false;
      value = value * 10 + (text[i] - '0');
      ++i;
    }
  }
  if (i != n || digits + decimals == 0) return false;
  static const int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  value *= kPow10[7 - decimals];
  if (value > kFixedLimit || (negative && value == 0)) return false;
  fixed = static_cast<int32_t>(negative ? -value : value);
  return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Node table
// ---------------------------------------------------------------------------

// Marks of a position slot: no node, or a position held in the side map.
constexpr int32_t kNoNode = std::numeric_limits<int32_t>::min();
constexpr int32_t kSideNode = std::numeric_limits<int32_t>::min() + 1;

// Node ids in ascending order, as extracts and query answers write them, in
// blocks of 12 bytes a node: the offset from the block's first id and the two
// fixed-point coordinates. Lookups try the entry after the last one found
// first, since a way mostly refers to nodes written one after the other.
class DenseNodes {
 public:
  // Appends a node; false when `id` does not follow the last one.
  bool append(int64_t id, int32_t lat, int32_t lon) {
    if (!mBlocks.empty()) {
      if (id <= mLastId) return false;
      Block& block = mBlocks.back();
      if (block.count < kBlockSize &&
          static_cast<uint64_t>(id) - static_cast<uint64_t>(block.base) <= UINT32_MAX) {
        block.entries[block.count++] = {
            static_cast<uint32_t>(static_cast<uint64_t>(id) - static_cast<uint64_t>(block.base)),
            lat, lon};
        mLastId = id;
        return true;
      }
    }
    mBlocks.push_back(Block{id, 1, std::unique_ptr<Entry[]>(new Entry[kBlockSize])});
    mBases.push_back(id);
    mBlocks.back().entries[0] = {0, lat, lon};
    mLastId = id;
    return true;
  }

  // The slot of `id`: coordinates or kSideNode; false when there is none.
  bool find(int64_t id, int32_t& lat, int32_t& lon) const {
    if (mBlocks.empty() || id < mBases.front() || id > mLastId) return false;
    size_t b = mHintBlock;
    if (b >= mBlocks.size() || id < mBases[b] || (b + 1 < mBases.size() && id >= mBases[b + 1])) {
      b = static_cast<size_t>(std::upper_bound(mBases.begin(), mBases.end(), id) - mBases.begin()) -
          1;
      mHintEntry = 0;
    }
    const Block& block = mBlocks[b];
    const uint64_t offset = static_cast<uint64_t>(id) - static_cast<uint64_t>(block.base);
    if (offset > UINT32_MAX) return false;
    const Entry* entries = block.entries.get();
    size_t e = mHintEntry + 1;
    if (e >= block.count || entries[e].offset != offset) {
      const Entry* found =
          std::lower_bound(entries, entries + block.count, static_cast<uint32_t>(offset),
                           [](const Entry& entry, uint32_t value) { return entry.offset < value; });
      if (found == entries + block.count || found->offset != offset) return false;
      e = static_cast<size_t>(found - entries);
    }
    mHintBlock = b;
    mHintEntry = e;
    lat = entries[e].lat;
    lon = entries[e].lon;
    return true;
  }

  // Calls f(id, lat, lon) for every node, then forgets them.
  template <class F>
  void drain(F&& f) {
    for (const Block& block : mBlocks)
      for (uint32_t i = 0; i < block.count; ++i)
        f(block.base + static_cast<int64_t>(block.entries[i].offset), block.entries[i].lat,
          block.entries[i].lon);
    release();
  }

  size_t size() const {
    size_t n = 0;
    for (const Block& block : mBlocks) n += block.count;
    return n;
  }

  void release() {
    std::vector<Block>().swap(mBlocks);
    std::vector<int64_t>().swap(mBases);
    mHintBlock = mHintEntry = 0;
  }

 private:
  static constexpr uint32_t kBlockSize = 16384;
  struct Entry {
    uint32_t offset;  // id minus the block's first id
    int32_t lat;      // 1e-7 degrees, or kSideNode
    int32_t lon;      // 1e-7 degrees
  };
  struct Block {
    int64_t base;  // id of the first entry
    uint32_t count;
    std::unique_ptr<Entry[]> entries;  // kBlockSize entries, `count` used
  };
  std::vector<Block> mBlocks;
  std::vector<int64_t> mBases;  // base of every block, for the binary search
  int64_t mLastId = 0;
  mutable size_t mHintBlock = 0, mHintEntry = 0;
};

// Any order of ids: open addressing with linear probing, 16 bytes a slot.
class HashNodes {
 public:
  explicit HashNodes(size_t expected = 0) {
    size_t capacity = 1024;
    while (capacity * 3 < expected * 4) capacity *= 2;
    allocate(capacity);
  }

  void put(int64_t id, int32_t lat, int32_t lon) {
    if ((mSize + 1) * 4 > mCapacity * 3) grow();
    size_t i = indexOf(id);
    while (mSlots[i].lat != kNoNode && mSlots[i].id != id) i = (i + 1) & mMask;
    if (mSlots[i].lat == kNoNode) ++mSize;
    mSlots[i] = {id, lat, lon};
  }

  bool find(int64_t id, int32_t& lat, int32_t& lon) const {
    for (size_t i = indexOf(id);; i = (i + 1) & mMask) {
      const Slot& slot = mSlots[i];
      if (slot.lat == kNoNode) return false;
      if (slot.id == id) {
        lat = slot.lat;
        lon = slot.lon;
        return true;
      }
    }
  }

  void release() {
    mSlots.reset();
    mCapacity = mSize = mMask = 0;
  }

 private:
  struct Slot {
    int64_t id;
    int32_t lat;  // 1e-7 degrees, or kNoNode / kSideNode
    int32_t lon;  // 1e-7 degrees
  };

  size_t indexOf(int64_t id) const {
    return static_cast<size_t>((static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> mShift) &
           mMask;
  }

  void allocate(size_t capacity) {
    mSlots.reset(new Slot[capacity]);
    for (size_t i = 0; i < capacity; ++i) mSlots[i].lat = kNoNode;
    mCapacity = capacity;
    mMask = capacity - 1;
    mShift = 64;
    for (size_t c = capacity; c > 1; c >>= 1) --mShift;
    mSize = 0;
  }

  void grow() {
    std::unique_ptr<Slot[]> old = std::move(mSlots);
    const size_t oldCapacity = mCapacity;
    allocate(oldCapacity * 2);
    for (size_t i = 0; i < oldCapacity; ++i)
      if (old[i].lat != kNoNode) put(old[i].id, old[i].lat, old[i].lon);
  }

  std::unique_ptr<Slot[]> mSlots;
  size_t mCapacity = 0;
  size_t mSize = 0;
  size_t mMask = 0;
  int mShift = 64;
};

// The positions of the nodes read so far. Starts dense and moves to the hash
// table at the first id that does not ascend (which also covers a repeated
// id: the hash keeps the last position). Positions that do not fit the
// fixed-point form live in a side map.
class NodeTable {
 public:
  void putFixed(int64_t id, int32_t lat, int32_t lon) {
    if (mHash) {
      mHash->put(id, lat, lon);
    } else if (!mDense.append(id, lat, lon)) {
      mHash = std::make_unique<HashNodes>(mDense.size() + 1);
      mDense.drain([this](int64_t i, int32_t a, int32_t o) { mHash->put(i, a, o); });
      mHash->put(id, lat, lon);
    }
  }

  void putExact(int64_t id, OsmPoint point) {
    putFixed(id, kSideNode, 0);
    mSide[id] = point;
  }

  // The position of `id`; false when the file defined no such node so far.
  bool find(int64_t id, OsmWayPoint& point) const {
    int32_t lat = 0, lon = 0;
    if (!(mHash ? mHash->find(id, lat, lon) : mDense.find(id, lat, lon))) return false;
    if (lat == kSideNode) {
      const OsmPoint& exact = mSide.at(id);
      point = {exact.latitude, exact.longitude};
    } else {
      point = {OsmCoordinate::fromFixed(lat), OsmCoordinate::fromFixed(lon)};
    }
    return true;
  }

  void release() {
    mDense.release();
    mHash.reset();
    std::unordered_map<int64_t, OsmPoint>().swap(mSide);
  }

 private:
  DenseNodes mDense;
  std::unique_ptr<HashNodes> mHash;
  std::unordered_map<int64_t, OsmPoint> mSide;  // positions not held in fixed point
};

// ---------------------------------------------------------------------------
// [SECTION] Element scanner
// ---------------------------------------------------------------------------

class OsmScanner {
 public:
  explicit OsmScanner(Translator translate) : mTranslate(translate) {}

  // Handles one piece of markup: from its "<" up to the next "<" (or the end
  // of the file), so with any text that follows it. Returns false once the
  // read has failed (a malformed number, or no <osm> root element).
  bool element(const char* begin, const char* end);
  // Text before the first element that is not white space: not an XML file.
  bool textBeforeRoot() { return notOsm(); }

  // The result after the last element; releases the node table first.
  OsmReadResult finish();

 private:
  bool node(const char* begin, const char* end);
  bool reference(const char* begin, const char* end);
  void tag(const char* begin, const char* end);
  void startWay();
  void finishWay();
  bool fail(std::string_view text);
  bool notOsm();

  Translator mTranslate;
  NodeTable mNodes;
  std::deque<OsmWay> mWays;  // chunked: no copy of all ways while they grow
  bool mInWay = false;
  bool mRootSeen = false;  // the <osm> root element was found
  std::vector<int64_t> mRefs;            // references of the way being read
  OsmTags mTags;                         // every key seen so far; stale values are empty
  std::vector<std::string*> mSetValues;  // values set in the way being read
  std::vector<OsmWayPoint> mPoints;      // scratch for the resolved points
  std::string mKey, mDecodeA, mDecodeB, mDecodeC;
  bool mFailed = false;
  std::string mError;  // the message once mFailed
};

// Whether the element at p is named `name`: "<" + name followed by white
// space, "/" or ">" (or the end of the piece).
bool named(const char* p, const char* end, std::string_view name) {
  if (static_cast<size_t>(end - p) < name.size() + 1 ||
      std::memcmp(p + 1, name.data(), name.size()) != 0)
    return false;
  if (static_cast<size_t>(end - p) == name.size() + 1) return true;
  const char next = p[name.size() + 1];
  return isXmlSpace(next) || next == '/' || next == '>';
}

bool OsmScanner::element(const char* begin, const char* end) {
  if (mFailed) return false;
  // The markup itself ends at its last ">"; the text after it plays no part.
  // (A ">" inside a value is allowed, a "<" is not, so the piece is one element.)
  const char* close = static_cast<const char*>(memrchr(begin, '>', end - begin));
  const char* markupEnd = close ? close : end;
  if (!mRootSeen) {
    // Before the root only the declaration, comments and a document type may come.
    if (end - begin >= 2 && (begin[1] == '?' || begin[1] == '!')) return true;
    if (!named(begin, end, "osm")) return notOsm();
    mRootSeen = true;
    return true;
  }
  switch (end - begin >= 2 ? begin[1] : 0) {
    case 'n':
      if (!mInWay && named(begin, end, "node")) return node(begin, markupEnd);
      if (mInWay && named(begin, end, "nd")) return reference(begin, markupEnd);
      break;
    case 'w':
      if (named(begin, end, "way")) {
        startWay();
        // An empty way (<way .../>) ends where it starts.
        if (close && close > begin && close[-1] == '/') {
          finishWay();
          mInWay = false;
        }
      }
      break;
    case 't':
      if (mInWay && named(begin, end, "tag")) tag(begin, markupEnd);
      break;
    case '/':
      if (mInWay && named(begin + 1, end, "way")) {
        finishWay();
        mInWay = false;
      }
      break;
    default:
      break;
  }
  return true;
}

bool OsmScanner::notOsm() {
  if (!mFailed) {
    mFailed = true;
    mError = tr(mTranslate, N_("the file has no <osm> root element"));
  }
  return false;
}

bool OsmScanner::fail(std::string_view text) {
  mFailed = true;
  mError = tr(mTranslate, N_("Invalid XML number: ")) + shownValue(text);
  return false;
}

bool OsmScanner::node(const char* begin, const char* end) {
  std::string_view id, lat, lon;
  bool haveId = false, haveLat = false, haveLon = false;
  bool idEntity = false, latEntity = false, lonEntity = false;
  scanAttributes(begin, end, [&](const Attribute& a) {
    if (!haveId && a.is("id")) {
      haveId = true;
      id = a.value;
      idEntity = a.entity;
    } else if (!haveLat && a.is("lat")) {
      haveLat = true;
      lat = a.value;
      latEntity = a.entity;
    } else if (!haveLon && a.is("lon")) {
      haveLon = true;
      lon = a.value;
      lonEntity = a.entity;
    }
    return haveId && haveLat && haveLon;
  });
  if (id.empty() || lat.empty() || lon.empty()) return true;
  id = decoded(id, idEntity, mDecodeA);
  lat = decoded(lat, latEntity, mDecodeB);
  lon = decoded(lon, lonEntity, mDecodeC);
  int64_t key = 0;
  if (!parseOsmId(id, key)) return fail(id);
  int32_t fixedLat = 0, fixedLon = 0;
  if (parseFixed7(lat, fixedLat) && parseFixed7(lon, fixedLon)) {
    mNodes.putFixed(key, fixedLat, fixedLon);
    return true;
  }
  OsmPoint point;
  if (!parseXmlNumber(lat, point.latitude)) return fail(lat);
  if (!parseXmlNumber(lon, point.longitude)) return fail(lon);
  mNodes.putExact(key, point);
  return true;
}

bool OsmScanner::reference(const char* begin, const char* end) {
  std::string_view ref;
  bool entity = false;
  scanAttributes(begin, end, [&](const Attribute& a) {
    if (!a.is("ref")) return false;
    ref = a.value;
    entity = a.entity;
    return true;
  });
  if (ref.empty()) return true;
  ref = decoded(ref, entity, mDecodeA);
  int64_t id = 0;
  if (!parseOsmId(ref, id)) return fail(ref);
  mRefs.push_back(id);
  return true;
}

void OsmScanner::tag(const char* begin, const char* end) {
  std::string_view key, value;
  bool haveKey = false, haveValue = false, keyEntity = false, valueEntity = false;
  scanAttributes(begin, end, [&](const Attribute& a) {
    if (!haveKey && a.is("k")) {
      haveKey = true;
      key = a.value;
      keyEntity = a.entity;
    } else if (!haveValue && a.is("v")) {
      haveValue = true;
      value = a.value;
      valueEntity = a.entity;
    }
    return haveKey && haveValue;
  });
  if (key.empty()) return;
  key = decoded(key, keyEntity, mDecodeA);
  value = decoded(value, valueEntity, mDecodeB);
  mKey.assign(key.data(), key.size());
  std::string& stored = mTags[mKey];
  if (stored.empty()) mSetValues.push_back(&stored);
  stored.assign(value.data(), value.size());
}

void OsmScanner::startWay() {
  mInWay = true;
  mRefs.clear();
  // Keys stay in the map with empty values, which every rule reads as absent;
  // this spares a rebuild of the map for every way.
  for (std::string* value : mSetValues) value->clear();
  mSetValues.clear();
}

void OsmScanner::finishWay() {
  const OsmFeature feature = classifyOsmWay(mTags);
  if (feature == OsmFeature::None) return;
  mPoints.clear();
  for (const int64_t ref : mRefs) {
    OsmWayPoint point;
    if (mNodes.find(ref, point)) mPoints.push_back(point);
  }
  if (mPoints.size() < 2) return;

  OsmWay way;
  way.points.assign(mPoints.begin(), mPoints.end());
  way.feature = feature;
  way.area = mRefs.size() >= 3 && mRefs.front() == mRefs.back();
  describeOsmWay(way, mTags);
  mWays.push_back(std::move(way));
}

OsmReadResult OsmScanner::finish() {
  mNodes.release();
  if (!mRootSeen) notOsm();
  OsmReadResult result;
  if (mFailed) {
    result.status = OsmReadStatus::Invalid;
    result.detail = std::move(mError);
    return result;
  }
  result.ways.reserve(mWays.size());
  while (!mWays.empty()) {
    result.ways.push_back(std::move(mWays.front()));
    mWays.pop_front();
  }
  return result;
}

bool startsWith(const char* p, const char* end, std::string_view prefix) {
  return static_cast<size_t>(end - p) >= prefix.size() &&
         std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

// Markup that may hold a "<" of its own, with what ends it.
const std::pair<std::string_view, std::string_view> kSkippedSections[] = {
    {"<!--", "-->"}, {"<![CDATA[", "]]>"}};

// Feeds the stream to the scanner element by element through one buffer,
// wherever the line breaks fall: each piece runs from a "<" to the next one.
// Only the unfinished piece at the end of the buffer is moved to its front
// before the next read (the buffer grows for a piece larger than itself).
// Comments and CDATA sections, which may hold a "<", are skipped whole.
// Returns false on a read error of the stream.
bool scanStream(std::istream& in, OsmScanner& scanner) {
  constexpr size_t kChunk = 1u << 18;
  std::vector<char> buffer(kChunk);
  size_t kept = 0;     // bytes of an unfinished piece at the front of the buffer
  bool start = true;   // nothing but white space (and a byte order mark) seen yet
  bool atEnd = false;
  while (!atEnd) {
    if (kept == buffer.size()) buffer.resize(buffer.size() * 2);
    in.read(buffer.data() + kept, static_cast<std::streamsize>(buffer.size() - kept));
    const size_t got = static_cast<size_t>(in.gcount());
    atEnd = got == 0 || !in;
    const char* p = buffer.data();
    const char* end = p + kept + got;
    if (start) {
      if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
      while (p < end && isXmlSpace(*p)) ++p;
      if (p == end && !atEnd) {
        kept = 0;
        continue;
      }
      if (p < end && *p != '<') {
        scanner.textBeforeRoot();
        return true;
      }
      start = p == end;
    }
    while (p < end) {
      // p is at a "<" here.
      const char* next;
      // A comment or CDATA section: skipped to its end, then to the next "<".
      const std::pair<std::string_view, std::string_view>* section = nullptr;
      if (end - p >= 2 && p[1] == '!') {
        for (const auto& candidate : kSkippedSections) {
          if (startsWith(p, end, candidate.first)) section = &candidate;
        }
      }
      if (section) {
        const std::string_view* closer = &section->second;
        const char* from = p + section->first.size();
        const char* stop = static_cast<const char*>(
            memmem(from, static_cast<size_t>(end - from), closer->data(), closer->size()));
        if (!stop && !atEnd) break;
        p = stop ? stop + closer->size() : end;
        next = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (!next && !atEnd) {
          p = end;
          break;
        }
        p = next ? next : end;
        continue;
      }
      next = static_cast<const char*>(std::memchr(p + 1, '<', end - p - 1));
      if (!next) {
        if (!atEnd) break;  // the piece may go on in the next read
        next = end;
      }
      if (!scanner.element(p, next)) return true;
      p = next;
    }
    kept = static_cast<size_t>(end - p);
    if (kept > 0 && p != buffer.data()) std::memmove(buffer.data(), p, kept);
  }
  return !in.bad();
}

}  // namespace

std::string xmlAttribute(const std::string& line, const std::string& name) {
  std::string result;
  for (const char c : name)
    if (!isNameChar(c)) return result;
  const char* begin = line.data();
  scanAttributes(begin, begin + line.size(), [&](const Attribute& a) {
    if (!a.is(name)) return false;
    appendDecoded(result, a.value);
    return true;
  });
  return result;
}

double xmlNumber(const std::string& text, Translator translate) {
  double value = 0;
  if (!parseXmlNumber(text, value))
    throw std::invalid_argument(tr(translate, N_("Invalid XML number: ")) + shownValue(text));
  return value;
}

OsmReadResult readOsmMap(std::istream& in, Translator translate) {
  OsmScanner scanner(translate);
  scanStream(in, scanner);
  return scanner.finish();
}

namespace {

// Reads a file descriptor through a stream, up to a number of bytes; reading
// more marks the buffer as over its limit and ends the stream.
class LimitedFileBuffer : public std::streambuf {
 public:
  LimitedFileBuffer(int fd, unsigned long long limit, const OsmReadProgress& progress,
                    uint64_t total)
      : mFd(fd), mLeft(limit), mProgress(progress), mTotal(total) {}
  ~LimitedFileBuffer() override { ::close(mFd); }
  LimitedFileBuffer(const LimitedFileBuffer&) = delete;
  LimitedFileBuffer& operator=(const LimitedFileBuffer&) = delete;
  bool overLimit() const { return mOverLimit; }
  bool failed() const { return mFailed; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    ssize_t got = 0;
    do got = ::read(mFd, mBuffer, sizeof mBuffer);
    while (got < 0 && errno == EINTR);
    if (got < 0) mFailed = true;
    if (got <= 0) return traits_type::eof();
    if (static_cast<unsigned long long>(got) > mLeft) {
      mOverLimit = true;
      return traits_type::eof();
    }
    mLeft -= static_cast<unsigned long long>(got);
    mDone += static_cast<uint64_t>(got);
    // Reported once a megabyte; a cancelled reading ends here.
    if (mProgress && mDone - mReported >= (1u << 20)) {
      mReported = mDone;
      if (!mProgress(mDone, mTotal)) {
        mFailed = true;
        return traits_type::eof();
      }
    }
    setg(mBuffer, mBuffer, mBuffer + got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  int mFd;
  unsigned long long mLeft;
  bool mOverLimit = false, mFailed = false;
  const OsmReadProgress& mProgress;
  uint64_t mTotal = 0, mDone = 0, mReported = 0;
  char mBuffer[1 << 16];
};

}  // namespace

bool refuseOsmMapFile(int fd, const std::string& path, OsmReadResult& refused) {
  refused = OsmReadResult{};
  refused.status = OsmReadStatus::CannotOpen;
  refused.detail = path;
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return true;
  if (!S_ISREG(info.st_mode)) {
    refused.reason = N_("not a regular file");
    return true;
  }
  if (static_cast<unsigned long long>(info.st_size) > kMaxOsmFileSize) {
    refused.reason = N_("the file is larger than 2 GB");
    return true;
  }
  return false;
}

OsmReadResult readOsmMap(const std::string& path, Translator translate,
                         const OsmReadProgress& progress) {
  OsmReadResult failed;
  // Opened without waiting, so that a pipe does not block before it is refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (refuseOsmMapFile(fd, path, failed)) {
    if (fd >= 0) ::close(fd);
    return failed;
  }
  struct stat info {};
  const uint64_t total = ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
  auto buffer = std::make_unique<LimitedFileBuffer>(fd, kMaxOsmFileSize, progress, total);
  try {
    std::istream in(buffer.get());
    OsmScanner scanner(translate);
    if (!scanStream(in, scanner) || buffer->failed()) return failed;
    if (buffer->overLimit()) {
      failed.reason = N_("the file is larger than 2 GB");
      return failed;
    }
    return scanner.finish();
  } catch (const std::bad_alloc&) {
    failed.reason = N_("not enough memory to read the file");
    return failed;
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Texts and default map files
// ---------------------------------------------------------------------------

std::string osmReadErrorText(const OsmReadResult& result, Translator translate) {
  switch (result.status) {
    case OsmReadStatus::Ok:
      return std::string();
    case OsmReadStatus::CannotOpen:
      return tr(translate, N_("Could not open OSM map: ")) + result.detail +
             (result.reason ? std::string(": ") + tr(translate, result.reason) : std::string());
    case OsmReadStatus::Invalid:
      return tr(translate, N_("Invalid OSM map: ")) + result.detail;
  }
  return std::string();
}

namespace {
// `format` is a translation: the count goes in where it has "%lu", so that a
// faulty catalog cannot break the text.
std::string mapSummary(const std::string& path, std::size_t ways, const char* format) {
  std::string count = format;
  const size_t at = count.find("%lu");
  if (at != std::string::npos) count.replace(at, 3, std::to_string(ways));
  return std::filesystem::path(path).filename().string() + "  |  " + count;
}
}  // namespace

std::string osmMapInfoText(const std::string& path, std::size_t ways, PluralTranslator ntr) {
  if (!ntr) ntr = untranslatedPlural;
  // TRANSLATORS: the number of ways of the map shown, in the map label.
  return mapSummary(path, ways,
                    ntr("%lu map way", "%lu map ways", static_cast<unsigned long>(ways)));
}

std::string osmMapLoadedText(const std::string& path, std::size_t ways, PluralTranslator ntr) {
  if (!ntr) ntr = untranslatedPlural;
  // TRANSLATORS: the number of ways of the map just read, in the status line.
  return mapSummary(path, ways, ntr("%lu map way loaded", "%lu map ways loaded",
                                    static_cast<unsigned long>(ways)));
}

std::vector<std::string> osmDefaultMapCandidates(const std::string& executableDir) {
  std::vector<std::string> candidates = {"data.osm", "data/data.osm", "../../data.osm", "map.osm",
                                         "../../map.osm"};
  if (!executableDir.empty()) {
    const std::filesystem::path dir(executableDir);
    candidates.insert(candidates.begin(), (dir / "data.osm").string());
    candidates.insert(candidates.begin(), (dir / "data" / "data.osm").string());
    candidates.push_back((dir / ".." / ".." / "data.osm").string());
  }
  return candidates;
}

std::string firstExistingOsmMap(const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::string();
}
