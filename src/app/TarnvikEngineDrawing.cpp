// SPDX-License-Identifier: GPL-3.0-or-later
// The two canvases of every frame and the information tree.
#include "app/TarnvikEngine.h"

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gpx/Gpx.h"
#include "GuiCairoPanel.h"
#include "GuiTreeListCtrl.h"
#include "app/Locale.h"
#include "gpx/Track.h"
#include "map/TrackPicture.h"
#include "view/ShownTracks.h"
#include "view/TrackAnalysis.h"

namespace {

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
  // mState.map.revision changes with every document and every map loaded or cleared,
  // the cache's count with every map picture it shows anew.
  scene.revision = mState.map.revision;
  scene.mapRevision =
      mState.map.revision + mState.map.cache.rebuildCount() + mState.elevation.shadeCount;
  scene.beside = mState.documents.shownRevision;
  if (!track || track->getWayPointCount() == 0) return scene;
  scene.track = track;
  scene.points = track->getWayPointCount();
  scene.bounds = projectionBounds(track);
  scene.view = mState.view;
  scene.showMap = mState.options.showMap && !mState.map.ways->empty();
  if (const TileSource* tiles = chosenTileSource()) {
    scene.showMap = mState.options.showMap;
    scene.mapRevision += mState.tiles.layer.revision();
    scene.mapCredit = tiles->attribution.empty() ? tiles->name : tiles->attribution;
  }
  scene.showHeight = mState.options.showHeight;
  scene.showDirect = mState.options.showDirect;
  scene.showWaypoints = mState.options.showWaypoints;
  scene.showLegend = mState.options.showLegend;
  scene.showPlaces = mState.options.showPlaces;
  scene.markA = selectedDocument().markA;
  scene.markB = selectedDocument().markB;
  // The density colouring is drawn under the selected track, which keeps one colour.
  const bool density = mState.options.trackColour == kDensityColouring;
  scene.colourBy = density ? TrackColour::kPlain : mState.options.trackColour;
  scene.colourTitle = density ? std::string() : colourTitle(mState.options.trackColour);
  scene.decimalPoint = windowDisplayStyle().decimalPoint;
  scene.colourUnits = mState.options.units;
  scene.flagStart = mState.drawing.flagStart;
  scene.flagFinish = mState.drawing.flagFinish;
  scene.cursor = selectedDocument().cursor;
  scene.freeCursorMode = mState.options.freeCursorMode;
  scene.freeLatitude = selectedDocument().freeCursorLatitude;
  scene.freeLongitude = selectedDocument().freeCursorLongitude;
  scene.flagA = mState.drawing.flagA;
  scene.flagB = mState.drawing.flagB;
  return scene;
}

GraphScene TarnvikEngine::graphScene(const Track* track) const {
  GraphScene graph;
  graph.track = track;
  graph.points = track ? track->getWayPointCount() : 0;
  graph.mode = mState.options.statisticMode;
  graph.axis = mState.options.graphAxis;
  graph.cursor = selectedDocument().cursor;
  graph.maxText = _("Max: ");
  graph.decimalPoint = windowDisplayStyle().decimalPoint;
  graph.units = mState.options.units;
  const char* note = TrackGraph::missingNote(mState.options.statisticMode);
  graph.noSpeedText = note ? _(note) : "";
  graph.revision = mState.map.revision;
  return graph;
}

void TarnvikEngine::drawTrack() {
  if (!mState.controls.canvas || !mState.controls.canvas->mCairo) return;
  Track* track = currentTrack();
  const bool drawable = track && track->getWayPointCount() > 0;
  // The panels upload their pixels only after contentChanged (attach sets
  // mUploadOnlyWhenChanged); a resized panel has mContentChanged set and new,
  // undefined pixels.
  collectMapPicture();
  collectHillShading();
  collectTiles();
  TrackScene scene = canvasScene(track);
  placeCanvasOverlays(mState.drawing.painter, scene, canvasWidth(), canvasHeight(),
                      mState.options.legendChoice);
  updateLegendDefault(scene.showLegend);
  // The vector map's legend says nothing of a tile map.
  if (chosenTileSource()) scene.showLegend = false;
  if (!mState.drawing.canvasDrawn || mState.controls.canvas->mContentChanged ||
      scene != mState.drawing.canvasScene) {
    mState.drawing.canvasScene = scene;
    mState.drawing.canvasDrawn = true;
    mState.controls.canvas->contentChanged();
    const MapPainter map = [this, track, &scene](cairo_t* cr) {
      const bool tiles = chosenTileSource() != nullptr;
      if (scene.showMap) tiles ? drawTileBackground(cr, track) : drawCachedMap(cr, track);
      drawHillShading(cr, track);
      if (scene.showPlaces) drawDocumentPlaces(cr, track);
      drawOtherTracks(cr, *track);
    };
    const std::optional<ViewProjector> projector =
        drawable ? std::optional<ViewProjector>(std::in_place, mState.view, projectionBounds(track),
                                                canvasWidth(), canvasHeight(),
                                                trackGroundElevation(*track))
                 : std::nullopt;
    drawTrackPicture(mState.controls.canvas->mCairo, mState.controls.canvas->mW,
                     mState.controls.canvas->mH, mState.drawing.painter, scene, map,
                     projector ? &*projector : nullptr, _);
  }
  if (!mState.controls.statCanvas || !mState.controls.statCanvas->mCairo) return;
  // Without a drawable track the graph shows its empty background: before
  // the first document (while it is read), and for a shown track without
  // points, where the profile and cursor of the track before would mislead.
  if (!drawable) {
    const bool stale = track && mState.drawing.graphDrawn;
    if (stale || (!mState.drawing.graphDrawn && mState.controls.statCanvas->mContentChanged)) {
      cairo_set_source_rgb(mState.controls.statCanvas->mCairo, 0.98, 0.98, 0.98);
      cairo_paint(mState.controls.statCanvas->mCairo);
      if (stale) mState.controls.statCanvas->contentChanged();
      mState.drawing.graphDrawn = false;
    }
    return;
  }
  const GraphScene graph = graphScene(track);
  if (!mState.drawing.graphDrawn || mState.controls.statCanvas->mContentChanged ||
      graph != mState.drawing.graphScene) {
    mState.drawing.graphScene = graph;
    mState.drawing.graphDrawn = true;
    mState.controls.statCanvas->contentChanged();
    mState.drawing.painter.drawGraph(mState.controls.statCanvas->mCairo,
                                     mState.controls.statCanvas->mW, mState.controls.statCanvas->mH,
                                     graph);
  }
}

void TarnvikEngine::rebuildInfoTree() {
  if (!mState.controls.infoTree) return;
  // The rows made with the reading serve once, for the track they were made for.
  const bool ready = mState.background.readyRowsTrack != nullptr &&
                     mState.background.readyRowsTrack == currentTrack() &&
                     selectedDocument().markA < 0 && selectedDocument().markB < 0;
  const std::vector<InfoRow> rows =
      ready ? std::move(mState.background.readyRows)
            : infoTreeRows(selectedDocument().gpx.get(), currentTrack(), selectedDocument().markA,
                           selectedDocument().markB, windowDisplayStyle());
  mState.background.readyRowsTrack = nullptr;
  mState.background.readyRows.clear();
  mState.background.treeKey = markKey();
  showInfoRows(rows);
}

void TarnvikEngine::showInfoRows(const std::vector<InfoRow>& rows) {
  if (!mState.controls.infoTree) return;
  mState.controls.infoTree->clear();
  std::map<int, int> sections;  // section row id -> its item index in the tree
  for (const InfoRow& row : rows) {
    if (row.parent < 0) {
      sections[row.id] = mState.controls.infoTree->addItem(-1, row.id, {row.parameter, row.value});
    } else {
      const auto section = sections.find(row.parent);
      mState.controls.infoTree->addItem(section == sections.end() ? -1 : section->second, row.id,
                         {row.parameter, row.value});
    }
  }
  for (const auto& [id, index] : sections)
    mState.controls.infoTree->setExpanded(index, true, false);
  // The labels are the same for every track: the widths change only with the
  // first rows and stay when the tree is emptied.
  if (!mState.controls.infoTree->mItems.empty()) {
    const InfoColumns columns = infoColumnWidths(mState.controls.infoTree->widestCell(0));
    if (mState.controls.infoTree->mColumns[0].width != columns.parameter) {
      mState.controls.infoTree->setColumnWidth(0, columns.parameter);
      mState.controls.infoTree->setColumnWidth(1, columns.value);
    }
  }
}

void TarnvikEngine::drawOtherTracks(cairo_t* cr, const Track& track) {
  const std::vector<const Track*> others = shownTracks();
  const bool density = mState.options.trackColour == kDensityColouring;
  if (others.empty() && !density) return;
  const int w = canvasWidth(), h = canvasHeight();
  const ProjectionBounds bounds = projectionBounds(&track);
  DrawingState::BesideLayer& layer = mState.drawing.beside;
  ViewState unpanned = mState.view;
  unpanned.panX = layer.view.panX;
  unpanned.panY = layer.view.panY;
  const bool reusable = layer.surface && unpanned == layer.view && layer.bounds == bounds &&
                        layer.width == w && layer.height == h &&
                        layer.revision == mState.documents.shownRevision &&
                        layer.density == density && layer.height3d == mState.options.showHeight &&
                        layer.selected == &track &&
                        std::abs(mState.view.panX - layer.view.panX) < w &&
                        std::abs(mState.view.panY - layer.view.panY) < h;
  if (!reusable) {
    if (layer.surface) cairo_surface_destroy(layer.surface);
    layer.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3 * w, 3 * h);
    layer.view = mState.view;
    layer.bounds = bounds;
    layer.width = w;
    layer.height = h;
    layer.revision = mState.documents.shownRevision;
    layer.density = density;
    layer.height3d = mState.options.showHeight;
    layer.selected = &track;
    // The canvas's projection moved by one canvas right and down: the layer's
    // middle third is the canvas.
    ViewState shifted = mState.view;
    shifted.panX += w;
    shifted.panY += h;
    const ViewProjector projector(shifted, bounds, w, h, trackGroundElevation(track));
    cairo_t* lc = cairo_create(layer.surface);
    if (density) {
      // The selected track counts too; its own line is drawn over the counts.
      std::vector<const Track*> counted = others;
      counted.push_back(&track);
      mState.drawing.density.count(projector, counted, 3 * w, 3 * h);
      mState.drawing.density.paint(lc);
    } else {
      std::vector<ShownTracks::Line> lines;
      lines.reserve(others.size());
      for (const Track* other : others) lines.push_back({other, trackColourOf(other)});
      ShownTracks::drawLines(lc, projector, lines, kOtherTrackWidth);
    }
    cairo_destroy(lc);
  }
  cairo_save(cr);
  cairo_set_source_surface(cr, layer.surface, -w + (mState.view.panX - layer.view.panX),
                           -h + (mState.view.panY - layer.view.panY));
  cairo_paint(cr);
  cairo_restore(cr);
}

TrackColour::Rgb TarnvikEngine::trackColourOf(const Track* track) const {
  // Each track keeps its colour: its place among all tracks of the shown files.
  size_t index = 0;
  for (const DocumentState& file : mState.documents.files) {
    if (!file.gpx) continue;
    for (size_t i = 0; i < file.gpx->getTrackCount(); ++i, ++index)
      if (file.gpx->getTrack(static_cast<long>(i)) == track) return ShownTracks::paletteColour(index);
  }
  return ShownTracks::paletteColour(0);
}
