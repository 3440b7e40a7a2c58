// SPDX-License-Identifier: GPL-3.0-or-later
// The relief shading of a 1100 x 720 view: writes the HGT tiles of a rolling
// surface (3 or, with --one-second, 1 arc-second) for a view of 0.6 x 0.4
// degrees across four tiles' corner into a scratch folder and times
// shadeHills, best of five, on one thread and on four, with the tiles read
// anew (a fresh model) and already read.
//
//   bench_hill_shade [--one-second]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dem/ElevationModel.h"
#include "dem/HillShade.h"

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
      const auto h = uint16_t(int16_t(1200 + 600 * std::sin(lat * 40) * std::cos(lon * 30) +
                                      80 * std::sin(lat * 400 + lon * 300)));
      bytes[at++] = uint8_t(h >> 8);
      bytes[at++] = uint8_t(h & 0xff);
    }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const bool oneSecond = argc > 1 && std::string(argv[1]) == "--one-second";
  char pattern[] = "/tmp/tarnvik-shade-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path folder = pattern;
  const HillShadeBox box{46.8, 10.7, 47.2, 11.3, 1100, 720};
  for (const HgtTileId& id : ElevationModel::tilesCovering(box.south, box.west, box.north, box.east))
    writeTile(folder / (hgtTileName(id) + ".hgt"), id, oneSecond ? 3601 : 1201);
  std::printf("1100 x 720 view over 4 %s tiles\n", oneSecond ? "1 arc-second" : "3 arc-second");
  for (unsigned threads : {1u, 4u}) {
    double cold = 1e9, warm = 1e9;
    size_t covered = 0;
    for (int run = 0; run < 5; ++run) {
      ElevationModel model(folder.string());
      auto start = std::chrono::steady_clock::now();
      covered = shadeHills(model, box, threads).covered;
      cold = std::min(cold, seconds(start));
      start = std::chrono::steady_clock::now();
      shadeHills(model, box, threads);
      warm = std::min(warm, seconds(start));
    }
    std::printf("%u thread%s: tiles read anew %.1f ms, tiles read %.1f ms (%zu pixels covered); "
                "ratio to 100 ms %.2f\n",
                threads, threads == 1 ? "" : "s", cold * 1000, warm * 1000, covered, warm / 0.1);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
