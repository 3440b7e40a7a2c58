// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/OsmMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include "translation.h"

namespace {

// tagValue returns a reference, so the value for an absent key must be an object that outlives the
// call.
const std::string kNoValue;

// The value of `key`, or an empty string; no copy, since the classifier looks
// at many tags of every way the reader finishes.
const std::string& tagValue(const OsmTags& tags, const std::string& key) {
  const auto found = tags.find(key);
  // The reference points into `tags` and holds only while that entry exists and is unchanged;
  // callers that keep the text must copy it.
  return found == tags.end() ? kNoValue : found->second;
}

bool isOneOf(const std::string& value, std::initializer_list<const char*> values) {
  // An absent tag reads as empty and matches no list, which spares the comparisons.
  if (value.empty()) return false;
  return std::any_of(values.begin(), values.end(), [&](const char* v) { return value == v; });
}

}  // namespace

std::string osmTag(const OsmTags& tags, const std::string& key) { return tagValue(tags, key); }

bool osmTagIs(const OsmTags& tags, const std::string& key, const std::string& value) {
  // Comparing with an empty `value` is therefore true for an absent key too.
  return tagValue(tags, key) == value;
}

// The first matching rule wins, so the order is part of the result: a way tagged both
// highway=footway and building=yes is a Path, not a Building. Moving a rule changes the class of
// ways with several tags.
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
    // Every other non-empty value ends up here, "track" and "footway" as well as values unknown to
    // this function.
    return OsmFeature::Path;
  }
  if (!tagValue(tags, kRailway).empty()) return OsmFeature::Railway;
  // Tested before the water areas, so a way with both a waterway tag and natural=water is drawn as
  // a line.
  if (!tagValue(tags, kWaterway).empty()) return OsmFeature::Waterway;
  const std::string& natural = tagValue(tags, kNatural);
  const std::string& landuse = tagValue(tags, kLanduse);
  // Either key is enough. This comes before the building rule, so a reservoir that also has a
  // building tag stays water.
  if (isOneOf(natural, {"water", "bay"}) || isOneOf(landuse, {"reservoir", "basin"}))
    return OsmFeature::WaterArea;
  if (!tagValue(tags, kBuilding).empty()) return OsmFeature::Building;
  if (tagValue(tags, kAmenity) == "parking") return OsmFeature::Parking;
  // Two tagging habits lead to one class: landuse=forest and natural=wood are both Forest.
  if (isOneOf(landuse, {"forest", "orchard", "vineyard"}) || natural == "wood")
    return OsmFeature::Forest;
  if (isOneOf(landuse, {"grass", "meadow"}) || natural == "grassland" ||
      isOneOf(tagValue(tags, kLeisure), {"park", "garden", "recreation_ground"}))
    return OsmFeature::Grass;
  if (landuse == "residential") return OsmFeature::ResidentialArea;
  if (isOneOf(landuse, {"industrial", "commercial", "retail", "construction"}))
    return OsmFeature::IndustrialArea;
  // Last, so a road or river that also forms a border keeps its own class; describeOsmWay records
  // the border separately in way.boundary.
  if (!tagValue(tags, kBoundary).empty()) return OsmFeature::Boundary;
  // The reader drops a way of this class before it resolves any node positions.
  return OsmFeature::None;
}

void describeOsmWay(OsmWay& way, const OsmTags& tags) {
  static const std::string kNameDe = "name:de", kName = "name", kBoundary = "boundary",
                           kBridge = "bridge", kTunnel = "tunnel", kLayer = "layer";
  const std::string& nameDe = tagValue(tags, kNameDe);
  // This assignment copies the text, which is needed because the reader clears and reuses its tag
  // values for the next way.
  way.name = nameDe.empty() ? tagValue(tags, kName) : nameDe;
  way.boundary = !tagValue(tags, kBoundary).empty();
  const std::string& bridge = tagValue(tags, kBridge);
  way.bridge = bridge == "yes" || bridge == "viaduct";
  way.tunnel = tagValue(tags, kTunnel) == "yes";
  // Set first, so that an absent or unreadable layer gives 0 whatever the record held before.
  way.layer = 0;
  const std::string& layer = tagValue(tags, kLayer);
  if (!layer.empty()) {
    char* used = nullptr;
    // Reads the leading number and ignores the rest: "2.5" gives 2 and "1;2" gives 1. A number too
    // large for long comes back as the end of its range, which the clamp then brings to 10 or -10.
    const long number = std::strtol(layer.c_str(), &used, 10);
    // No character consumed means there was no number, as in "abc"; the layer then stays 0.
    if (used != layer.c_str()) way.layer = static_cast<int>(std::clamp(number, -10L, 10L));
  }
}

namespace {

// Styles shared by the rows below. A class that is not drawn as a line or as
// an area carries the neutral style of the other kind.
constexpr OsmLineStyle kNoLine{{0.5, 0.5, 0.5}, 1.0, false};
constexpr OsmColor kAreaOutline{0.38, 0.40, 0.40};
constexpr OsmAreaStyle kNoArea{{0.8, 0.8, 0.8}, 0.4, kAreaOutline, 0.42, 0.8};

// Most area rows differ only in fill and opacity; the outline values here match kNoArea. WaterArea
// spells out its own outline instead. It has to be constexpr because the table below is built at
// compile time.
constexpr OsmAreaStyle areaStyle(OsmColor fill, double alpha) {
  return {fill, alpha, kAreaOutline, 0.42, 0.8};
}

// One row per class, in enumerator order.
constexpr OsmFeatureClass kClasses[] = {
    // feature, name, area, line style, area style,
    //   render order, geometry zoom, label zoom, label priority, labelled
    {OsmFeature::None, "None", false, kNoLine, kNoArea, 6, 50, 50, 7, true},
    {OsmFeature::Motorway, "Motorway", false, {{0.88, 0.43, 0.18}, 4.2, false}, kNoArea,
     6, 0.05, 0.2, 0, true},
    {OsmFeature::PrimaryRoad, "PrimaryRoad", false, {{0.91, 0.62, 0.30}, 3.5, false}, kNoArea,
     6, 0.05, 0.2, 1, true},
    {OsmFeature::SecondaryRoad, "SecondaryRoad", false, {{0.88, 0.76, 0.40}, 3.0, false},
     kNoArea, 6, 0.2, 0.45, 3, true},
    {OsmFeature::LocalRoad, "LocalRoad", false, {{0.62, 0.61, 0.58}, 2.2, false}, kNoArea,
     6, 0.35, 1.25, 6, true},
    {OsmFeature::ServiceRoad, "ServiceRoad", false, {{0.58, 0.57, 0.54}, 1.5, false}, kNoArea,
     6, 0.75, 50, 7, false},
    {OsmFeature::Path, "Path", false, {{0.54, 0.42, 0.27}, 1.2, true}, kNoArea,
     6, 0.5, 50, 7, false},
    {OsmFeature::Railway, "Railway", false, {{0.35, 0.36, 0.38}, 2.0, true}, kNoArea,
     5, 0.2, 0.75, 4, true},
    {OsmFeature::Waterway, "Waterway", false, {{0.20, 0.55, 0.78}, 1.6, false}, kNoArea,
     4, 0.2, 0.45, 2, true},
    {OsmFeature::WaterArea, "WaterArea", true, kNoLine,
     {{0.48, 0.74, 0.89}, 0.82, {0.18, 0.52, 0.74}, 0.86, 1.1}, 1, 0.05, 0.45, 2, true},
    {OsmFeature::Boundary, "Boundary", false, {{0.55, 0.43, 0.65}, 1.2, true}, kNoArea,
     4, 0.2, 50, 7, false},
    {OsmFeature::Forest, "Forest", true, kNoLine, areaStyle({0.53, 0.73, 0.48}, 0.48),
     0, 0.05, 0.75, 5, true},
    {OsmFeature::Grass, "Grass", true, kNoLine, areaStyle({0.73, 0.84, 0.55}, 0.45),
     0, 0.35, 1.25, 5, true},
    {OsmFeature::ResidentialArea, "ResidentialArea", true, kNoLine,
     areaStyle({0.82, 0.80, 0.76}, 0.40), 0, 0.05, 0.75, 5, true},
    {OsmFeature::IndustrialArea, "IndustrialArea", true, kNoLine,
     areaStyle({0.72, 0.67, 0.64}, 0.42), 0, 0.05, 0.75, 5, true},
    {OsmFeature::Parking, "Parking", true, kNoLine, areaStyle({0.70, 0.72, 0.74}, 0.48),
     2, 0.75, 1.25, 5, true},
    {OsmFeature::Building, "Building", true, kNoLine, areaStyle({0.66, 0.58, 0.50}, 0.52),
     3, 1.25, 50, 7, false},
};

// osmFeatureClass uses the enumerator's value as the row index, so a row out of place would give a
// class the style of another. Evaluated by the static_assert below, it costs nothing at run time.
constexpr bool rowsInEnumeratorOrder() {
  for (int i = 0; i < static_cast<int>(std::size(kClasses)); ++i)
    if (static_cast<int>(kClasses[i].feature) != i) return false;
  return true;
}
static_assert(rowsInEnumeratorOrder(), "one row per OsmFeature, in enumerator order");
// The order check sees only the rows present and would pass if the last one were missing. Building
// is 16, so 17 rows are required; a class added after Building must be named here instead.
static_assert(std::size(kClasses) == static_cast<size_t>(OsmFeature::Building) + 1,
              "one row per OsmFeature");

}  // namespace

const OsmFeatureClass& osmFeatureClass(OsmFeature feature) {
  const int index = static_cast<int>(feature);
  // An enum class can hold any int through a cast, so the index is checked before the table is
  // read.
  if (index < 0 || index >= static_cast<int>(std::size(kClasses))) return kClasses[0];
  return kClasses[index];
}

// Tells how the class is drawn, not the shape of a way: OsmWay::area records separately whether
// its references close.
bool isOsmAreaFeature(OsmFeature feature) { return osmFeatureClass(feature).area; }
int osmRenderOrder(OsmFeature feature) { return osmFeatureClass(feature).renderOrder; }
double minimumOsmGeometryZoom(OsmFeature feature) { return osmFeatureClass(feature).geometryZoom; }
double minimumOsmLabelZoom(OsmFeature feature) { return osmFeatureClass(feature).labelZoom; }
int osmLabelPriority(OsmFeature feature) { return osmFeatureClass(feature).labelPriority; }
bool isOsmLabelledFeature(OsmFeature feature) { return osmFeatureClass(feature).labelled; }
const char* osmFeatureName(OsmFeature feature) { return osmFeatureClass(feature).name; }
// Returned by value, so a caller may adjust its copy without touching the shared table.
OsmLineStyle osmLineStyle(OsmFeature feature) { return osmFeatureClass(feature).line; }
OsmAreaStyle osmAreaStyle(OsmFeature feature) { return osmFeatureClass(feature).fill; }

double osmStrokeScale(double zoom) { return std::clamp(std::pow(zoom, 0.18), 0.72, 1.65); }

const std::vector<OsmLegendEntry>& osmLegendEntries() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The texts are only marked for translation and must be looked up when shown. The
  // swatches are separate from kClasses: a colour changed there must be changed here by hand to
  // keep the legend in step.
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
