// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "view/ShownTracks.h"
#include "view/StatusText.h"
#include "view/TrackAnalysis.h"
#include "view/TrackProjection.h"
#include "view/ViewLogic.h"
#include "gpx/WayPoint.h"

int TarnvikEngine::canvasWidth() const {
  // Without a canvas a fixed size stands in, so the projection can be computed all the same.
  return mState.controls.canvas ? mState.controls.canvas->mW : 520;
}
int TarnvikEngine::canvasHeight() const {
  return mState.controls.canvas ? mState.controls.canvas->mH : 522;
}

// Returns the cached bounds while track and point count match the cache. `track` must not be null,
// since its points are counted and its bounds taken without a test.
ProjectionBounds TarnvikEngine::projectionBounds(const Track* track) const {
  // Points moved without a change in their number do not show here. Whoever changes what the view
  // must fit has to set projection.track to null, as setTrackShown() does.
  if (track != mState.projection.track ||
      static_cast<long>(track->getWayPointCount()) != mState.projection.pointCount) {
    // With several files shown the view fits all their shown tracks; one
    // file's view fits its selected track, as it always has.
    ProjectionBounds bounds = trackProjectionBounds(*track);
    // Only the selected track's bounds are widened by the others. Any other track passed in gets
    // its own bounds.
    if (track == currentTrack() && mState.documents.files.size() > 1) {
      for (const DocumentState& file : mState.documents.files) {
        // The bounds of each file's tracks are already at hand in file.bounds, so no points are
        // walked. The shorter of the two lists ends the loop, and a file without gpx is skipped.
        for (size_t i = 0; file.gpx && i < file.gpx->getTrackCount() && i < file.bounds.size(); ++i) {
          const Track* other = file.gpx->getTrack(static_cast<long>(i));
          // Tracks without points, places and hidden tracks must not stretch the view. A missing
          // flag counts as shown.
          if (other == track || other->getWayPointCount() == 0 ||
              other->kind() == TrackKind::Waypoint || (i < file.shown.size() && !file.shown[i]))
            continue;
          bounds = ShownTracks::joinBounds(bounds, file.bounds[i]);
        }
      }
    }
    keepProjectionBounds(track, bounds);
  }
  return mState.projection.bounds;
}

// Writes the cache although the method is const, so that drawing code with a const engine can fill
// it. The three values belong together: bounds stored with the wrong track or count would be
// returned as valid.
void TarnvikEngine::keepProjectionBounds(const Track* track, const ProjectionBounds& bounds) const {
  mState.projection.track = track;
  mState.projection.pointCount = static_cast<long>(track->getWayPointCount());
  mState.projection.bounds = bounds;
}

// Combines the view, the bounds and the canvas size as they are now. The object is built for the
// moment, so one made before a zoom, a turn or a resize should not be used after it.
TrackProjection TarnvikEngine::trackProjection(const Track& track) const {
  return TrackProjection(track, mState.view, projectionBounds(&track), canvasWidth(),
                         canvasHeight(), mState.options.showHeight);
}

void TarnvikEngine::project(Track* track, WayPoint* point, double& x, double& y,
                            bool includePan) const {
  // Each call builds a projection. For many points it is cheaper to take trackProjection() once
  // and project them all with it.
  const TrackProjection projection = trackProjection(*track);
  projection.project(*point, x, y, includePan);
}

void TarnvikEngine::project(Track* track, double latitude, double longitude, double elevation,
                            double& x, double& y, bool includePan) const {
  const TrackProjection projection = trackProjection(*track);
  projection.project(latitude, longitude, elevation, x, y, includePan);
}

void TarnvikEngine::zoomBy(double factor) {
  ViewLogic::zoomBy(mState.view, factor);
  // The text is made from the zoom now in the view and not from `factor`, so it tells the result
  // of the step.
  setStatus(zoomStatusText(mState.view.zoom, _));
}

void TarnvikEngine::zoomAt(double factor, double canvasX, double canvasY) {
  ViewLogic::zoomAt(mState.view, factor, canvasX, canvasY, canvasWidth(), canvasHeight());
  setStatus(zoomStatusText(mState.view.zoom, _));
}

// Adds to the offset already there, with no limit and no status text.
void TarnvikEngine::panBy(double dx, double dy) {
  mState.view.panX += dx;
  mState.view.panY += dy;
}

// Replaces the view alone: the angle fields, the perspective selector and the cursor keep what
// they had.
void TarnvikEngine::setViewForTest(const ViewState& view) { mState.view = view; }

void TarnvikEngine::resetView() {
  // The view is reset before the fields are written, because updateAngleInputs() reads the angles
  // from it.
  ViewLogic::resetView(mState.view);
  if (mState.controls.perspective)
    mState.controls.perspective->setSelectedIndex(ViewLogic::kPerspectiveReset, false);
  updateAngleInputs();
  setCursor(0);
}

void TarnvikEngine::centerOnCursor() {
  Track* track = currentTrack();
  // Without a track, a cursor or any points there is nothing to centre on, and the pan stays as it
  // is.
  if (!track || selectedDocument().cursor < 0 || track->getWayPointCount() == 0) return;
  // Built from the view as it is now, so callers that turn the view must change the angle first
  // and centre afterwards.
  const TrackProjection projection = trackProjection(*track);
  ViewLogic::centerOnCursor(mState.view, projection, selectedDocument().cursor,
                            mState.options.freeCursorMode, selectedDocument().freeCursorLatitude,
                            selectedDocument().freeCursorLongitude);
}

// `angle` has to refer to one of the angles in mState.view: the fields and the centring below read
// the view and would miss a change made elsewhere.
void TarnvikEngine::rotateAngle(int& angle, int delta) {
  if (mState.options.freeCursorMode) setCursor(selectedDocument().cursor);
  angle = NavigationLogic::normalizeAngle(angle + delta);
  // A turned view no longer matches a preset, so the selector goes to "Custom".
  if (mState.controls.perspective)
    mState.controls.perspective->setSelectedIndex(ViewLogic::kPerspectiveCustom, false);
  updateAngleInputs();
  if (mState.options.centerCursor) centerOnCursor();
}

void TarnvikEngine::applyPerspective(int perspective) {
  if (mState.options.freeCursorMode) setCursor(selectedDocument().cursor);
  // "Custom" keeps the angles in force and, like a preset, shows them in the
  // fields again: a typed angle that was never applied must not stay there.
  const bool preset = ViewLogic::applyPerspectivePreset(mState.view, perspective);
  updateAngleInputs();
  // Three cases: a preset goes on to centring and status, "Custom" goes on to the status only, and
  // an unknown number stops here with just the fields refreshed.
  if (!preset && perspective != ViewLogic::kPerspectiveCustom) return;
  // "Custom" changes no angle, so there is no need to centre again and a pan made by hand
  // survives.
  if (preset && mState.options.centerCursor) centerOnCursor();
  const std::string label =
      mState.controls.perspective ? mState.controls.perspective->getSelectedLabel() : std::string();
  setStatus(_("Perspective: ") + label);
}

// True while any of the three fields has the keyboard focus; fields that do not exist are passed
// over.
bool TarnvikEngine::angleInputFocused() const {
  for (const GuiTextCtrl* field :
       {mState.controls.angleXInput, mState.controls.angleYInput, mState.controls.angleZInput}) {
    if (field && field->mFocused) return true;
  }
  return false;
}

// Overwrites whatever is typed in the fields with the angles in force, so it must not run before
// typed text has been read.
void TarnvikEngine::updateAngleInputs() {
  if (mState.controls.angleXInput)
    mState.controls.angleXInput->setText(std::to_string(mState.view.angleX));
  if (mState.controls.angleYInput)
    mState.controls.angleYInput->setText(std::to_string(mState.view.angleY));
  if (mState.controls.angleZInput)
    mState.controls.angleZInput->setText(std::to_string(mState.view.angleZ));
}

// Reads the three fields, applies them to the view and returns whether all were valid. Either way
// the fields end up showing the angles in force.
bool TarnvikEngine::applyAngleInputs() {
  if (mState.options.freeCursorMode) setCursor(selectedDocument().cursor);
  // A missing field stands for the angle it would show.
  auto text = [](const GuiTextCtrl* field, int angle) {
    std::string value = std::to_string(angle);
    // `value` already holds the present angle, which therefore remains when there is no field.
    if (field) field->getValueText(value);
    return value;
  };
  // Angles read before a bad one keep their new value.
  const bool valid =
      ViewLogic::applyAngleTexts(mState.view, text(mState.controls.angleXInput, mState.view.angleX),
                                 text(mState.controls.angleYInput, mState.view.angleY),
                                 text(mState.controls.angleZInput, mState.view.angleZ));
  if (!valid) {
    // The fields are written again from the view, so the rejected text disappears. The perspective
    // selector and the pan stay untouched on this path.
    updateAngleInputs();
    setStatus(_("Invalid angle; enter a whole number and press Enter"));
    return false;
  }
  // Typed angles count as "Custom" even if they happen to equal those of a preset.
  if (mState.controls.perspective)
    mState.controls.perspective->setSelectedIndex(ViewLogic::kPerspectiveCustom, false);
  updateAngleInputs();
  if (mState.options.centerCursor) centerOnCursor();
  setStatus(anglesAppliedStatusText(mState.view.angleX, mState.view.angleY, mState.view.angleZ, _));
  return true;
}
