// The figures of the information tree for a selected track of 1,000,000
// points (a ride of one point per second with heart rate and cadence), with
// both markers set so that the A-B section is worked out too. The peer is one
// great-circle pass over the same points (trackDistance): the least any
// figure along the track costs. EffortFigures is the ascent, moving time and
// sensor part alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "view/TrackAnalysis.h"
#include "view/gpsmath.h"

namespace {

struct Ride {
  Gpx gpx;
  Track* track = nullptr;
};

// Built once: a smooth random walk of about 5 m/s with rolling heights, a
// stop now and then, heart rate and cadence on every point.
Ride& ride(size_t count) {
  static std::unique_ptr<Ride> built;
  if (built && built->track->getWayPointCount() == count) return *built;
  built = std::make_unique<Ride>();
  auto* track = new Track;
  std::mt19937 random(7);
  std::normal_distribution<double> turn(0, 0.08), climb(0, 0.4);
  double lat = 48.1, lon = 11.5, heading = 0.3, elevation = 520;
  for (size_t i = 0; i < count; ++i) {
    auto* p = new WayPoint;
    p->setLatitude(lat);
    p->setLongitude(lon);
    p->setElevation(elevation);
    p->setSecond(static_cast<long>(1700000000 + i));
    track->addWayPoint(p);
    track->setSensorValue(Sensor::HeartRate, i, static_cast<float>(120 + i % 40));
    track->setSensorValue(Sensor::Cadence, i, static_cast<float>(80 + i % 15));
    const bool stopped = i % 600 < 30;  // half a minute of every ten standing
    heading += turn(random);
    elevation += climb(random);
    if (!stopped) {
      lat += 4.5e-5 * std::cos(heading);
      lon += 6.7e-5 * std::sin(heading);
    }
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
