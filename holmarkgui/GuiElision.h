// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiElision: the one rule by which a line of text that is too wide is shortened, so that no
// text is ever cut silently at a widget's edge. A text that holds a path (a word with a "/"
// or "\") loses the front of its path: "Opened …/Radtouren-2023/ride.gpx" keeps the words
// around the path and the file name at its end. Any other text is cut at its end, after the
// last whole word that fits, with "…". The rule itself measures through a function it is
// given, so it runs without fonts; the font forms measure with the toolkit's text drawing.

#include <SDL_ttf.h>

#include <functional>
#include <string>
#include <vector>

namespace GuiElision {

// The ellipsis U+2026 in UTF-8.
inline constexpr const char* kEllipsis = "\xE2\x80\xA6";

// Writes the width of a text in pixels; false when it cannot be measured.
using Measure = std::function<bool(const std::string& text, int& width)>;

// `text` as it is shown in `width` pixels: unchanged when it fits (or cannot be measured);
// else, when it holds a path, the words before the path, "…", the longest tail of the path
// that fits (starting at a separator where one follows with something after it) and the
// words after the path; else (or when not even the path's last character fits and there are
// words before the path) the longest beginning that fits followed by "…", cut after a whole
// word where the beginning has a blank in it. "…" alone when nothing else fits.
std::string elide(const std::string& text, int width, const Measure& measure);

// `head` followed by `tail` as it fits into `width`: the head shortened at its end with "…"
// where the whole does not fit, the tail always whole ("…" + tail when no head is left).
std::string elideHeadBeforeTail(const std::string& head, const std::string& tail, int width,
                                const Measure& measure);

// The two rules measured in `font` as the toolkit draws it (fallback fonts included); without
// a font the text is returned unchanged.
std::string elide(TTF_Font* font, const std::string& text, int width);
std::string elideHeadBeforeTail(TTF_Font* font, const std::string& head, const std::string& tail,
                                int width);

// A name (a file's, a folder's) as it is shown in `width` pixels: unchanged when it fits (or
// cannot be measured); else its beginning, "…" and its end, the end holding at least the
// extension ("summer-ride-in…2024.gpx"), both cut between characters and the beginning getting
// the larger share; "…" alone when nothing else fits.
std::string elideMiddle(const std::string& name, int width, const Measure& measure);
std::string elideMiddle(TTF_Font* font, const std::string& name, int width);

// `text` broken into lines of at most `width` pixels, for a text shown whole (a tooltip):
// after blanks where it can, a word wider than a line after its last separator ("/" or "\")
// that fits, else between characters (at least one character a line). One line when it fits
// or cannot be measured.
std::vector<std::string> wrap(const std::string& text, int width, const Measure& measure);
std::vector<std::string> wrap(TTF_Font* font, const std::string& text, int width);

// Where the path of `text` lies: [begin, end) from the first word that holds a separator to
// the end of the last one; false when no word holds one. Words are separated by blanks.
bool findPath(const std::string& text, size_t& begin, size_t& end);

}  // namespace GuiElision
