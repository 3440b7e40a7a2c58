// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/StatusText.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <locale>
#include <ostream>
#include <sstream>

#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "gpx/TrackFiles.h"
#include "gpx/WayPoint.h"
#include "view/TrackAnalysis.h"
#include "view/ViewLogic.h"

// A path ending in '/' gives an empty name.
std::string fileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string cursorStatusText(const std::string& path, const CursorStatus& status,
                             Translator tr) {
  DisplayStyle style;
  style.tr = tr;
  return cursorStatusText(path, status, style);
}

std::string cursorStatusText(const std::string& path, const CursorStatus& status,
                             const DisplayStyle& style) {
  if (!status.track || status.cursor < 0) return std::string();
  const Translator tr = style.tr ? style.tr : untranslated;
  const Track& track = *status.track;
  std::ostringstream text;
  text.imbue(std::locale::classic());  // numbers take the style's separator, nothing else
  text << fileNamePart(path) << "  |  ";
  if (status.freeCursorMode) {
    // A decimal comma would make the comma between the two ambiguous.
    const char* between = style.decimalPoint == "." ? ", " : "; ";
    text << tr("free cursor") << "  |  "
         << formatDecimal(status.freeLatitude, 6, nullptr, style.decimalPoint) << between
         << formatDecimal(status.freeLongitude, 6, nullptr, style.decimalPoint);
    return text.str();
  }
  const WayPoint* point = track.getWayPoint(status.cursor);
  if (!point) return std::string();
  std::ostringstream elevation;
  elevation.imbue(std::locale::classic());
  const UnitSystem system = style.units.system;
  elevation << point->getElevation() / heightUnitMetres(system);
  text << tr("point") << ' ' << status.cursor + 1 << '/' << track.getWayPointCount() << "  |  "
       << withDecimalPoint(elevation.str(), style.decimalPoint) << heightUnitText(system);
  const bool haveA = validMark(track, status.markA);
  const bool haveB = validMark(track, status.markB);
  if (haveA || haveB) {
    text << "  |  A: " << markText(track, status.markA) << "  B: " << markText(track, status.markB);
  }
  if (haveA && haveB && !status.sectionPending) {
    const SectionStatistics section = status.section
                                          ? *status.section
                                          : sectionStatistics(track, status.markA, status.markB);
    text << "  |  A-B: " << std::llround(section.metres / heightUnitMetres(system))
         << heightUnitText(system);
    if (!section.timed) {
      text << ", - s";
    } else if (section.seconds > 0) {
      text << ", " << section.seconds << " s";
      // With a pace chosen, the section's pace follows its time.
      if (style.units.pace && section.averageSpeed > 0)
        text << ", " << formatSpeed(section.averageSpeed, 1, style.units, style.decimalPoint);
    }
  }
  return text.str();
}

std::string shownTrackName(const std::string& name, std::size_t maxCharacters) {
  // With 0 the subtraction below would wrap round, no cut would be found, and the whole name would
  // come back with an ellipsis.
  if (maxCharacters == 0) maxCharacters = 1;
  // Byte offset where each character starts; a continuation byte starts none.
  std::size_t characters = 0, cut = name.size();
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
    // The cut is noted before it is known to be needed. With a limit of 3, "abcd" sets cut to 2 at
    // 'c' and returns "ab…" at 'd', while "abc" ends the loop and stays whole.
    if (characters == maxCharacters - 1) cut = i;  // the ellipsis takes the last place
    if (++characters > maxCharacters) return name.substr(0, cut) + "\u2026";
  }
  return name;
}

std::string trackReadErrorText(const std::string& path, const std::string& reason,
                               Translator tr) {
  if (!tr) tr = untranslated;
  std::string head = tr("Could not load GPX: ");
  if (const ConvertedFormat* format = convertedFormatOf(path)) {
    std::string name = format->extension + 1;  // ".fit": "FIT"
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // TRANSLATORS: %s is the name of a track format: FIT, TCX, KML or IGC.
    head = tr("Could not read the %s file: ");
    const size_t at = head.find("%s");
    if (at != std::string::npos) head.replace(at, 2, name);
  }
  return head + path + (reason.empty() ? std::string() : ": " + reason);
}

std::string trackSelectedStatusText(const std::string& path, const Gpx* gpx, const Track& track,
                                    const DisplayStyle& style) {
  const Translator tr = style.tr ? style.tr : untranslated;
  const PluralTranslator ntr = style.ntr ? style.ntr : untranslatedPlural;
  const size_t count = track.getWayPointCount();
  if (count == 0) return tr("Selected track contains no track points");
  // TRANSLATORS: the point count of the selected track, in the status line.
  const char* format = ntr("%lu point", "%lu points", static_cast<unsigned long>(count));
  // The count goes in where the translation has "%lu": a translated text is
  // never used as a format, so a faulty catalog cannot break the status line.
  std::string points = format;
  const size_t at = points.find("%lu");
  if (at != std::string::npos) points.replace(at, 3, std::to_string(count));
  std::ostringstream text;
  text.imbue(std::locale::classic());
  const std::string& name = track.getTrackName();
  text << fileNamePart(path) << "  |  "
       << (name.empty() ? trackTitle(gpx, track, tr) : shownTrackName(name)) << "  |  " << points;
  const std::string early = gpx ? endsEarlyText(*gpx, style) : std::string();
  if (!early.empty()) text << "  |  " << early;
  return text.str();
}

std::string endsEarlyText(const Gpx& gpx, const DisplayStyle& style) {
  if (!gpx.endsEarly()) return std::string();
  const PluralTranslator ntr = style.ntr ? style.ntr : untranslatedPlural;
  const size_t count = gpx.getPointCount();
  // TRANSLATORS: after the status of a file that was cut off while written
  // or copied; %lu is the number of points read before the cut.
  std::string text = ntr("the file ends early (cut off after %lu point)",
                         "the file ends early (cut off after %lu points)",
                         static_cast<unsigned long>(count));
  const size_t at = text.find("%lu");
  if (at != std::string::npos) text.replace(at, 3, std::to_string(count));
  return text;
}

std::string zoomStatusText(double zoom, Translator tr) {
  if (!tr) tr = untranslated;
  return std::string(tr("Zoom: ")) + std::to_string(ViewLogic::zoomPercent(zoom)) + "%";
}

std::string anglesAppliedStatusText(int angleX, int angleY, int angleZ, Translator tr) {
  if (!tr) tr = untranslated;
  return std::string(tr("Angles applied: X ")) + std::to_string(angleX) + "\u00b0, Y " +
         std::to_string(angleY) + "\u00b0, Z " + std::to_string(angleZ) + "\u00b0";
}
