// The translation hook of the map reading, drawing and download: user-visible
// texts are looked up through it. The viewer passes gettext's lookup; tests,
// benchmarks and tools pass nothing and get the English message ids.
#pragma once

// Returns the translation of an English message id (never null).
using MapTranslate = const char* (*)(const char* messageId);

// The identity: every text stays as it is.
inline const char* mapUntranslated(const char* messageId) { return messageId; }
