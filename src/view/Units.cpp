// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/Units.h"

#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <langinfo.h>

#include "view/TrackAnalysis.h"

namespace {

// Keeps the names, texts and sizes of the units in one table and turns metres and km/h into text
// from it. The small accessors read a row through table(); the format functions divide by that
// row's metres and append its text, which brings its own leading space. A pace goes from
// speedInUnit through paceSeconds to formatSpeed. A unit system is also found here from its
// settings name or from the user's locale, where metric is the fallback.
struct UnitTable {
  const char* name;
  double distanceMetres;
  const char* distanceText;
  double heightMetres;
  const char* heightText;
  const char* speedText;
  const char* paceText;
};

// The enum value is the row index, so the rows must keep the order of the UnitSystem enumerators.
// A value outside the range gets the metric row.
const UnitTable& table(UnitSystem system) {
  static const UnitTable rows[kUnitSystemCount] = {
      {"metric", 1000.0, " km", 1.0, " m", " km/h", " min/km"},
      {"imperial", kMetresPerMile, " mi", kMetresPerFoot, " ft", " mph", " min/mi"},
      {"nautical", kMetresPerNauticalMile, " nmi", 1.0, " m", " kn", " min/nmi"},
  };
  const int index = static_cast<int>(system);
  return rows[index >= 0 && index < kUnitSystemCount ? index : 0];
}

}  // namespace

double distanceUnitMetres(UnitSystem system) { return table(system).distanceMetres; }
const char* distanceUnitText(UnitSystem system) { return table(system).distanceText; }
double heightUnitMetres(UnitSystem system) { return table(system).heightMetres; }
const char* heightUnitText(UnitSystem system) { return table(system).heightText; }
const char* speedUnitText(UnitSystem system) { return table(system).speedText; }
const char* paceUnitText(UnitSystem system) { return table(system).paceText; }

const char* speedOrPaceUnitText(const Units& units) {
  return units.pace ? paceUnitText(units.system) : speedUnitText(units.system);
}

double speedInUnit(double kmh, UnitSystem system) {
  return kmh * 1000.0 / distanceUnitMetres(system);
}

double paceSeconds(double kmh, UnitSystem system) {
  const double perHour = speedInUnit(kmh, system);
  // At 12 km/h in metric this is 3600 / 12 = 300 s. A NaN speed fails the test too and gives 0,
  // which formatSpeed shows as a dash.
  return perHour > 0 ? 3600.0 / perHour : 0.0;
}

std::string formatDistance(double metres, int precision, UnitSystem system,
                           const std::string& decimalPoint) {
  return formatDecimal(metres / distanceUnitMetres(system), precision, distanceUnitText(system),
                       decimalPoint);
}

std::string formatHeight(double metres, int precision, UnitSystem system,
                         const std::string& decimalPoint) {
  return formatDecimal(metres / heightUnitMetres(system), precision, heightUnitText(system),
                       decimalPoint);
}

std::string formatSpeed(double kmh, int precision, const Units& units,
                        const std::string& decimalPoint) {
  if (!units.pace)
    return formatDecimal(speedInUnit(kmh, units.system), precision, speedUnitText(units.system),
                         decimalPoint);
  const double pace = paceSeconds(kmh, units.system);
  // Rounding comes before the split into minutes, so that the carry is right: 299.7 s becomes 300
  // and reads 5:00, not 4:60. In miles 12 km/h gives 482.8 s, rounded to 483, which is 8 minutes
  // and 3 seconds, padded to 8:03.
  const long seconds = std::lround(pace);
  if (!(pace > 0) || seconds >= 100L * 3600) return "-";
  // Minutes and seconds; an hour or more as hours, minutes and seconds.
  std::string text = seconds >= 3600 ? formatDuration(seconds)
                                     : std::to_string(seconds / 60) + ":" +
                                           (seconds % 60 < 10 ? "0" : "") +
                                           std::to_string(seconds % 60);
  return text + paceUnitText(units.system);
}

const char* unitSystemName(UnitSystem system) { return table(system).name; }

bool parseUnitSystem(const std::string& name, UnitSystem& system) {
  for (int i = 0; i < kUnitSystemCount; ++i) {
    const UnitSystem candidate = static_cast<UnitSystem>(i);
    if (name == unitSystemName(candidate)) {
      // Written only on an exact match, so the caller's value survives an unknown name.
      system = candidate;
      return true;
    }
  }
  return false;
}

UnitSystem unitSystemOfLocaleName(const std::string& name) {
  // The territory follows the "_" up to the codeset or modifier.
  const size_t underscore = name.find('_');
  if (underscore == std::string::npos) return UnitSystem::Metric;
  // In "en_US.UTF-8" the underscore is at 2 and the dot at 5, so 5 - 2 - 1 = 2 characters are
  // taken. Without a dot or "@" the count is huge and substr stops at the end of the name.
  const std::string territory =
      name.substr(underscore + 1, name.find_first_of(".@", underscore) - underscore - 1);
  for (const char* imperial : {"US", "LR", "MM"}) {
    if (territory == imperial) return UnitSystem::Imperial;
  }
  return UnitSystem::Metric;
}

UnitSystem localeUnitSystem() {
  // The locale LC_MEASUREMENT selects, as setlocale(LC_MEASUREMENT, "") would;
  // when it is not installed, its name.
  std::string name;
  for (const char* variable : {"LC_ALL", "LC_MEASUREMENT", "LANG"}) {
    const char* value = std::getenv(variable);
    // An empty variable counts as unset, so the next one is tried.
    if (value && *value) {
      name = value;
      break;
    }
  }
#ifdef _NL_MEASUREMENT_MEASUREMENT
  if (locale_t locale = newlocale(LC_MEASUREMENT_MASK, "", static_cast<locale_t>(0))) {
    // 1 metric, 2 imperial (glibc's measurement category).
    const char* measurement = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, locale);
    // The first byte itself is the number, not a digit character. It must be read before
    // freelocale, as the string belongs to the locale. Any value but 1 or 2 leaves the choice to
    // the name.
    const int kind = measurement ? static_cast<unsigned char>(measurement[0]) : 0;
    freelocale(locale);
    if (kind == 1 || kind == 2) return kind == 2 ? UnitSystem::Imperial : UnitSystem::Metric;
  }
#endif
  return unitSystemOfLocaleName(name);
}
