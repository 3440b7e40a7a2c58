// SPDX-License-Identifier: GPL-3.0-or-later
// The arithmetic of the track view's operations over a ViewState: zoom and
// its clamping, zoom about a point, centring, the "follow direction" rotation,
// the free cursor, picking the nearest point, the graph's click position and
// the perspective presets. The viewer's engine keeps the state and the
// widgets; these functions only compute.
#pragma once

#include <cstddef>
#include <string>

#include "view/ViewProjection.h"

class Track;
class TrackProjection;

namespace ViewLogic {

constexpr double kMinZoom = 0.05;  // lower zoom limit
constexpr double kMaxZoom = 50.0;  // upper zoom limit

// Items of the perspective selector.
enum Perspective {
  kPerspectiveReset = 0,
  kPerspectiveNorth = 1,  // "North-side"
  kPerspectiveEast = 2,   // "East-side"
  kPerspectiveSouth = 3,  // "South-side"
  kPerspectiveWest = 4,   // "West-side"
  kPerspectiveCustom = 5, // shown whenever the angles were set by hand
};

double clampZoom(double zoom);

// The whole-number percentage the zoom status shows (125 for 1.25).
long zoomPercent(double zoom);

// Multiplies the zoom by `factor` within the limits; the pan stays, so the
// track's bounds centre stays where it is drawn.
void zoomBy(ViewState& view, double factor);

// Zooms by `factor` (within the limits) keeping the canvas point
// (canvasX, canvasY) fixed, also when a limit cuts the factor short.
void zoomAt(ViewState& view, double factor, double canvasX, double canvasY, double canvasWidth,
            double canvasHeight);

// Zoom 1, no pan, no rotation, all angles 0.
void resetView(ViewState& view);

// Pans so that the position (x, y), projected without pan, lies in the middle
// of the canvas.
void centerOn(ViewState& view, double x, double y, double canvasWidth, double canvasHeight);

// Pans so that the cursor lies in the middle of the canvas: the free position
// at the ground level in free cursor mode, else the track point `cursor`
// (point form, so the "Height" option counts). Returns false and changes
// nothing when the cursor is negative or not a point of the projected track.
bool centerOnCursor(ViewState& view, const TrackProjection& projection, int cursor,
                    bool freeCursorMode, double freeLatitude, double freeLongitude);

// The "follow direction" rotation in radians: 0 when the option is off or the
// track has fewer than two points; otherwise the rotation that turns the
// segment at the cursor (the last segment at the last point) straight up.
// `bounds` are the track's projection bounds when the caller keeps them
// (without, they are worked out over all points: a pass over a long track
// in every frame that follows the cursor).
double followDirectionRotation(const Track* track, int cursor, bool enabled,
                               const ProjectionBounds* bounds = nullptr);

// The geographic position under the canvas position (localX, localY): the
// exact inverse of the flat projection (all angles and the rotation taken as
// 0). `bounds` are the track's projection bounds when the caller keeps them
// (without, they are worked out over all points: a pass over a long track on
// every mouse move). False without points.
bool freeCursorPosition(const Track& track, const ViewState& view, double canvasWidth,
                        double canvasHeight, double localX, double localY, double& latitude,
                        double& longitude, const ProjectionBounds* bounds = nullptr);

// Index of the track point drawn nearest to the canvas position (pan
// included, point form); the lowest index wins a tie. Points whose projection
// is not finite are never picked; index 0 when none is finite.
int nearestPointIndex(const TrackProjection& projection, double localX, double localY);

// The point that a click at `localX` (graph pixels) on a statistics graph
// `graphWidth` wide selects (the inverse of TrackGraph::sampleX), rounding half
// away from zero; -1 without points.
int statisticsPointIndex(size_t pointCount, double localX, double graphWidth);

// The last point's index, 0 for an empty track, -1 without a track.
int lastWaypoint(const Track* track);

// For the presets 0 to 4: X and Y become 0 and Z the preset's angle (0, 180,
// 90, 0, 270); returns true. "Custom" (5) and any other value change nothing
// and return false: "Custom" keeps the angles that were set by hand.
bool applyPerspectivePreset(ViewState& view, int preset);

// Turns `angle` (one of the view's angles) by `delta` degrees, into 0 to 359.
void rotateAngle(int& angle, int delta);

// Reads the three angle fields' texts in the order X, Y, Z into the view,
// storing each angle as soon as its text is read. Stops at the first text
// that is not a whole number and returns false; the angles read before it
// keep their new values.
bool applyAngleTexts(ViewState& view, const std::string& x, const std::string& y,
                     const std::string& z);

// The characters an angle field takes: digits and the minus sign.
bool isAngleFieldCharacter(char c);
// What an angle field keeps of a typed or pasted text: its digits, and a minus
// only as the first character ("-1a2-" gives "-12").
std::string angleFieldText(const std::string& text);

}  // namespace ViewLogic
