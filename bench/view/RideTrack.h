// SPDX-License-Identifier: GPL-3.0-or-later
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

// A tour of several days, one point a second while riding (eight hours a
// day, the nights left out): about 5 m a second along roads that wind
// gently, from one day's goal to the next, the goals scattered over a region
// that grows with the point count (800 km across at 1,000,000 points), so
// that the line at the fitted zoom is a few thousand pixels long whatever
// the count, as a real tour's is.
inline std::unique_ptr<Track> tourTrack(size_t count) {
  auto track = std::make_unique<Track>();
  std::mt19937 random(7);
  const double regionKm = 800.0 * static_cast<double>(count) / 1e6;
  std::uniform_real_distribution<double> place(-regionKm / 2, regionKm / 2);
  std::normal_distribution<double> wobble(0, 0.02);
  constexpr double kLat0 = 46.0, kLon0 = 9.0, kKmPerDegree = 111.32;
  const double east = std::cos(kLat0 * 3.141592653589793 / 180);
  double x = 0, y = 0;  // km east and north of the start
  double goalX = place(random), goalY = place(random);
  double elevation = 600, noise = 0;
  long second = 1700000000;
  for (size_t i = 0; i < count; ++i) {
    auto* p = new WayPoint;
    p->setLatitude(kLat0 + y / kKmPerDegree);
    p->setLongitude(kLon0 + x / (kKmPerDegree * east));
    p->setElevation(elevation);
    p->setSecond(second);
    track->addWayPoint(p);
    second += (i + 1) % 28800 == 0 ? 16 * 3600 : 1;
    if (std::hypot(goalX - x, goalY - y) < 2) {
      goalX = place(random);
      goalY = place(random);
    }
    const double t = static_cast<double>(i);
    noise += wobble(random);
    noise *= 0.995;
    const double heading = std::atan2(goalX - x, goalY - y) + 0.7 * std::sin(t / 900) +
                           0.35 * std::sin(t / 130) + noise;
    x += 0.005 * std::sin(heading);
    y += 0.005 * std::cos(heading);
    elevation = 600 + 400 * std::sin(t / 5000) + 80 * std::sin(t / 700) + 15 * std::sin(t / 60);
  }
  return track;
}
