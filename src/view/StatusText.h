// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the status line: the cursor's description, the track
// selection, the zoom and the applied angles. Texts the user reads pass
// through the translation hook of holmark/translation.h (the viewer passes
// gettext's lookup, tests and tarnvik-info the identity).
#pragma once

#include <cstddef>
#include <string>

#include "translation.h"
#include "view/TrackAnalysis.h"

class Gpx;
class Track;

// The cursor description of the status line; empty (leave the status as it
// is) without a track or with a negative cursor. `path` is the document's
// path; only its file name is shown.
struct CursorStatus {
  const Track* track = nullptr;
  int cursor = -1;
  int markA = -1;
  int markB = -1;
  bool freeCursorMode = false;
  double freeLatitude = 0;   // degrees
  double freeLongitude = 0;  // degrees
  // The "A-B:" figures when the caller keeps them (sectionStatistics of the
  // two markers); without, they are worked out here over the points between
  // the markers. While `sectionPending` (they are being worked out elsewhere)
  // the "A-B:" part is left out.
  const SectionStatistics* section = nullptr;
  bool sectionPending = false;
};
std::string cursorStatusText(const std::string& path, const CursorStatus& status,
                             Translator tr = untranslated);
// The same in `style`. With a decimal comma the two coordinates of the free
// cursor are parted by "; " instead of ", ". Heights and the A-B way are in
// the style's height unit; with a pace, the A-B section's pace follows its
// time.
std::string cursorStatusText(const std::string& path, const CursorStatus& status,
                             const DisplayStyle& style);

// A track name as the track box and the status line show it: a name of more
// than `maxCharacters` characters (UTF-8) is cut after the last whole
// character that fits with an ellipsis ("\u2026") behind it.
std::string shownTrackName(const std::string& name, std::size_t maxCharacters = 100);

// The status after selecting `track` of `gpx`: file name, its trackTitle and
// the point count ("1 point", "250 points" in the catalog's plural forms), or
// "Selected track contains no track points".
std::string trackSelectedStatusText(const std::string& path, const Gpx* gpx, const Track& track,
                                    const DisplayStyle& style = DisplayStyle());

// A track file that could not be read: "Could not load GPX: " for a GPX file,
// "Could not read the FIT file: " for a file converted by gpsbabel (FIT, TCX,
// KML, IGC), then `path` and, when there is one, ": " and `reason`.
std::string trackReadErrorText(const std::string& path, const std::string& reason,
                               Translator tr = untranslated);
// For a document whose file ends early (Gpx::endsEarly), "the file ends early
// (cut off after 19 points)" with its point count in the catalog's plural
// forms; empty for any other. trackSelectedStatusText ends with it.
std::string endsEarlyText(const Gpx& gpx, const DisplayStyle& style = DisplayStyle());

// "Zoom: " and the zoom percentage with "%".
std::string zoomStatusText(double zoom, Translator tr = untranslated);

// "Angles applied: X 10°, Y 20°, Z 30°".
std::string anglesAppliedStatusText(int angleX, int angleY, int angleZ,
                                    Translator tr = untranslated);

// The last path component of `path` (the whole text when it has no '/').
std::string fileNamePart(const std::string& path);
