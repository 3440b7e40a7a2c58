// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing of the OpenStreetMap background: the ways in drawing order, their
// name labels, and the legend box. Everything draws into a cairo context in
// canvas coordinates; the cached picture that the viewer paints every frame is
// built from these passes by MapCache.
#pragma once

#include <cairo.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "translation.h"
#include "view/CanvasCorners.h"
#include "map/OsmMap.h"
#include "view/ViewProjection.h"

// --- Geometry ---------------------------------------------------------------

// The first sort key of the drawing order: layer x 3, minus 1 for a tunnel,
// else plus 1 for a bridge (a way marked both counts as a tunnel).
int mapDrawingLevel(const OsmWay& way);

// Pointers to all ways, sorted stably by drawing level and then by
// osmRenderOrder, both ascending; equal keys keep map order. No way is copied.
std::vector<const OsmWay*> sortMapWaysForDrawing(const std::vector<OsmWay>& ways);

// Strokes and fills every way that the zoom shows, in drawing order: areas
// (closed ways of area classes) filled and outlined, lines with their dashes,
// bridge casings and the paler tunnels. Points are projected with `projector`
// (pan included); `zoom` is the view zoom it was built with. The context's
// state is restored afterwards.
void renderMapGeometry(cairo_t* cr, const std::vector<OsmWay>& ways, const ViewProjector& projector,
                       double zoom);

// The same pass into an image surface, in horizontal bands drawn by up to
// `threads` threads at once (the calling thread included); returns when all
// are done. Canvas point (0, 0) lies at pixel (originX, originY) of `image`.
// The pixels are those of renderMapGeometry on a context of the whole image
// (every band draws the ways that reach into it, in the same order). When
// `cancelled` is given and turns true, the bands not yet begun are left
// undrawn (the picture is then incomplete and meant to be thrown away).
void renderMapGeometryInBands(cairo_surface_t* image, double originX, double originY,
                              const std::vector<OsmWay>& ways, const ViewProjector& projector,
                              double zoom, unsigned threads,
                              const std::atomic<bool>* cancelled = nullptr);

// --- Labels -----------------------------------------------------------------

// A label that may be placed: its text (the way's name, not a copy), its anchor
// in canvas pixels, its priority (osmLabelPriority, lower first) and the angle
// of its baseline (radians, clockwise on the canvas, within (-pi/2, pi/2] so
// that no text stands upside down; 0 is horizontal).
struct MapLabelCandidate {
  const std::string* text = nullptr;
  double x = 0;
  double y = 0;
  int priority = 0;
  double angle = 0;
};

// Pixels between the repeats of a name along a long way.
constexpr double kMapLabelSpacing = 400;

// The padded box of a placed label, canvas pixels.
struct MapLabelBox {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// A placed label: where its text path starts (baseline origin, in the frame
// turned by `angle` about the anchor (x, y)) and its box, which holds the
// turned text.
struct MapPlacedLabel {
  const std::string* text = nullptr;
  double textX = 0;
  double textY = 0;
  MapLabelBox box;
  double x = 0, y = 0;  // the anchor
  double angle = 0;     // as in the candidate
  // Half the padded ink box's width and height along and across the
  // baseline: the turned box that decides overlaps between turned labels.
  double halfWidth = 0, halfHeight = 0;
};

// True when the padded boxes of two placed labels overlap (touching edges do
// not): their upright boxes for two upright labels, else the turned boxes.
bool mapLabelsOverlap(const MapPlacedLabel& a, const MapPlacedLabel& b);

// The label candidates of a map in map order, before sorting: named ways whose
// class and the zoom allow a label. An area (and a closed line) is anchored
// horizontally at the average of its points (without the closing repeat). A
// line gets round(length / kMapLabelSpacing) (at least one) anchors evenly
// spread along its projected length, kept only where they fall within the
// cache area (-W..2W x -H..2H, 256 pixels of slack), each turned along the
// way there (the chord over 40 pixels either side). Ways with a point that
// does not project to finite coordinates are left out.
std::vector<MapLabelCandidate> collectMapLabelCandidates(const std::vector<OsmWay>& ways,
                                                         const ViewProjector& projector,
                                                         double zoom);

// Places candidates: sorted stably by priority, those far outside the cache
// area (-W..2W x -H..2H, 256 pixels of slack) dropped, then each in turn kept
// unless its box overlaps a box already kept (found through a grid of 64-pixel
// cells). The box of a turned label is the upright box around its turned
// padded ink box; two labels overlap as mapLabelsOverlap says. Texts are measured on `cr` with the label font; `cr` keeps its state.
// Labels whose text is not valid UTF-8 are dropped (cairo would refuse them).
std::vector<MapPlacedLabel> placeMapLabels(cairo_t* cr, std::vector<MapLabelCandidate> candidates,
                                           double zoom, double canvasWidth, double canvasHeight);

// Draws placed labels in order: white halo, dark text. `cr` keeps its state.
void drawPlacedMapLabels(cairo_t* cr, const std::vector<MapPlacedLabel>& placed, double zoom);

// Collects, places and draws the labels of a map: white halo, dark text.
// Returns the placed labels in drawing order.
std::vector<MapPlacedLabel> renderMapLabels(cairo_t* cr, const std::vector<OsmWay>& ways,
                                            const ViewProjector& projector, double zoom);

// The placed labels of a map with their outlines (halo and ink path), made
// once on one thread and drawn by any number of threads. The outlines are in
// canvas coordinates, exactly the paths drawPlacedMapLabels makes for a
// context translated by the layer's origin, so that drawing them gives the
// same pixels.
struct MapLabelLayer {
  struct PathDeleter {
    void operator()(cairo_path_t* path) const { cairo_path_destroy(path); }
  };
  std::vector<MapPlacedLabel> placed;  // in drawing order
  std::vector<std::unique_ptr<cairo_path_t, PathDeleter>> outlines;  // one per placed label
  double originX = 0, originY = 0;  // the translation the outlines were made under
};

// Collects and places the labels of a map (as renderMapLabels does) and makes
// their outlines under a translation by (originX, originY), for an image of
// imageWidth x imageHeight pixels where canvas point (0, 0) lies at that
// pixel (cairo leaves out of a text path the glyphs that fall outside the
// surface, so the size must be the image's). Draws on a blank surface of its
// own, so it may run while the geometry is drawn into the image. Stops early,
// with no labels placed or fewer outlines than labels, when `cancelled` turns
// true.
MapLabelLayer prepareMapLabels(const std::vector<OsmWay>& ways, const ViewProjector& projector,
                               double zoom, int imageWidth, int imageHeight, double originX,
                               double originY, const std::atomic<bool>* cancelled = nullptr);

// Draws a prepared layer into an image surface (canvas point (0, 0) at the
// layer's origin) in horizontal bands on up to `threads` threads like
// renderMapGeometryInBands; a label that crosses a band edge is drawn in both
// bands, each clipped to its rows. The pixels are those of drawPlacedMapLabels
// over the whole image.
void drawMapLabelLayerInBands(cairo_surface_t* image, const MapLabelLayer& layer, double zoom,
                              unsigned threads, const std::atomic<bool>* cancelled = nullptr);

// The whole map, geometry and labels, into an image surface: the pixels of
// renderMapGeometryInBands followed by renderMapLabelsInBands. The labels are
// prepared on a thread of their own while the geometry is drawn in bands, then
// drawn in bands of their own; the same threads take both kinds of band, a
// label band as soon as the geometry of its rows is drawn.
void renderMapInBands(cairo_surface_t* image, double originX, double originY,
                      const std::vector<OsmWay>& ways, const ViewProjector& projector, double zoom,
                      unsigned threads, const std::atomic<bool>* cancelled = nullptr);

// prepareMapLabels, then drawMapLabelLayerInBands; returns the placed labels.
std::vector<MapPlacedLabel> renderMapLabelsInBands(cairo_surface_t* image, double originX,
                                                   double originY, const std::vector<OsmWay>& ways,
                                                   const ViewProjector& projector, double zoom,
                                                   unsigned threads);

// The label font scale: pow(zoom, 0.1) clamped into [0.9, 1.2].
double mapLabelScale(double zoom);

// --- Legend -----------------------------------------------------------------

// Where the legend box and its ten entries go on a canvas of the given size.
struct MapLegendLayout {
  int columns = 2;  // 2 when the canvas is at least 320 pixels wide, else 1
  int rows = 5;     // 5 or 10
  double boxLeft = 0, boxTop = 0, boxWidth = 0, boxHeight = 0;
  struct Entry {
    double swatchX = 0, swatchY = 0;  // top-left corner of the 13 x 7 swatch
    double textX = 0, textY = 0;      // baseline origin of the entry text
  };
  std::array<Entry, 10> entries{};
};

// The box stands in `corner` (cornerBox; None: the lower left).
MapLegendLayout mapLegendLayout(double canvasWidth, double canvasHeight,
                                CanvasCorner corner = CanvasCorner::BottomLeft);

// Draws the legend box in `corner` (by default the lower-left one); entry
// texts go through `translate` (a translation that is not valid UTF-8 falls
// back to the English text). The context's state is restored afterwards.
void renderMapLegend(cairo_t* cr, double canvasWidth, double canvasHeight,
                     Translator translate = untranslated,
                     CanvasCorner corner = CanvasCorner::BottomLeft);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points beyond U+10FFFF), the form cairo's text functions accept.
bool isValidUtf8(const std::string& text);
