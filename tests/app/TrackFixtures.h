// Tracks built in code for the view and analysis tests.
#pragma once

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>

#include "Gpx.h"
#include "Track.h"
#include "WayPoint.h"

struct PointSpec {
  double latitude;
  double longitude;
  double elevation = 0;
  long second = 0;
  std::string time = "";
};

inline WayPoint* makePoint(const PointSpec& spec) {
  auto* point = new WayPoint;
  point->setLatitude(spec.latitude);
  point->setLongitude(spec.longitude);
  point->setElevation(spec.elevation);
  point->setSecond(spec.second);
  point->setTime(spec.time);
  return point;
}

inline std::unique_ptr<Track> makeTrack(std::initializer_list<PointSpec> points,
                                        const std::string& name = "") {
  auto track = std::make_unique<Track>();
  track->setTrackName(name);
  for (const PointSpec& spec : points) track->addWayPoint(makePoint(spec));
  return track;
}

// A straight track of `count` points going north-east, one point per 10 s,
// elevation waving between 450 and 550 m.
inline std::unique_ptr<Track> makeLineTrack(size_t count, double lat0 = 48.0,
                                            double lon0 = 11.0) {
  auto track = std::make_unique<Track>();
  for (size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i);
    track->addWayPoint(makePoint({lat0 + 0.0001 * t, lon0 + 0.00015 * t,
                                  500 + 50 * std::sin(t / 30), static_cast<long>(1000 + 10 * i)}));
  }
  return track;
}
