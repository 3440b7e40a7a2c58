// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/ViewLogic.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "view/NavigationLogic.h"
#include "gpx/Track.h"
#include "view/TrackPainter.h"
#include "view/TrackProjection.h"
#include "view/gpsmath.h"
#include "gpx/WayPoint.h"

namespace ViewLogic {

// Computes changes to a ViewState's zoom, pan and angles, and maps canvas positions back to places
// and track points. Both zoom operations pass through clampZoom, so the limits hold for either.
// Centring projects a position without pan and then sets the pan from it, while picking compares
// positions with the pan included. Nothing is kept between calls: the results go into the view,
// the reference parameters or the return value.
double clampZoom(double zoom) { return std::clamp(zoom, kMinZoom, kMaxZoom); }

long zoomPercent(double zoom) { return std::lround(zoom * 100); }

void zoomBy(ViewState& view, double factor) { view.zoom = clampZoom(view.zoom * factor); }

void zoomAt(ViewState& view, double factor, double canvasX, double canvasY, double canvasWidth,
            double canvasHeight) {
  const double oldZoom = view.zoom;
  const double newZoom = clampZoom(oldZoom * factor);
  // The factor that really took effect: from zoom 40, a factor of 2 stops at 50 and applies 1.25.
  // Using the raw factor for the pan would let the point slip at a limit.
  const double applied = newZoom / oldZoom;
  const double dx = canvasX - canvasWidth / 2;
  const double dy = canvasY - canvasHeight / 2;
  // The point's offset from the drawn centre grows by the applied factor and the pan makes up for
  // it. With dx = 200, no pan and a doubled zoom, panX becomes 200 - 200 * 2 = -200.
  view.panX = dx - (dx - view.panX) * applied;
  view.panY = dy - (dy - view.panY) * applied;
  view.zoom = newZoom;
}

void resetView(ViewState& view) { view = ViewState(); }

void centerOn(ViewState& view, double x, double y, double canvasWidth, double canvasHeight) {
  // Replaces the old pan instead of adding to it, so x and y must not contain it.
  view.panX = canvasWidth / 2 - x;
  view.panY = canvasHeight / 2 - y;
}

bool centerOnCursor(ViewState& view, const TrackProjection& projection, int cursor,
                    bool freeCursorMode, double freeLatitude, double freeLongitude) {
  if (cursor < 0) return false;
  double x = 0, y = 0;
  if (freeCursorMode) {
    projection.project(freeLatitude, freeLongitude, projection.groundElevation(), x, y, false);
  } else {
    if (static_cast<size_t>(cursor) >= projection.track().getWayPointCount()) return false;
    projection.project(static_cast<size_t>(cursor), x, y, false);
  }
  const ViewProjector& p = projection.projector();
  centerOn(view, x, y, p.width(), p.height());
  return true;
}

double followDirectionRotation(const Track* track, int cursor, bool enabled,
                               const ProjectionBounds* bounds) {
  if (!enabled || !track || track->getWayPointCount() < 2) return 0;
  // The check for two points has to come first, since clamp needs its upper bound, count - 2, to
  // be no less than 0.
  const long a = std::clamp(static_cast<long>(cursor), 0L,
                            static_cast<long>(track->getWayPointCount()) - 2);
  const WayPoint* p = track->getWayPoint(a);
  const WayPoint* q = track->getWayPoint(a + 1);
  // East as the canvas shows it: shortened like the projection's longitude.
  const double dx = gpsmath::wrapLongitude(q->getLongitude() - p->getLongitude()) *
                    eastScaleOf(bounds ? *bounds : trackProjectionBounds(*track));
  const double dy = -(q->getLatitude() - p->getLatitude());
  // On a canvas with y downwards, straight up is -90 degrees. A segment due north already has that
  // angle and gives 0; one due east has angle 0 and gives a quarter turn back.
  return -gpsmath::kPi / 2 - std::atan2(dy, dx);
}

bool freeCursorPosition(const Track& track, const ViewState& view, double canvasWidth,
                        double canvasHeight, double localX, double localY, double& latitude,
                        double& longitude, const ProjectionBounds* bounds) {
  if (track.getWayPointCount() == 0) return false;
  // The scale is the projection's own, so that the inverse matches exactly.
  const ViewProjector flat(view, bounds ? *bounds : trackProjectionBounds(track), canvasWidth,
                           canvasHeight, 0);
  const double x = localX - view.panX - canvasWidth / 2;
  const double y = localY - view.panY - canvasHeight / 2;
  longitude = gpsmath::wrapLongitude(x / flat.eastScale() + flat.centerLongitude());
  // Subtracted because latitude grows upwards and canvas y downwards.
  latitude = flat.centerLatitude() - y / flat.scale();
  return true;
}

int nearestPointIndex(const TrackProjection& projection, double localX, double localY) {
  const Track& track = projection.track();
  const size_t count = track.getWayPointCount();
  double best = 1e100;
  size_t index = 0;
  for (size_t i = 0; i < count; ++i) {
    double x = 0, y = 0;
    projection.project(i, x, y, true);
    const double d = (x - localX) * (x - localX) + (y - localY) * (y - localY);
    // Squared distances order the points as true ones would. The strict test keeps the first of
    // equal points, and NaN fails it.
    if (d < best) {
      best = d;
      index = i;
    }
  }
  return static_cast<int>(index);
}

int statisticsPointIndex(size_t pointCount, double localX, double graphWidth) {
  return TrackGraph::sampleAt(pointCount, localX, TrackGraph::plotArea(graphWidth, 1));
}

int lastWaypoint(const Track* track) {
  if (!track) return -1;
  const size_t count = track->getWayPointCount();
  // Testing for 0 first keeps the unsigned count - 1 from wrapping round.
  return count == 0 ? 0 : static_cast<int>(count - 1);
}

bool applyPerspectivePreset(ViewState& view, int preset) {
  static const int kAngleZ[] = {0, 180, 90, 0, 270};
  // The check guards the table, which has no entry for kPerspectiveCustom.
  if (preset < kPerspectiveReset || preset > kPerspectiveWest) return false;
  view.angleX = 0;
  view.angleY = 0;
  view.angleZ = kAngleZ[preset];
  return true;
}

void rotateAngle(int& angle, int delta) {
  // Normalizing both parts first keeps the sum small: 350 turned by -20 is 350 + 340 = 690, which
  // becomes 330.
  angle = NavigationLogic::normalizeAngle(NavigationLogic::normalizeAngle(angle) +
                                          NavigationLogic::normalizeAngle(delta));
}

bool applyAngleTexts(ViewState& view, const std::string& x, const std::string& y,
                     const std::string& z) {
  try {
    // A parse failure throws and nothing is rolled back: with "10", "x", "30" only angleX changes.
    view.angleX = NavigationLogic::parseAngle(x);
    view.angleY = NavigationLogic::parseAngle(y);
    view.angleZ = NavigationLogic::parseAngle(z);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool isAngleFieldCharacter(char c) { return (c >= '0' && c <= '9') || c == '-'; }

std::string angleFieldText(const std::string& text) {
  std::string kept;
  for (char c : text) {
    // The minus is judged by what was kept so far, not by its place in the input, so "ab-5" gives
    // "-5".
    if (isAngleFieldCharacter(c) && (c != '-' || kept.empty())) kept += c;
  }
  return kept;
}

}  // namespace ViewLogic
