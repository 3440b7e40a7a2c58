// SPDX-License-Identifier: GPL-3.0-or-later
// The OpenStreetMap background: map records, the classification of ways into
// feature classes, and the drawing style of each class.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

// Feature class of a kept way. Scoped, because names such as None and Path
// would clash in the global namespace.
enum class OsmFeature : int {
  None = 0,  // not drawn; ways of this class are never stored
  Motorway = 1,
  PrimaryRoad = 2,
  SecondaryRoad = 3,
  LocalRoad = 4,
  ServiceRoad = 5,
  Path = 6,
  Railway = 7,
  Waterway = 8,
  WaterArea = 9,
  Boundary = 10,
  Forest = 11,
  Grass = 12,
  ResidentialArea = 13,
  IndustrialArea = 14,
  Parking = 15,
  Building = 16,
};

// A position in degrees as a double: a track's line, a node as written in
// the file. Kept ways hold theirs as OsmWayPoint.
struct OsmPoint {
  double latitude = 0;   // degrees
  double longitude = 0;  // degrees
};

// A map coordinate in 32-bit fixed point, 1e-7 degrees (about 1 cm), the
// resolution of OSM files; reads and writes as degrees. A value beyond the
// fixed point's range (about 214 degrees either way) is held as the nearest
// end of it; one that is not finite reads back as NaN.
class OsmCoordinate {
 public:
  static constexpr double kScale = 1e7;  // units a degree
  static constexpr int32_t kNotFinite = INT32_MIN;

  constexpr OsmCoordinate() = default;
  OsmCoordinate(double degrees)  // NOLINT: implicit, a coordinate is read and written as degrees
      : mFixed(toFixed(degrees)) {}
  // `fixed` in 1e-7 degrees, above kNotFinite.
  static constexpr OsmCoordinate fromFixed(int32_t fixed) { return OsmCoordinate(fixed, 0); }

  operator double() const {  // NOLINT: see above
    return mFixed == kNotFinite ? std::numeric_limits<double>::quiet_NaN() : mFixed / kScale;
  }
  constexpr int32_t fixed() const { return mFixed; }

 private:
  constexpr OsmCoordinate(int32_t fixed, int) : mFixed(fixed) {}
  static int32_t toFixed(double degrees) {
    if (!std::isfinite(degrees)) return kNotFinite;
    const double units = std::nearbyint(degrees * kScale);
    if (units <= -INT32_MAX) return -INT32_MAX;
    if (units >= INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(units);
  }
  int32_t mFixed = 0;
};

// One position of a kept way, 8 bytes.
struct OsmWayPoint {
  OsmCoordinate latitude;   // degrees
  OsmCoordinate longitude;  // degrees
};

// One kept way.
struct OsmWay {
  std::vector<OsmWayPoint> points;  // resolved node positions in file order; at least 2
  std::string name;              // "name:de" when non-empty, else "name" (maybe empty)
  OsmFeature feature = OsmFeature::None;     // never None in a stored way
  bool area = false;             // closed: at least 3 references, first == last
  bool boundary = false;         // has a non-empty "boundary" tag
  bool bridge = false;           // "bridge" is "yes" or "viaduct"
  bool tunnel = false;           // "tunnel" is "yes"
  int layer = 0;                 // "layer" as a decimal integer, clamped to -10 .. 10
};

// The tags of one way; a repeated key keeps the last value.
using OsmTags = std::unordered_map<std::string, std::string>;

// The tag's value, empty when absent (absent and empty are the same to every rule).
std::string osmTag(const OsmTags& tags, const std::string& key);
// osmTag(tags, key) == value, exactly and case-sensitively.
bool osmTagIs(const OsmTags& tags, const std::string& key, const std::string& value);
// The feature class of a way with these tags, None when it is not drawn.
OsmFeature classifyOsmWay(const OsmTags& tags);
// Sets the way's name, boundary, bridge, tunnel and layer from its tags (the
// rules of the OsmWay fields); points, feature and area stay as they are.
void describeOsmWay(OsmWay& way, const OsmTags& tags);
// True for the classes that are filled as areas.
bool isOsmAreaFeature(OsmFeature feature);
// Secondary drawing-order key (lower is drawn first).
int osmRenderOrder(OsmFeature feature);
// The way is drawn only at a view zoom of at least this.
double minimumOsmGeometryZoom(OsmFeature feature);
// The way's name is shown only at a view zoom of at least this.
double minimumOsmLabelZoom(OsmFeature feature);
// Label priority; lower is placed first.
int osmLabelPriority(OsmFeature feature);
// False for the classes whose names are never shown, whatever the zoom.
bool isOsmLabelledFeature(OsmFeature feature);
// pow(zoom, 0.18) clamped into [0.72, 1.65]; multiplies every map line width.
double osmStrokeScale(double zoom);
// The enumerator's name ("Motorway", ...), for reports.
const char* osmFeatureName(OsmFeature feature);

// Colour as cairo RGB components in 0..1.
struct OsmColor {
  double r = 0, g = 0, b = 0;
};

// Drawing of a class that is stroked as a line.
struct OsmLineStyle {
  OsmColor color;
  double width = 0;  // base width in pixels, before osmStrokeScale
  bool dashed = false;  // dashed always (5 on, 4 off); otherwise only in a tunnel
};

// Drawing of a class that is filled as an area: the fill, then the outline
// stroked over it (a way with the boundary flag takes the boundary outline
// instead, whatever its class).
struct OsmAreaStyle {
  OsmColor fill;
  double alpha = 0;
  OsmColor outline;
  double outlineAlpha = 0;
  double outlineWidth = 0;  // base width in pixels, before osmStrokeScale
};

// Style of a line class (meaningful for line classes only).
OsmLineStyle osmLineStyle(OsmFeature feature);
// Style of an area class (meaningful for area classes only).
OsmAreaStyle osmAreaStyle(OsmFeature feature);

// Everything that depends on a way's class, in one row per class; the
// functions above read their column of it.
struct OsmFeatureClass {
  OsmFeature feature;
  const char* name;      // the enumerator's name
  bool area;             // filled as an area, else stroked as a line
  OsmLineStyle line;     // meaningful for line classes only
  OsmAreaStyle fill;     // meaningful for area classes only
  int renderOrder;       // secondary drawing-order key, lower first
  double geometryZoom;   // drawn from this view zoom on
  double labelZoom;      // name shown from this view zoom on
  int labelPriority;     // lower is placed first
  bool labelled;         // false: the name is never shown
};
// The row of `feature`; a value outside the enumeration gets the row of None.
const OsmFeatureClass& osmFeatureClass(OsmFeature feature);

// One entry of the map legend; `text` is an untranslated message id.
struct OsmLegendEntry {
  const char* text;
  OsmColor swatch;
};
// The ten legend entries in drawing order.
const std::vector<OsmLegendEntry>& osmLegendEntries();
