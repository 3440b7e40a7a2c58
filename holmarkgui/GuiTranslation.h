// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's own translation runtime: GNU message catalogs (.mo) read from
// memory, kept per text domain and language, and looked up in the language of
// the user's interface. The toolkit's texts belong to the domain "holmarkgui";
// its German catalog is compiled in and registered before main() runs.
//
// All functions are safe to call from several threads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The toolkit's translation call: hmTrD("holmarkgui", text).
const char* GuiTr(const char* text);

// The translation of `text` in `domain` for the first interface language of
// hmTrSystemLanguages() that has one (each tried as
// it is, then as its base language: de_AT, then de), or `text` itself when
// there is none. A returned translation stays valid until the process ends.
// Null or empty texts and a null domain come back unchanged. The language is
// determined by the first call that needs it and kept from then on.
const char* hmTrD(const char* domain, const char* text);

// Parses a .mo image (either byte order, UTF-8 or no charset) and registers
// its translations for (domain, language); the language is normalised first.
// The data is copied. Returns false, registering nothing, when the data is
// rejected. A later catalog wins over earlier ones for the same id.
bool hmTrAddMoData(const std::string& domain, const std::string& language, const void* data,
                   size_t size);

// The user's interface languages in order of preference, normalised: the
// entries of LANGUAGE (empty ones and "C" skipped, duplicates once), else the
// one of LC_ALL, else LC_MESSAGES, else LANG, whichever is first set and not
// empty. hmTrD walks this list as gettext does: the first language with a
// translation of the text gives it.
std::vector<std::string> hmTrSystemLanguages();

// The user's interface language in normalised form ("de_AT", "en"), or empty
// when nothing is known. On Linux: the first entry of LANGUAGE, else LC_ALL,
// else LC_MESSAGES, else LANG, whichever is first set and not empty; the
// locales "C" and "POSIX" give empty.
std::string hmTrSystemLanguage();
