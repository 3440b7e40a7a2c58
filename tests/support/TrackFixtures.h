// SPDX-License-Identifier: GPL-3.0-or-later
// Tracks built in code for the view and analysis tests.
#pragma once

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>

#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"

struct PointData {
  double latitude;
  double longitude;
  double elevation = 0;
  long second = 0;
  std::string time = "";
};

inline WayPoint* makePoint(const PointData& data) {
  auto* point = new WayPoint;
  point->setLatitude(data.latitude);
  point->setLongitude(data.longitude);
  point->setElevation(data.elevation);
  // A point given neither seconds nor a time text has no time stamp.
  if (data.second != 0 || !data.time.empty()) point->setSecond(data.second);
  point->setTime(data.time);
  return point;
}

inline std::unique_ptr<Track> makeTrack(std::initializer_list<PointData> points,
                                        const std::string& name = "") {
  auto track = std::make_unique<Track>();
  track->setTrackName(name);
  for (const PointData& data : points) track->addWayPoint(makePoint(data));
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
