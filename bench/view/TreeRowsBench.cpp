// SPDX-License-Identifier: GPL-3.0-or-later
// The figures of the information tree for a selected track of 1,000,000
// points (a ride of one point per second with heart rate and cadence), with
// both markers set so that the A-B section is worked out too. The peer is one
// great-circle pass over the same points (trackDistance): the least any
// figure along the track costs. EffortFigures is the ascent, moving time and
// sensor part alone.
#include <benchmark/benchmark.h>

#include <memory>

#include "RideTrack.h"
#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "view/TrackAnalysis.h"
#include "view/gpsmath.h"

namespace {

struct Ride {
  Gpx gpx;
  Track* track = nullptr;
};

// Built once: the ride of RideTrack.h with a stop of half a minute every
// ten, heart rate and cadence on every point.
Ride& ride(size_t count) {
  static std::unique_ptr<Ride> built;
  if (built && built->track->getWayPointCount() == count) return *built;
  built = std::make_unique<Ride>();
  Track* track = rideTrack(count, 600).release();
  for (size_t i = 0; i < count; ++i) {
    track->setSensorValue(Sensor::HeartRate, i, static_cast<float>(120 + i % 40));
    track->setSensorValue(Sensor::Cadence, i, static_cast<float>(80 + i % 15));
  }
  built->gpx.addTrack(track);
  built->track = track;
  return *built;
}

void PlainDistance(benchmark::State& state) {
  Ride& r = ride(static_cast<size_t>(state.range(0)));
  const long last = static_cast<long>(r.track->getWayPointCount()) - 1;
  for (auto _ : state) benchmark::DoNotOptimize(gpsmath::trackDistance(r.track, 0, last));
}

void EffortFigures(benchmark::State& state) {
  Ride& r = ride(static_cast<size_t>(state.range(0)));
  const long last = static_cast<long>(r.track->getWayPointCount()) - 1;
  for (auto _ : state) benchmark::DoNotOptimize(effortStatistics(*r.track, 0, last).ascent);
}

void TreeRows(benchmark::State& state) {
  Ride& r = ride(static_cast<size_t>(state.range(0)));
  const long n = static_cast<long>(r.track->getWayPointCount());
  for (auto _ : state) {
    auto rows = infoTreeRows(&r.gpx, r.track, n / 3, 2 * n / 3);
    benchmark::DoNotOptimize(rows.data());
  }
}

}  // namespace

BENCHMARK(PlainDistance)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(EffortFigures)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeRows)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
