// The two canvases of every frame and the information tree.
#include "MainApp.h"

#include <map>
#include <string>
#include <vector>

#include "Gpx.h"
#include "GuiCairoPanel.h"
#include "GuiTreeListCtrl.h"
#include "Locale.h"
#include "Track.h"
#include "TrackAnalysis.h"
#include "TrackProjection.h"

void TarnvikEngine::drawTrack() {
  if (!mCanvas || !mCanvas->mCairo) return;
  Track* track = currentTrack();
  const bool drawable = track && track->getWayPointCount() > 0;
  // A default scene carries no projection, so drawCanvas stops after background and grid. The
  // return also leaves the statistics canvas as it was.
  if (!drawable) {
    mPainter.drawCanvas(mCanvas->mCairo, mCanvas->mW, mCanvas->mH, TrackScene());
    return;
  }
  const TrackProjection projection(*track, viewState(), projectionBounds(track), mCanvas->mW,
                                   mCanvas->mH, mShowHeightEnabled);
  TrackScene scene;
  // The scene borrows this local projection by address, so it is valid for the drawCanvas call
  // below and must not be kept longer.
  scene.projection = &projection;
  scene.showMap = mShowMapEnabled && !mMapWays.empty();
  scene.showHeight = mShowHeightEnabled;
  scene.showDirect = mShowDirectEnabled;
  scene.showWaypoints = mShowWaypointsEnabled;
  scene.cursor = mCursor;
  scene.markA = mMarkA;
  scene.markB = mMarkB;
  scene.freeCursorMode = mFreeCursorMode;
  scene.freeLatitude = mFreeCursorLatitude;
  scene.freeLongitude = mFreeCursorLongitude;
  scene.flagStart = mFlagStart;
  scene.flagFinish = mFlagFinish;
  scene.flagA = mFlagA;
  scene.flagB = mFlagB;
  // Runs inside drawCanvas, between the grid and the track, and only when scene.showMap is set.
  // The legend follows the map so that it lies on top.
  const MapPainter map = [this, track](cairo_t* cr) {
    drawCachedMap(cr, track);
    drawMapLegend(cr);
  };
  mPainter.drawCanvas(mCanvas->mCairo, mCanvas->mW, mCanvas->mH, scene, map);

  if (mStatCanvas && mStatCanvas->mCairo) {
    GraphScene graph;
    graph.track = track;
    graph.mode = mStatisticMode;
    graph.cursor = mCursor;
    graph.maxText = _("Max: ");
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
  mInfoTree->clear();
  // A section row has to come before its children in the row list. A child whose parent id is not
  // yet in this map is added at the top level, with parent index -1.
  std::map<int, int> sections;  // section row id -> its item index in the tree
  for (const InfoRow& row : infoTreeRows(mGpx.get(), currentTrack(), mMarkA, mMarkB, _)) {
    if (row.parent < 0) {
      sections[row.id] = mInfoTree->addItem(-1, row.id, {row.parameter, row.value});
    } else {
      const auto section = sections.find(row.parent);
      mInfoTree->addItem(section == sections.end() ? -1 : section->second, row.id,
                         {row.parameter, row.value});
    }
  }
  // Only rows without a parent were recorded in the map, so this opens the sections and leaves
  // deeper rows alone.
  for (const auto& [id, index] : sections) mInfoTree->setExpanded(index, true, false);
}
