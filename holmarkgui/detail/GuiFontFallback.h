// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiFontFallback: characters the widget's own font lacks (Greek, Cyrillic, CJK in the embedded
// face) are drawn with an installed font that has them, found through fontconfig. The widget's
// font keeps every character it covers; a text is cut into runs of one font each, measured and
// drawn run by run on one baseline. Fallback fonts are opened once per file and size and live
// until releaseAll() (engine teardown). Main thread only, as all drawing.

#include <cstddef>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace GuiFontFallback {

// An installed font file (and face index in it) that has `codepoint`, as fontconfig ranks
// them for a sans-serif face; empty file when none has it. Remembered per code point.
struct FontFile {
  std::string file;
  int index = 0;
};
const FontFile& fileFor(Uint32 codepoint);

// Tells the point size a font was opened with (SDL_ttf cannot be asked); fonts it was never
// told about count as 14 points, the default font's size.
void rememberPointSize(TTF_Font* font, int points);

// The font to draw `codepoint` with: `primary` when it has the glyph (or no fallback has it
// either), else a fallback font at the point size of `primary`.
TTF_Font* fontFor(TTF_Font* primary, Uint32 codepoint);
// The same for a FreeType face: `primary` or a fallback face at its pixel size (Unicode map).
FT_Face faceFor(FT_Face primary, Uint32 codepoint);

// A piece of a UTF-8 text drawn with one font, in one direction and one script: bytes
// [begin, end). `script` is an ISO 15924 tag ("Arab", "Deva") for a script that needs its own
// shaping, empty for text the font shapes as it always does (Latin, Greek, Cyrillic, ...).
struct Run {
  size_t begin = 0;
  size_t end = 0;
  TTF_Font* font = nullptr;
  bool rightToLeft = false;
  std::string script;
};
// The runs of `text` for `primary` in visual order (left to right on the screen), covering
// every byte: the text is split by font, by script and by the levels of the Unicode
// bidirectional algorithm (the paragraph's direction is that of its first strong character),
// and the runs are reordered by those levels. Bytes that are no valid UTF-8 stay with the run
// before them. Plain ASCII is one left-to-right run without any lookup.
std::vector<Run> runsOf(TTF_Font* primary, const std::string& text);

// The width of run `run` of `text` and, when `surface` is not null, the run drawn blended in
// `color` (null on failure); the run's font shapes it in the run's direction and script.
bool measureRun(const std::string& text, const Run& run, int& w);
SDL_Surface* renderRun(const std::string& text, const Run& run, SDL_Color color);

// Width and height in pixels of `text` drawn with `primary` and its fallbacks (the height is
// the line height of `primary`); false when a font cannot measure it.
bool measure(TTF_Font* primary, const std::string& text, int& w, int& h);
// `text` drawn blended in `color` with `primary` and its fallbacks, baselines aligned, on a
// transparent surface as high as the line of `primary`; null on failure or for empty text.
SDL_Surface* renderBlended(TTF_Font* primary, const std::string& text, SDL_Color color);

// Closes every fallback font and face and forgets the lookups.
void releaseAll();

}  // namespace GuiFontFallback
