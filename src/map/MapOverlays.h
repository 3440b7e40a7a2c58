// SPDX-License-Identifier: GPL-3.0-or-later
// What the track canvas shows over the map: the scale bar, the north arrow,
// the document's waypoints as named markers, whether the legend is shown, and
// whether a loaded map covers the track at all. The arithmetic is plain
// functions; the draw functions paint onto a canvas context and restore it.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "map/MapRenderer.h"
#include "translation.h"
#include "map/OsmMap.h"
#include "view/ViewProjection.h"

class Gpx;
class Track;

// --- Scale bar and north arrow ---------------------------------------------

// How the ground lies on the canvas at the view's centre: the canvas vectors
// (pixels) of 1000 m towards east and towards north on the ground. Worked out
// by projecting, so tilt, turn and zoom are all in it.
struct GroundAxes {
  double eastX = 0, eastY = 0;
  double northX = 0, northY = 0;
};
GroundAxes groundAxes(const ViewProjector& projector);

// Ground metres that one canvas pixel along the canvas's horizontal covers;
// 0 when the view shows the ground edge-on (no horizontal scale).
double metresPerCanvasPixel(const GroundAxes& axes);

// A scale bar: its ground length (a round 1, 2 or 5 times a power of ten
// metres), its length in pixels and its text ("500 m", "2 km").
struct ScaleBar {
  double metres = 0;
  double pixels = 0;
  std::string text;
  bool ok() const { return pixels > 0; }
};
// The longest round length that fits into `maxPixels` at `metresPerPixel`;
// not ok for a scale that is 0, not finite, or too fine or coarse to show
// (below 1 m or beyond 20000 km).
ScaleBar scaleBarFor(double metresPerPixel, double maxPixels);

// The clockwise angle (radians) from the canvas's up to north on the ground;
// NaN when north has no direction on the canvas (looking straight along it).
double northArrowAngle(const GroundAxes& axes);

// Where scale bar and north arrow go on a canvas of width x height: the
// bottom right corner, above the edge, the arrow left of the longest bar,
// both in the band below the fitted track.
struct OverlayPlace {
  double scaleRight = 0, scaleBaseline = 0;  // right end and base line of the bar
  double arrowX = 0, arrowY = 0;             // centre of the north arrow
};
OverlayPlace overlayPlace(double width, double height);

// Draws the bar with its text (`kmText`/`mText` come from the translation)
// and the arrow with its translated "N". Either is left out when it has no
// sensible value.
void drawScaleAndNorth(cairo_t* cr, const ViewProjector& projector, double width, double height,
                       Translator translate = untranslated);

// --- Legend ------------------------------------------------------------------

// The legend is shown by default only on canvases where its box covers at
// most kLegendShareShown of the canvas; below that it waits for the user.
constexpr double kLegendShareShown = 0.12;
// The user's choice about the legend: none yet, shown, hidden.
enum class LegendChoice { Auto, Shown, Hidden };
// True when the legend is drawn on a canvas of this size.
bool mapLegendVisible(LegendChoice choice, double canvasWidth, double canvasHeight);

// --- Coverage ------------------------------------------------------------------

// True when the box of all points of `ways` overlaps the box of the track's
// points (with a margin of kCoverageMarginMetres): a map of another place
// gives false. False for an empty map or a track without points.
constexpr double kCoverageMarginMetres = 200;
bool mapOverlapsTrack(const std::vector<OsmWay>& ways, const Track& track);

// The status text after loading a map that does not cover the track: the
// loaded text (osmMapLoadedText) followed by " – " and the translation of
// "the map does not cover the track".
std::string mapNotCoveringText(const std::string& loadedText,
                               Translator translate = untranslated);

// --- Document waypoints --------------------------------------------------------

// One waypoint of the document: a one-point track that the GPX reader made
// from a <wpt> element.
struct DocumentWaypoint {
  double latitude = 0, longitude = 0;
  const std::string* name = nullptr;  // the point's name, not a copy
  size_t track = 0;                   // its index in the document
};
// The waypoints of `gpx` in document order.
std::vector<DocumentWaypoint> documentWaypoints(const Gpx& gpx);

// Marker radius in pixels.
constexpr double kWaypointMarkerRadius = 4.5;

// Draws every waypoint that projects into the canvas as a small marker and
// its name above it; names follow the map's label rules (halo, priority, no
// overlaps) among themselves. Returns the number of names drawn.
size_t drawDocumentWaypoints(cairo_t* cr, const std::vector<DocumentWaypoint>& waypoints,
                             const ViewProjector& projector, double zoom, double width,
                             double height);
