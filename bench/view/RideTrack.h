// The synthetic ride of the view benchmarks.
#pragma once

#include <cmath>
#include <cstddef>
#include <memory>
#include <random>

#include "gpx/Track.h"
#include "gpx/WayPoint.h"

// A recorded ride: a smooth random walk of about 5 m per second with a
// changing heading, rolling elevation and one point per second; with
// `stopEvery` > 0, the first half-minute of every `stopEvery` points is
// spent standing.
inline std::unique_ptr<Track> rideTrack(size_t count, size_t stopEvery = 0) {
  auto track = std::make_unique<Track>();
  std::mt19937 random(42);
  std::normal_distribution<double> turn(0, 0.08), climb(0, 0.4);
  double lat = 48.1, lon = 11.5, heading = 0.3, elevation = 520;
  for (size_t i = 0; i < count; ++i) {
    auto* p = new WayPoint;
    p->setLatitude(lat);
    p->setLongitude(lon);
    p->setElevation(elevation);
    p->setSecond(static_cast<long>(1700000000 + i));
    track->addWayPoint(p);
    heading += turn(random);
    elevation += climb(random);
    if (stopEvery > 0 && i % stopEvery < 30) continue;
    lat += 4.5e-5 * std::cos(heading);
    lon += 6.7e-5 * std::sin(heading);
  }
  return track;
}
