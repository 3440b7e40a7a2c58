// SPDX-License-Identifier: GPL-3.0-or-later
// The cursor on the shown track, the free cursor, the markers A and B, the
// "follow direction" rotation and the cursor's status line.
#include "app/TarnvikEngine.h"

#include <algorithm>
#include <string>

#include "gpx/Gpx.h"
#include "GuiCairoPanel.h"
#include "GuiCheckBox.h"
#include "GuiComboBox.h"
#include "GuiTreeListCtrl.h"
#include "app/Locale.h"
#include "gpx/Track.h"
#include "view/StatusText.h"
#include "view/TrackAnalysis.h"
#include "view/TrackProjection.h"
#include "view/ViewLogic.h"
#include "gpx/WayPoint.h"

// Null when the selected document holds no GPX data or no track is selected, so callers check the
// result before using it.
Track* TarnvikEngine::currentTrack() const {
  if (!selectedDocument().gpx || selectedDocument().selectedTrack < 0) return nullptr;
  return selectedDocument().gpx->getTrack(selectedDocument().selectedTrack);
}

// Collects what the marker figures depend on. A result carrying an older key can then be told
// apart from what is selected now.
MarkKey TarnvikEngine::markKey() const {
  MarkKey key;
  key.track = currentTrack();
  key.document = selectedDocument().adopted;
  key.markA = selectedDocument().markA;
  key.markB = selectedDocument().markB;
  key.units = mState.options.units;
  return key;
}

void TarnvikEngine::updateMarkInfo() {
  const Track* track = currentTrack();
  // Rows prepared with the file's reading were made with both markers at -1, so they fit only this
  // same track while neither marker is set.
  const bool ready = mState.background.readyRowsTrack != nullptr &&
                     mState.background.readyRowsTrack == track && selectedDocument().markA < 0 &&
                     selectedDocument().markB < 0;
  if (!track || ready || track->getWayPointCount() <= kMarkFiguresAtOnce) {
    rebuildInfoTree();
    return;
  }
  // Rows of another track would stand beside the wrong track meanwhile.
  if (mState.controls.infoTree && mState.background.treeKey.track != track) {
    mState.controls.infoTree->clear();
    // The tree is empty now, so its key must stop naming the rows that were in it.
    mState.background.treeKey = MarkKey();
  }
  startMarkFigures();
}

void TarnvikEngine::startMarkFigures() {
  // A request made while a job runs is dropped, not queued. Nothing is lost by that:
  // adoptMarkFigures compares keys when the job ends and starts another if the state has moved on.
  if (mState.background.markJob.busy()) return;
  const MarkKey key = markKey();
  if (!key.track || !selectedDocument().gpx) return;
  // The job holds this shared pointer because key.track points into the Gpx. Without it, closing
  // or replacing the document could free the track while the worker still reads it.
  std::shared_ptr<const Gpx> gpx = selectedDocument().gpx;
  const DisplayStyle style = windowDisplayStyle();
  mState.background.markJob.start(std::string(), [key, gpx, style](JobControl&) {
    MarkFigures figures;
    figures.key = key;
    figures.rows = infoTreeRows(gpx.get(), key.track, key.markA, key.markB, style);
    // The rows are made in any case, but the section between the markers only when both are valid
    // points of the track.
    figures.sectioned = validMark(*key.track, key.markA) && validMark(*key.track, key.markB);
    if (figures.sectioned) figures.section = sectionStatistics(*key.track, key.markA, key.markB);
    return figures;
  });
}

void TarnvikEngine::adoptMarkFigures(MarkFigures figures) {
  const MarkKey key = markKey();
  // With A at 100 and B unset a job starts; if B is then set to 900, the second request is dropped
  // because the job is busy. The finished figures carry the key without B, fail this test, and a
  // new job is started for 100 to 900.
  if (!(figures.key == key)) {
    // The track or the markers changed while they were worked out.
    if (key.track && !(mState.background.treeKey == key) &&
        key.track->getWayPointCount() > kMarkFiguresAtOnce)
      startMarkFigures();
    return;
  }
  showInfoRows(figures.rows);
  mState.background.treeKey = key;
  if (figures.sectioned) {
    figures.rows.clear();
    // Stored before the status line is refreshed, so that updateCursorStatus finds a matching key
    // and does not start the same job again. The rows are already in the tree, hence cleared
    // first.
    mState.background.sectionFigures = std::move(figures);
    // The cursor's text waits for them; any other text stays.
    if (statusShowsCursor()) updateCursorStatus();
  }
}

int TarnvikEngine::lastWaypoint() const { return ViewLogic::lastWaypoint(currentTrack()); }

// Placing the cursor on a point ends the free cursor mode.
void TarnvikEngine::setCursor(int index) {
  Track* track = currentTrack();
  if (!track || track->getWayPointCount() == 0) return;
  mState.options.freeCursorMode = false;
  if (mState.controls.cursorMode) mState.controls.cursorMode->setSelectedIndex(0, false);
  // With 500 points, an index of 700 becomes 499 and -3 becomes 0. The return on an empty track
  // above is needed here, since std::clamp is undefined when the upper bound is -1.
  selectedDocument().cursor = std::clamp(index, 0, static_cast<int>(track->getWayPointCount()) - 1);
  // The rotation comes first, so that centring works on the view as already turned for the new
  // point.
  updateDirection();
  if (mState.options.centerCursor || mState.options.followDirection) centerOnCursor();
  updateCursorStatus();
}

void TarnvikEngine::moveCursor(int delta) { setCursor(selectedDocument().cursor + delta); }

void TarnvikEngine::setMark(bool first) {
  if (mState.options.freeCursorMode) {
    setStatus(_("Marks require the point cursor"));
    return;
  }
  // A marker is the index of a track point, and A may lie after B: no order is imposed here.
  if (!currentTrack() || selectedDocument().cursor < 0) return;
  (first ? selectedDocument().markA : selectedDocument().markB) = selectedDocument().cursor;
  updateMarkInfo();
  updateCursorStatus();
}

void TarnvikEngine::clearMarksForTest() {
  selectedDocument().markA = -1;
  selectedDocument().markB = -1;
}

void TarnvikEngine::setFreeCursorMode(bool enabled) {
  Track* track = currentTrack();
  // The free cursor starts from the current point. Without one, a request to enable the mode takes
  // the else branch below and leaves it off.
  WayPoint* point =
      track && selectedDocument().cursor >= 0 ? track->getWayPoint(selectedDocument().cursor) : nullptr;
  if (enabled && point) {
    selectedDocument().freeCursorLatitude = point->getLatitude();
    selectedDocument().freeCursorLongitude = point->getLongitude();
    mState.options.freeCursorMode = true;
    // The free position inverts the flat projection, so the view must be flat.
    mState.view.angleX = mState.view.angleY = mState.view.angleZ = 0;
    mState.view.rotation = 0;
    // Left on, following the direction could turn the view again at the next updateDirection.
    mState.options.followDirection = false;
    if (mState.controls.followDirection) {
      mState.controls.followDirection->mPressed = false;
      mState.controls.followDirection->invalidate();
    }
    if (mState.controls.perspective)
      mState.controls.perspective->setSelectedIndex(ViewLogic::kPerspectiveReset, false);
    updateAngleInputs();
  } else {
    mState.options.freeCursorMode = false;
    if (mState.controls.cursorMode) mState.controls.cursorMode->setSelectedIndex(0, false);
  }
  updateCursorStatus();
}

void TarnvikEngine::setFreeCursorPosition(int windowX, int windowY) {
  Track* track = currentTrack();
  if (!track || track->getWayPointCount() == 0) return;
  // Window coordinates become canvas coordinates: with the canvas at 300, 40, a click at 450, 100
  // is taken as 150, 60. The layout constants stand in when there is no canvas.
  const int left = mState.controls.canvas ? mState.controls.canvas->mX : kInfoWidth;
  const int top = mState.controls.canvas ? mState.controls.canvas->mY : kToolbarHeight;
  double latitude = 0;
  double longitude = 0;
  const ProjectionBounds bounds = projectionBounds(track);
  if (!ViewLogic::freeCursorPosition(*track, mState.view, canvasWidth(), canvasHeight(),
                                     windowX - left, windowY - top, latitude, longitude,
                                     &bounds)) {
    // The previous free position stays when the click gives none.
    return;
  }
  selectedDocument().freeCursorLatitude = latitude;
  selectedDocument().freeCursorLongitude = longitude;
  if (mState.options.centerCursor) centerOnCursor();
  updateCursorStatus();
}

void TarnvikEngine::updateDirection() {
  const Track* track = currentTrack();
  // The bounds are fetched only when following is on, but the rotation below is assigned in both
  // cases.
  const ProjectionBounds bounds = track && mState.options.followDirection ? projectionBounds(track)
                                                                   : ProjectionBounds();
  mState.view.rotation = ViewLogic::followDirectionRotation(
      track, selectedDocument().cursor, mState.options.followDirection, &bounds);
}

void TarnvikEngine::selectNearestWaypoint(int windowX, int windowY) {
  Track* track = currentTrack();
  if (!track || track->getWayPointCount() == 0) return;
  const int left = mState.controls.canvas ? mState.controls.canvas->mX : kInfoWidth;
  const int top = mState.controls.canvas ? mState.controls.canvas->mY : kToolbarHeight;
  const TrackProjection projection = trackProjection(*track);
  // Goes through setCursor, which limits the index and also leaves the free cursor mode.
  setCursor(ViewLogic::nearestPointIndex(projection, windowX - left, windowY - top));
}

void TarnvikEngine::updateCursorStatus() {
  CursorStatus status;
  status.track = currentTrack();
  status.cursor = selectedDocument().cursor;
  status.markA = selectedDocument().markA;
  status.markB = selectedDocument().markB;
  status.freeCursorMode = mState.options.freeCursorMode;
  status.freeLatitude = selectedDocument().freeCursorLatitude;
  status.freeLongitude = selectedDocument().freeCursorLongitude;
  // The A-B figures of a long track come from the worker (startMarkFigures).
  const Track* track = status.track;
  if (track && !mState.options.freeCursorMode && validMark(*track, selectedDocument().markA) &&
      validMark(*track, selectedDocument().markB)) {
    // Figures kept from earlier markers, another track or other units fail the key comparison and
    // are not shown.
    if (mState.background.sectionFigures.sectioned &&
        mState.background.sectionFigures.key == markKey()) {
      // Points into the engine's state, which stays unchanged until the text is made below.
      status.section = &mState.background.sectionFigures.section;
    } else if (track->getWayPointCount() > kMarkFiguresAtOnce) {
      status.sectionPending = true;
      // This may run at each cursor movement; while the job is busy the call returns at once.
      startMarkFigures();
    }
  }
  showCursorStatus(cursorStatusText(selectedDocument().path, status, windowDisplayStyle()));
}
