// SPDX-License-Identifier: GPL-3.0-or-later
// A complete, exact text of what a GPX document holds (every track with name,
// number and segments, every point with all its fields, whether it has a
// height, and its sensor values, numbers bit for bit; whether it ends early), so that
// two documents can be compared whole and a difference is shown in place.
#pragma once

#include <cstdio>
#include <string>

#include "gpx/Gpx.h"
#include "gpx/Sensor.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"

inline std::string dumpGpx(const Gpx* gpx) {
  if (!gpx) return "(no document)\n";
  std::string out;
  char number[64];
  auto exact = [&](double value) {
    std::snprintf(number, sizeof number, "%a", value);
    return std::string(number);
  };
  out += "creator=" + gpx->getCreator() + "\nversion=" + gpx->getVersion() + "\n";
  out += "bounds=" + exact(gpx->getMinLatitude()) + "," + exact(gpx->getMinLongitude()) + "," +
         exact(gpx->getMaxLatitude()) + "," + exact(gpx->getMaxLongitude()) + "\n";
  if (gpx->endsEarly()) out += "ends early\n";
  for (size_t t = 0; t < gpx->getTrackCount(); ++t) {
    const Track* track = gpx->getTrack(static_cast<long>(t));
    static const char* const kKinds[] = {"trk", "rte", "wpt"};
    out += "track " + std::to_string(t) + " " + kKinds[static_cast<int>(track->kind())] + " [" +
           track->getTrackName() + "] " +
           std::to_string(track->getTrackNumber()) + " points " +
           std::to_string(track->getWayPointCount()) + " segments at";
    for (size_t s = 0; s < track->getSegmentCount(); ++s)
      out += " " + std::to_string(track->getSegmentStart(s));
    out += "\n";
    for (size_t p = 0; p < track->getWayPointCount(); ++p) {
      const WayPoint* point = track->getWayPoint(static_cast<long>(p));
      out += "  " + exact(point->getLatitude()) + " " + exact(point->getLongitude()) + " " +
             exact(point->getElevation()) + " [" + point->getTime() + "] " +
             std::to_string(point->getSecond()) + "+" + std::to_string(point->getMillisecond()) +
             "ms" + (point->hasTime() ? " timed" : " untimed") +
             " [" + point->getName() + "] [" +
             point->getComment() + "] [" + point->getDescription() + "]" +
             (track->hasElevation(p) ? "" : " no-ele");
      static const char* const kSensorNames[kSensorCount] = {"hr", "cad", "power", "temp"};
      for (Sensor sensor : kSensors) {
        double value = 0;
        if (track->getSensorValue(sensor, p, value))
          out += std::string(" ") + kSensorNames[sensorSlot(sensor)] + "=" + exact(value);
      }
      out += "\n";
    }
  }
  return out;
}
