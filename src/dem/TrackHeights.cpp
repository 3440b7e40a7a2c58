// SPDX-License-Identifier: GPL-3.0-or-later
#include "dem/TrackHeights.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "dem/ElevationModel.h"
#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"

// Counts are summed, but tile names are merged without repeats in the order first met, so N47E011
// lacking for two tracks is listed once.
void ModelHeightsResult::add(const ModelHeightsResult& other) {
  taken += other.taken;
  withoutData += other.withoutData;
  for (const std::string& name : other.missingTiles)
    if (std::find(missingTiles.begin(), missingTiles.end(), name) == missingTiles.end())
      missingTiles.push_back(name);
}

ModelHeightsResult applyModelHeights(Track& track, const ElevationModel& model, ModelHeights which) {
  ModelHeightsResult result;
  ElevationSampler sampler(model);
  std::set<HgtTileId> lacking;
  const size_t count = track.getWayPointCount();
  for (size_t i = 0; i < count; ++i) {
    // Points skipped here count neither as taken nor as without data.
    if (which == ModelHeights::Missing && track.hasElevation(i)) continue;
    const WayPoint* point = track.getWayPoint(static_cast<long>(i));
    const double lat = point->getLatitude();
    const double lon = point->getLongitude();
    const double height = sampler.heightAt(lat, lon);
    if (std::isnan(height)) {
      ++result.withoutData;
      // Latitude 90 would floor to a tile that cannot exist, and a NaN coordinate fails these
      // comparisons before it reaches the cast to int.
      if (lat >= -90 && lat < 90 && lon >= -180 && lon < 180) {
        // Rounds down, not towards zero: latitude -0.5 and longitude -71.5 give -1 and -72, the
        // tile S01W072.
        const HgtTileId id{int(std::floor(lat)), int(std::floor(lon))};
        // A void inside a tile that has a file is not reported as missing; the set lets each name
        // in once.
        if (!model.hasTileFile(id) && lacking.insert(id).second)
          result.missingTiles.push_back(hgtTileName(id));
      }
      continue;
    }
    track.setModelElevation(i, height);
    ++result.taken;
  }
  return result;
}

ModelHeightsResult applyModelHeights(Gpx& gpx, const ElevationModel& model, ModelHeights which) {
  ModelHeightsResult result;
  for (size_t t = 0; t < gpx.getTrackCount(); ++t)
    if (Track* track = gpx.getTrack(static_cast<long>(t)))
      result.add(applyModelHeights(*track, model, which));
  return result;
}
