// SPDX-License-Identifier: GPL-3.0-or-later
// The limits of the GPX reader: what it refuses to hand to Tidy, which
// would spend minutes or run out of stack or memory on such texts.
#pragma once

#include <algorithm>
#include <cstddef>

// Tidy's parser and printer recurse once per level of element nesting and
// indent every line by its depth: a text nested some ten thousand levels deep
// overflows the stack or makes the cleaned text grow with the square of the
// depth. GPX nests less than ten levels; anything beyond this is refused.
inline constexpr size_t kMaxNesting = 256;
// Tidy checks every new attribute of an element against all earlier ones, so
// the work grows with the square of their number; a GPX element has a handful.
inline constexpr size_t kMaxAttributes = 100;
// The longest start tag, from "<" to ">", in characters.
inline constexpr size_t kMaxTagLength = 1 << 20;
// Below this many "&", and 16 times this many blanks of indentation, a text
// is never refused for them.
inline constexpr size_t kSmallText = 1 << 20;
// The largest GPX file read, bytes: some 30 million points as devices write
// them. The direct reader streams the file and keeps only the document,
// about half the file's size at most.
inline constexpr unsigned long long kMaxGpxFileSize = 4ull << 30;
// The largest GPX file read the cleaning way (one the direct reader declines):
// some five million points. Tidy and the tree need about twelve times the
// file's size while it is read.
inline constexpr unsigned long long kMaxCleanedGpxFileSize = 512ull << 20;

// The most "&" a text of `size` bytes may hold; Tidy spends some time on
// every one.
inline size_t maxAmpersands(size_t size) { return std::max<size_t>(kSmallText, size / 16); }
// The most blanks of indentation the cleaned text of a `size`-byte text may
// get (Tidy indents every element's line by two blanks a level).
inline size_t maxIndentation(size_t size) { return std::max<size_t>(16 * kSmallText, size * 8); }
