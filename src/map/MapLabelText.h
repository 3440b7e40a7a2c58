// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text of a map label as cairo draws it: measured and turned into a path. Text that runs
// right to left or is in a script that joins or combines its letters (Arabic, Hebrew,
// Devanagari, Thai, ...) is cut into runs in visual order (holmark's TextRuns), each shaped
// by HarfBuzz with the context's face or, for letters it lacks, an installed face fontconfig
// finds; everything else goes through cairo's own text calls, as it always has.

#include <cairo.h>

#include <string>

// The extents of `text` in the context's current font face and size, as cairo_text_extents
// gives them (bearings from the origin on the baseline).
void mapLabelExtents(cairo_t* cr, const std::string& text, cairo_text_extents_t& extents);

// Adds the path of `text` with its baseline origin at the current point, as cairo_text_path.
void mapLabelTextPath(cairo_t* cr, const std::string& text);

// Lets go of the installed faces found for labels (they hold cairo font data), so that cairo's
// static data can be reset; the next label finds them again.
void releaseMapLabelFonts();
