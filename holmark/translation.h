// SPDX-License-Identifier: GPL-3.0-or-later
// The translation hook of the viewer's libraries, and the marker for message
// ids that are translated later. It lives here, at the bottom of the library
// stack, so that the track model, the map and the view can take a hook
// without depending on the application that supplies gettext's lookup.
#pragma once

// Returns the translation of an English message id (never null). The viewer
// passes gettext's lookup; tests, benchmarks and tarnvik-info pass nothing
// and get the message ids themselves.
using Translator = const char* (*)(const char* messageId);

// The identity: every text stays as it is.
inline const char* untranslated(const char* messageId) { return messageId; }

// A translation hook for texts with a count: the singular or plural form of
// the catalog's language for `count` (the viewer passes ngettext).
using PluralTranslator = const char* (*)(const char* singular, const char* plural,
                                         unsigned long count);
// English: the singular for 1, else the plural.
inline const char* untranslatedPlural(const char* singular, const char* plural,
                                      unsigned long count) {
  return count == 1 ? singular : plural;
}

// Marks a literal as a message id for the catalog (xgettext keyword N_)
// without translating it here; the text is translated where it is shown.
#define N_(text) text
