#include "view/StatusText.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <ostream>
#include <sstream>

#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "view/TrackAnalysis.h"
#include "view/ViewLogic.h"

std::string fileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string cursorStatusText(const std::string& path, const CursorStatus& status,
                             Translator tr) {
  if (!status.track || status.cursor < 0) return std::string();
  if (!tr) tr = untranslated;
  const Track& track = *status.track;
  std::ostringstream text;
  text.imbue(std::locale::classic());  // the figures never follow the user's locale
  text << fileNamePart(path) << "  |  ";
  if (status.freeCursorMode) {
    text << tr("free cursor") << "  |  " << std::fixed << std::setprecision(6)
         << status.freeLatitude << ", " << status.freeLongitude;
    return text.str();
  }
  const WayPoint* point = track.getWayPoint(status.cursor);
  if (!point) return std::string();
  text << tr("point") << ' ' << status.cursor + 1 << '/' << track.getWayPointCount() << "  |  "
       << point->getElevation() << " m";
  const bool haveA = validMark(track, status.markA);
  const bool haveB = validMark(track, status.markB);
  if (haveA || haveB) {
    text << "  |  A: " << markText(track, status.markA) << "  B: " << markText(track, status.markB);
  }
  if (haveA && haveB) {
    const SectionStatistics section = sectionStatistics(track, status.markA, status.markB);
    text << "  |  A-B: " << std::llround(section.metres) << " m";
    if (!section.timed) {
      text << ", - s";
    } else if (section.seconds > 0) {
      text << ", " << section.seconds << " s";
    }
  }
  return text.str();
}

std::string shownTrackName(const std::string& name, std::size_t maxCharacters) {
  if (maxCharacters == 0) maxCharacters = 1;
  // Byte offset where each character starts; a continuation byte starts none.
  std::size_t characters = 0, cut = name.size();
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
    if (characters == maxCharacters - 1) cut = i;  // the ellipsis takes the last place
    if (++characters > maxCharacters) return name.substr(0, cut) + "\u2026";
  }
  return name;
}

std::string trackSelectedStatusText(const std::string& path, const Track& track, Translator tr) {
  if (!tr) tr = untranslated;
  if (track.getWayPointCount() == 0) return tr("Selected track contains no waypoints");
  std::ostringstream text;
  text.imbue(std::locale::classic());  // the figures never follow the user's locale
  text << fileNamePart(path) << "  |  "
       << (track.getTrackName().empty() ? std::string(tr("Unnamed track"))
                                         : shownTrackName(track.getTrackName()))
       << "  |  " << track.getWayPointCount() << ' ' << tr("points");
  return text.str();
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
