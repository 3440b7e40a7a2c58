// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of a track over its map as the canvas shows it: the painter's
// layers, the map, scale bar, north arrow and the map's credit, composed in
// one place for the window's canvas and for pictures written to files.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "translation.h"
#include "map/MapOverlays.h"
#include "map/OsmMap.h"
#include "view/TrackPainter.h"

class Gpx;
class Track;
class ViewProjector;

// The map data's licence asks for its credit wherever the map is shown: a
// small line in the canvas's top-right corner (the legend takes the lower
// left), the translation of "© OpenStreetMap contributors", or `credit` when
// it is not empty (a tile source's attribution, untranslated).
void drawMapCredit(cairo_t* cr, double width, Translator translate = untranslated,
                   const std::string& credit = std::string());

// Places the legend and the colour scale of `scene` on a `width` x `height`
// canvas in corners its track leaves free (TrackPainter::planOverlayCorners),
// and decides whether the legend is shown: by the user's `choice`, and with no
// choice yet only when the canvas is large enough (mapLegendVisible) and a
// corner is free for it. Sets the scene's showLegend, legendCorner and
// scaleCorner.
void placeCanvasOverlays(TrackPainter& painter, TrackScene& scene, int width, int height,
                         LegendChoice choice);

// Paints the canvas of `scene` (TrackPainter::drawCanvas with `map` under the
// track), then, for a drawable track, scale bar and north arrow for
// `projector` (null: none), the map's credit when the scene shows the map,
// and over everything the legend when the scene shows the map and its
// legend, in the scene's corner. Returns whether the scene's track was
// drawable.
bool drawTrackPicture(cairo_t* cr, int width, int height, TrackPainter& painter,
                      const TrackScene& scene, const MapPainter& map,
                      const ViewProjector* projector, Translator translate = untranslated);

// What a picture of a track written to a file shows besides its view.
struct TrackPictureOptions {
  ViewState view;                         // the reset view by default
  cairo_surface_t* flagStart = nullptr;   // not owned; null: no flag
  cairo_surface_t* flagFinish = nullptr;
  // The document whose waypoints are drawn on the map as the canvas's
  // "Places" draws them (null: none), and the legend's choice as the canvas
  // makes it (by the picture's size until chosen).
  const Gpx* places = nullptr;
  LegendChoice legend = LegendChoice::Auto;
  Translator translate = untranslated;
  unsigned threads = 0;                   // band threads of the map; 0: mapDrawingThreads()
};

// The scene of the canvas for `track` on a `width` x `height` picture (one
// colour, no markers, no cursor), the map shown when `ways` has any.
TrackScene trackPictureScene(const Track& track, const std::vector<OsmWay>& ways, int width,
                             int height, const TrackPictureOptions& options);

// Draws the canvas of `scene` (the window's, or trackPictureScene's) on a
// `width` x `height` picture onto `cr` with a painter of its own: the map of
// `ways` when the scene shows it, `places` when it shows them, the legend (as
// `legend` chooses, in a corner the track leaves free at this size),
// the scene's track layers, scale bar, north arrow and credit, as the canvas
// draws them. The map is drawn as renderTrackPicture says. False, drawing only
// the background, for a scene without a drawable track.
bool renderTrackScene(cairo_t* cr, int width, int height, TrackScene scene, LegendChoice legend,
                      const std::vector<OsmWay>& ways,
                      const std::vector<DocumentWaypoint>& places, Translator translate,
                      unsigned threads = 0);

// Draws the whole `width` x `height` picture of `track` over `ways` onto `cr`
// with the window's painter and map renderer: the map, the places and the
// legend in the canvas's order under the track. On an image surface the map is
// drawn in row bands on several threads as the canvas's map picture is; on
// any other surface (SVG, PDF) the ways and labels are drawn as paths and
// text. False, drawing only the background, for a track without points.
bool renderTrackPicture(cairo_t* cr, int width, int height, const Track& track,
                        const std::vector<OsmWay>& ways, const TrackPictureOptions& options);
