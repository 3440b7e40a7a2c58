// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Window-free code of the text control (GuiTextCtrl), exposed for its tests and benchmarks:
// UTF-8 decoding, the glyph layout (kerning, tabs, line breaks, word wrap, password bullets) and
// the arithmetic over a finished layout (lines, words, the caret at a line end, hit testing)
// and over the scroll offsets. Nothing here needs SDL to be started; glyph metrics come from a
// FreeType face (FaceGlyphs) or, in tests, from any type with the same three members.
//
// Index of this file:
//   [SECTION] Layout records and constants
//   [SECTION] UTF-8
//   [SECTION] Glyph metrics of a face
//   [SECTION] Layout
//   [SECTION] Queries on a layout
//   [SECTION] Scrolling

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <SDL_stdinc.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "GuiScrollBar.h"

// -----------------------------------------------------------------------------------------------
// [SECTION] Layout records and constants
// -----------------------------------------------------------------------------------------------

// Layout of one code point (fields in this order). Two entries are on the same line when their
// baselines are equal (the keyboard searches accept 1 pixel of difference).
struct CharMetrics {
  int x = 0;             // left edge in window coordinates, before scrolling
  int baseline = 0;      // baseline y in window coordinates, before scrolling
  int width = 0;         // pixels
  Uint32 codepoint = 0;  // code point drawn (after password substitution); 9 tab, 10 line break
};

namespace holmarkgui::detail {

inline constexpr int kTextInset = 5;         // pen start and first line, from the left/top edges
inline constexpr int kTabAdvance = 40;       // pixels a tab advances
inline constexpr int kWrapReserve = 22;      // wrap limit = left + 5 + max(1, width - 22)
inline constexpr int kLineBoxLift = 3;       // a line's box starts at baseline - ascent - 3
inline constexpr int kCaretWidth = 2;        // caret rectangle width in pixels
inline constexpr int kCaretMargin = 20;      // distance the caret keeps from the view's edges
inline constexpr int kContentBottomPad = 10; // content height = last baseline - descent - y + 10
inline constexpr int kBarThickness = SCROLLBAR_THICKNESS;  // the text control's scroll bars
inline constexpr Uint32 kReplacementChar = 0xFFFD;
inline constexpr Uint32 kPasswordBullet = 0x2022;

}  // namespace holmarkgui::detail

// -----------------------------------------------------------------------------------------------
// [SECTION] UTF-8
// -----------------------------------------------------------------------------------------------
// Every conversion between code-point indices and bytes in the text control follows these rules:
// a byte below 0x80 is one code point; a lead byte 110xxxxx, 1110xxxx or 11110xxx followed by 1,
// 2 or 3 continuation bytes (10xxxxxx), all available, is one code point (overlong forms and
// surrogates accepted, 4-byte values limited to 21 bits); anything else (a stray continuation
// byte, a truncated or broken sequence, a byte of 0xF8 or more) is U+FFFD consuming one byte.

// Decodes one code point from `p` (at most `available` bytes): returns the bytes consumed and
// stores the code point. With nothing available it returns 0 and stores U+FFFD.
int read_utf8_char(const char* p, size_t available, unsigned long* codepoint);
// Number of code points in `length` bytes at `p`.
unsigned countCodepoints(const char* p, size_t length);
// Byte offset reached after walking `index` code points of `text` (at most the text's length).
size_t utf8_char_index_to_byte_offset(const std::string& text, size_t index);

namespace holmarkgui::detail {

// -----------------------------------------------------------------------------------------------
// [SECTION] Glyph metrics of a face
// -----------------------------------------------------------------------------------------------

// Font quantities in pixels, from a face's size metrics (26.6 fixed point shifted right by 6).
struct FontMetrics {
  int ascent = 0;      // ascender >> 6
  int descent = 0;     // descender >> 6, 0 or negative
  int lineHeight = 0;  // height >> 6
  // The height metric is at least one pixel (keyboard and drag scrolling work).
  bool usable() const { return lineHeight >= 1; }
};
// Zeros for a null face or a face without a size.
FontMetrics fontMetricsOf(FT_Face face);

// What the layout needs of one glyph.
struct GlyphMetrics {
  FT_UInt index = 0;  // glyph index; 0 is the face's missing-glyph shape
  int advance = 0;    // pen advance in pixels (advance.x >> 6); 0 when loading failed
  int left = 0;       // bitmap_left: the bitmap's offset from the pen
  int width = 0;      // max(advance, bitmap width); 0 when loading failed
};

// Glyph metrics of a FreeType face at its current size, loaded with FT_LOAD_RENDER (as they are
// drawn) and remembered per code point, so that laying out a long text costs one FreeType load
// per distinct code point rather than per code point. Kerning pairs are remembered the same way.
// The face is not owned; the cache is dropped when the face or its pixel size changes.
class FaceGlyphs {
 public:
  // Uses `face` from now on (null: every glyph is empty); keeps the cache when neither the face
  // nor its size metrics changed since the last call.
  void setFace(FT_Face face);
  FT_Face face() const { return mFace; }
  // Metrics of `codepoint`'s glyph (index 0 when the face does not map it).
  const GlyphMetrics& glyph(Uint32 codepoint);
  // The face has kerning data (FT_HAS_KERNING).
  bool hasKerning() const { return mHasKerning; }
  // Pen adjustment between two glyph indices in pixels (x of FT_Get_Kerning >> 6, default mode).
  int kerning(FT_UInt left, FT_UInt right);

 private:
  GlyphMetrics load(Uint32 codepoint) const;

  static constexpr Uint32 kDirect = 0x800;  // code points below this live in mDirect
  FT_Face mFace = nullptr;
  FT_Pos mStampHeight = 0;                   // size metrics the cache was filled with
  FT_UShort mStampXppem = 0;
  FT_UShort mStampYppem = 0;
  bool mHasKerning = false;
  std::vector<GlyphMetrics> mDirect;        // kDirect entries once used
  std::vector<bool> mDirectLoaded;          // which of mDirect are filled
  std::unordered_map<Uint32, GlyphMetrics> mOther;   // code points from kDirect on
  std::unordered_map<std::uint64_t, int> mKerning;   // (left << 32 | right) -> pixels
};

// -----------------------------------------------------------------------------------------------
// [SECTION] Layout
// -----------------------------------------------------------------------------------------------

// Where and how a text is laid out, in window coordinates.
struct LayoutParams {
  int originX = 0;        // pen start of every line: the control's x + 5
  int firstBaseline = 0;  // baseline of the first line: the control's y + 5 + ascent
  int lineHeight = 0;     // baseline distance in pixels
  int wrapLimit = 0;      // word wrap breaks before a glyph whose pen end passes this x
  bool wordWrap = false;  // break lines at wrapLimit
  bool password = false;  // every code point becomes a bullet (U+2022, or '*' when unmapped)
};

// Lays `text` out into `out` (cleared first): one entry per code point plus, outside password
// mode, a trailing space entry when the text ends with a line break. `Glyphs` offers
// glyph(codepoint) -> const GlyphMetrics&, hasKerning() and kerning(leftIndex, rightIndex), like
// FaceGlyphs. Linear in the text's length.
template <class Glyphs>
void layoutText(const std::string& text, const LayoutParams& p, Glyphs& glyphs,
                std::vector<CharMetrics>& out);

// -----------------------------------------------------------------------------------------------
// [SECTION] Queries on a layout
// -----------------------------------------------------------------------------------------------
// `chars` is a layout as layoutText makes it: entries in text order with non-decreasing
// baselines. `count` is the text's number of code points (the caret's upper bound).

// Right edge of entry i: the next entry's x when that is on the same line, else x + max(width, 1).
int rightEdge(const std::vector<CharMetrics>& chars, int i);
// Largest right edge of all entries; `fallback` without entries.
int largestRightEdge(const std::vector<CharMetrics>& chars, int fallback);
// Caret index for i, the last entry of its line: before a line break (i); in word-wrap mode
// before it (i) unless it is the last entry of the layout (i + 1); otherwise after it (i + 1).
int caretAtLineEnd(const std::vector<CharMetrics>& chars, int i, bool wordWrap);
// Caret index for the point (px, py) of the unscrolled layout: the first entry on the line whose
// box holds py with its midpoint beyond px; past the line's end the line-end rule (at most
// count); above or below every line box, and without entries, count.
int charIndexAt(const std::vector<CharMetrics>& chars, const FontMetrics& font, int px, int py,
                bool wordWrap, int count);
// Double-click word separators: U+0000..U+001F, the space and ! " ' ( ) , - . : ; ?
bool isWordSeparator(Uint32 codepoint);
// (first, one past last) entry of the word at or just before entry i: separators left of i are
// skipped first; (b, b) with b = min(i, size - 1) when only separators reach back to the start;
// (0, 0) without entries or for a negative i.
std::pair<int, int> wordBounds(const std::vector<CharMetrics>& chars, int i);
// Caret point: x and baseline of the entry at `cursor`; at the end (cursor >= size), the last
// entry's x + width and baseline. False without entries.
bool caretPoint(const std::vector<CharMetrics>& chars, int cursor, int& x, int& baseline);
// Home: the first entry on the caret's line (the entry at cursor, or the last at the end;
// baselines within 1 pixel). `cursor` without entries.
int lineHomeIndex(const std::vector<CharMetrics>& chars, int cursor);
// End: the line-end rule applied to the last entry on the caret's line (baselines within 1
// pixel), at most count. `cursor` without entries.
int lineEndIndex(const std::vector<CharMetrics>& chars, int cursor, bool wordWrap, int count);
// The entry whose baseline lies within 1 pixel of `baseline` and whose x is nearest to `x` (the
// first on ties); -1 when no entry lies on that line.
int nearestOnLine(const std::vector<CharMetrics>& chars, int baseline, int x);
// Index of the first entry whose baseline is at least `baseline` (chars.size() when none).
int firstAtOrBelow(const std::vector<CharMetrics>& chars, int baseline);

// -----------------------------------------------------------------------------------------------
// [SECTION] Scrolling
// -----------------------------------------------------------------------------------------------

// v rounded down to a multiple of lineHeight; unchanged when lineHeight is under one pixel.
int snapDown(int v, int lineHeight);
// max(0, content - view), rounded down to a multiple of lineHeight.
int snappedMaxScroll(int content, int view, int lineHeight);

// The control's rectangle and content as the scroll arithmetic sees them.
struct ScrollGeometry {
  int x = 0, y = 0, w = 0, h = 0;  // the control's rectangle, window coordinates
  int lineHeight = 0;
  int contentWidth = 0;            // content width (contentWidthOf)
  int contentHeight = 0;           // content height (contentHeightOf)
  bool vBar = false;               // the vertical bar is shown
  bool hBar = false;               // the horizontal bar is shown
  bool wordWrap = false;           // horizontal scrolling is off
  int viewWidth() const { return w - (vBar ? kBarThickness : 0); }
  int viewHeight() const { return h - (hBar ? kBarThickness : 0); }
  // Width that can be scrolled through: the content width, plus the caret margin when the
  // content is wider than the view, so that a caret at the end of the widest line keeps its
  // 20 pixels from the view's right edge instead of sitting just outside it.
  int scrollExtentX() const;
  int maxScrollX() const;  // max(0, scrollExtentX - viewWidth); 0 in word-wrap mode
  int maxScrollY() const;  // snappedMaxScroll(contentHeight, viewHeight, lineHeight)
};

// Content width: max(0, largest right edge - x); 0 without entries.
int contentWidthOf(const std::vector<CharMetrics>& chars, int x);
// Vertical content extent: max(0, last baseline - descent - y + 10); 0 without entries.
int contentHeightOf(const std::vector<CharMetrics>& chars, int descent, int y);

// Which bars a multi-line control shows for its content in a w x h rectangle.
struct BarsShown {
  bool vertical = false;
  bool horizontal = false;
};
// In word-wrap mode the horizontal bar is never shown (and so takes no room from the view).
BarsShown barsFor(int contentWidth, int contentHeight, int w, int h, bool wordWrap);

// Clamps the offsets to [0, maximum]; scrollX = 0 in word-wrap mode.
void clampScroll(const ScrollGeometry& g, int& scrollX, int& scrollY);
// Offsets that keep the caret (its x and its line box top) 20 pixels inside the view, then
// snapped and clamped. Nothing when the line height is under one pixel.
void scrollCaretIntoView(const ScrollGeometry& g, int caretX, int caretTop, int& scrollX,
                         int& scrollY);
// Offsets while a selection is dragged to the window point (mx, my): within 23 pixels of an edge
// or beyond it the view moves towards it, 1 to 4 lines vertically and 4 to 40 pixels
// horizontally per call, faster with the distance. True when an offset changed.
bool autoScrollOffsets(const ScrollGeometry& g, int mx, int my, int& scrollX, int& scrollY);
// Lines a page step moves: max(1, (h - 40) / lineHeight), 1 when h <= 40.
int pageLines(int h, int lineHeight);
// Whether a line whose box starts `boxTop` pixels below the control's top edge is drawn: its
// whole box lies in the view; unscrolled, the first line is drawn even in a view lower than a
// line.
bool lineDrawn(int boxTop, int lineHeight, int scrollY, int viewHeight, bool firstLine);

// -----------------------------------------------------------------------------------------------
// Template definitions
// -----------------------------------------------------------------------------------------------

template <class Glyphs>
void layoutText(const std::string& text, const LayoutParams& p, Glyphs& glyphs,
                std::vector<CharMetrics>& out) {
  out.clear();
  out.reserve(countCodepoints(text.data(), text.size()) + 1);
  const Uint32 bullet = glyphs.glyph(kPasswordBullet).index != 0 ? kPasswordBullet : '*';
  int pen = p.originX;
  int baseline = p.firstBaseline;
  size_t lineStart = 0;        // first entry of the current line
  size_t breakAt = SIZE_MAX;   // entry just after the last space or tab of the line, if any
  int breakX = 0;              // pen just after that space or tab
  FT_UInt prevIndex = 0;       // glyph index of the previous glyph, 0 after a tab or line break
  Uint32 prevCp = 0;
  Uint32 lastCp = 0;

  const char* data = text.data();
  size_t pos = 0;
  const size_t size = text.size();
  while (pos < size) {
    unsigned long decoded = 0;
    pos += static_cast<size_t>(read_utf8_char(data + pos, size - pos, &decoded));
    Uint32 cp = static_cast<Uint32>(decoded);
    lastCp = cp;
    if (p.password) cp = bullet;

    if (cp == '\t') {
      out.push_back({pen, baseline, kTabAdvance, 9});
      pen += kTabAdvance;
      breakAt = out.size();
      breakX = pen;
      prevIndex = 0;
      prevCp = cp;
      continue;
    }
    if (cp == '\n') {
      out.push_back({pen, baseline, 0, 10});
      pen = p.originX;
      baseline += p.lineHeight;
      lineStart = out.size();
      breakAt = SIZE_MAX;
      prevIndex = 0;
      prevCp = cp;
      continue;
    }

    const GlyphMetrics& g = glyphs.glyph(cp);
    if (glyphs.hasKerning() && prevIndex != 0 && cp != ' ' && prevCp != ' ' && prevCp != '\t')
      pen += glyphs.kerning(prevIndex, g.index);
    int next = pen + g.advance;

    if (p.wordWrap && cp != ' ' && next > p.wrapLimit) {
      if (breakAt != SIZE_MAX) {
        // Move the word begun after the last space or tab to a new line.
        const int shift = breakX - p.originX;
        for (size_t i = breakAt; i < out.size(); ++i) {
          out[i].x -= shift;
          out[i].baseline += p.lineHeight;
        }
        pen -= shift;
        next -= shift;
        baseline += p.lineHeight;
        lineStart = breakAt;
        breakAt = SIZE_MAX;
        if (next > p.wrapLimit && out.size() > lineStart) {
          // The word is longer than a line: break it before this glyph as well.
          pen = p.originX;
          next = pen + g.advance;
          baseline += p.lineHeight;
          lineStart = out.size();
        }
      } else if (out.size() > lineStart) {
        pen = p.originX;
        next = pen + g.advance;
        baseline += p.lineHeight;
        lineStart = out.size();
      }
      // Otherwise the glyph is the first of its line and overflows.
    }

    out.push_back({pen + g.left, baseline, g.width, cp});
    if (cp == ' ') {
      breakAt = out.size();
      breakX = next;
    }
    pen = next;
    prevIndex = g.index;
    prevCp = cp;
  }
  if (!p.password && lastCp == '\n') out.push_back({pen, baseline, 0, 32});
}

}  // namespace holmarkgui::detail
