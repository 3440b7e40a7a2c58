// SPDX-License-Identifier: GPL-3.0-or-later
// Window-free code of the text control: UTF-8, glyph metrics, queries on a layout, scrolling.
#include "detail/GuiTextLayout.h"

#include "detail/GuiFontFallback.h"

#include <algorithm>
#include <cstdlib>

// -----------------------------------------------------------------------------------------------
// UTF-8
// -----------------------------------------------------------------------------------------------

int read_utf8_char(const char* p, size_t available, unsigned long* codepoint) {
  unsigned long ignored = 0;
  // A null codepoint pointer is allowed: the result then goes to a local, so every branch below
  // can store through out without testing.
  unsigned long& out = codepoint ? *codepoint : ignored;
  if (p == nullptr || available == 0) {
    out = holmarkgui::detail::kReplacementChar;
    return 0;
  }
  // Plain char may be signed, so each byte passes through unsigned char first; otherwise 0xE2
  // would widen to a huge value and fail the comparisons below.
  const auto byte = [p](size_t i) {
    return static_cast<unsigned long>(static_cast<unsigned char>(p[i]));
  };
  const auto continuation = [&byte](size_t i) { return (byte(i) & 0xC0) == 0x80; };
  const unsigned long b0 = byte(0);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  // The length test comes before the continuation tests, and && stops at the first failure, so no
  // byte past available is read.
  if ((b0 & 0xE0) == 0xC0 && available >= 2 && continuation(1)) {
    out = ((b0 & 0x1F) << 6) | (byte(1) & 0x3F);
    return 2;
  }
  // The ellipsis bytes E2 80 A6 give 0x2 << 12, 0x00 << 6 and 0x26, together 0x2026.
  if ((b0 & 0xF0) == 0xE0 && available >= 3 && continuation(1) && continuation(2)) {
    out = ((b0 & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    return 3;
  }
  if ((b0 & 0xF8) == 0xF0 && available >= 4 && continuation(1) && continuation(2) &&
      continuation(3)) {
    out = (((b0 & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
           (byte(3) & 0x3F)) & 0x1FFFFF;
    return 4;
  }
  // Consuming a single byte lets decoding resume right after the bad one: E2 41 gives U+FFFD and
  // then 'A', so the letter is not swallowed.
  out = holmarkgui::detail::kReplacementChar;
  return 1;
}

unsigned countCodepoints(const char* p, size_t length) {
  unsigned count = 0;
  size_t pos = 0;
  unsigned long cp = 0;
  while (pos < length) {
    // The loop condition keeps at least one byte available, so the decoder returns 1 or more and
    // the walk ends. layoutText steps through the same decoder, which keeps this count in line
    // with its entries.
    pos += static_cast<size_t>(read_utf8_char(p + pos, length - pos, &cp));
    ++count;
  }
  return count;
}

size_t utf8_char_index_to_byte_offset(const std::string& text, size_t index) {
  size_t pos = 0;
  unsigned long cp = 0;
  for (size_t i = 0; i < index && pos < text.size(); ++i)
    pos += static_cast<size_t>(read_utf8_char(text.data() + pos, text.size() - pos, &cp));
  return pos;
}

namespace holmarkgui::detail {

// -----------------------------------------------------------------------------------------------
// Glyph metrics of a face
// -----------------------------------------------------------------------------------------------

FontMetrics fontMetricsOf(FT_Face face) {
  FontMetrics m;
  if (face == nullptr || face->size == nullptr) return m;
  const FT_Size_Metrics& s = face->size->metrics;
  // The shift drops the fraction and rounds down, also below zero: a descender of -200 (-3.125
  // pixels) becomes -4.
  m.ascent = static_cast<int>(s.ascender >> 6);
  m.descent = static_cast<int>(s.descender >> 6);
  m.lineHeight = static_cast<int>(s.height >> 6);
  return m;
}

void FaceGlyphs::setFace(FT_Face face) {
  FT_Pos height = 0;
  FT_UShort xppem = 0, yppem = 0;
  if (face != nullptr && face->size != nullptr) {
    height = face->size->metrics.height;
    xppem = face->size->metrics.x_ppem;
    yppem = face->size->metrics.y_ppem;
  }
  // Comparing the pointer alone is not enough, because a face can be given another pixel size in
  // place; the remembered size metrics reveal that.
  if (face == mFace && height == mStampHeight && xppem == mStampXppem && yppem == mStampYppem)
    return;
  mFace = face;
  mStampHeight = height;
  mStampXppem = xppem;
  mStampYppem = yppem;
  mHasKerning = face != nullptr && FT_HAS_KERNING(face);
  // All cached values are pixels at the old size, so the four containers are emptied together.
  // References handed out by glyph() end here.
  mDirect.clear();
  mDirectLoaded.clear();
  mOther.clear();
  mKerning.clear();
}

GlyphMetrics FaceGlyphs::load(Uint32 codepoint) const {
  GlyphMetrics g;
  if (mFace == nullptr) return g;
  // A character the face lacks comes from a fallback face (when the engine runs).
  const FT_Face face = GuiFontFallback::faceFor(mFace, codepoint);
  g.index = FT_Get_Char_Index(face, codepoint);
  // A failed load keeps the glyph index but leaves advance, left and width at 0, so the layout
  // places the character without moving the pen.
  if (FT_Load_Glyph(face, g.index, FT_LOAD_RENDER) != 0) return g;
  const FT_GlyphSlot slot = face->glyph;
  g.advance = static_cast<int>(slot->advance.x >> 6);
  g.left = slot->bitmap_left;
  // A bitmap may be wider than its advance, as in slanted shapes: advance 7 with a 9 pixel bitmap
  // gives width 9, while the pen still moves by 7.
  g.width = std::max(g.advance, static_cast<int>(slot->bitmap.width));
  // Kerning pairs are the face's own: a glyph of another face takes part in none.
  if (face != mFace) g.index = 0;
  // layoutText also reads index 0 as unmapped, so a password bullet found only in a fallback face
  // makes it use '*'.
  return g;
}

const GlyphMetrics& FaceGlyphs::glyph(Uint32 codepoint) {
  // The table is sized once and the map does not move its elements, so a returned reference stays
  // valid through later glyph() and kerning() calls until setFace drops the cache. layoutText
  // relies on this while it asks for kerning.
  if (codepoint < kDirect) {
    if (mDirect.empty()) {
      mDirect.resize(kDirect);
      mDirectLoaded.assign(kDirect, false);
    }
    // A separate flag is needed because all-zero metrics are a valid result; a glyph that failed
    // to load is remembered too and not tried again.
    if (!mDirectLoaded[codepoint]) {
      mDirect[codepoint] = load(codepoint);
      mDirectLoaded[codepoint] = true;
    }
    return mDirect[codepoint];
  }
  auto it = mOther.find(codepoint);
  if (it == mOther.end()) it = mOther.emplace(codepoint, load(codepoint)).first;
  return it->second;
}

int FaceGlyphs::kerning(FT_UInt left, FT_UInt right) {
  if (!mHasKerning) return 0;
  // The left index fills the upper 32 bits, so the pairs (3, 5) and (5, 3) get different keys.
  const std::uint64_t key = (static_cast<std::uint64_t>(left) << 32) | right;
  auto it = mKerning.find(key);
  if (it != mKerning.end()) return it->second;
  FT_Vector delta{0, 0};
  // A pair whose lookup fails is stored as 0 and costs no second FreeType call.
  int px = 0;
  if (FT_Get_Kerning(mFace, left, right, FT_KERNING_DEFAULT, &delta) == 0)
    px = static_cast<int>(delta.x >> 6);
  mKerning.emplace(key, px);
  return px;
}

// -----------------------------------------------------------------------------------------------
// Queries on a layout
// -----------------------------------------------------------------------------------------------

namespace {

// A signed size keeps size - 1 at -1 for an empty layout instead of wrapping round, and compares
// directly with signed caret indices.
int size(const std::vector<CharMetrics>& chars) { return static_cast<int>(chars.size()); }

// The entry the caret's line is judged by: the entry at cursor, or the last one at the end.
int lineReference(const std::vector<CharMetrics>& chars, int cursor) {
  // Requires at least one entry, since std::clamp is undefined when its upper bound is below the
  // lower one; both callers return early on an empty layout.
  return std::clamp(cursor, 0, size(chars) - 1);
}

}  // namespace

int rightEdge(const std::vector<CharMetrics>& chars, int i) {
  const CharMetrics& c = chars[static_cast<size_t>(i)];
  if (i + 1 < size(chars) && chars[static_cast<size_t>(i) + 1].baseline == c.baseline)
    return chars[static_cast<size_t>(i) + 1].x;
  // The minimum of 1 gives a line break, whose width is 0, some extent at the end of its line.
  return c.x + std::max(c.width, 1);
}

int largestRightEdge(const std::vector<CharMetrics>& chars, int fallback) {
  if (chars.empty()) return fallback;
  int best = rightEdge(chars, 0);
  for (int i = 1; i < size(chars); ++i) best = std::max(best, rightEdge(chars, i));
  return best;
}

int caretAtLineEnd(const std::vector<CharMetrics>& chars, int i, bool wordWrap) {
  if (i < 0 || i >= size(chars)) return i;
  if (chars[static_cast<size_t>(i)].codepoint == '\n') return i;
  // The index after a wrapped line's last entry already belongs to the next line. With entries 0
  // to 5 on one line and 6 starting the next, 6 would show the caret a line lower, so 5 is
  // returned.
  if (wordWrap) return i == size(chars) - 1 ? i + 1 : i;
  return i + 1;
}

int firstAtOrBelow(const std::vector<CharMetrics>& chars, int baseline) {
  // The binary search needs non-decreasing baselines. layoutText keeps them so by moving
  // everything after the break point down together when it wraps.
  const auto it = std::lower_bound(
      chars.begin(), chars.end(), baseline,
      [](const CharMetrics& c, int b) { return c.baseline < b; });
  return static_cast<int>(it - chars.begin());
}

int charIndexAt(const std::vector<CharMetrics>& chars, const FontMetrics& font, int px, int py,
                bool wordWrap, int count) {
  if (chars.empty()) return count;
  // Box of the line with baseline b: [b - ascent - 3, b - ascent - 3 + lineHeight], inclusive.
  // The first line whose box bottom reaches py is the only candidate.
  const int lift = font.ascent + kLineBoxLift;
  // A box bottom of at least py, solved for the baseline. With ascent 12 and line height 16, lift
  // is 15 and baseline 20 covers y 5 to 21; py 10 searches from baseline 9. Row 21 is shared with
  // the next line and goes to the upper one.
  const int first = firstAtOrBelow(chars, py + lift - font.lineHeight);
  if (first >= size(chars)) return count;
  const int baseline = chars[static_cast<size_t>(first)].baseline;
  if (baseline - lift > py) return count;
  int i = first;
  for (; i < size(chars) && chars[static_cast<size_t>(i)].baseline == baseline; ++i) {
    const CharMetrics& c = chars[static_cast<size_t>(i)];
    const bool nextOnLine =
        i + 1 < size(chars) && chars[static_cast<size_t>(i) + 1].baseline == baseline;
    // With neighbours at x 10 and 20 the midpoint is 15: px 14 returns this entry, px 15 moves on
    // to the next.
    const int mid =
        nextOnLine ? (c.x + chars[static_cast<size_t>(i) + 1].x) / 2 : c.x + c.width / 2;
    if (mid > px) return i;
  }
  // The loop leaves i one past the line's last entry, and the line has at least the entry first,
  // so i - 1 is valid.
  return std::min(caretAtLineEnd(chars, i - 1, wordWrap), count);
}

bool isWordSeparator(Uint32 cp) {
  if (cp <= 0x20) return true;
  switch (cp) {
    case '!': case '"': case '\'': case '(': case ')': case ',': case '-': case '.': case ':':
    case ';': case '?':
      return true;
    default:
      return false;
  }
}

std::pair<int, int> wordBounds(const std::vector<CharMetrics>& chars, int i) {
  if (chars.empty() || i < 0) return {0, 0};
  // A caret index at the end of the text is accepted and judged by the last entry.
  const int b = std::min(i, size(chars) - 1);
  int w = b;
  while (w >= 0 && isWordSeparator(chars[static_cast<size_t>(w)].codepoint)) --w;
  // In "foo, bar" entry 4 is the space: w walks back to 2 and the result is {0, 3}, without the
  // comma. Only when the walk finds no word character does it end here.
  if (w < 0) return {b, b};
  int start = w;
  while (start > 0 && !isWordSeparator(chars[static_cast<size_t>(start) - 1].codepoint)) --start;
  // Starting from w, which is no separator, guarantees a range of at least one entry.
  int end = w;
  while (end < size(chars) && !isWordSeparator(chars[static_cast<size_t>(end)].codepoint)) ++end;
  return {start, end};
}

bool caretPoint(const std::vector<CharMetrics>& chars, int cursor, int& x, int& baseline) {
  if (chars.empty()) return false;
  if (cursor >= 0 && cursor < size(chars)) {
    x = chars[static_cast<size_t>(cursor)].x;
    baseline = chars[static_cast<size_t>(cursor)].baseline;
  } else if (cursor < 0) {
    x = chars.front().x;
    baseline = chars.front().baseline;
  } else {
    x = chars.back().x + chars.back().width;
    baseline = chars.back().baseline;
  }
  return true;
}

int lineHomeIndex(const std::vector<CharMetrics>& chars, int cursor) {
  if (chars.empty()) return cursor;
  const int ref = lineReference(chars, cursor);
  // Entries are compared with this one baseline rather than with their neighbour, so the 1 pixel
  // tolerance cannot add up along the text.
  const int b = chars[static_cast<size_t>(ref)].baseline;
  int i = ref;
  while (i > 0 && std::abs(chars[static_cast<size_t>(i) - 1].baseline - b) <= 1) --i;
  return i;
}

int lineEndIndex(const std::vector<CharMetrics>& chars, int cursor, bool wordWrap, int count) {
  if (chars.empty()) return cursor;
  const int ref = lineReference(chars, cursor);
  const int b = chars[static_cast<size_t>(ref)].baseline;
  int i = ref;
  while (i + 1 < size(chars) && std::abs(chars[static_cast<size_t>(i) + 1].baseline - b) <= 1) ++i;
  // The trailing space entry is not part of the text, hence the limit. "ab\n" has count 3 but 4
  // entries; at cursor 3 without word wrap the rule gives 4, which is cut back to 3.
  return std::min(caretAtLineEnd(chars, i, wordWrap), count);
}

int nearestOnLine(const std::vector<CharMetrics>& chars, int baseline, int x) {
  int best = -1;
  int bestDistance = 0;
  for (int i = firstAtOrBelow(chars, baseline - 1);
       i < size(chars) && chars[static_cast<size_t>(i)].baseline <= baseline + 1; ++i) {
    const int d = std::abs(chars[static_cast<size_t>(i)].x - x);
    // The strict comparison keeps the earlier entry when two are equally near.
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// -----------------------------------------------------------------------------------------------
// Scrolling
// -----------------------------------------------------------------------------------------------

int snapDown(int v, int lineHeight) {
  if (lineHeight < 1) return v;
  // The remainder takes the sign of v, so a negative one is lifted: -5 with line height 16 gives
  // 11 and the result -16, while 37 gives 32.
  int r = v % lineHeight;
  if (r < 0) r += lineHeight;
  return v - r;
}

int snappedMaxScroll(int content, int view, int lineHeight) {
  return snapDown(std::max(0, content - view), lineHeight);
}

int ScrollGeometry::scrollExtentX() const {
  // Content 300 in a view of 200 gives 320 and a largest scroll of 120, exactly what
  // scrollCaretIntoView asks for with the caret at the content's right edge. Content that fits
  // gets no margin, or it would become scrollable.
  return contentWidth > viewWidth() ? contentWidth + kCaretMargin : contentWidth;
}

int ScrollGeometry::maxScrollX() const {
  return wordWrap ? 0 : std::max(0, scrollExtentX() - viewWidth());
}

int ScrollGeometry::maxScrollY() const {
  return snappedMaxScroll(contentHeight, viewHeight(), lineHeight);
}

int contentWidthOf(const std::vector<CharMetrics>& chars, int x) {
  if (chars.empty()) return 0;
  return std::max(0, largestRightEdge(chars, x) - x);
}

int contentHeightOf(const std::vector<CharMetrics>& chars, int descent, int y) {
  if (chars.empty()) return 0;
  // The descent is 0 or negative, so subtracting it adds the room below the baseline: baseline
  // 100, descent -4 and y 20 give 94.
  return std::max(0, chars.back().baseline - descent - y + kContentBottomPad);
}

BarsShown barsFor(int contentWidth, int contentHeight, int w, int h, bool wordWrap) {
  BarsShown b;
  const int width = wordWrap ? 0 : contentWidth;
  // A shown bar takes its thickness from the other direction, so the second test uses the reduced
  // size. Content exactly h high needs no vertical bar by itself, but gets one once the horizontal
  // bar is there.
  if (contentHeight > h) {
    b.vertical = true;
    b.horizontal = width > w - kBarThickness;
  } else if (width > w) {
    b.horizontal = true;
    b.vertical = contentHeight > h - kBarThickness;
  }
  return b;
}

void clampScroll(const ScrollGeometry& g, int& scrollX, int& scrollY) {
  // Neither maximum is ever negative, which std::clamp needs for its bounds.
  scrollX = std::clamp(scrollX, 0, g.maxScrollX());
  scrollY = std::clamp(scrollY, 0, g.maxScrollY());
}

void scrollCaretIntoView(const ScrollGeometry& g, int caretX, int caretTop, int& scrollX,
                         int& scrollY) {
  if (g.lineHeight < 1) return;
  const int left = g.x + kCaretMargin;
  const int right = g.x + g.viewWidth() - kCaretMargin;
  // Caret positions are unscrolled, so the offset is subtracted before comparing. An offset
  // changes only when the caret lies outside the margins, which keeps the view still during small
  // movements.
  if (caretX - scrollX < left)
    scrollX = std::max(0, caretX - left);
  else if (caretX - scrollX > right)
    scrollX = std::max(0, caretX - right);
  const int top = g.y + kCaretMargin;
  const int bottom = g.y + g.viewHeight() - kCaretMargin;
  if (caretTop - scrollY < top)
    scrollY = std::max(0, caretTop - top);
  else if (caretTop + g.lineHeight - scrollY > bottom)
    scrollY = std::max(0, caretTop + g.lineHeight - bottom);
  // Snapping down can give back part of a downward scroll. With y 0, view height 100, line height
  // 16 and caretTop 100, the offset 36 becomes 32 and the caret's line ends 16 pixels above the
  // edge instead of 20.
  scrollY = snapDown(scrollY, g.lineHeight);
  clampScroll(g, scrollX, scrollY);
}

bool autoScrollOffsets(const ScrollGeometry& g, int mx, int my, int& scrollX, int& scrollY) {
  if (g.lineHeight < 1) return false;
  int ny = scrollY;
  const int bottom = g.y + g.viewHeight();
  // At 23 pixels inside the edge d is 1 and the clamp raises the step to one line; on the edge d
  // is 24, three lines; from 8 pixels outside it is four.
  if (my <= g.y + 23) {
    const int d = g.y - my + 24;
    ny = std::max(0, scrollY - g.lineHeight * std::clamp(d / 8, 1, 4));
  } else if (my >= bottom - 23) {
    const int d = my - bottom + 24;
    ny = std::min(scrollY + g.lineHeight * std::clamp(d / 8, 1, 4), g.maxScrollY());
  }
  int nx = scrollX;
  const int right = g.x + g.viewWidth();
  // The horizontal step is 4 pixels up to d 19, 6 on the edge itself (d 24), and reaches its limit
  // of 40 at d 160.
  const auto hStep = [](int d) { return d <= 15 ? 4 : std::min(40, d / 4); };
  if (mx <= g.x + 23) {
    nx = std::max(0, scrollX - hStep(g.x - mx + 24));
  } else if (mx >= right - 23) {
    nx = std::min(scrollX + hStep(mx - right + 24), g.maxScrollX());
  }
  ny = snapDown(ny, g.lineHeight);
  // Comparing after limiting and snapping makes the result false once the view has reached its
  // end, even while the pointer stays outside.
  if (nx == scrollX && ny == scrollY) return false;
  scrollX = nx;
  scrollY = ny;
  return true;
}

int pageLines(int h, int lineHeight) {
  if (h <= 40 || lineHeight < 1) return 1;
  // Height 200 with line height 16 gives 10 lines; height 50 divides to 0, and the outer max still
  // moves one line.
  return std::max(1, (h - 40) / lineHeight);
}

bool lineDrawn(int boxTop, int lineHeight, int scrollY, int viewHeight, bool firstLine) {
  if (firstLine && scrollY == 0) return true;
  // With view height 40, line height 16 and no scrolling, boxes at 0 and 16 are drawn, while the
  // one at 32 would end at 48 and is left out whole.
  return boxTop - scrollY >= 0 && boxTop + lineHeight - scrollY <= viewHeight;
}

}  // namespace holmarkgui::detail
