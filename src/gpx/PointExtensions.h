// SPDX-License-Identifier: GPL-3.0-or-later
// Sensor data in the extensions of a GPX track point, as devices write it:
// Garmin's TrackPointExtension (hr, cad, atemp) under any namespace prefix
// ("gpxtpx:", "ns3:" or none), power as cycling computers write it (a power
// element directly in the extensions, or PowerInWatts of a PowerExtension),
// and the heartrate, cadence, power and temp elements of other trackers.
// Both GPX readers use these two functions, so they take the same values.
#pragma once

#include "gpx/Sensor.h"

// The kind of sensor value an element of a point's extensions holds, by its
// name with any namespace prefix; false for every other element (wtemp, the
// water temperature, and depth among them).
bool sensorOfElement(const char* qualifiedName, Sensor& sensor);

// The value of `sensor` in an element's text: a finite decimal number within
// what the kind can be (a heart rate above 0 and up to 300 bpm, a cadence up
// to 300 rpm, a power up to 5000 W, a temperature from -90 to 70 degrees
// Celsius); false, and nothing stored, otherwise.
bool parseSensorValue(Sensor sensor, const char* text, float& value);
