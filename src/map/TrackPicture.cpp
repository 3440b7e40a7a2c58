// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/TrackPicture.h"

#include <cstring>
#include <vector>

#include "gpx/Track.h"
#include "map/MapCache.h"
#include "map/MapOverlays.h"
#include "map/MapRenderer.h"
#include "view/ViewProjection.h"

// Composes a track's picture from a scene in a fixed order, each layer over the one before. For a
// file, renderTrackPicture builds the scene with trackPictureScene and hands it to
// renderTrackScene, which first lets placeCanvasOverlays settle the corners and then calls
// drawTrackPicture with a callback that paints map and places. One projector serves the map, the
// places and the scale bar, so they agree on position and scale. The credit is measured first, so
// that its text ends 8 units from the right edge on a pale box.
void drawMapCredit(cairo_t* cr, double width, Translator translate,
                   const std::string& tileCredit) {
  const char* credit =
      tileCredit.empty() ? translate("© OpenStreetMap contributors") : tileCredit.c_str();
  cairo_save(cr);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, credit, &extents);
  const double x = width - extents.x_advance - 8;
  const double baseline = 15;
  cairo_rectangle(cr, x - 4, baseline - 11, extents.x_advance + 8, 15);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.25, 0.27, 0.29);
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, credit);
  cairo_restore(cr);
}

bool drawTrackPicture(cairo_t* cr, int width, int height, TrackPainter& painter,
                      const TrackScene& scene, const MapPainter& map,
                      const ViewProjector* projector, Translator translate) {
  // The overlays depend on this result, so a scene without a drawable track gets none of them. The
  // scene's legend fields are taken as they stand; placeCanvasOverlays has to set them beforehand.
  const bool drawable = painter.drawCanvas(cr, width, height, scene, map);
  if (drawable && projector) drawScaleAndNorth(cr, *projector, width, height, translate);
  if (drawable && scene.showMap) drawMapCredit(cr, width, translate, scene.mapCredit);
  if (drawable && scene.showMap && scene.showLegend)
    renderMapLegend(cr, width, height, translate, scene.legendCorner);
  return drawable;
}

void placeCanvasOverlays(TrackPainter& painter, TrackScene& scene, int width, int height,
                         LegendChoice choice) {
  // Clears the corners of an earlier placement, so the early return below leaves both at None.
  scene.legendCorner = scene.scaleCorner = CanvasCorner::None;
  if (!scene.track || scene.track->getWayPointCount() == 0) {
    scene.showLegend = choice == LegendChoice::Shown ||
                       (choice == LegendChoice::Auto && mapLegendVisible(choice, width, height));
    return;
  }
  // The legend explains the map, so no corner is sought for it when the map is off.
  const bool wanted = scene.showMap && (choice == LegendChoice::Shown ||
                                        (choice == LegendChoice::Auto &&
                                         mapLegendVisible(choice, width, height)));
  // What else stands on the canvas: the credit's line at the top right, the
  // north arrow and the longest scale bar at the bottom right.
  const OverlayPlace place = overlayPlace(width, height);
  // Boxes are x, y, width, height. The arrow's is centred on its position; the bar's runs from 138
  // left of its right end to 6 beyond it, and from 22 above its baseline to 6 below.
  std::vector<CanvasBox> taken = {
      {place.arrowX - 30, place.arrowY - 30, 60, 60},
      {place.scaleRight - 138, place.scaleBaseline - 22, 144, 28}};
  // On a canvas 800 wide this covers x 580 to 800; the credit's own box spans y 4 to 19, within
  // the 22 reserved.
  if (scene.showMap) taken.push_back({width - 220.0, 0, 220, 22});
  CornerPlan plan;
  if (wanted) {
    const MapLegendLayout legend = mapLegendLayout(width, height);
    plan = painter.planOverlayCorners(scene, width, height, legend.boxWidth, legend.boxHeight,
                                      taken);
  }
  // A legend that finds no free corner waits for the user; the colour scale
  // then takes its own best corner.
  if (!wanted || (choice == LegendChoice::Auto && plan.legend == CanvasCorner::None))
    plan.scale = painter.planOverlayCorners(scene, width, height, 0, 0, taken).scale;
  // An explicit Shown holds even when no corner was found or the map is off; in the latter case
  // drawTrackPicture still leaves the legend out. Auto needs both enough room and a free corner.
  scene.showLegend = choice == LegendChoice::Shown ||
                     (wanted && plan.legend != CanvasCorner::None);
  scene.legendCorner = plan.legend;
  scene.scaleCorner = plan.scale;
}

TrackScene trackPictureScene(const Track& track, const std::vector<OsmWay>& ways, int width,
                             int height, const TrackPictureOptions& options) {
  TrackScene scene;
  if (track.getWayPointCount() == 0) return scene;
  // The scene keeps only a pointer, so the track must outlive it.
  scene.track = &track;
  scene.points = track.getWayPointCount();
  scene.bounds = trackProjectionBounds(track);
  scene.view = options.view;
  scene.showMap = !ways.empty();
  scene.showPlaces = options.places != nullptr;
  scene.flagStart = options.flagStart;
  scene.flagFinish = options.flagFinish;
  // A first answer from the size alone; placeCanvasOverlays replaces it once the track's free
  // corners are known.
  scene.showLegend = mapLegendVisible(options.legend, width, height);
  return scene;
}

namespace {

// The map of the picture: on an image surface drawn in bands into a picture
// of the canvas's size and painted over the grid, as the canvas paints its
// map picture; on any other surface drawn straight onto it.
void drawPictureMap(cairo_t* cr, int width, int height, const std::vector<OsmWay>& ways,
                    const ViewProjector& projector, double zoom, unsigned threads) {
  if (cairo_surface_get_type(cairo_get_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE) {
    cairo_save(cr);
    renderMapGeometry(cr, ways, projector, zoom);
    renderMapLabels(cr, ways, projector, zoom);
    cairo_restore(cr);
    return;
  }
  // Cairo returns a surface object even on failure, so the status is tested and the destroy below
  // runs in both cases. Without a usable picture the map is left out and the other layers are
  // still drawn.
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS) {
    renderMapInBands(picture, 0, 0, ways, projector, zoom, threads);
    cairo_save(cr);
    // The offset is in user space, so a translation set on `cr`, as for a picture placed on a
    // page, moves the map along with the rest.
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  cairo_surface_destroy(picture);
}

}  // namespace

bool renderTrackScene(cairo_t* cr, int width, int height, TrackScene scene, LegendChoice legend,
                      const std::vector<OsmWay>& ways,
                      const std::vector<DocumentWaypoint>& places, Translator translate,
                      unsigned threads) {
  TrackPainter painter;
  // Drawn once: the line's simplifications would not pay for their making, and
  // the line through every point is the picture they stand for.
  painter.useLineLevels(false);
  // Leaves before the projector is built, since its ground elevation is read from the track.
  if (!scene.track || scene.track->getWayPointCount() == 0)
    return painter.drawCanvas(cr, width, height, scene);
  // Works on this function's own copy of the scene, so the caller's corners and legend flag stay
  // as they were.
  placeCanvasOverlays(painter, scene, width, height, legend);
  const ViewProjector projector(scene.view, scene.bounds, width, height,
                                trackGroundElevation(*scene.track));
  const unsigned bands = threads ? threads : mapDrawingThreads();
  // Captures by reference, which holds because the callback is used within this call. Places come
  // after the map so that its ways do not cover them.
  const MapPainter map = [&](cairo_t* target) {
    if (scene.showMap) drawPictureMap(target, width, height, ways, projector, scene.view.zoom, bands);
    if (scene.showPlaces)
      drawDocumentWaypoints(target, places, projector, scene.view.zoom, width, height);
  };
  return drawTrackPicture(cr, width, height, painter, scene, map, &projector, translate);
}

bool renderTrackPicture(cairo_t* cr, int width, int height, const Track& track,
                        const std::vector<OsmWay>& ways, const TrackPictureOptions& options) {
  const TrackScene scene = trackPictureScene(track, ways, width, height, options);
  // Without a document the list is empty, matching showPlaces, which trackPictureScene derives
  // from the same pointer.
  const std::vector<DocumentWaypoint> places =
      options.places ? documentWaypoints(*options.places) : std::vector<DocumentWaypoint>{};
  return renderTrackScene(cr, width, height, scene, options.legend, ways, places,
                          options.translate, options.threads);
}
