// SPDX-License-Identifier: GPL-3.0-or-later
// The kinds of sensor data a track point can carry, as devices record them
// in the point's extensions.
#pragma once

#include <cstddef>

enum class Sensor {
  HeartRate,    // beats per minute
  Cadence,      // revolutions (or steps) per minute
  Power,        // watts
  Temperature,  // degrees Celsius
};
constexpr size_t kSensorCount = 4;

// The index of `sensor` in tables of all kinds.
constexpr size_t sensorSlot(Sensor sensor) { return static_cast<size_t>(sensor); }

// Every kind, in table order.
constexpr Sensor kSensors[kSensorCount] = {Sensor::HeartRate, Sensor::Cadence, Sensor::Power,
                                           Sensor::Temperature};
