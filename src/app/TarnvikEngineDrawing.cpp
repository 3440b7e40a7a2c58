// The two canvases of every frame and the information tree.
#include "app/TarnvikEngine.h"

#include <map>
#include <string>
#include <vector>

#include "gpx/Gpx.h"
#include "GuiCairoPanel.h"
#include "GuiTreeListCtrl.h"
#include "app/Locale.h"
#include "gpx/Track.h"
#include "view/TrackAnalysis.h"

namespace {

// The map data's licence asks for its credit wherever the map is shown: a
// small line in the canvas's top-right corner (the legend takes the lower left).
void drawMapCredit(cairo_t* cr, int width) {
  const char* credit = _("© OpenStreetMap contributors");
  cairo_save(cr);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, credit, &extents);
  const double x = width - extents.x_advance - 8;
  const double baseline = 15;
  cairo_rectangle(cr, x - 4, baseline - 11, extents.x_advance + 8, 15);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.25, 0.27, 0.29);
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, credit);
  cairo_restore(cr);
}

// The name of what colours the track, over its colour scale.
std::string colourTitle(int kind) {
  switch (kind) {
    case TrackColour::kSpeed: return _("Speed");
    case TrackColour::kHeight: return _("Height");
    case TrackColour::kGradient: return _("Gradient");
    case TrackColour::kHeartRate: return _("Heart rate");
    default: return {};
  }
}

}  // namespace

TrackScene TarnvikEngine::canvasScene(const Track* track) const {
  TrackScene scene;
  // mMapRevision changes with every document and every map loaded or cleared,
  // the cache's count with every map picture it shows anew.
  scene.revision = mMapRevision;
  scene.mapRevision = mMapRevision + mMapCache.rebuildCount();
  if (!track || track->getWayPointCount() == 0) return scene;
  scene.track = track;
  scene.points = track->getWayPointCount();
  scene.bounds = projectionBounds(track);
  scene.view = mView;
  scene.showMap = mShowMapEnabled && !mMapWays->empty();
  scene.showHeight = mShowHeightEnabled;
  scene.showDirect = mShowDirectEnabled;
  scene.showWaypoints = mShowWaypointsEnabled;
  scene.showLegend = mShowLegendEnabled;
  scene.showPlaces = mShowPlacesEnabled;
  scene.markA = mMarkA;
  scene.markB = mMarkB;
  scene.colourBy = mTrackColour;
  scene.colourTitle = colourTitle(mTrackColour);
  scene.flagStart = mFlagStart;
  scene.flagFinish = mFlagFinish;
  scene.cursor = mCursor;
  scene.freeCursorMode = mFreeCursorMode;
  scene.freeLatitude = mFreeCursorLatitude;
  scene.freeLongitude = mFreeCursorLongitude;
  scene.flagA = mFlagA;
  scene.flagB = mFlagB;
  return scene;
}

GraphScene TarnvikEngine::graphScene(const Track* track) const {
  GraphScene graph;
  graph.track = track;
  graph.points = track ? track->getWayPointCount() : 0;
  graph.mode = mStatisticMode;
  graph.axis = mGraphAxis;
  graph.cursor = mCursor;
  graph.maxText = _("Max: ");
  graph.decimalPoint = windowDisplayStyle().decimalPoint;
  const char* note = TrackGraph::missingNote(mStatisticMode);
  graph.noSpeedText = note ? _(note) : "";
  graph.revision = mMapRevision;
  return graph;
}

void TarnvikEngine::drawTrack() {
  if (!mCanvas || !mCanvas->mCairo) return;
  Track* track = currentTrack();
  const bool drawable = track && track->getWayPointCount() > 0;
  // The panels upload their pixels only after contentChanged (attach sets
  // mUploadOnlyWhenChanged); a resized panel has mContentChanged set and new,
  // undefined pixels.
  updateLegendDefault();
  collectMapPicture();
  const TrackScene scene = canvasScene(track);
  if (!mCanvasDrawn || mCanvas->mContentChanged || scene != mCanvasScene) {
    mCanvasScene = scene;
    mCanvasDrawn = true;
    mCanvas->contentChanged();
    const MapPainter map = [this, track, &scene](cairo_t* cr) {
      if (scene.showMap) drawCachedMap(cr, track);
      if (scene.showPlaces) drawDocumentPlaces(cr, track);
      if (scene.showMap && scene.showLegend) drawMapLegend(cr);
    };
    mPainter.drawCanvas(mCanvas->mCairo, mCanvas->mW, mCanvas->mH, scene, map);
    if (drawable) drawScaleAndNorthArrow(mCanvas->mCairo, track);
    if (drawable && scene.showMap) drawMapCredit(mCanvas->mCairo, mCanvas->mW);
  }
  if (!mStatCanvas || !mStatCanvas->mCairo) return;
  // Without a drawable track the graph keeps what it shows; before the first
  // one (while it is read) it shows its empty background.
  if (!drawable) {
    if (!mGraphDrawn && mStatCanvas->mContentChanged) {
      cairo_set_source_rgb(mStatCanvas->mCairo, 0.98, 0.98, 0.98);
      cairo_paint(mStatCanvas->mCairo);
    }
    return;
  }
  const GraphScene graph = graphScene(track);
  if (!mGraphDrawn || mStatCanvas->mContentChanged || graph != mGraphScene) {
    mGraphScene = graph;
    mGraphDrawn = true;
    mStatCanvas->contentChanged();
    mPainter.drawGraph(mStatCanvas->mCairo, mStatCanvas->mW, mStatCanvas->mH, graph);
  }
}

std::string TarnvikEngine::formatDuration(long seconds) { return ::formatDuration(seconds); }

std::string TarnvikEngine::formatClockTime(const std::string& timestamp) {
  return ::formatClockTime(timestamp);
}

std::string TarnvikEngine::formatDecimal(double value, int precision, const char* unit) {
  return ::formatDecimal(value, precision, unit);
}

void TarnvikEngine::rebuildInfoTree() {
  if (!mInfoTree) return;
  // The rows made with the reading serve once, for the track they were made for.
  const bool ready = mReadyRowsTrack != nullptr && mReadyRowsTrack == currentTrack() &&
                     mMarkA < 0 && mMarkB < 0;
  const std::vector<InfoRow> rows =
      ready ? std::move(mReadyRows)
            : infoTreeRows(mGpx.get(), currentTrack(), mMarkA, mMarkB, windowDisplayStyle());
  mReadyRowsTrack = nullptr;
  mReadyRows.clear();
  mTreeKey = markKey();
  showInfoRows(rows);
}

void TarnvikEngine::showInfoRows(const std::vector<InfoRow>& rows) {
  if (!mInfoTree) return;
  mInfoTree->clear();
  std::map<int, int> sections;  // section row id -> its item index in the tree
  for (const InfoRow& row : rows) {
    if (row.parent < 0) {
      sections[row.id] = mInfoTree->addItem(-1, row.id, {row.parameter, row.value});
    } else {
      const auto section = sections.find(row.parent);
      mInfoTree->addItem(section == sections.end() ? -1 : section->second, row.id,
                         {row.parameter, row.value});
    }
  }
  for (const auto& [id, index] : sections) mInfoTree->setExpanded(index, true, false);
  // The labels are the same for every track: the widths change only with the
  // first rows and stay when the tree is emptied.
  if (!mInfoTree->mItems.empty()) {
    const InfoColumns columns = infoColumnWidths(mInfoTree->widestCell(0));
    if (mInfoTree->mColumns[0].width != columns.parameter) {
      mInfoTree->setColumnWidth(0, columns.parameter);
      mInfoTree->setColumnWidth(1, columns.value);
    }
  }
}
