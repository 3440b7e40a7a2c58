// SPDX-License-Identifier: GPL-3.0-or-later
// Internals of the translation runtime, exposed for its tests and fuzzer.
// Nothing outside holmarkgui/GuiTranslation.cpp and the tests includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace holmarkgui::detail {

// The translations of one registered catalog: message id to translation.
using Catalog = std::unordered_map<std::string, std::string>;

// One row of the catalogs compiled into the program; the table ends with a
// row whose language is null.
struct EmbeddedCatalog {
  const char* language;        // language code, e.g. "de"
  const unsigned char* data;   // .mo image
  size_t size;                 // bytes of the image
};

extern const EmbeddedCatalog gGuiEmbeddedCatalogs[];

// "de-at" -> "de_AT", "en_US.UTF-8" -> "en_US", "DE" -> "de", "sr@latin" ->
// "sr"; "", "C" and "POSIX" (with or without codeset) -> "".
std::string normalizeLanguage(const std::string& language);

// The part before the first "_" ("de" for "de_AT"), or "" without a "_".
std::string baseLanguage(const std::string& language);

// The 32-bit word at `offset`, most significant byte first when `bigEndian`.
// False (and `value` untouched) unless all four bytes lie inside the data.
bool readU32(const unsigned char* data, size_t size, uint64_t offset, bool bigEndian,
             uint32_t& value);

// String entry `index` of the descriptor table at `tableOffset` (pairs of
// length and offset), taken with its exact length, NUL bytes included. False
// unless the descriptor and the string lie wholly inside the data.
bool readString(const unsigned char* data, size_t size, uint32_t tableOffset, uint32_t index,
                bool bigEndian, std::string& text);

// Parses a .mo image into `catalog` (which is cleared first) without
// registering it. False when the image is rejected.
bool parseMo(const void* data, size_t size, Catalog& catalog);

// Steps of hmTrD after the language is known: the translation of `text` in
// `domain` for `language` (already normalised), else for its base language,
// else `text` itself. An empty language translates nothing.
const char* translateFor(const char* domain, const std::string& language, const char* text);

// The same for a preference list: the first language of `languages` (each as it is, then as
// its base language) that translates `text`, as gettext walks LANGUAGE; else `text`.
const char* translateForLanguages(const char* domain, const std::vector<std::string>& languages,
                                  const char* text);

// Drops every registered catalog and forgets the language, so that the next
// lookup determines it again. For the tests and the fuzzer only: pointers
// handed out earlier by hmTrD become invalid.
void resetForTesting();

}  // namespace holmarkgui::detail
