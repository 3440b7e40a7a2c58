// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the text control's window-free code: UTF-8 decoding, the glyph layout (with Bitstream
// Vera Sans at 14 pixels, and with a table of fixed advances for the word-wrap rules), the
// queries on a layout (line ends, hit testing, word bounds, Home/End, vertical neighbours) and
// the scroll arithmetic. None of them starts SDL.
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "detail/GuiTextLayout.h"

namespace {

using namespace holmarkgui::detail;

// ---------------------------------------------------------------------------------------------
// UTF-8
// ---------------------------------------------------------------------------------------------

TEST(TextUtf8, DecodesValidAndInvalidSequences) {
  struct Case {
    std::string bytes;
    size_t available;
    int consumed;
    unsigned long codepoint;
  };
  const std::vector<Case> cases = {
      {"", 0, 0, 0xFFFD},                        // nothing available
      {"A", 1, 1, 0x41},
      {std::string(1, '\0'), 1, 1, 0},           // NUL is an ordinary code point
      {"\x7F", 1, 1, 0x7F},
      {"\xC3\xA9", 2, 2, 0xE9},                  // é
      {"\xE2\x82\xAC", 3, 3, 0x20AC},            // €
      {"\xF0\x9F\x98\x80", 4, 4, 0x1F600},       // emoji
      {"\xC0\xAF", 2, 2, 0x2F},                  // overlong '/', accepted as decoded
      {"\xED\xA0\x80", 3, 3, 0xD800},            // surrogate, accepted as decoded
      {"\xF4\x90\x80\x80", 4, 4, 0x110000},      // beyond Unicode, still 21 bits
      {"\xF7\xBF\xBF\xBF", 4, 4, 0x1FFFFF},      // the largest 21-bit value
      {"\x80", 1, 1, 0xFFFD},                    // stray continuation byte
      {"\xBF\x41", 2, 1, 0xFFFD},
      {"\xC3", 1, 1, 0xFFFD},                    // truncated 2-byte sequence
      {"\xE2\x82", 2, 1, 0xFFFD},                // truncated 3-byte sequence
      {"\xF0\x9F\x98", 3, 1, 0xFFFD},            // truncated 4-byte sequence
      {"\xE2\x82\xAC", 2, 1, 0xFFFD},            // bytes exist but are not available
      {"\xC3\x41", 2, 1, 0xFFFD},                // lead byte without continuation
      {"\xE2\x41\xAC", 3, 1, 0xFFFD},
      {"\xF0\x9F\x41\x80", 4, 1, 0xFFFD},
      {"\xF8\x88\x80\x80\x80", 5, 1, 0xFFFD},    // 5-byte lead
      {"\xFC\x84\x80\x80\x80\x80", 6, 1, 0xFFFD},
      {"\xFF", 1, 1, 0xFFFD},
      {"\xFE", 1, 1, 0xFFFD},
  };
  for (const Case& c : cases) {
    unsigned long cp = 12345;
    EXPECT_EQ(read_utf8_char(c.bytes.data(), c.available, &cp), c.consumed)
        << "bytes of length " << c.bytes.size() << ", available " << c.available;
    EXPECT_EQ(cp, c.codepoint) << "bytes of length " << c.bytes.size();
  }
  // A null output pointer is tolerated.
  EXPECT_EQ(read_utf8_char("\xC3\xA9", 2, nullptr), 2);
}

TEST(TextUtf8, CountsAndIndexesCodepoints) {
  struct Case {
    std::string text;
    unsigned count;
    std::vector<size_t> offsets;  // byte offset after walking 0, 1, 2, ... code points
  };
  const std::vector<Case> cases = {
      {"", 0, {0, 0}},
      {"abc", 3, {0, 1, 2, 3, 3}},
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 4, {0, 1, 3, 6, 10, 10, 10}},
      {"a\x80z", 3, {0, 1, 2, 3}},                 // the stray byte is one code point
      {"\xE2\x82", 2, {0, 1, 2, 2}},               // a truncated sequence: one per byte
      {"\xC3\xA9\xC3", 2, {0, 2, 3, 3}},
      {std::string("a\0b", 3), 3, {0, 1, 2, 3}},   // NUL inside the text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(countCodepoints(c.text.data(), c.text.size()), c.count) << c.text.size();
    for (size_t i = 0; i < c.offsets.size(); ++i)
      EXPECT_EQ(utf8_char_index_to_byte_offset(c.text, i), c.offsets[i])
          << "text of " << c.text.size() << " bytes, index " << i;
  }
}

TEST(TextUtf8, RandomBytesAlwaysMakeProgressAndAgree) {
  // Whatever the bytes, every step consumes 1 to 4 of them, the steps add up to the length, and
  // counting, indexing and decoding agree with each other.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 64);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int n = length(rng);
    for (int i = 0; i < n; ++i) text.push_back(static_cast<char>(byte(rng)));
    size_t pos = 0;
    unsigned steps = 0;
    while (pos < text.size()) {
      unsigned long cp = 0;
      const int used = read_utf8_char(text.data() + pos, text.size() - pos, &cp);
      ASSERT_GE(used, 1);
      ASSERT_LE(used, 4);
      ASSERT_LE(cp, 0x1FFFFFUL);
      pos += static_cast<size_t>(used);
      ++steps;
      ASSERT_EQ(utf8_char_index_to_byte_offset(text, steps), pos);
    }
    EXPECT_EQ(pos, text.size());
    EXPECT_EQ(countCodepoints(text.data(), text.size()), steps);
  }
}

// ---------------------------------------------------------------------------------------------
// Layout with a real face: Bitstream Vera Sans at 14 pixels
// ---------------------------------------------------------------------------------------------

class VeraFace : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(FT_Init_FreeType(&mLibrary), 0);
    ASSERT_EQ(FT_New_Face(mLibrary, TARNVIK_VERA_TTF, 0, &mFace), 0) << TARNVIK_VERA_TTF;
    ASSERT_EQ(FT_Select_Charmap(mFace, FT_ENCODING_UNICODE), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(mFace, 0, 14), 0);
    mGlyphs.setFace(mFace);
  }
  void TearDown() override {
    if (mFace != nullptr) FT_Done_Face(mFace);
    if (mLibrary != nullptr) FT_Done_FreeType(mLibrary);
  }
  // Lays out at the origin of a control whose corner is (0, 0).
  std::vector<CharMetrics> layout(const std::string& text, bool password = false) {
    LayoutParams p;
    p.originX = kTextInset;
    p.firstBaseline = kTextInset + fontMetricsOf(mFace).ascent;
    p.lineHeight = fontMetricsOf(mFace).lineHeight;
    p.wrapLimit = 1000;
    p.password = password;
    std::vector<CharMetrics> out;
    layoutText(text, p, mGlyphs, out);
    return out;
  }

  FT_Library mLibrary = nullptr;
  FT_Face mFace = nullptr;
  FaceGlyphs mGlyphs;
};

struct Entry {
  int x, baseline, width;
  Uint32 codepoint;
};

void expectLayout(const std::vector<CharMetrics>& got, const std::vector<Entry>& want,
                  const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].x, want[i].x) << what << " entry " << i;
    EXPECT_EQ(got[i].baseline, want[i].baseline) << what << " entry " << i;
    EXPECT_EQ(got[i].width, want[i].width) << what << " entry " << i;
    EXPECT_EQ(got[i].codepoint, want[i].codepoint) << what << " entry " << i;
  }
}

TEST_F(VeraFace, MetricsAtFourteenPixels) {
  const FontMetrics m = fontMetricsOf(mFace);
  EXPECT_EQ(m.ascent, 13);
  EXPECT_EQ(m.descent, -4);
  EXPECT_EQ(m.lineHeight, 16);
  EXPECT_TRUE(m.usable());
  EXPECT_EQ(fontMetricsOf(nullptr).lineHeight, 0);
  EXPECT_TRUE(mGlyphs.hasKerning());
}

TEST_F(VeraFace, PositionsWithKerningTabsAndLineBreaks) {
  // Baseline 18 = 5 + ascent 13; the next line 16 pixels lower. "T" has bitmap_left -1 and a
  // 10-pixel bitmap on a 9-pixel advance; "To" kerns by -1.
  struct Case {
    std::string text;
    std::vector<Entry> want;
  };
  const std::vector<Case> cases = {
      {"To", {{4, 18, 10, 'T'}, {13, 18, 9, 'o'}}},
      {"T o", {{4, 18, 10, 'T'}, {14, 18, 4, ' '}, {18, 18, 9, 'o'}}},  // no kerning at spaces
      {"T\to", {{4, 18, 10, 'T'}, {14, 18, 40, 9}, {54, 18, 9, 'o'}}},   // nor across a tab
      {"T\no", {{4, 18, 10, 'T'}, {14, 18, 0, 10}, {5, 34, 9, 'o'}}},    // nor across a break
      {"Ho.", {{6, 18, 11, 'H'}, {16, 18, 9, 'o'}, {26, 18, 4, '.'}}},
      {"a\n", {{5, 18, 9, 'a'}, {14, 18, 0, 10}, {5, 34, 0, 32}}},       // trailing entry
      {"\n\n", {{5, 18, 0, 10}, {5, 34, 0, 10}, {5, 50, 0, 32}}},
      {"\t\t", {{5, 18, 40, 9}, {45, 18, 40, 9}}},
  };
  for (const Case& c : cases) expectLayout(layout(c.text), c.want, c.text);
}

TEST_F(VeraFace, InvalidBytesAndUnmappedCodepointsTakeTheMissingGlyph) {
  const std::vector<CharMetrics> out = layout("a\xFF" "b\xE2\x82");
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[1].codepoint, kReplacementChar);
  EXPECT_EQ(out[3].codepoint, kReplacementChar);
  EXPECT_EQ(out[4].codepoint, kReplacementChar);
  // Vera has no U+FFFD: the missing-glyph box takes its room like any glyph, and the invalid
  // bytes are laid out exactly as an encoded U+FFFD would be.
  EXPECT_EQ(mGlyphs.glyph(kReplacementChar).index, 0u);
  EXPECT_GT(out[1].width, 0);
  const std::vector<CharMetrics> encoded =
      layout("a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
  ASSERT_EQ(encoded.size(), out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].x, encoded[i].x) << i;
    EXPECT_EQ(out[i].width, encoded[i].width) << i;
  }
}

TEST_F(VeraFace, PasswordModeShowsBulletsForEverything) {
  const std::vector<CharMetrics> out = layout("a \t\nb\n", true);
  ASSERT_EQ(out.size(), 6u);  // no trailing entry in password mode
  const int advance = mGlyphs.glyph(kPasswordBullet).advance;
  ASSERT_GT(advance, 0);
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].codepoint, kPasswordBullet) << i;
    EXPECT_EQ(out[i].baseline, 18) << i;  // the line break is a bullet too
  }
  EXPECT_EQ(out[1].x - out[0].x, advance);
}

TEST_F(VeraFace, CacheFollowsSizeChanges) {
  const int at14 = mGlyphs.glyph('W').advance;
  ASSERT_EQ(FT_Set_Pixel_Sizes(mFace, 0, 28), 0);
  mGlyphs.setFace(mFace);
  const int at28 = mGlyphs.glyph('W').advance;
  EXPECT_GT(at28, at14 + at14 / 2);
  mGlyphs.setFace(nullptr);
  EXPECT_EQ(mGlyphs.glyph('W').advance, 0);
  EXPECT_EQ(mGlyphs.glyph('W').width, 0);
}

// ---------------------------------------------------------------------------------------------
// Layout rules with a table of fixed advances
// ---------------------------------------------------------------------------------------------

// Every glyph advances 10 pixels and is 10 wide, except those listed; its index is its code
// point, 0 for the unmapped ones; kerning from a table.
struct TableGlyphs {
  std::map<Uint32, int> advances;
  std::set<Uint32> unmapped;
  std::map<std::pair<FT_UInt, FT_UInt>, int> kern;
  GlyphMetrics scratch;

  const GlyphMetrics& glyph(Uint32 cp) {
    const auto it = advances.find(cp);
    scratch.advance = it == advances.end() ? 10 : it->second;
    scratch.width = scratch.advance;
    scratch.left = 0;
    scratch.index = unmapped.count(cp) != 0 ? 0 : cp;
    return scratch;
  }
  bool hasKerning() const { return !kern.empty(); }
  int kerning(FT_UInt l, FT_UInt r) const {
    const auto it = kern.find({l, r});
    return it == kern.end() ? 0 : it->second;
  }
};

constexpr int kTableAscent = 12;
constexpr int kTableLine = 16;

// A layout at origin 5 with baseline 17; word wrap at 45 (four 10-pixel glyphs a line).
std::vector<CharMetrics> tableLayout(const std::string& text, bool wrap,
                                     TableGlyphs glyphs = {}) {
  LayoutParams p;
  p.originX = 5;
  p.firstBaseline = 5 + kTableAscent;
  p.lineHeight = kTableLine;
  p.wrapLimit = 45;
  p.wordWrap = wrap;
  std::vector<CharMetrics> out;
  layoutText(text, p, glyphs, out);
  return out;
}

// The lines of a layout as texts (code points below 128), checking that baselines step by one
// line height and every line starts at the pen origin.
std::vector<std::string> linesOf(const std::vector<CharMetrics>& chars) {
  std::vector<std::string> lines;
  int baseline = 0;
  for (const CharMetrics& c : chars) {
    if (lines.empty() || c.baseline != baseline) {
      if (!lines.empty()) {
        EXPECT_EQ(c.baseline, baseline + kTableLine);
      }
      EXPECT_EQ(c.x, 5) << "line " << lines.size();
      baseline = c.baseline;
      lines.emplace_back();
    }
    lines.back().push_back(static_cast<char>(c.codepoint));
  }
  return lines;
}

TEST(TextLayoutRules, WordWrap) {
  TableGlyphs wide;
  wide.advances = {{'W', 50}};
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    TableGlyphs glyphs;
  };
  const std::vector<Case> cases = {
      {"abcd", {"abcd"}, {}},                          // ends exactly at the limit
      {"ab cd", {"ab ", "cd"}, {}},                    // the wrapping space stays above
      {"abcdefghij", {"abcd", "efgh", "ij"}, {}},      // a word longer than a line is cut
      {"ab abcdefgh", {"ab ", "abcd", "efgh"}, {}},    // moved, then cut
      {"abcd  e", {"abcd  ", "e"}, {}},                // spaces never wrap
      {"ab\tcd", {"ab\t", "cd"}, {}},                  // a tab is a break opportunity
      {"a b\ncdefg", {"a b\n", "cdef", "g"}, {}},      // a line break forgets the opportunity
      {"W", {"W"}, wide},                              // the first glyph of a line stays
      {"aW", {"a", "W"}, wide},
      {" aW", {" ", "a", "W"}, wide},                  // moved word still too long: cut again
      {"ab cd ef gh", {"ab ", "cd ", "ef ", "gh"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linesOf(tableLayout(c.text, true, c.glyphs)), c.lines) << c.text;
  }
  EXPECT_EQ(linesOf(tableLayout("abcdefghij", false)), std::vector<std::string>{"abcdefghij"});
}

TEST(TextLayoutRules, KerningOnlyBetweenAdjacentGlyphs) {
  TableGlyphs g;
  g.kern = {{{'a', 'b'}, -2}, {{'b', 'a'}, -3}};
  g.unmapped = {'?'};
  g.kern[{0, 'b'}] = -5;  // never used: nothing is kerned against the missing glyph
  struct Case {
    std::string text;
    int lastX;  // x of the last entry
  };
  const std::vector<Case> cases = {
      {"ab", 13}, {"aba", 20}, {"a b", 25}, {"a\tb", 55}, {"?b", 15}, {"ab ", 23},
  };
  for (const Case& c : cases) EXPECT_EQ(tableLayout(c.text, false, g).back().x, c.lastX) << c.text;
  const std::vector<CharMetrics> broken = tableLayout("a\nb", false, g);
  EXPECT_EQ(broken.back().x, 5);
}

// ---------------------------------------------------------------------------------------------
// Queries on a layout
// ---------------------------------------------------------------------------------------------

FontMetrics tableFont() {
  FontMetrics f;
  f.ascent = kTableAscent;
  f.descent = -4;
  f.lineHeight = kTableLine;
  return f;
}

TEST(TextLayoutQueries, LineEndRuleAndRightEdges) {
  const std::vector<CharMetrics> wrapped = tableLayout("ab cd", true);  // "ab " / "cd"
  EXPECT_EQ(caretAtLineEnd(wrapped, 2, true), 2);   // before the wrapping space
  EXPECT_EQ(caretAtLineEnd(wrapped, 4, true), 5);   // the last entry of the layout
  EXPECT_EQ(caretAtLineEnd(wrapped, 2, false), 3);
  const std::vector<CharMetrics> broken = tableLayout("ab\ncd", false);
  EXPECT_EQ(caretAtLineEnd(broken, 2, false), 2);   // before a line break
  EXPECT_EQ(caretAtLineEnd(broken, 2, true), 2);
  EXPECT_EQ(caretAtLineEnd(broken, 4, false), 5);

  EXPECT_EQ(rightEdge(wrapped, 0), 15);  // the next entry's x
  EXPECT_EQ(rightEdge(wrapped, 2), 35);  // end of line: x + width
  EXPECT_EQ(rightEdge(broken, 2), 26);   // a line break is at least 1 wide
  EXPECT_EQ(largestRightEdge(wrapped, -7), 35);
  EXPECT_EQ(largestRightEdge({}, -7), -7);
}

TEST(TextLayoutQueries, HitTest) {
  const FontMetrics f = tableFont();
  // Line boxes: first line [2, 18], second [18, 34] (both ends inclusive).
  struct Case {
    const char* text;
    bool wrap;
    int px, py;
    int want;
  };
  const std::vector<Case> cases = {
      {"ab cd", true, 0, 10, 0},
      {"ab cd", true, 10, 10, 1},     // exactly on a midpoint: the next entry
      {"ab cd", true, 9, 10, 0},
      {"ab cd", true, 200, 10, 2},    // right of a wrapped line: before the space
      {"ab cd", true, 200, 25, 5},    // right of the last line: after its last character
      {"ab cd", true, 0, 18, 0},      // the shared edge belongs to the upper line
      {"ab cd", true, 0, 19, 3},
      {"ab cd", true, 0, 1, 5},       // the band above the first line: the end
      {"ab cd", true, 0, 2, 0},
      {"ab cd", true, 0, 35, 5},      // below the last line: the end
      {"ab\ncd", false, 200, 10, 2},  // before the line break
      {"ab\ncd", false, 14, 25, 4},
      {"ab\n", false, 0, 25, 3},      // the trailing entry of an empty last line
      {"ab\n", false, 100, 25, 3},
      {"", false, 50, 10, 0},
  };
  for (const Case& c : cases) {
    const std::vector<CharMetrics> chars = tableLayout(c.text, c.wrap);
    const std::string text = c.text;
    const int count = static_cast<int>(countCodepoints(text.data(), text.size()));
    EXPECT_EQ(charIndexAt(chars, f, c.px, c.py, c.wrap, count), c.want)
        << c.text << " at " << c.px << "," << c.py;
  }
}

TEST(TextLayoutQueries, WordSeparators) {
  const std::string separators = "!\"'(),-.:;? ";
  for (Uint32 cp = 0; cp < 128; ++cp) {
    const bool want = cp < 0x20 || separators.find(static_cast<char>(cp)) != std::string::npos;
    EXPECT_EQ(isWordSeparator(cp), want) << "code point " << cp;
  }
  for (Uint32 cp : {0xA0u, 0xE9u, 0x2022u, 0xFFFDu}) EXPECT_FALSE(isWordSeparator(cp)) << cp;
}

TEST(TextLayoutQueries, WordBounds) {
  //                          0123456789012345678901234
  const std::string text = "Hello, world  foo_bar(x)";
  const std::vector<CharMetrics> chars = tableLayout(text, false);
  struct Case {
    int index;
    std::pair<int, int> want;
  };
  const std::vector<Case> cases = {
      {0, {0, 5}},   {3, {0, 5}},    {5, {0, 5}},     // the comma just after the word
      {6, {0, 5}},   {7, {7, 12}},   {12, {7, 12}},   {13, {7, 12}},
      {14, {14, 21}}, {17, {14, 21}},                  // the underscore is a word character
      {21, {14, 21}}, {22, {22, 23}}, {23, {22, 23}},
      {99, {22, 23}},                                  // beyond the end: the last entry
      {-1, {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(wordBounds(chars, c.index), c.want) << c.index;

  const std::vector<CharMetrics> leading = tableLayout("  ab", false);
  EXPECT_EQ(wordBounds(leading, 1), std::make_pair(1, 1));  // separators back to the start
  EXPECT_EQ(wordBounds(leading, 2), std::make_pair(2, 4));
  EXPECT_EQ(wordBounds({}, 3), std::make_pair(0, 0));
  const std::vector<CharMetrics> symbols = tableLayout("a+b=c#$%&*/<> !x", false);
  EXPECT_EQ(wordBounds(symbols, 0), std::make_pair(0, 13));
}

TEST(TextLayoutQueries, HomeEndAndCaretPoint) {
  struct Case {
    const char* text;
    bool wrap;
    int cursor;
    int home, end;
  };
  const std::vector<Case> cases = {
      {"ab cd", true, 1, 0, 2},    // End stops before the wrapping space
      {"ab cd", true, 4, 3, 5},
      {"ab cd", true, 5, 3, 5},    // at the end: the last entry's line
      {"ab\ncd", false, 1, 0, 2},  // before the line break
      {"ab\ncd", false, 3, 3, 5},
      {"ab\n", false, 3, 3, 3},    // empty last line: both stay at the end
      {"abc", false, 0, 0, 3},
  };
  for (const Case& c : cases) {
    const std::vector<CharMetrics> chars = tableLayout(c.text, c.wrap);
    const std::string text = c.text;
    const int count = static_cast<int>(countCodepoints(text.data(), text.size()));
    EXPECT_EQ(lineHomeIndex(chars, c.cursor), c.home) << c.text << " @" << c.cursor;
    EXPECT_EQ(lineEndIndex(chars, c.cursor, c.wrap, count), c.end) << c.text << " @" << c.cursor;
  }
  const std::vector<CharMetrics> chars = tableLayout("ab\ncd", false);
  int x = 0, b = 0;
  ASSERT_TRUE(caretPoint(chars, 1, x, b));
  EXPECT_EQ(std::make_pair(x, b), std::make_pair(15, 17));
  ASSERT_TRUE(caretPoint(chars, 5, x, b));  // at the end: after the last entry
  EXPECT_EQ(std::make_pair(x, b), std::make_pair(25, 33));
  EXPECT_FALSE(caretPoint({}, 0, x, b));
}

TEST(TextLayoutQueries, NearestOnLine) {
  const std::vector<CharMetrics> chars = tableLayout("abc\nde", false);  // d at 5, e at 15
  struct Case {
    int baseline, x;
    int want;
  };
  const std::vector<Case> cases = {
      {33, 14, 5}, {33, 10, 4},  // a tie goes to the first
      {32, 100, 5}, {34, 0, 4},  // within one pixel of the line
      {35, 0, -1}, {1, 0, -1},   // no such line
      {17, 22, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nearestOnLine(chars, c.baseline, c.x), c.want) << c.baseline << "," << c.x;
  EXPECT_EQ(firstAtOrBelow(chars, 18), 4);
  EXPECT_EQ(firstAtOrBelow(chars, 99), 6);
}

// ---------------------------------------------------------------------------------------------
// Scrolling
// ---------------------------------------------------------------------------------------------

TEST(TextScroll, SnapAndPageArithmetic) {
  const std::vector<std::pair<std::pair<int, int>, int>> snaps = {
      {{0, 16}, 0}, {{15, 16}, 0}, {{16, 16}, 16}, {{33, 16}, 32}, {{7, 0}, 7}, {{7, -3}, 7}};
  for (const auto& [in, want] : snaps) EXPECT_EQ(snapDown(in.first, in.second), want);
  EXPECT_EQ(snappedMaxScroll(100, 60, 16), 32);
  EXPECT_EQ(snappedMaxScroll(50, 60, 16), 0);
  EXPECT_EQ(snappedMaxScroll(100, 60, 0), 40);

  const std::vector<std::pair<std::pair<int, int>, int>> pages = {
      {{40, 16}, 1}, {{41, 16}, 1}, {{100, 16}, 3}, {{200, 16}, 10}, {{100, 0}, 1}};
  for (const auto& [in, want] : pages) EXPECT_EQ(pageLines(in.first, in.second), want);
}

TEST(TextScroll, WhichBarsAreShown) {
  struct Case {
    int W, H;
    bool wrap;
    bool vertical, horizontal;
  };
  // In a 200 x 200 control; a bar takes 12 pixels.
  const std::vector<Case> cases = {
      {100, 100, false, false, false}, {100, 201, false, true, false},
      {189, 201, false, true, true},   {188, 201, false, true, false},
      {201, 100, false, false, true},  {201, 189, false, true, true},
      {201, 188, false, false, true},  {500, 100, true, false, false},
      {500, 201, true, true, false},   {500, 195, true, false, false},
  };
  for (const Case& c : cases) {
    const BarsShown b = barsFor(c.W, c.H, 200, 200, c.wrap);
    EXPECT_EQ(b.vertical, c.vertical) << c.W << "x" << c.H << " wrap " << c.wrap;
    EXPECT_EQ(b.horizontal, c.horizontal) << c.W << "x" << c.H << " wrap " << c.wrap;
  }
}

TEST(TextScroll, ContentExtents) {
  const std::vector<CharMetrics> chars = tableLayout("ab\ncde", false);
  EXPECT_EQ(contentWidthOf(chars, 0), 35);
  EXPECT_EQ(contentWidthOf(chars, 100), 0);
  EXPECT_EQ(contentHeightOf(chars, -4, 0), 33 + 4 + 10);
  EXPECT_EQ(contentWidthOf({}, 0), 0);
  EXPECT_EQ(contentHeightOf({}, -4, 0), 0);

  ScrollGeometry g;
  g.w = 48;
  g.h = 24;
  g.lineHeight = 16;
  g.contentWidth = 35;
  EXPECT_EQ(g.maxScrollX(), 0);  // fits: no scrolling at all
  g.contentWidth = 60;
  EXPECT_EQ(g.maxScrollX(), 60 + kCaretMargin - 48);
  g.wordWrap = true;
  EXPECT_EQ(g.maxScrollX(), 0);
}

TEST(TextScroll, CaretKeepsItsMarginInANarrowField) {
  // The viewer's 48 x 24 angle fields: whenever the text is wider than the field, the caret
  // ends up 20 to 28 pixels from the left edge, wherever it moves and from wherever it starts.
  ScrollGeometry g;
  g.x = 100;
  g.y = 40;
  g.w = 48;
  g.h = 24;
  g.lineHeight = 16;
  const int textRight = 100 + 105;  // caret x at the end of the text
  g.contentWidth = textRight - g.x;
  g.contentHeight = 31;
  for (int start = 0; start <= g.maxScrollX(); start += 7) {
    for (int caret = 105; caret <= textRight; ++caret) {
      int sx = start, sy = 0;
      scrollCaretIntoView(g, caret, 42, sx, sy);
      EXPECT_EQ(sy, 0);
      const int fromLeft = caret - sx - g.x;
      if (sx == 0) {
        EXPECT_LE(fromLeft, 28) << caret << " from " << start;
      } else {
        EXPECT_GE(fromLeft, 20) << caret << " from " << start;
        EXPECT_LE(fromLeft, 28) << caret << " from " << start;
      }
    }
  }
  int sx = 0, sy = 0;
  scrollCaretIntoView(g, textRight, 42, sx, sy);
  EXPECT_EQ(sx, g.maxScrollX());  // the end of the text is the farthest scroll

  // A short text never scrolls.
  g.contentWidth = 35;
  sx = 0;
  scrollCaretIntoView(g, g.x + 35, 42, sx, sy);
  EXPECT_EQ(sx, 0);
}

TEST(TextScroll, CaretLineStaysInsideTheView) {
  // A multi-line 200 x 100 control at (0, 0); line k's box top is 2 + 16 k.
  ScrollGeometry g;
  g.w = 200;
  g.h = 100;
  g.lineHeight = 16;
  g.contentWidth = 150;
  g.contentHeight = 2 + 16 * 30 + 14;
  g.vBar = true;
  struct Case {
    int line, scrollY;
    int want;
  };
  const std::vector<Case> cases = {
      {0, 0, 0},      {3, 0, 0},      // rows 2..66 stay 20 pixels above the bottom at 80
      {4, 0, 0},      {5, 0, 16},     // 82 + 16 - 80 = 18, snapped down to a line
      {10, 0, 96},    {10, 160, 128},  // moving up: 162 - 20 = 142, snapped
      {29, 0, 384},   {29, 400, 384}, {0, 400, 0},  // at most 496 - 100, snapped
  };
  for (const Case& c : cases) {
    int sx = 0, sy = c.scrollY;
    scrollCaretIntoView(g, 50, 2 + 16 * c.line, sx, sy);
    EXPECT_EQ(sy, c.want) << "line " << c.line << " from " << c.scrollY;
    EXPECT_EQ(sy % 16, 0);
    EXPECT_LE(sy, g.maxScrollY());
  }
  g.lineHeight = 0;  // no usable line height: nothing moves
  int sx = 5, sy = 7;
  scrollCaretIntoView(g, 500, 500, sx, sy);
  EXPECT_EQ(std::make_pair(sx, sy), std::make_pair(5, 7));
}

TEST(TextScroll, AutoScrollWhileSelecting) {
  ScrollGeometry g;
  g.w = 200;
  g.h = 100;
  g.lineHeight = 16;
  g.contentWidth = 400;    // max x: 400 + 20 - 200 = 220
  g.contentHeight = 300;   // max y: 200 snapped to 192
  struct Case {
    int mx, my, sx, sy;
    int wantX, wantY;
    bool changed;
  };
  const std::vector<Case> cases = {
      {100, 50, 0, 32, 0, 32, false},     // well inside: nothing
      {100, 23, 0, 32, 0, 16, true},      // 23 pixels inside the top: one line
      {100, -40, 0, 160, 0, 96, true},    // far above: four lines at most
      {100, 0, 0, 0, 0, 0, false},        // already at the top
      {100, 77, 0, 0, 0, 16, true},       // near the bottom
      {100, 140, 0, 180, 0, 192, true},   // clamped to the maximum
      {23, 50, 10, 0, 6, 0, true},        // 4 pixels sideways near the edge
      {9, 50, 10, 0, 6, 0, true},         // d = 15: still 4
      {-100, 50, 100, 0, 69, 0, true},    // d / 4
      {-200, 50, 100, 0, 60, 0, true},    // at most 40
      {190, 50, 0, 0, 4, 0, true},
      {300, 50, 200, 0, 220, 0, true},
      {-50, -50, 100, 100, 82, 32, true},  // both at once, y snapped to a line
  };
  for (const Case& c : cases) {
    int sx = c.sx, sy = c.sy;
    EXPECT_EQ(autoScrollOffsets(g, c.mx, c.my, sx, sy), c.changed) << c.mx << "," << c.my;
    EXPECT_EQ(sx, c.wantX) << c.mx << "," << c.my;
    EXPECT_EQ(sy, c.wantY) << c.mx << "," << c.my;
  }
  g.lineHeight = 0;
  int sx = 0, sy = 0;
  EXPECT_FALSE(autoScrollOffsets(g, -100, -100, sx, sy));
}

TEST(TextScroll, DrawnLines) {
  struct Case {
    int boxTop, scrollY, viewHeight;
    bool first;
    bool want;
  };
  const std::vector<Case> cases = {
      {2, 0, 24, true, true},     {2, 0, 10, true, true},   // unscrolled first line always
      {18, 0, 24, false, false},  {18, 16, 24, false, true}, {2, 16, 24, true, false},
      {18, 0, 34, false, true},   {18, 0, 33, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lineDrawn(c.boxTop, 16, c.scrollY, c.viewHeight, c.first), c.want)
        << c.boxTop << " " << c.scrollY << " " << c.viewHeight;
}

}  // namespace
