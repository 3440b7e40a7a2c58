// SPDX-License-Identifier: GPL-3.0-or-later
// A track's heights from the elevation model: for the points the file gives
// none, or for every point, by the user's choice. The file's heights are kept
// in the track (Track::setModelElevation), so the choice can be undone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class ElevationModel;
class Gpx;
class Track;

enum class ModelHeights {
  Missing,  // only the points without a height of their own
  Every,    // every point the model covers
};

struct ModelHeightsResult {
  size_t taken = 0;        // points that got the model's height
  size_t withoutData = 0;  // points that wanted one and the model has none for
  // The tiles ("N47E011") of those points the folder has no file for, in order.
  std::vector<std::string> missingTiles;

  void add(const ModelHeightsResult& other);
};

// Gives the track's points the model's heights; a point the model has no
// height for keeps what it had.
ModelHeightsResult applyModelHeights(Track& track, const ElevationModel& model, ModelHeights which);
// The same for every track of the document.
ModelHeightsResult applyModelHeights(Gpx& gpx, const ElevationModel& model, ModelHeights which);
