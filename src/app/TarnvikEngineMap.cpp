// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "GuiElision.h"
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

}  // namespace

void TarnvikEngine::showMapInfo(const std::string& text, const std::string& fileName) {
  if (!mState.controls.mapInfo) return;
  // A long file name is shortened so that the way count stays in the box; the
  // tooltip holds the whole text.
  const size_t name = fileName.empty() ? std::string::npos : text.find(fileName);
  if (name == 0) {
    mState.controls.mapInfo->mText = GuiElision::elideHeadBeforeTail(
        mState.controls.mapInfo->mFont, fileName, text.substr(fileName.size()),
        mState.controls.mapInfo->mW - 8);
  } else {
    mState.controls.mapInfo->mText = GuiElision::elideHeadBeforeTail(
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
  mState.window.chooserPurpose = ChooserPurpose::OpenMap;
  // The folder this dialog was last left in, else the one of the track shown.
  if (!openChooserDialog(_("Open OSM map"),
                         {mState.settings.osmFolder,
                          fs::u8path(selectedDocument().path).parent_path().u8string()},
                         {".osm", ".xml", ".pbf"}))
    mState.window.chooserPurpose = ChooserPurpose::OpenTrack;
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
  showMapInfo(osmMapInfoText(path, mState.map.ways->size(), ngettextOf),
              fs::u8path(path).filename().u8string());
  const Track* track = currentTrack();
  const std::string loaded = osmMapLoadedText(path, mState.map.ways->size(), ngettextOf);
  // A map of another place would be drawn as nothing at all: say so.
  const bool elsewhere = track && track->getWayPointCount() > 0 && !mState.map.ways->empty() &&
                         !mapOverlapsTrack(*mState.map.ways, *track);
  const std::string& heights = mState.elevation.note;
  setStatus((elsewhere ? mapNotCoveringText(loaded, _) : loaded) +
            (heights.empty() ? std::string() : " \u00b7 " + heights));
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
  if (!track || track->getWayPointCount() == 0 || !selectedDocument().gpx) return;
  drawDocumentWaypoints(cr, documentWaypoints(*selectedDocument().gpx),
                        mapProjector(*this, *track, canvasWidth(), canvasHeight()),
                        mState.view.zoom, canvasWidth(), canvasHeight());
}

void TarnvikEngine::updateLegendDefault(bool visible) {
  if (mState.options.legendChoice != LegendChoice::Auto) return;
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
    // A picture asked for meanwhile (a step that followed one built at
    // once) is watched anew by the next draw, so that it is logged too.
    mState.background.mapPictureWatched = false;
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
                                           const std::string& detail,
                                           const std::string& retryDestination) {
  const std::string message = mapDownloadErrorMessage(explanation, _);
  const std::string shownDetail = detail == explanation ? std::string() : detail;
  setStatus(mapDownloadErrorStatus(explanation, detail));
  GuiMessageDialog* dialog = showErrorDialog(mapDownloadErrorTitle(_), message, shownDetail);
  if (dialog && !retryDestination.empty()) {
    dialog->addActionButton(_("Try again"));
    mState.background.retryDestination = retryDestination;
    mState.background.retrySource = selectedDocument().path;
  }
}

GuiMessageDialog* TarnvikEngine::showErrorDialog(const std::string& title,
                                                 const std::string& explanation,
                                                 const std::string& detail) {
  if (mState.run.testmode || mModalWindow || !mState.window.main)
    return nullptr;  // the status line says it; no dialog over another
  try {
    constexpr int kMessageWidth = 460;
    const int height = GuiMessageDialog::preferredHeight(explanation, detail, kMessageWidth);
    AppWindow* dialog = createAppDialogAs<GuiMessageDialog>(
        this, title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kMessageWidth, height,
        explanation, detail);
    if (!dialog) return nullptr;
    openModal(dialog->main_window);
    // The retry belongs to the dialog that offers it.
    mState.background.retryDestination.clear();
    mState.background.retrySource.clear();
    return static_cast<GuiMessageDialog*>(dialog->main_window);
  } catch (const std::exception& error) {
    std::cerr << _("Could not show OSM error message: ") << error.what() << "\n";
    return nullptr;
  }
}

void TarnvikEngine::reportTrackReadError(const std::string& text) {
  setStatus(text);
  // A file reached by a step through its folder is named as skipped in the
  // status line: a box for every bad file would stop the steps.
  if (!mState.background.stepPath.empty() &&
      mState.background.stepPath == mState.background.gpxJobPath)
    return;
  showErrorDialog(_("Track file not opened"), text, std::string());
}

