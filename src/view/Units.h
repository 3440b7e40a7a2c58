// SPDX-License-Identifier: GPL-3.0-or-later
// The units figures are shown in: metric (km, m, km/h), imperial (mi, ft,
// mph) or nautical (nmi, m, kn), and speeds either as speeds or as a pace
// (minutes per km, mi or nmi). Every text that shows a distance, height or
// speed to a person (the information tree, the status line, the graph, the
// colour scale, tarnvik-info's rows) is formatted here; the figures
// themselves stay in SI units (metres, seconds) and km/h.
#pragma once

#include <string>

enum class UnitSystem { Metric, Imperial, Nautical };
constexpr int kUnitSystemCount = 3;

struct Units {
  UnitSystem system = UnitSystem::Metric;
  bool pace = false;  // speeds as minutes per distance unit
  bool operator==(const Units& o) const { return system == o.system && pace == o.pace; }
  bool operator!=(const Units& o) const { return !(*this == o); }
};

// Metres in one mile, one foot and one nautical mile.
constexpr double kMetresPerMile = 1609.344;
constexpr double kMetresPerFoot = 0.3048;
constexpr double kMetresPerNauticalMile = 1852.0;

// The long distance unit in metres (1000, 1609.344, 1852) and its text with
// its leading space (" km", " mi", " nmi").
double distanceUnitMetres(UnitSystem system);
const char* distanceUnitText(UnitSystem system);
// The height (and short distance) unit in metres (1, 0.3048, 1) and its text
// (" m", " ft", " m").
double heightUnitMetres(UnitSystem system);
const char* heightUnitText(UnitSystem system);
// The speed unit's text (" km/h", " mph", " kn") and a speed in km/h in it.
const char* speedUnitText(UnitSystem system);
double speedInUnit(double kmh, UnitSystem system);
// The pace unit's text (" min/km", " min/mi", " min/nmi").
const char* paceUnitText(UnitSystem system);
// The unit a speed of `units` is shown in: the pace's or the speed's.
const char* speedOrPaceUnitText(const Units& units);

// `metres` in the long distance unit with `precision` decimals and the unit
// ("1.61 km" for 1609.344 m in metric, "1.00 mi" in imperial).
std::string formatDistance(double metres, int precision, UnitSystem system,
                           const std::string& decimalPoint = ".");
// `metres` of height in the height unit ("100 m", "328 ft").
std::string formatHeight(double metres, int precision, UnitSystem system,
                         const std::string& decimalPoint = ".");
// A speed given in km/h: as a speed with `precision` decimals ("12.0 km/h",
// "7.5 mph"), or with `units.pace` as minutes and seconds per distance unit
// ("5:00 min/km", "8:03 min/mi", an hour or more "1:40:00 min/km"); the
// pace of a speed of 0 (or below) reads "-", as does one of 100 hours or
// more per unit.
std::string formatSpeed(double kmh, int precision, const Units& units,
                        const std::string& decimalPoint = ".");
// The pace in seconds per distance unit of a speed in km/h; 0 for a speed of
// 0 or below.
double paceSeconds(double kmh, UnitSystem system);

// The names the settings file and tarnvik-info's --units use ("metric",
// "imperial", "nautical"); parseUnitSystem is false for any other text.
const char* unitSystemName(UnitSystem system);
bool parseUnitSystem(const std::string& name, UnitSystem& system);

// The unit system of a locale name as LC_ALL, LC_MEASUREMENT or LANG give it
// ("en_US.UTF-8", "en_LR", "my_MM"): imperial for the territories that
// measure in miles and feet (US, LR, MM), metric for any other and for an
// empty name, "C" or "POSIX".
UnitSystem unitSystemOfLocaleName(const std::string& name);
// The user's unit system: the measurement of the locale LC_MEASUREMENT
// selects (through the C library when that locale is installed, else by its
// name), imperial only when it says so.
UnitSystem localeUnitSystem();
