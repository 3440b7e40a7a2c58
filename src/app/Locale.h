// The viewer's message catalog: gettext with the text domain "tarnvik".
#pragma once

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include <libintl.h>

// The viewer's translation call: gettext(message) in the domain "tarnvik", the
// text itself when no catalog translates it. Every user-visible text of the
// viewer's own code passes through it.
inline const char* _(const char* message) { return gettext(message); }

// The directories searched for the catalogs, in order of preference: with an
// executable path D (the parent of its absolute form) D/data/locale and
// D/locale; then data/locale, locale and ../share/locale relative to the
// current directory; then D/../share/locale. Null or empty: only the relative
// ones.
std::vector<std::filesystem::path> localeCandidates(const char* executablePath);

// Sets the process locale from the environment and binds the text domain
// "tarnvik" (UTF-8) to the first candidate that is a directory; without one
// gettext's own default applies. Returns the bound directory, empty for none.
std::filesystem::path initializeLocale(const char* executablePath);

