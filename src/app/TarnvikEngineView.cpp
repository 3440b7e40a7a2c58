// The view: projection with the cached track bounds, zoom, pan, the three
// angles, the perspective presets and the angle fields.
#include "app/TarnvikEngine.h"

#include <string>

#include "GuiCairoPanel.h"
#include "GuiComboBox.h"
#include "GuiTextCtrl.h"
#include "app/Locale.h"
#include "view/NavigationLogic.h"
#include "gpx/Track.h"
#include "view/StatusText.h"
#include "view/TrackAnalysis.h"
#include "view/TrackProjection.h"
#include "view/ViewLogic.h"
#include "gpx/WayPoint.h"

// With no canvas yet, the size falls back to 520 by 522, so projection and zooming still get a
// nonzero size to work with.
int TarnvikEngine::canvasWidth() const { return mCanvas ? mCanvas->mW : 520; }
int TarnvikEngine::canvasHeight() const { return mCanvas ? mCanvas->mH : 522; }

// The cached bounds are keyed by the track's address and its point count, so an edit that keeps
// both does not bring a recomputation. The track must not be null.
ProjectionBounds TarnvikEngine::projectionBounds(const Track* track) const {
  if (track != mProjectionTrack ||
      static_cast<long>(track->getWayPointCount()) != mProjectionPointCount) {
    keepProjectionBounds(track, trackProjectionBounds(*track));
  }
  ProjectionBounds bounds;
  bounds.minLat = mProjectionMinLat;
  bounds.maxLat = mProjectionMaxLat;
  bounds.minLon = mProjectionMinLon;
  bounds.maxLon = mProjectionMaxLon;
  return bounds;
}

// Fills the cache that projectionBounds reads, from a const method, so these members have to be
// mutable. Key and bounds are written together, because bounds kept under another track's key
// would be returned for the wrong track.
void TarnvikEngine::keepProjectionBounds(const Track* track, const ProjectionBounds& bounds) const {
  mProjectionTrack = const_cast<Track*>(track);
  mProjectionPointCount = static_cast<long>(track->getWayPointCount());
  mProjectionMinLat = bounds.minLat;
  mProjectionMaxLat = bounds.maxLat;
  mProjectionMinLon = bounds.minLon;
  mProjectionMaxLon = bounds.maxLon;
}

TrackProjection TarnvikEngine::trackProjection(const Track& track) const {
  return TrackProjection(track, mView, projectionBounds(&track), canvasWidth(),
                         canvasHeight(), mShowHeightEnabled);
}

// Builds a fresh projection for this one point. A loop over many points does better to take
// trackProjection once and project with that.
void TarnvikEngine::project(Track* track, WayPoint* point, double& x, double& y,
                            bool includePan) const {
  const TrackProjection projection = trackProjection(*track);
  projection.project(*point, x, y, includePan);
}

void TarnvikEngine::project(Track* track, double latitude, double longitude, double elevation,
                            double& x, double& y, bool includePan) const {
  const TrackProjection projection = trackProjection(*track);
  projection.project(latitude, longitude, elevation, x, y, includePan);
}

void TarnvikEngine::zoomBy(double factor) {
  ViewLogic::zoomBy(mView, factor);
  setStatus(zoomStatusText(mZoom, _));
}

void TarnvikEngine::zoomAt(double factor, double canvasX, double canvasY) {
  ViewLogic::zoomAt(mView, factor, canvasX, canvasY, canvasWidth(), canvasHeight());
  setStatus(zoomStatusText(mZoom, _));
}

// The fields are rewritten after the view is reset, so they show the reset angles. The cursor goes
// back to index 0 as well.
void TarnvikEngine::resetView() {
  ViewLogic::resetView(mView);
  if (mPerspective) mPerspective->setSelectedIndex(ViewLogic::kPerspectiveReset, false);
  updateAngleInputs();
  setCursor(0);
}

void TarnvikEngine::centerOnCursor() {
  Track* track = currentTrack();
  if (!track || mCursor < 0 || track->getWayPointCount() == 0) return;
  // The projection is built from the view as it stands now, which is why callers change the angles
  // first and centre last.
  const TrackProjection projection = trackProjection(*track);
  ViewLogic::centerOnCursor(mView, projection, mCursor, mFreeCursorMode, mFreeCursorLatitude,
                            mFreeCursorLongitude);
}

// The angle comes in by reference, so one method turns whichever axis the caller passes. The sum
// is normalized before it is stored, and the perspective box then shows Custom.
void TarnvikEngine::rotateAngle(int& angle, int delta) {
  if (mFreeCursorMode) setCursor(mCursor);
  angle = NavigationLogic::normalizeAngle(angle + delta);
  if (mPerspective) mPerspective->setSelectedIndex(ViewLogic::kPerspectiveCustom, false);
  updateAngleInputs();
  if (mCenterCursorEnabled) centerOnCursor();
}

void TarnvikEngine::applyPerspective(int perspective) {
  if (mFreeCursorMode) setCursor(mCursor);
  // "Custom" keeps the angles in force and, like a preset, shows them in the
  // fields again: a typed angle that was never applied must not stay there.
  const bool preset = ViewLogic::applyPerspectivePreset(mView, perspective);
  updateAngleInputs();
  // An index that is neither a preset nor Custom ends here: the fields are refreshed, but no
  // status is shown.
  if (!preset && perspective != ViewLogic::kPerspectiveCustom) return;
  if (preset && mCenterCursorEnabled) centerOnCursor();
  // The label is read from the box's selection, not from the argument, so the box must already
  // show the choice. Without a box the name stays empty.
  const std::string label = mPerspective ? mPerspective->getSelectedLabel() : std::string();
  setStatus(_("Perspective: ") + label);
}

bool TarnvikEngine::angleInputFocused() const {
  for (const GuiTextCtrl* field : {mAngleXInput, mAngleYInput, mAngleZInput}) {
    if (field && field->mFocused) return true;
  }
  return false;
}

void TarnvikEngine::updateAngleInputs() {
  if (mAngleXInput) mAngleXInput->setText(std::to_string(mAngleX));
  if (mAngleYInput) mAngleYInput->setText(std::to_string(mAngleY));
  if (mAngleZInput) mAngleZInput->setText(std::to_string(mAngleZ));
}

bool TarnvikEngine::applyAngleInputs() {
  if (mFreeCursorMode) setCursor(mCursor);
  // A missing field stands for the angle it would show.
  auto text = [](const GuiTextCtrl* field, int angle) {
    std::string value = std::to_string(angle);
    if (field) field->getValueText(value);
    return value;
  };
  // Angles read before a bad one keep their new value.
  const bool valid = ViewLogic::applyAngleTexts(mView, text(mAngleXInput, mAngleX),
                                                text(mAngleYInput, mAngleY),
                                                text(mAngleZInput, mAngleZ));
  if (!valid) {
    // If X was good and Y was not, X has already changed. Rewriting the fields shows the angles
    // really in force; the perspective box and the centring are left alone.
    updateAngleInputs();
    setStatus(_("Invalid angle; enter a whole number and press Enter"));
    return false;
  }
  // Typed angles count as Custom even when they equal those of a preset.
  if (mPerspective) mPerspective->setSelectedIndex(ViewLogic::kPerspectiveCustom, false);
  updateAngleInputs();
  if (mCenterCursorEnabled) centerOnCursor();
  setStatus(anglesAppliedStatusText(mAngleX, mAngleY, mAngleZ, _));
  return true;
}
