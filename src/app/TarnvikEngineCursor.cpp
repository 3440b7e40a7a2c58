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
#include "view/gpsmath.h"

Track* TarnvikEngine::currentTrack() const {
  if (!mGpx || mSelectedTrack < 0) return nullptr;
  return mGpx->getTrack(mSelectedTrack);
}

double TarnvikEngine::pointDistance(WayPoint* a, WayPoint* b) {
  return gpsmath::pointDistance(a, b);
}

double TarnvikEngine::trackDistance(const Track* track, int begin, int end) {
  return gpsmath::trackDistance(track, begin, end);
}

TarnvikEngine::MarkKey TarnvikEngine::markKey() const {
  MarkKey key;
  key.track = currentTrack();
  key.document = mDocumentCount;
  key.markA = mMarkA;
  key.markB = mMarkB;
  return key;
}

void TarnvikEngine::updateMarkInfo() {
  const Track* track = currentTrack();
  const bool ready = mReadyRowsTrack != nullptr && mReadyRowsTrack == track && mMarkA < 0 &&
                     mMarkB < 0;
  if (!track || ready || track->getWayPointCount() <= kMarkFiguresAtOnce) {
    rebuildInfoTree();
    return;
  }
  // Rows of another track would stand beside the wrong track meanwhile.
  if (mInfoTree && mTreeKey.track != track) {
    mInfoTree->clear();
    mTreeKey = MarkKey();
  }
  startMarkFigures();
}

void TarnvikEngine::startMarkFigures() {
  if (mMarkJob.busy()) return;
  const MarkKey key = markKey();
  if (!key.track || !mGpx) return;
  const Gpx* gpx = mGpx.get();
  const DisplayStyle style = windowDisplayStyle();
  mMarkJob.start(std::string(), [key, gpx, style](JobControl&) {
    MarkFigures figures;
    figures.key = key;
    figures.rows = infoTreeRows(gpx, key.track, key.markA, key.markB, style);
    figures.sectioned = validMark(*key.track, key.markA) && validMark(*key.track, key.markB);
    if (figures.sectioned) figures.section = sectionStatistics(*key.track, key.markA, key.markB);
    return figures;
  });
}

void TarnvikEngine::adoptMarkFigures(MarkFigures figures) {
  const MarkKey key = markKey();
  if (!(figures.key == key)) {
    // The track or the markers changed while they were worked out.
    if (key.track && !(mTreeKey == key) && key.track->getWayPointCount() > kMarkFiguresAtOnce)
      startMarkFigures();
    return;
  }
  showInfoRows(figures.rows);
  mTreeKey = key;
  if (figures.sectioned) {
    figures.rows.clear();
    mSectionFigures = std::move(figures);
    // The cursor's text waits for them; any other text stays.
    if (statusShowsCursor()) updateCursorStatus();
  }
}

int TarnvikEngine::lastWaypoint() const { return ViewLogic::lastWaypoint(currentTrack()); }

void TarnvikEngine::setCursor(int index) {
  Track* track = currentTrack();
  if (!track || track->getWayPointCount() == 0) return;
  mFreeCursorMode = false;
  if (mCursorMode) mCursorMode->setSelectedIndex(0, false);
  mCursor = std::clamp(index, 0, static_cast<int>(track->getWayPointCount()) - 1);
  updateDirection();
  if (mCenterCursorEnabled || mFollowDirectionEnabled) centerOnCursor();
  updateCursorStatus();
}

void TarnvikEngine::moveCursor(int delta) { setCursor(mCursor + delta); }

void TarnvikEngine::setMark(bool first) {
  if (mFreeCursorMode) {
    setStatus(_("Marks require the waypoint cursor"));
    return;
  }
  if (!currentTrack() || mCursor < 0) return;
  (first ? mMarkA : mMarkB) = mCursor;
  updateMarkInfo();
  updateCursorStatus();
}

void TarnvikEngine::setFreeCursorMode(bool enabled) {
  Track* track = currentTrack();
  WayPoint* point = track && mCursor >= 0 ? track->getWayPoint(mCursor) : nullptr;
  if (enabled && point) {
    mFreeCursorLatitude = point->getLatitude();
    mFreeCursorLongitude = point->getLongitude();
    mFreeCursorMode = true;
    // The free position inverts the flat projection, so the view must be flat.
    mAngleX = mAngleY = mAngleZ = 0;
    mRotation = 0;
    mFollowDirectionEnabled = false;
    if (mFollowDirection) {
      mFollowDirection->mPressed = false;
      mFollowDirection->invalidate();
    }
    if (mPerspective) mPerspective->setSelectedIndex(ViewLogic::kPerspectiveReset, false);
    updateAngleInputs();
  } else {
    mFreeCursorMode = false;
    if (mCursorMode) mCursorMode->setSelectedIndex(0, false);
  }
  updateCursorStatus();
}

void TarnvikEngine::setFreeCursorPosition(int windowX, int windowY) {
  Track* track = currentTrack();
  if (!track || track->getWayPointCount() == 0) return;
  const int left = mCanvas ? mCanvas->mX : kInfoWidth;
  const int top = mCanvas ? mCanvas->mY : kToolbarHeight;
  double latitude = 0;
  double longitude = 0;
  const ProjectionBounds bounds = projectionBounds(track);
  if (!ViewLogic::freeCursorPosition(*track, viewState(), canvasWidth(), canvasHeight(),
                                     windowX - left, windowY - top, latitude, longitude,
                                     &bounds)) {
    return;
  }
  mFreeCursorLatitude = latitude;
  mFreeCursorLongitude = longitude;
  if (mCenterCursorEnabled) centerOnCursor();
  updateCursorStatus();
}

void TarnvikEngine::updateDirection() {
  const Track* track = currentTrack();
  const ProjectionBounds bounds = track && mFollowDirectionEnabled ? projectionBounds(track)
                                                                   : ProjectionBounds();
  mRotation = ViewLogic::followDirectionRotation(track, mCursor, mFollowDirectionEnabled, &bounds);
}

void TarnvikEngine::selectNearestWaypoint(int windowX, int windowY) {
  Track* track = currentTrack();
  if (!track || track->getWayPointCount() == 0) return;
  const int left = mCanvas ? mCanvas->mX : kInfoWidth;
  const int top = mCanvas ? mCanvas->mY : kToolbarHeight;
  const TrackProjection projection = trackProjection(*track);
  setCursor(ViewLogic::nearestPointIndex(projection, windowX - left, windowY - top));
}

void TarnvikEngine::updateCursorStatus() {
  CursorStatus status;
  status.track = currentTrack();
  status.cursor = mCursor;
  status.markA = mMarkA;
  status.markB = mMarkB;
  status.freeCursorMode = mFreeCursorMode;
  status.freeLatitude = mFreeCursorLatitude;
  status.freeLongitude = mFreeCursorLongitude;
  // The A-B figures of a long track come from the worker (startMarkFigures).
  const Track* track = status.track;
  if (track && !mFreeCursorMode && validMark(*track, mMarkA) && validMark(*track, mMarkB)) {
    if (mSectionFigures.sectioned && mSectionFigures.key == markKey()) {
      status.section = &mSectionFigures.section;
    } else if (track->getWayPointCount() > kMarkFiguresAtOnce) {
      status.sectionPending = true;
      startMarkFigures();
    }
  }
  showCursorStatus(cursorStatusText(mPath, status, windowDisplayStyle()));
}
