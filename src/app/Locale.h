// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's message catalog: gettext with the text domain "tarnvik".
#pragma once

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include <libintl.h>

#include "view/TrackAnalysis.h"

// The viewer's translation call: gettext(message) in the domain "tarnvik", the
// text itself when no catalog translates it. Every user-visible text of the
// viewer's own code passes through it.
inline const char* _(const char* message) { return gettext(message); }
// The same for a text with a count: the catalog's plural form for `count`.
inline const char* ngettextOf(const char* singular, const char* plural, unsigned long count) {
  return ngettext(singular, plural, count);
}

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


// How the window writes its texts: the catalog's language with its plural
// forms, the decimal separator of the process's numeric locale, unnamed tracks
// numbered as in the track box, and the units chosen in the window.
DisplayStyle windowDisplayStyle();
// The units windowDisplayStyle gives from now on (main thread; metric speeds
// until the engine sets its own).
void setWindowUnits(const Units& units);
