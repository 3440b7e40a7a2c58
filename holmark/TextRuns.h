// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TextRuns: a line of UTF-8 text cut into the runs it is drawn in, in visual order. A run is
// one font, one direction and one script: the levels come from the Unicode bidirectional
// algorithm (the paragraph takes the direction of its first strong character), blanks, digits,
// punctuation and marks take the script of the letters around them, and the runs are
// reordered by their levels so that they can be drawn one after another from left to right.
// The font of each character is chosen by the caller, so that the toolkit (SDL_ttf fonts) and
// the map (cairo faces) share the rule.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace holmark {

struct TextRun {
  size_t begin = 0;  // bytes [begin, end) of the text
  size_t end = 0;
  int font = 0;  // the caller's font number
  bool rightToLeft = false;
  // ISO 15924 tag ("Arab", "Deva") of a script that needs its own shaping; empty for text a
  // font shapes as it always does (Latin, Greek, Cyrillic, Han, ...).
  std::string script;
};

// The font number for `codepoint`: `neutral` tells that it belongs to no script of its own
// (blank, punctuation, mark), `previous` is the font of the character before (-1 at the start),
// so that such characters can stay in the run they are in.
using TextFontChoice = std::function<int(uint32_t codepoint, bool neutral, int previous)>;

// The runs of `text` in visual order, covering every byte. Bytes that are no valid UTF-8 stay
// with the run before them (read as U+FFFD).
std::vector<TextRun> visualTextRuns(const std::string& text, const TextFontChoice& fontOf);

// Whether `text` needs more than one left-to-right run of plain script: it holds a
// right-to-left character or one of a script that needs shaping.
bool textNeedsShaping(const std::string& text);

}  // namespace holmark
