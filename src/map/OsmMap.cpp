#include "map/OsmMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include "app/global.h"

namespace {

const std::string kNoValue;

// The value of `key`, or an empty string; no copy, since the classifier looks
// at many tags of every way the reader finishes.
const std::string& tagValue(const OsmTags& tags, const std::string& key) {
  const auto found = tags.find(key);
  return found == tags.end() ? kNoValue : found->second;
}

bool isOneOf(const std::string& value, std::initializer_list<const char*> values) {
  if (value.empty()) return false;
  return std::any_of(values.begin(), values.end(), [&](const char* v) { return value == v; });
}

// Per-class drawing order, zoom thresholds and label priority.
struct ClassTable {
  int renderOrder;
  double geometryZoom;
  double labelZoom;
  int labelPriority;
};

const ClassTable& classTable(OsmFeature feature) {
  static const ClassTable kTable[] = {
      {6, 50, 50, 7},       // None
      {6, 0.05, 0.2, 0},    // Motorway
      {6, 0.05, 0.2, 1},    // PrimaryRoad
      {6, 0.2, 0.45, 3},    // SecondaryRoad
      {6, 0.35, 1.25, 6},   // LocalRoad
      {6, 0.75, 50, 7},     // ServiceRoad
      {6, 0.5, 50, 7},      // Path
      {5, 0.2, 0.75, 4},    // Railway
      {4, 0.2, 0.45, 2},    // Waterway
      {1, 0.05, 0.45, 2},   // WaterArea
      {4, 0.2, 50, 7},      // Boundary
      {0, 0.05, 0.75, 5},   // Forest
      {0, 0.35, 1.25, 5},   // Grass
      {0, 0.05, 0.75, 5},   // ResidentialArea
      {0, 0.05, 0.75, 5},   // IndustrialArea
      {2, 0.75, 1.25, 5},   // Parking
      {3, 1.25, 50, 7},     // Building
  };
  const int index = static_cast<int>(feature);
  if (index < 0 || index > static_cast<int>(OsmFeature::Building)) return kTable[0];
  return kTable[index];
}

}  // namespace

std::string osmTag(const OsmTags& tags, const std::string& key) { return tagValue(tags, key); }

bool osmTagIs(const OsmTags& tags, const std::string& key, const std::string& value) {
  return tagValue(tags, key) == value;
}

OsmFeature classifyOsmWay(const OsmTags& tags) {
  // Each key is looked up once; the rules below are tried in order.
  static const std::string kHighway = "highway", kRailway = "railway", kWaterway = "waterway",
                           kNatural = "natural", kLanduse = "landuse", kBuilding = "building",
                           kAmenity = "amenity", kLeisure = "leisure", kBoundary = "boundary";
  const std::string& highway = tagValue(tags, kHighway);
  if (!highway.empty()) {
    if (isOneOf(highway, {"motorway", "motorway_link", "trunk", "trunk_link"}))
      return OsmFeature::Motorway;
    if (isOneOf(highway, {"primary", "primary_link"})) return OsmFeature::PrimaryRoad;
    if (isOneOf(highway, {"secondary", "secondary_link", "tertiary", "tertiary_link"}))
      return OsmFeature::SecondaryRoad;
    if (isOneOf(highway, {"residential", "living_street", "unclassified"}))
      return OsmFeature::LocalRoad;
    if (highway == "service") return OsmFeature::ServiceRoad;
    return OsmFeature::Path;
  }
  if (!tagValue(tags, kRailway).empty()) return OsmFeature::Railway;
  if (!tagValue(tags, kWaterway).empty()) return OsmFeature::Waterway;
  const std::string& natural = tagValue(tags, kNatural);
  const std::string& landuse = tagValue(tags, kLanduse);
  if (isOneOf(natural, {"water", "bay"}) || isOneOf(landuse, {"reservoir", "basin"}))
    return OsmFeature::WaterArea;
  if (!tagValue(tags, kBuilding).empty()) return OsmFeature::Building;
  if (tagValue(tags, kAmenity) == "parking") return OsmFeature::Parking;
  if (isOneOf(landuse, {"forest", "orchard", "vineyard"}) || natural == "wood")
    return OsmFeature::Forest;
  if (isOneOf(landuse, {"grass", "meadow"}) || natural == "grassland" ||
      isOneOf(tagValue(tags, kLeisure), {"park", "garden", "recreation_ground"}))
    return OsmFeature::Grass;
  if (landuse == "residential") return OsmFeature::ResidentialArea;
  if (isOneOf(landuse, {"industrial", "commercial", "retail", "construction"}))
    return OsmFeature::IndustrialArea;
  if (!tagValue(tags, kBoundary).empty()) return OsmFeature::Boundary;
  return OsmFeature::None;
}

void describeOsmWay(OsmWay& way, const OsmTags& tags) {
  static const std::string kNameDe = "name:de", kName = "name", kBoundary = "boundary",
                           kBridge = "bridge", kTunnel = "tunnel", kLayer = "layer";
  const std::string& nameDe = tagValue(tags, kNameDe);
  way.name = nameDe.empty() ? tagValue(tags, kName) : nameDe;
  way.boundary = !tagValue(tags, kBoundary).empty();
  const std::string& bridge = tagValue(tags, kBridge);
  way.bridge = bridge == "yes" || bridge == "viaduct";
  way.tunnel = tagValue(tags, kTunnel) == "yes";
  way.layer = 0;
  const std::string& layer = tagValue(tags, kLayer);
  if (!layer.empty()) {
    char* used = nullptr;
    const long number = std::strtol(layer.c_str(), &used, 10);
    if (used != layer.c_str()) way.layer = static_cast<int>(std::clamp(number, -10L, 10L));
  }
}

bool isOsmAreaFeature(OsmFeature feature) {
  switch (feature) {
    case OsmFeature::WaterArea:
    case OsmFeature::Forest:
    case OsmFeature::Grass:
    case OsmFeature::ResidentialArea:
    case OsmFeature::IndustrialArea:
    case OsmFeature::Parking:
    case OsmFeature::Building:
      return true;
    default:
      return false;
  }
}

int osmRenderOrder(OsmFeature feature) { return classTable(feature).renderOrder; }
double minimumOsmGeometryZoom(OsmFeature feature) { return classTable(feature).geometryZoom; }
double minimumOsmLabelZoom(OsmFeature feature) { return classTable(feature).labelZoom; }
int osmLabelPriority(OsmFeature feature) { return classTable(feature).labelPriority; }

double osmStrokeScale(double zoom) { return std::clamp(std::pow(zoom, 0.18), 0.72, 1.65); }

const char* osmFeatureName(OsmFeature feature) {
  static const char* const kNames[] = {
      "None",     "Motorway",  "PrimaryRoad", "SecondaryRoad", "LocalRoad",       "ServiceRoad",
      "Path",     "Railway",   "Waterway",    "WaterArea",     "Boundary",        "Forest",
      "Grass",    "ResidentialArea", "IndustrialArea", "Parking", "Building"};
  const int index = static_cast<int>(feature);
  if (index < 0 || index > static_cast<int>(OsmFeature::Building)) return "None";
  return kNames[index];
}

OsmLineStyle osmLineStyle(OsmFeature feature) {
  switch (feature) {
    case OsmFeature::Motorway: return {{0.88, 0.43, 0.18}, 4.2, false};
    case OsmFeature::PrimaryRoad: return {{0.91, 0.62, 0.30}, 3.5, false};
    case OsmFeature::SecondaryRoad: return {{0.88, 0.76, 0.40}, 3.0, false};
    case OsmFeature::LocalRoad: return {{0.62, 0.61, 0.58}, 2.2, false};
    case OsmFeature::ServiceRoad: return {{0.58, 0.57, 0.54}, 1.5, false};
    case OsmFeature::Path: return {{0.54, 0.42, 0.27}, 1.2, true};
    case OsmFeature::Railway: return {{0.35, 0.36, 0.38}, 2.0, true};
    case OsmFeature::Waterway: return {{0.20, 0.55, 0.78}, 1.6, false};
    case OsmFeature::Boundary: return {{0.55, 0.43, 0.65}, 1.2, true};
    default: return {{0.5, 0.5, 0.5}, 1.0, false};
  }
}

OsmAreaStyle osmAreaStyle(OsmFeature feature) {
  switch (feature) {
    case OsmFeature::WaterArea: return {{0.48, 0.74, 0.89}, 0.82};
    case OsmFeature::Forest: return {{0.53, 0.73, 0.48}, 0.48};
    case OsmFeature::Grass: return {{0.73, 0.84, 0.55}, 0.45};
    case OsmFeature::ResidentialArea: return {{0.82, 0.80, 0.76}, 0.40};
    case OsmFeature::IndustrialArea: return {{0.72, 0.67, 0.64}, 0.42};
    case OsmFeature::Parking: return {{0.70, 0.72, 0.74}, 0.48};
    case OsmFeature::Building: return {{0.66, 0.58, 0.50}, 0.52};
    default: return {{0.8, 0.8, 0.8}, 0.4};
  }
}

const std::vector<OsmLegendEntry>& osmLegendEntries() {
  static const std::vector<OsmLegendEntry> kEntries = {
      {N_("Major road"), {0.88, 0.48, 0.20}},
      {N_("Local road"), {0.66, 0.64, 0.60}},
      {N_("Path"), {0.55, 0.43, 0.28}},
      {N_("Railway"), {0.38, 0.39, 0.41}},
      {N_("Water"), {0.25, 0.58, 0.78}},
      {N_("Boundary"), {0.55, 0.43, 0.65}},
      {N_("Forest"), {0.46, 0.67, 0.42}},
      {N_("Grass / park"), {0.68, 0.80, 0.48}},
      {N_("Built-up area"), {0.72, 0.67, 0.62}},
      {N_("Building / parking"), {0.63, 0.58, 0.52}},
  };
  return kEntries;
}
