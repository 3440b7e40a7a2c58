// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fitting one line of text into a width of pixels: measuring with SDL_ttf and shortening from
// the front, so that long paths keep their last directories and the file name, or from the
// back, for values in a column. Shared by the list, the tree and the file dialog (labels and
// combo boxes shorten by GuiElision).

#include <string>

#include <SDL_ttf.h>

namespace GuiTextFit {

// The ellipsis U+2026 in UTF-8.
inline constexpr const char* kEllipsis = "\xE2\x80\xA6";

// Width of `text` in `font` in pixels; false when it cannot be measured (no font, SDL_ttf
// error). An empty text measures 0.
bool measure(TTF_Font* font, const std::string& text, int& width);

// Whether `text` measures at most `width` pixels; false when it cannot be measured.
bool fits(TTF_Font* font, const std::string& text, int width);

// "…" followed by the longest tail of `text` (starting at a whole UTF-8 sequence after the
// first byte) that fits into `width` together with the "…". When a character of `separators`
// follows in the tail with something after it, the tail starts there instead, so that no
// directory name is shown in part. "…" alone when no tail fits.
std::string elideFront(TTF_Font* font, const std::string& text, int width, const char* separators);

// `text` when it fits into `width`, else its longest beginning (cut between characters, blanks
// before the cut dropped) followed by "…" that fits; "…" alone, or nothing, when not even that
// fits. Without a font, or for a text SDL_ttf cannot measure, the text is returned unchanged.
std::string elideBack(TTF_Font* font, const std::string& text, int width);

}  // namespace GuiTextFit
