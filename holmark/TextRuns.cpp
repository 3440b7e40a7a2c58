// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextRuns.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>

namespace holmark {
namespace {

// Scripts a font shapes well enough without being told (no joining, no reordering, no marks
// that change the letters).
bool plainScript(hb_script_t script) {
  return script == HB_SCRIPT_LATIN || script == HB_SCRIPT_GREEK || script == HB_SCRIPT_CYRILLIC ||
         script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED ||
         script == HB_SCRIPT_UNKNOWN || script == HB_SCRIPT_HAN || script == HB_SCRIPT_HIRAGANA ||
         script == HB_SCRIPT_KATAKANA || script == HB_SCRIPT_HANGUL;
}

bool neutralScript(hb_script_t script) {
  return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN;
}

std::string scriptTag(hb_script_t script) {
  if (plainScript(script)) return std::string();
  const hb_tag_t tag = hb_script_to_iso15924_tag(script);
  return std::string{static_cast<char>(tag >> 24), static_cast<char>((tag >> 16) & 0xFF),
                     static_cast<char>((tag >> 8) & 0xFF), static_cast<char>(tag & 0xFF)};
}

constexpr uint32_t kReplacement = 0xFFFD;

// The code point at `pos` and its length in bytes; U+FFFD and 1 for a byte that starts no
// valid sequence (overlong forms, surrogates and values above U+10FFFF included).
uint32_t decode(const std::string& text, size_t pos, size_t& length) {
  const unsigned char b = static_cast<unsigned char>(text[pos]);
  length = 1;
  if (b < 0x80) return b;
  size_t count = 0;
  uint32_t cp = 0;
  uint32_t least = 0;
  if ((b & 0xE0) == 0xC0) {
    count = 2;
    cp = b & 0x1F;
    least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    count = 3;
    cp = b & 0x0F;
    least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    count = 4;
    cp = b & 0x07;
    least = 0x10000;
  } else {
    return kReplacement;
  }
  if (pos + count > text.size()) return kReplacement;
  for (size_t k = 1; k < count; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[pos + k]);
    if ((c & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  length = count;
  return cp;
}

struct Char {
  size_t begin = 0;
  size_t end = 0;
  uint32_t codepoint = 0;
  bool valid = true;
  FriBidiLevel level = 0;
  hb_script_t script = HB_SCRIPT_COMMON;
  int font = 0;
};

}  // namespace

std::vector<TextRun> visualTextRuns(const std::string& text, const TextFontChoice& fontOf) {
  std::vector<TextRun> runs;
  if (text.empty()) return runs;
  std::vector<Char> chars;
  for (size_t pos = 0; pos < text.size();) {
    size_t length = 1;
    Char c;
    c.codepoint = decode(text, pos, length);
    c.valid = !(c.codepoint == kReplacement && length == 1);  // a real U+FFFD takes 3 bytes
    c.begin = pos;
    c.end = pos + length;
    chars.push_back(c);
    pos += length;
  }
  const FriBidiStrIndex n = static_cast<FriBidiStrIndex>(chars.size());
  std::vector<FriBidiChar> codepoints(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) codepoints[i] = chars[i].codepoint;
  // Bidi levels of the paragraph; all 0 (left to right) when FriBidi fails.
  std::vector<FriBidiCharType> types(chars.size());
  std::vector<FriBidiBracketType> brackets(chars.size());
  std::vector<FriBidiLevel> levels(chars.size(), 0);
  fribidi_get_bidi_types(codepoints.data(), n, types.data());
  fribidi_get_bracket_types(codepoints.data(), n, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction,
                                          levels.data()) == 0) {
    std::fill(levels.begin(), levels.end(), 0);
  }
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  for (size_t i = 0; i < chars.size(); ++i) {
    chars[i].level = levels[i];
    chars[i].script = hb_unicode_script(unicode, chars[i].codepoint);
  }
  // Fonts, chosen before the neutral characters take their neighbours' script.
  int previous = -1;
  for (Char& c : chars) {
    c.font =
        c.valid || previous < 0 ? fontOf(c.codepoint, neutralScript(c.script), previous) : previous;
    previous = c.font;
  }
  // Scripts: neutral characters take the script before them, leading ones the one after.
  hb_script_t last = HB_SCRIPT_COMMON;
  for (Char& c : chars) {
    if (neutralScript(c.script)) {
      c.script = last;
    } else {
      last = c.script;
    }
  }
  last = HB_SCRIPT_COMMON;
  for (auto c = chars.rbegin(); c != chars.rend(); ++c) {
    if (c->script == HB_SCRIPT_COMMON) {
      c->script = last;
    } else {
      last = c->script;
    }
  }
  // Runs in logical order, with their levels.
  std::vector<int> runLevels;
  for (const Char& c : chars) {
    const std::string script = scriptTag(c.script);
    if (!runs.empty() && runs.back().font == c.font && runLevels.back() == c.level &&
        runs.back().script == script) {
      runs.back().end = c.end;
    } else {
      runs.push_back(TextRun{c.begin, c.end, c.font, (c.level & 1) != 0, script});
      runLevels.push_back(c.level);
    }
  }
  // Visual order: from the highest level down to the lowest odd one, every stretch of runs at
  // that level or above is reversed.
  int highest = 0;
  int lowestOdd = 1000;
  for (int level : runLevels) {
    highest = std::max(highest, level);
    if (level & 1) lowestOdd = std::min(lowestOdd, level);
  }
  for (int level = highest; level >= lowestOdd && level > 0; --level) {
    for (size_t i = 0; i < runs.size();) {
      if (runLevels[i] < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < runs.size() && runLevels[j] >= level) ++j;
      std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i),
                   runs.begin() + static_cast<std::ptrdiff_t>(j));
      std::reverse(runLevels.begin() + static_cast<std::ptrdiff_t>(i),
                   runLevels.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  return runs;
}

bool textNeedsShaping(const std::string& text) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  for (size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    size_t length = 1;
    const uint32_t cp = decode(text, pos, length);
    pos += length;
    if (FRIBIDI_IS_RTL(fribidi_get_bidi_type(cp))) return true;
    if (!plainScript(hb_unicode_script(unicode, cp))) return true;
  }
  return false;
}

}  // namespace holmark
