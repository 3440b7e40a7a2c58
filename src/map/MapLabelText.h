#pragma once
// The text of a map label as cairo draws it: measured and turned into a path. Text in scripts
// that join or reorder their letters, or that runs right to left (Arabic, Hebrew, Devanagari,
// Thai, ...), is laid out by Pango (HarfBuzz shaping, bidi order, fonts from fontconfig);
// everything else goes through cairo's own text calls, as it always has.

#include <string>

#include <cairo.h>

// Whether `text` (valid UTF-8) holds a character that is right-to-left or of a script that
// needs shaping.
bool mapLabelNeedsLayout(const std::string& text);

// The extents of `text` in the context's current font face and size, as cairo_text_extents
// gives them (bearings from the origin on the baseline).
void mapLabelExtents(cairo_t* cr, const std::string& text, cairo_text_extents_t& extents);

// Adds the path of `text` with its baseline origin at the current point, as cairo_text_path.
void mapLabelTextPath(cairo_t* cr, const std::string& text);

// Lets go of the fonts Pango keeps for this thread's labels (they hold cairo font faces), so
// that cairo's static data can be reset; the next label opens them again.
void releaseMapLabelFonts();
