// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The default font compiled into the toolkit (Bitstream Vera Sans, embedded at build time) and
// the call that hands it to the toolkit. Programs call GuiUseEmbeddedDefaultFont() before they
// construct their engine; without it the engine reads "data/fonts/Vera.ttf".

#include <cstddef>

#include "GuiEngine.h"

// The TrueType file's bytes (followed by one NUL that is not counted) and their count.
extern const unsigned char gui_vera_ttf[];
extern const size_t gui_vera_ttf_size;

// GuiSetDefaultFontMemory(gui_vera_ttf, gui_vera_ttf_size).
inline void GuiUseEmbeddedDefaultFont() {
  GuiSetDefaultFontMemory(gui_vera_ttf, gui_vera_ttf_size);
}
