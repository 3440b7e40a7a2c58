// SPDX-License-Identifier: GPL-3.0-or-later
// The window's default font: Bitstream Vera Sans as the system has it
// installed (found through fontconfig, so that an update of the font package
// reaches the program), else the copy compiled into the toolkit.
#pragma once

#include <string>
#include <vector>

// The family the program asks the system for.
extern const char* const kDefaultFontFamily;

// The file of the installed regular (upright, book weight) face of exactly
// `family`, as fontconfig finds it; empty when there is none (fontconfig's
// nearest other family does not count).
std::string installedFontFile(const std::string& family);

// The bytes of a TrueType or OpenType file at `path`; empty when it cannot be
// read or does not begin like one.
std::vector<unsigned char> readFontFile(const std::string& path);

// Hands the toolkit its default font before the engine is made: the installed
// kDefaultFontFamily when it can be read, else the compiled-in copy. The
// file used, or empty for the compiled-in copy.
std::string useDefaultFont();
