// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's elevation model: its folder, the option of heights from it for
// every point, and what a reading took from it in the status line.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <algorithm>
#include <cmath>
#include <thread>

#include "GuiEngine.h"
#include "GuiLabel.h"
#include "app/Locale.h"
#include "app/TarnvikEngine.h"
#include "dem/ElevationModel.h"
#include "dem/HillShade.h"
#include "gpx/Track.h"
#include "view/ViewProjection.h"

namespace fs = std::filesystem;

namespace {

// The most tiles a view's shading reads, and the largest picture it makes.
constexpr size_t kMostShadeTiles = 16;
constexpr int kLargestShadeSide = 2048;

// The ground plane of a view as an affine map: canvas position of the
// longitude and latitude (lon, lat) = origin + lon * east + lat * north,
// counted from the view's centre.
struct GroundMap {
  double x0 = 0, y0 = 0;    // the centre's canvas position
  double ex = 0, ey = 0;    // canvas pixels per degree of longitude
  double nx = 0, ny = 0;    // canvas pixels per degree of latitude
  double lat0 = 0, lon0 = 0;
};

GroundMap groundMapOf(const ViewProjector& projector) {
  GroundMap map;
  map.lat0 = projector.centerLatitude();
  map.lon0 = projector.centerLongitude();
  const double ground = projector.groundElevation();
  double xe = 0, ye = 0, xn = 0, yn = 0;
  projector.project(map.lat0, map.lon0, ground, map.x0, map.y0);
  projector.project(map.lat0, map.lon0 + 0.01, ground, xe, ye);
  projector.project(map.lat0 + 0.01, map.lon0, ground, xn, yn);
  map.ex = (xe - map.x0) / 0.01, map.ey = (ye - map.y0) / 0.01;
  map.nx = (xn - map.x0) / 0.01, map.ny = (yn - map.y0) / 0.01;
  return map;
}

}  // namespace

void TarnvikEngine::useElevationFolder(const std::string& folder,
                                       const std::string& settingsFolder) {
  mState.elevation.given = folder;
  mState.elevation.settingsFolder = settingsFolder;
  std::string chosen = folder;
  if (chosen.empty()) chosen = settingsFolder;
  if (chosen.empty()) chosen = defaultElevationFolder();
  mState.elevation.folder = chosen;
  mState.elevation.problemsShown = 0;
  // The shading of another folder's model is no longer true.
  mState.elevation.shadeWork.reset();
  mState.elevation.shade = HillShadePicture{};
  mState.elevation.shadeBox = HillShadeBox{};
  ++mState.elevation.shadeCount;
  mState.elevation.model = std::make_shared<const ElevationModel>(chosen);
}

bool& TarnvikEngine::modelHeightsFlag() { return mState.options.modelHeights; }

void TarnvikEngine::chooseModelHeights(bool) {
  // The heights are taken on the worker that reads the file: a file shown
  // is read again (its map stays).
  const std::string path = selectedDocument().path;
  std::error_code error;
  if (!selectedDocument().gpx || path.empty() || !fs::is_regular_file(fs::u8path(path), error))
    return;
  openFile(path, false);
}

void TarnvikEngine::noteModelHeights(const ModelHeightsResult& heights) {
  std::string text;
  const auto append = [&text](const std::string& part) {
    if (!text.empty()) text += " \u00b7 ";
    text += part;
  };
  if (heights.taken > 0)
    append(_("Heights from elevation data: ") + std::to_string(heights.taken) + _(" points"));
  // Points without data are worth a word only to a user who has elevation
  // files: to anyone else every track without heights would say so.
  const bool hasFiles = mState.elevation.model && mState.elevation.model->tileFileCount() > 0;
  if (heights.withoutData > 0 && hasFiles) {
    std::string part = _("No elevation data for ") + std::to_string(heights.withoutData) + _(" points");
    if (!heights.missingTiles.empty()) {
      part += _("; tiles that would help:");
      for (const std::string& name : heights.missingTiles) part += " " + name;
    }
    append(part);
  }
  if (mState.elevation.model) {
    const auto problems = mState.elevation.model->problems();
    for (size_t& i = mState.elevation.problemsShown; i < problems.size(); ++i)
      append(_("Elevation file refused: ") + problems[i]);
  }
  mState.elevation.note = text;
  if (text.empty() || !mState.controls.status) return;
  setStatus(mState.controls.status->mText.empty() ? text
                                                  : mState.controls.status->mText + " \u00b7 " + text);
}

void TarnvikEngine::collectHillShading() {
  auto& work = mState.elevation.shadeWork;
  if (!work || !work->done) return;
  work->thread.join();
  mState.elevation.shadeBox = work->box;
  mState.elevation.shade = std::move(work->picture);
  ++mState.elevation.shadeCount;
  work.reset();
}

void TarnvikEngine::drawHillShading(cairo_t* cr, const Track* track) {
  const std::shared_ptr<const ElevationModel> model = mState.elevation.model;
  if (!model || model->tileFileCount() == 0 || !track || track->getWayPointCount() == 0) return;
  const ViewProjector projector(mState.view, projectionBounds(track), canvasWidth(),
                                canvasHeight(), trackGroundElevation(*track));
  const GroundMap ground = groundMapOf(projector);
  const double det = ground.ex * ground.ny - ground.nx * ground.ey;
  // A ground plane seen edge-on has no shading to show.
  if (!(std::fabs(det) > 1e-6)) return;

  // The box of the ground the canvas shows: its corners taken back.
  double south = 90, north = -90, west = 180, east = -180;
  for (const auto& [cx, cy] : {std::pair<double, double>{0, 0},
                               {canvasWidth(), 0},
                               {0, canvasHeight()},
                               {canvasWidth(), canvasHeight()}}) {
    const double dx = cx - ground.x0, dy = cy - ground.y0;
    const double lon = ground.lon0 + (dx * ground.ny - dy * ground.nx) / det;
    const double lat = ground.lat0 + (ground.ex * dy - ground.ey * dx) / det;
    south = std::min(south, lat), north = std::max(north, lat);
    west = std::min(west, lon), east = std::max(east, lon);
  }
  south = std::max(south, -89.999), north = std::min(north, 89.999);
  west = std::max(west, -180.0), east = std::min(east, 180.0);
  if (!(north > south && east > west)) return;
  const auto tiles = ElevationModel::tilesCovering(south, west, north, east);
  if (tiles.size() > kMostShadeTiles ||
      std::none_of(tiles.begin(), tiles.end(),
                   [&](const HgtTileId& id) { return model->hasTileFile(id); }))
    return;
  // About one picture pixel a canvas pixel.
  HillShadeBox box{south, west, north, east,
                   std::clamp(int(std::ceil((east - west) * std::hypot(ground.ex, ground.ey))), 1,
                              kLargestShadeSide),
                   std::clamp(int(std::ceil((north - south) * std::hypot(ground.nx, ground.ny))), 1,
                              kLargestShadeSide)};
  const auto same = [&box](const HillShadeBox& other) {
    return other.south == box.south && other.west == box.west && other.north == box.north &&
           other.east == box.east && other.width == box.width && other.height == box.height;
  };
  // A new box: its shading is worked out aside; the one shown stands in.
  auto& work = mState.elevation.shadeWork;
  if (!same(mState.elevation.shadeBox) && !(work && same(work->box))) {
    work.reset();  // cancels and waits for the one going
    work = std::make_unique<ElevationState::ShadeWork>();
    work->box = box;
    ElevationState::ShadeWork* job = work.get();
    job->thread = std::thread([job, model] {
      job->picture = shadeHills(*model, job->box, 4, &job->cancel);
      job->done = true;
      GuiEngine::wake();
    });
  }

  // The shading shown, placed by its own box on the ground plane.
  const HillShadePicture& picture = mState.elevation.shade;
  if (picture.pixels.empty() || picture.covered == 0) return;
  const HillShadeBox& shown = mState.elevation.shadeBox;
  const double degX = (shown.east - shown.west) / picture.width;
  const double degY = (shown.north - shown.south) / picture.height;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(picture.pixels.data())),
      CAIRO_FORMAT_ARGB32, picture.width, picture.height, picture.width * 4);
  cairo_save(cr);
  cairo_matrix_t matrix;
  const double lonW = shown.west - ground.lon0, latN = shown.north - ground.lat0;
  cairo_matrix_init(&matrix, degX * ground.ex, degX * ground.ey, -degY * ground.nx,
                    -degY * ground.ny, ground.x0 + lonW * ground.ex + latN * ground.nx,
                    ground.y0 + lonW * ground.ey + latN * ground.ny);
  cairo_transform(cr, &matrix);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(surface);
}
