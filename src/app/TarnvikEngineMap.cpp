// The OpenStreetMap background: loading map files, the cached map picture and
// its legend, and what a failed download of a track's area says.
#include "app/TarnvikEngine.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "GuiCheckBox.h"
#include "GuiLabel.h"
#include "GuiMessageDialog.h"
#include "app/Locale.h"
#include "app/StartupOptions.h"
#include "map/MapCache.h"
#include "map/MapDownload.h"
#include "map/MapRenderer.h"
#include "map/MapOverlays.h"
#include "map/MapStore.h"
#include "map/OsmReader.h"
#include "map/PbfReader.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"

namespace fs = std::filesystem;

namespace {

// The projector the map of `track` is drawn with in the current view.
ViewProjector mapProjector(const TarnvikEngine& engine, const Track& track, int width,
                           int height) {
  return ViewProjector(engine.state().view, engine.projectionBounds(&track), width, height,
                       trackGroundElevation(track));
}

// A message for the one-line status label: line breaks become blanks.
std::string oneLine(std::string text) {
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  return line;
}

// `head` followed by `tail` as it fits into `width` pixels of `font`: the
// head shortened at its end with "…" where the whole does not fit, the tail
// (the way count) always whole.
std::string fitHeadBeforeTail(TTF_Font* font, const std::string& head, const std::string& tail,
                              int width) {
  auto fits = [&](const std::string& text) {
    int w = 0;
    int h = 0;
    return font && TTF_SizeUTF8(font, text.c_str(), &w, &h) == 0 && w <= width;
  };
  if (!font || fits(head + tail)) return head + tail;
  const char* const ellipsis = "\xE2\x80\xA6";
  std::string shortened = head;
  while (!shortened.empty()) {
    // One whole UTF-8 sequence off the end.
    size_t cut = shortened.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(shortened[cut]) & 0xC0) == 0x80) --cut;
    shortened.erase(cut);
    if (fits(shortened + ellipsis + tail)) return shortened + ellipsis + tail;
  }
  return ellipsis + tail;
}

}  // namespace

void TarnvikEngine::showMapInfo(const std::string& text, const std::string& fileName) {
  if (!mState.controls.mapInfo) return;
  // A long file name is shortened so that the way count stays in the box; the
  // tooltip holds the whole text.
  const size_t name = fileName.empty() ? std::string::npos : text.find(fileName);
  if (name == 0) {
    mState.controls.mapInfo->mText =
        fitHeadBeforeTail(mState.controls.mapInfo->mFont, fileName, text.substr(fileName.size()),
                          mState.controls.mapInfo->mW - 8);
  } else {
    mState.controls.mapInfo->mText = fitHeadBeforeTail(
        mState.controls.mapInfo->mFont, text, std::string(), mState.controls.mapInfo->mW - 8);
  }
  mState.controls.mapInfo->setTooltip(mState.controls.mapInfo->mText == text ? std::string()
                                                                             : text);
  mState.controls.mapInfo->invalidate();
}

void TarnvikEngine::loadInitialMap(const std::string& path) { openMap(path, true); }

void TarnvikEngine::loadDefaultMap() {
  std::string executableDir;
  if (char* base = SDL_GetBasePath()) {
    executableDir = base;
    SDL_free(base);
  }
  // The default map of the asset folder first, then the places a map was
  // looked for before there was one.
  std::vector<std::string> candidates = osmDefaultMapCandidates(executableDir);
  candidates.insert(candidates.begin(), assetPath("data.osm"));
  const std::string path = firstExistingOsmMap(candidates);
  if (path.empty()) {
    reportMissingAsset(assetPath("data.osm"));
    return;
  }
  openMap(path);
}

void TarnvikEngine::openMapDialog() {
  if (mModalWindow) return;
  mState.window.openingMap = true;
  if (!openChooserDialog(_("Open OSM map"), mState.document.path, {".osm", ".xml", ".pbf"}))
    mState.window.openingMap = false;
}

void TarnvikEngine::loadMap(const std::string& path) {
  openMap(path);
  finishBackgroundWork();
}

void TarnvikEngine::adoptMap(OsmReadResult result, const std::string& path) {
  if (!result.ok()) {
    setStatus(osmReadErrorText(result, _));
    return;
  }
  mState.map.cache.stopBuilding();  // a picture of the old map is of no use
  mState.map.ways = std::make_shared<const std::vector<OsmWay>>(std::move(result.ways));
  mState.map.path = path;
  mState.map.chosen = false;
  ++mState.map.revision;
  showMapInfo(osmMapInfoText(path, mState.map.ways->size(), _),
              fs::u8path(path).filename().u8string());
  const Track* track = currentTrack();
  const std::string loaded = osmMapLoadedText(path, mState.map.ways->size(), _);
  // A map of another place would be drawn as nothing at all: say so.
  const bool elsewhere = track && track->getWayPointCount() > 0 && !mState.map.ways->empty() &&
                         !mapOverlapsTrack(*mState.map.ways, *track);
  setStatus(elsewhere ? mapNotCoveringText(loaded, _) : loaded);
}

void TarnvikEngine::clearMap() {
  mState.background.mapJob.cancel();
  mState.map.cache.stopBuilding();
  mState.map.ways = std::make_shared<const std::vector<OsmWay>>();
  mState.map.path.clear();
  mState.map.chosen = false;
  ++mState.map.revision;
  showMapInfo(_("No OSM map loaded"), std::string());
}

void TarnvikEngine::drawMapLegend(cairo_t* cr) {
  renderMapLegend(cr, canvasWidth(), canvasHeight(), _);
}

void TarnvikEngine::drawDocumentPlaces(cairo_t* cr, Track* track) {
  if (!track || track->getWayPointCount() == 0 || !mState.document.gpx) return;
  drawDocumentWaypoints(cr, documentWaypoints(*mState.document.gpx),
                        mapProjector(*this, *track, canvasWidth(), canvasHeight()),
                        mState.view.zoom, canvasWidth(), canvasHeight());
}

void TarnvikEngine::updateLegendDefault() {
  if (mState.options.legendChoice != LegendChoice::Auto) return;
  const bool visible = mapLegendVisible(LegendChoice::Auto, canvasWidth(), canvasHeight());
  if (visible == mState.options.showLegend) return;
  mState.options.showLegend = visible;
  if (mState.controls.showLegend) {
    mState.controls.showLegend->mPressed = visible;
    mState.controls.showLegend->invalidate();
  }
}

void TarnvikEngine::destroyMapCache() {
  mState.map.cache.stopBuilding();
  mState.map.cache.destroy();
}

MapCache& TarnvikEngine::mapCacheForTest() { return mState.map.cache; }

void TarnvikEngine::drawCachedMap(cairo_t* cr, Track* track) {
  if (!track || track->getWayPointCount() == 0) return;
  mState.map.cache.drawAsync(cr, mState.map.ways, *track, projectionBounds(track), mState.view,
                             canvasWidth(), canvasHeight(), mState.map.revision);
  frameWhenMapBuildIsDue();
  if (mState.map.cache.building() && !mState.background.mapPictureWatched) {
    mState.background.mapPictureGaps.begin(millisecondsSinceStart());
    mState.background.mapPictureWatched = true;
  }
}

bool TarnvikEngine::collectMapPicture() {
  const bool shown = mState.map.cache.collect();
  frameWhenMapBuildIsDue();
  if (shown && mState.background.mapPictureWatched) {
    mState.background.mapPictureGaps.end("Drew the map picture", millisecondsSinceStart());
  }
  if (!mState.map.cache.building()) mState.background.mapPictureWatched = false;
  return shown;
}

void TarnvikEngine::frameWhenMapBuildIsDue() {
  // A request waiting for the view to rest starts in the frame that collects it.
  const std::optional<double> due = mState.map.cache.waitsUntil();
  if (!due) return;
  // The clock is SDL_GetTicks64; the frame times are its lower 32 bits, as SDL_GetTicks.
  const Uint32 ticks = static_cast<Uint32>(static_cast<Uint64>(std::ceil(*due)));
  // While the view moves the time moves on with every frame: one frame asked
  // for at a time, whose collect asks for the next, so that the frames after
  // the movement are two, not one for every time asked for meanwhile.
  if (mState.map.buildFrameAsked &&
      static_cast<Sint32>(mState.map.buildFrameDue - SDL_GetTicks()) > 0 &&
      static_cast<Sint32>(ticks - mState.map.buildFrameDue) >= 0) {
    return;
  }
  mState.map.buildFrameAsked = true;
  mState.map.buildFrameDue = ticks;
  GuiEngine::requestFrameAt(ticks);
}

std::string TarnvikEngine::mapDownloadErrorStatus(const std::string& explanation,
                                                  const std::string& detail) const {
  const std::string message = mapDownloadErrorMessage(explanation, _);
  // The technical detail only where it tells more than the explanation.
  const std::string shownDetail = detail == explanation ? std::string() : detail;
  return oneLine(shownDetail.empty() ? message : message + "\n" + shownDetail);
}

void TarnvikEngine::reportMapDownloadError(const std::string& explanation,
                                           const std::string& detail) {
  const std::string message = mapDownloadErrorMessage(explanation, _);
  const std::string shownDetail = detail == explanation ? std::string() : detail;
  setStatus(mapDownloadErrorStatus(explanation, detail));
  if (mState.run.testmode || mModalWindow)
    return;  // the status line says it; no dialog over another
  try {
    constexpr int kMessageWidth = 460;
    const int height = GuiMessageDialog::preferredHeight(message, shownDetail, kMessageWidth);
    AppWindow* dialog = createAppDialogAs<GuiMessageDialog>(
        this, mapDownloadErrorTitle(_), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
        kMessageWidth, height, message, shownDetail);
    if (dialog) openModal(dialog->main_window);
  } catch (const std::exception& error) {
    std::cerr << _("Could not show OSM error message: ") << error.what() << "\n";
  }
}

