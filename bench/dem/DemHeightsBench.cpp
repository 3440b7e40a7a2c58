// SPDX-License-Identifier: GPL-3.0-or-later
// Heights from the elevation model for every point of a track against reading
// the track's GPX file, in the same run: writes HGT tiles (3 or, with
// --one-second, 1 arc-second, a rolling surface) over the track's box into a
// scratch folder, then times, best of three, the reading of the file and
// applyModelHeights(Every) with a fresh model each time (so the tiles' reading
// and checking is counted) and again with the model's tiles already read.
//
//   bench_dem_heights [--one-second] TRACK.gpx
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dem/ElevationModel.h"
#include "dem/TrackHeights.h"
#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "holmarkc.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void writeTile(const std::filesystem::path& path, HgtTileId id, int side) {
  std::vector<unsigned char> bytes(size_t(side) * size_t(side) * 2);
  size_t at = 0;
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      const double lat = id.lat + 1.0 - double(r) / (side - 1);
      const double lon = id.lon + double(c) / (side - 1);
      const auto h = uint16_t(int16_t(1000 + 400 * std::sin(lat * 40) * std::cos(lon * 30)));
      bytes[at++] = uint8_t(h >> 8);
      bytes[at++] = uint8_t(h & 0xff);
    }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  holmark_debug_filter = 0;  // the reader's log records would bury the figures
  bool oneSecond = false;
  if (argc > 1 && std::string(argv[1]) == "--one-second") {
    oneSecond = true;
    --argc, ++argv;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_dem_heights [--one-second] TRACK.gpx\n");
    return 2;
  }
  const char* file = argv[1];
  double readBest = 1e9;
  std::unique_ptr<Gpx> gpx;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    gpx.reset(analyzeXmlFile(file));
    readBest = std::min(readBest, seconds(start));
    if (!gpx || gpx->getTrackCount() == 0) {
      std::fprintf(stderr, "%s: no track\n", file);
      return 1;
    }
  }
  size_t points = 0;
  double south = 90, west = 180, north = -90, east = -180;
  for (size_t t = 0; t < gpx->getTrackCount(); ++t) {
    const Track* track = gpx->getTrack(long(t));
    points += track->getWayPointCount();
    for (size_t i = 0; i < track->getWayPointCount(); ++i) {
      const WayPoint* p = track->getWayPoint(long(i));
      south = std::min(south, p->getLatitude()), north = std::max(north, p->getLatitude());
      west = std::min(west, p->getLongitude()), east = std::max(east, p->getLongitude());
    }
  }
  char pattern[] = "/tmp/tarnvik-dem-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path folder = pattern;
  const auto tiles = ElevationModel::tilesCovering(south, west, north, east);
  for (const HgtTileId& id : tiles)
    writeTile(folder / (hgtTileName(id) + ".hgt"), id, oneSecond ? 3601 : 1201);

  double coldBest = 1e9, warmBest = 1e9;
  ModelHeightsResult result;
  for (int run = 0; run < 3; ++run) {
    ElevationModel model(folder.string());
    auto start = std::chrono::steady_clock::now();
    result = applyModelHeights(*gpx, model, ModelHeights::Every);
    coldBest = std::min(coldBest, seconds(start));
    start = std::chrono::steady_clock::now();
    applyModelHeights(*gpx, model, ModelHeights::Every);
    warmBest = std::min(warmBest, seconds(start));
  }
  std::filesystem::remove_all(folder);
  std::printf("points %zu, tiles %zu (%s), heights taken %zu\n", points, tiles.size(),
              oneSecond ? "1 arc-second" : "3 arc-second", result.taken);
  std::printf("reading the GPX file       %.3f s\n", readBest);
  std::printf("heights, tiles read anew   %.3f s  ratio %.3f\n", coldBest, coldBest / readBest);
  std::printf("heights, tiles already read %.3f s  ratio %.3f\n", warmBest, warmBest / readBest);
  return 0;
}
