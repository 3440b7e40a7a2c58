// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/MapOverlays.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "translation.h"
#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"

namespace {

constexpr double kMetresPerDegree = 111320;  // of latitude, and of longitude at the equator
// The length of the ground step that groundAxes projects. metresPerCanvasPixel multiplies by the
// same constant to get back to metres, so both must use it.
constexpr double kAxisMetres = 1000;

// Falls back to the source text when there is no translator, or when the translation is null or
// not valid UTF-8, which would put the cairo context into an error state. The returned pointer
// isn't owned by the caller.
const char* tr(Translator translate, const char* text) {
  const char* translated = translate ? translate(text) : text;
  return translated && isValidUtf8(translated) ? translated : text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Scale bar and north arrow
// ---------------------------------------------------------------------------

GroundAxes groundAxes(const ViewProjector& projector) {
  // Measures at the centre of the bounds by projecting that point and two others, one step east
  // and one step north. The differences on the canvas carry the view's scale, rotation and tilt
  // together.
  const ProjectionBounds& b = projector.bounds();
  const double lat = (b.minLat + b.maxLat) / 2, lon = (b.minLon + b.maxLon) / 2;
  const double ground = projector.groundElevation();
  // The lower limit keeps the division below finite at the poles.
  const double cosLat = std::max(1e-6, std::cos(lat * M_PI / 180));
  double cx, cy, ex, ey, nx, ny;
  projector.project(lat, lon, ground, cx, cy, false);
  // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees, 1000 m east is
  // 1000 / (111320 x 0.5), about 0.018 degrees, twice the step north.
  projector.project(lat, lon + kAxisMetres / (kMetresPerDegree * cosLat), ground, ex, ey, false);
  projector.project(lat + kAxisMetres / kMetresPerDegree, lon, ground, nx, ny, false);
  return {ex - cx, ey - cy, nx - cx, ny - cy};
}

// With east at (100, 0) and north at (0, -100), det is -10000, u is 0.01 and v is 0, so one pixel
// covers 0.01 x 1000 = 10 m.
double metresPerCanvasPixel(const GroundAxes& a) {
  // Solve u x east + v x north = (1, 0) pixel: the ground step (u, v), in
  // units of kAxisMetres, that moves one pixel to the right.
  const double det = a.eastX * a.northY - a.northX * a.eastY;
  // The determinant vanishes when both axes fall on one line of the canvas or shrink to a point.
  // The 0 returned then means no scale, and scaleBarFor draws no bar for it.
  if (!std::isfinite(det) || std::abs(det) < 1e-9) return 0;
  const double u = a.northY / det, v = -a.eastY / det;
  const double metres = std::hypot(u, v) * kAxisMetres;
  return std::isfinite(metres) ? metres : 0;
}

// Takes the longest length of 1, 2 or 5 times a power of ten that fits. At 3 m per pixel and 120
// pixels the limit is 360 m: the power is 100, 500 is too long, and 200 m gives a bar of about 67
// pixels. The bar always fills at least about 40 percent of the room.
ScaleBar scaleBarFor(double metresPerPixel, double maxPixels) {
  ScaleBar bar;
  // The negated comparisons also catch NaN, which would pass a plain test for zero or less.
  if (!(metresPerPixel > 0) || !std::isfinite(metresPerPixel) || !(maxPixels > 0)) return bar;
  const double longest = metresPerPixel * maxPixels;
  if (longest < 1 || longest > 2e7) return bar;
  const double power = std::pow(10.0, std::floor(std::log10(longest)));
  double metres = power;
  // Tried from the longest down, so the first that fits is the best. The tiny tolerance lets a
  // length that fits exactly survive rounding.
  for (double step : {5.0, 2.0, 1.0}) {
    if (step * power <= longest * (1 + 1e-12)) {
      metres = step * power;
      break;
    }
  }
  bar.metres = metres;
  bar.pixels = metres / metresPerPixel;
  char text[32];
  // From 1000 m on, each possible length is a whole number of kilometres, so printing without
  // decimals loses nothing.
  if (metres >= 1000) {
    std::snprintf(text, sizeof text, "%.0f km", metres / 1000);
  } else {
    std::snprintf(text, sizeof text, "%.0f m", metres);
  }
  bar.text = text;
  return bar;
}

// The angle is in radians clockwise from up, as cairo_rotate turns on a canvas whose y grows
// downwards. North at (0, -100) gives 0; north at (100, 0) gives a quarter turn, pointing right.
double northArrowAngle(const GroundAxes& a) {
  // When north has no length on the canvas, as when looking straight along it, there is no
  // direction. The NaN tells drawScaleAndNorth to leave the arrow out.
  if (!(std::hypot(a.northX, a.northY) > 1e-9)) return std::numeric_limits<double>::quiet_NaN();
  // Canvas y grows downwards: up is (0, -1).
  return std::atan2(a.northX, -a.northY);
}

// For a canvas 800 wide the bar ends at 786 and the arrow's centre is at 624. The longest bar, 120
// pixels, starts at 666 and its background at 660, clear of the arrow's disc, which ends at 639.
OverlayPlace overlayPlace(double width, double height) {
  OverlayPlace place;
  place.scaleRight = width - 14;
  place.scaleBaseline = height - 14;
  // In the bottom band the fitted view leaves free, left of the longest
  // scale bar: flags, which stand above their points, never reach it.
  place.arrowX = std::max(30.0, width - 176);
  place.arrowY = height - 34;
  return place;
}

void drawScaleAndNorth(cairo_t* cr, const ViewProjector& projector, double width, double height,
                       Translator translate) {
  const GroundAxes axes = groundAxes(projector);
  const OverlayPlace place = overlayPlace(width, height);
  cairo_save(cr);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);

  // On a narrow canvas the bar gets a third of the width: 240 pixels allow 80, not 120.
  const ScaleBar bar = scaleBarFor(metresPerCanvasPixel(axes), std::min(120.0, width / 3));
  if (bar.ok()) {
    const double right = place.scaleRight, left = right - bar.pixels, base = place.scaleBaseline;
    cairo_text_extents_t extents;
    cairo_text_extents(cr, bar.text.c_str(), &extents);
    const double boxLeft = std::min(left, right - extents.x_advance) - 6;
    cairo_rectangle(cr, boxLeft, base - 22, right - boxLeft + 6, 28);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    cairo_fill(cr);
    // The bar: a line with end ticks, in two tones so it reads on any map.
    cairo_set_source_rgb(cr, 0.15, 0.16, 0.17);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, left, base - 5);
    cairo_line_to(cr, left, base);
    cairo_line_to(cr, right, base);
    cairo_line_to(cr, right, base - 5);
    cairo_stroke(cr);
    cairo_move_to(cr, (left + right) / 2 - extents.x_advance / 2, base - 8);
    cairo_show_text(cr, bar.text.c_str());
  }

  const double angle = northArrowAngle(axes);
  if (std::isfinite(angle)) {
    const double x = place.arrowX, y = place.arrowY, r = 15;
    cairo_new_path(cr);  // the bar's text left a current point
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    // Keeps the circle as the current path, so the outline below strokes the same shape.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.35, 0.37, 0.39, 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // A nested save limits the shift and rotation to the needle; the letter is placed afterwards
    // in plain canvas coordinates.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    // Needle: the north half red, the south half grey.
    cairo_move_to(cr, 0, -11);
    cairo_line_to(cr, 4.5, 0);
    cairo_line_to(cr, -4.5, 0);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.78, 0.18, 0.14);
    cairo_fill(cr);
    cairo_move_to(cr, 0, 11);
    cairo_line_to(cr, 4.5, 0);
    cairo_line_to(cr, -4.5, 0);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.55, 0.57, 0.59);
    cairo_fill(cr);
    cairo_restore(cr);
    // The letter stays upright, beside the needle's tip outside the disc.
    // TRANSLATORS: the letter on the north arrow, short for north.
    const char* letter = tr(translate, N_("N"));
    cairo_set_font_size(cr, 11);
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, letter, &extents);
    // Sine and minus cosine turn the angle back into a direction on the canvas, 23 pixels from the
    // centre. At angle 0 the letter's centre is right above the disc, at a quarter turn right
    // beside it.
    const double lx = x + std::sin(angle) * (r + 8), ly = y - std::cos(angle) * (r + 8);
    // Centres the ink box, not the advance, on that point. The bearing is subtracted because the
    // ink seldom starts exactly at the text's origin.
    const double tx = lx - extents.width / 2 - extents.x_bearing;
    const double ty = ly - extents.height / 2 - extents.y_bearing;
    cairo_move_to(cr, tx, ty);
    cairo_text_path(cr, letter);
    // The wide white stroke comes first and the dark fill over it, so the halo doesn't eat into
    // the letter.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_set_line_width(cr, 3);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, 0.15, 0.16, 0.17);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

// ---------------------------------------------------------------------------
// Legend
// ---------------------------------------------------------------------------

bool mapLegendVisible(LegendChoice choice, double canvasWidth, double canvasHeight) {
  // An explicit choice wins whatever the size; only Auto weighs the legend's box against the
  // canvas.
  if (choice != LegendChoice::Auto) return choice == LegendChoice::Shown;
  const MapLegendLayout layout = mapLegendLayout(canvasWidth, canvasHeight);
  const double canvas = canvasWidth * canvasHeight;
  // A canvas without area hides the legend.
  return canvas > 0 && layout.boxWidth * layout.boxHeight <= kLegendShareShown * canvas;
}

// ---------------------------------------------------------------------------
// Coverage
// ---------------------------------------------------------------------------

bool mapOverlapsTrack(const std::vector<OsmWay>& ways, const Track& track) {
  // The box starts inside out, so the first finite point sets all four sides. If south is still
  // above north afterwards, there was no usable point and nothing can overlap.
  double south = 90, north = -90, west = 180, east = -180;
  for (const OsmWay& way : ways) {
    for (const OsmWayPoint& p : way.points) {
      if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude)) continue;
      south = std::min<double>(south, p.latitude), north = std::max<double>(north, p.latitude);
      west = std::min<double>(west, p.longitude), east = std::max<double>(east, p.longitude);
    }
  }
  if (south > north) return false;
  double tSouth = 90, tNorth = -90, tWest = 180, tEast = -180;
  for (size_t i = 0; i < track.getWayPointCount(); ++i) {
    const WayPoint* p = track.getWayPoint(static_cast<long>(i));
    const double lat = p->getLatitude(), lon = p->getLongitude();
    if (!std::isfinite(lat) || !std::isfinite(lon)) continue;
    tSouth = std::min(tSouth, lat), tNorth = std::max(tNorth, lat);
    tWest = std::min(tWest, lon), tEast = std::max(tEast, lon);
  }
  if (tSouth > tNorth) return false;
  // The margin is a distance on the ground, so in degrees of longitude it must be wider: at 60
  // degrees it is twice the latitude margin. The track's latitude farthest from the equator is
  // used, which gives the widest margin, and the cap at 89 degrees keeps it finite at the poles.
  const double latMargin = kCoverageMarginMetres / kMetresPerDegree;
  const double cosLat =
      std::max(0.01, std::cos(std::min(89.0, std::max(std::abs(tSouth), std::abs(tNorth))) * M_PI / 180));
  const double lonMargin = latMargin / cosLat;
  // Compares bounding boxes, not the ways themselves, so a track through an empty patch within the
  // map's box counts as overlapping. Boxes that just touch count too.
  return south <= tNorth + latMargin && north >= tSouth - latMargin &&
         west <= tEast + lonMargin && east >= tWest - lonMargin;
}

std::string mapNotCoveringText(const std::string& loadedText, Translator translate) {
  return loadedText + " \u2013 " + tr(translate, N_("the map does not cover the track"));
}

// ---------------------------------------------------------------------------
// Document waypoints
// ---------------------------------------------------------------------------

std::vector<DocumentWaypoint> documentWaypoints(const Gpx& gpx) {
  std::vector<DocumentWaypoint> waypoints;
  for (size_t i = 0; i < gpx.getTrackCount(); ++i) {
    const Track* track = gpx.getTrack(static_cast<long>(i));
    // The reader makes every <wpt> a track of its own named "WP: " + name.
    if (!track || track->getWayPointCount() != 1 || track->getTrackName().rfind("WP: ", 0) != 0)
      continue;
    const WayPoint* point = track->getWayPoint(0);
    if (!std::isfinite(point->getLatitude()) || !std::isfinite(point->getLongitude())) continue;
    // The name is a pointer to the string held by the document, not a copy, so the list must not
    // outlive the document or a change to its waypoints. The index is the track's place in the
    // document, not in this list.
    waypoints.push_back({point->getLatitude(), point->getLongitude(), &point->getName(), i});
  }
  return waypoints;
}

size_t drawDocumentWaypoints(cairo_t* cr, const std::vector<DocumentWaypoint>& waypoints,
                             const ViewProjector& projector, double zoom, double width,
                             double height) {
  // Names are gathered while the markers are drawn and placed afterwards in one go, so they can be
  // weighed against each other and no later marker covers a name.
  std::vector<MapLabelCandidate> names;
  cairo_save(cr);
  cairo_set_line_width(cr, 1.5);
  for (const DocumentWaypoint& w : waypoints) {
    double x, y;
    // Points that don't project, or lie more than 10 pixels outside, get neither marker nor name.
    // The allowance keeps pins that are cut by the edge: on a canvas 800 wide, x = 805 is still
    // drawn and 811 is not.
    projector.project(w.latitude, w.longitude, projector.groundElevation(), x, y, true);
    if (!std::isfinite(x) || !std::isfinite(y) || x < -10 || y < -10 || x > width + 10 ||
        y > height + 10) {
      continue;
    }
    // A small pin: a purple disc on a white ring, far from the track's blue.
    cairo_new_path(cr);
    cairo_arc(cr, x, y, kWaypointMarkerRadius, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 0.52, 0.16, 0.56);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_stroke(cr);
    // The label is anchored 13 pixels above the marker's centre, to stay clear of the disc. A
    // waypoint without a name still has its marker.
    if (w.name && !w.name->empty()) names.push_back({w.name, x, y - 13, 0, 0});
  }
  cairo_new_path(cr);
  // Names above their markers; the map's rules decide between those that
  // would overlap (the earlier one in the document stays).
  const std::vector<MapPlacedLabel> placed = placeMapLabels(cr, names, zoom, width, height);
  drawPlacedMapLabels(cr, placed, zoom);
  cairo_restore(cr);
  // Counts the names that found room, not the markers drawn.
  return placed.size();
}
