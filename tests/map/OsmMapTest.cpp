// SPDX-License-Identifier: GPL-3.0-or-later
// Classification of ways, the per-class tables and the drawing styles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "map/OsmMap.h"

namespace {

using F = OsmFeature;

// C++ cannot list the members of an enum, so the loops over all classes below see just what is
// written here. A new class must be added by hand; until then the counts of line and area classes
// further down, and the size comparison in PerClassValues, work on the old set of seventeen.
constexpr F kAllFeatures[] = {
    F::None,  F::Motorway,        F::PrimaryRoad,    F::SecondaryRoad, F::LocalRoad, F::ServiceRoad,
    F::Path,  F::Railway,         F::Waterway,       F::WaterArea,     F::Boundary,  F::Forest,
    F::Grass, F::ResidentialArea, F::IndustrialArea, F::Parking,       F::Building};

// An absent key and an empty value give the same answer, so a caller cannot tell them apart:
// comparing the missing "railway" with "" is true. Classification relies on this, since a highway
// tag with an empty value must not count as a road.
TEST(OsmTags, AbsentAndEmptyAreTheSameAndValuesCompareExactly) {
  const OsmTags tags = {{"highway", "service"}, {"name", ""}};
  EXPECT_EQ(osmTag(tags, "highway"), "service");
  EXPECT_EQ(osmTag(tags, "name"), "");
  EXPECT_EQ(osmTag(tags, "railway"), "");
  EXPECT_TRUE(osmTagIs(tags, "highway", "service"));
  // Neither letter case nor surrounding blanks are normalised, so "Service" and "service " are
  // different values from "service".
  EXPECT_FALSE(osmTagIs(tags, "highway", "Service"));
  EXPECT_FALSE(osmTagIs(tags, "highway", "service "));
  EXPECT_TRUE(osmTagIs(tags, "name", ""));
  EXPECT_TRUE(osmTagIs(tags, "railway", ""));
}

// The rows with two tags are the ones that fix the order of the rules, because both tags would
// match a rule and the expected class shows which is asked first. Read together they give:
// highway, railway, waterway, water areas, building, parking, forest, grass, residential or
// industrial land, boundary. Moving a rule in classifyOsmWay changes the class of ways that carry
// several tags.
TEST(ClassifyOsmWay, RulesInOrder) {
  struct Case {
    OsmTags tags;
    F expected;
  };
  // Highway, railway and building accept any value that is not empty, so "turning_circle" still
  // becomes a Path and building=no a Building. Landuse, natural, leisure and amenity need a known
  // value: natural=scrub, landuse=farmland and amenity=school together give None.
  const std::vector<Case> cases = {
      {{{"highway", "motorway"}}, F::Motorway},
      {{{"highway", "motorway_link"}}, F::Motorway},
      {{{"highway", "trunk"}}, F::Motorway},
      {{{"highway", "trunk_link"}}, F::Motorway},
      {{{"highway", "primary"}}, F::PrimaryRoad},
      {{{"highway", "primary_link"}}, F::PrimaryRoad},
      {{{"highway", "secondary"}}, F::SecondaryRoad},
      {{{"highway", "secondary_link"}}, F::SecondaryRoad},
      {{{"highway", "tertiary"}}, F::SecondaryRoad},
      {{{"highway", "tertiary_link"}}, F::SecondaryRoad},
      {{{"highway", "residential"}}, F::LocalRoad},
      {{{"highway", "living_street"}}, F::LocalRoad},
      {{{"highway", "unclassified"}}, F::LocalRoad},
      {{{"highway", "service"}}, F::ServiceRoad},
      {{{"highway", "footway"}}, F::Path},
      {{{"highway", "turning_circle"}}, F::Path},
      // Exact, case-sensitive comparison: an unknown spelling is just "any other value".
      {{{"highway", "Motorway"}}, F::Path},
      {{{"highway", "track"}, {"landuse", "forest"}}, F::Path},
      {{{"highway", "service"}, {"railway", "rail"}}, F::ServiceRoad},
      {{{"railway", "rail"}, {"waterway", "river"}}, F::Railway},
      {{{"railway", "abandoned"}}, F::Railway},
      {{{"waterway", "stream"}, {"natural", "water"}}, F::Waterway},
      {{{"natural", "water"}}, F::WaterArea},
      {{{"natural", "bay"}}, F::WaterArea},
      {{{"landuse", "reservoir"}}, F::WaterArea},
      {{{"landuse", "basin"}, {"building", "yes"}}, F::WaterArea},
      {{{"building", "yes"}, {"amenity", "parking"}}, F::Building},
      {{{"building", "no"}}, F::Building},  // any value, whatever it is
      {{{"amenity", "parking"}}, F::Parking},
      {{{"amenity", "parking"}, {"landuse", "forest"}}, F::Parking},
      {{{"landuse", "forest"}}, F::Forest},
      {{{"landuse", "orchard"}}, F::Forest},
      {{{"landuse", "vineyard"}}, F::Forest},
      {{{"natural", "wood"}, {"landuse", "meadow"}}, F::Forest},
      {{{"landuse", "grass"}}, F::Grass},
      {{{"landuse", "meadow"}}, F::Grass},
      {{{"natural", "grassland"}}, F::Grass},
      {{{"leisure", "park"}}, F::Grass},
      {{{"leisure", "garden"}, {"landuse", "residential"}}, F::Grass},
      {{{"leisure", "recreation_ground"}}, F::Grass},
      {{{"landuse", "residential"}, {"boundary", "administrative"}}, F::ResidentialArea},
      {{{"landuse", "industrial"}}, F::IndustrialArea},
      {{{"landuse", "commercial"}}, F::IndustrialArea},
      {{{"landuse", "retail"}}, F::IndustrialArea},
      {{{"landuse", "construction"}}, F::IndustrialArea},
      {{{"boundary", "administrative"}}, F::Boundary},
      {{{"boundary", "protected_area"}, {"natural", "scrub"}}, F::Boundary},
      {{{"highway", ""}}, F::None},
      {{{"highway", ""}, {"building", ""}, {"boundary", ""}}, F::None},
      {{{"natural", "scrub"}, {"landuse", "farmland"}, {"amenity", "school"}}, F::None},
      {{{"name", "Somewhere"}}, F::None},
      {{}, F::None},
  };
  // The text joins the tags of the row, for example "highway=service railway=rail ", so that a
  // failure names the row it came from.
  for (const Case& c : cases) {
    std::string text;
    for (const auto& [k, v] : c.tags) text += k + "=" + v + " ";
    EXPECT_EQ(classifyOsmWay(c.tags), c.expected) << text;
  }
}

// One row per class pins all the per-class lookups at once. The classes with a label zoom of 50
// are also the ones with label priority 7, so a change to one of the two columns should be weighed
// against the other.
TEST(OsmFeatureTables, PerClassValues) {
  struct Row {
    F feature;
    const char* name;
    bool area;
    int renderOrder;
    double geometryZoom, labelZoom;
    int labelPriority;
  };
  const Row rows[] = {
      {F::None, "None", false, 6, 50, 50, 7},
      {F::Motorway, "Motorway", false, 6, 0.05, 0.2, 0},
      {F::PrimaryRoad, "PrimaryRoad", false, 6, 0.05, 0.2, 1},
      {F::SecondaryRoad, "SecondaryRoad", false, 6, 0.2, 0.45, 3},
      {F::LocalRoad, "LocalRoad", false, 6, 0.35, 1.25, 6},
      {F::ServiceRoad, "ServiceRoad", false, 6, 0.75, 50, 7},
      {F::Path, "Path", false, 6, 0.5, 50, 7},
      {F::Railway, "Railway", false, 5, 0.2, 0.75, 4},
      {F::Waterway, "Waterway", false, 4, 0.2, 0.45, 2},
      {F::WaterArea, "WaterArea", true, 1, 0.05, 0.45, 2},
      {F::Boundary, "Boundary", false, 4, 0.2, 50, 7},
      {F::Forest, "Forest", true, 0, 0.05, 0.75, 5},
      {F::Grass, "Grass", true, 0, 0.35, 1.25, 5},
      {F::ResidentialArea, "ResidentialArea", true, 0, 0.05, 0.75, 5},
      {F::IndustrialArea, "IndustrialArea", true, 0, 0.05, 0.75, 5},
      {F::Parking, "Parking", true, 2, 0.75, 1.25, 5},
      {F::Building, "Building", true, 3, 1.25, 50, 7},
  };
  // This stops the test before the loop when a class was added to one list and not to the other.
  // It compares sizes alone, so a class entered twice in place of another would still pass here.
  ASSERT_EQ(std::size(rows), std::size(kAllFeatures));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Both sides are C strings, so the STREQ form is needed; a plain EXPECT_EQ would compare the
    // two pointers and not the characters.
    EXPECT_STREQ(osmFeatureName(r.feature), r.name);
    EXPECT_EQ(isOsmAreaFeature(r.feature), r.area);
    EXPECT_EQ(osmRenderOrder(r.feature), r.renderOrder);
    EXPECT_DOUBLE_EQ(minimumOsmGeometryZoom(r.feature), r.geometryZoom);
    EXPECT_DOUBLE_EQ(minimumOsmLabelZoom(r.feature), r.labelZoom);
    EXPECT_EQ(osmLabelPriority(r.feature), r.labelPriority);
  }
  // A value outside the enumeration behaves as None instead of reading past the tables.
  const F bogus = static_cast<F>(17);
  EXPECT_STREQ(osmFeatureName(bogus), "None");
  // The negative value covers the lower end, which a bounds test against the upper end alone would
  // let through with a signed index. The expected 6, 50 and false are the values of the None row
  // above.
  EXPECT_EQ(osmRenderOrder(static_cast<F>(-1)), 6);
  EXPECT_DOUBLE_EQ(minimumOsmGeometryZoom(bogus), 50);
  EXPECT_FALSE(isOsmAreaFeature(bogus));
}

TEST(OsmStrokeScale, PowerClampedIntoRange) {
  struct Case {
    double zoom, expected;
  };
  const Case cases[] = {
      {1, 1.0},
      {0.1, 0.72},  // 0.66 clamped up
      {0.05, 0.72},
      {100, 1.65},  // 2.29 clamped down
      {50, 1.65},   // 2.02 clamped down
      {0.5, 0.8827029962906549},
      {2, 1.1328838852957985},
      {10, 1.5135612484362082},
  };
  for (const Case& c : cases) EXPECT_NEAR(osmStrokeScale(c.zoom), c.expected, 1e-9) << c.zoom;
  // The edges of the range are reached exactly where pow meets them.
  EXPECT_NEAR(osmStrokeScale(std::pow(0.72, 1 / 0.18)), 0.72, 1e-12);
  // Raising a limit to 1/0.18 gives the zoom at which the power just reaches it: about 0.16 for
  // the lower one and 16.15 for the upper. Between these two the scale follows the zoom, outside
  // it is constant. The small tolerance absorbs the rounding of taking the power there and back.
  EXPECT_NEAR(osmStrokeScale(std::pow(1.65, 1 / 0.18)), 1.65, 1e-12);
}

// A failure in here is reported with the line of this helper, so the callers set a SCOPED_TRACE
// first to show which row was being compared.
void expectColor(const OsmColor& c, double r, double g, double b) {
  EXPECT_DOUBLE_EQ(c.r, r);
  EXPECT_DOUBLE_EQ(c.g, g);
  EXPECT_DOUBLE_EQ(c.b, b);
}

// Width, colour and dash pattern are pinned for the classes drawn as strokes. Path, Railway and
// Boundary are the dashed ones.
TEST(OsmStyles, LineClasses) {
  struct Row {
    F feature;
    double r, g, b, width;
    bool dashed;
  };
  const Row rows[] = {
      {F::Motorway, 0.88, 0.43, 0.18, 4.2, false},
      {F::PrimaryRoad, 0.91, 0.62, 0.30, 3.5, false},
      {F::SecondaryRoad, 0.88, 0.76, 0.40, 3.0, false},
      {F::LocalRoad, 0.62, 0.61, 0.58, 2.2, false},
      {F::ServiceRoad, 0.58, 0.57, 0.54, 1.5, false},
      {F::Path, 0.54, 0.42, 0.27, 1.2, true},
      {F::Railway, 0.35, 0.36, 0.38, 2.0, true},
      {F::Waterway, 0.20, 0.55, 0.78, 1.6, false},
      {F::Boundary, 0.55, 0.43, 0.65, 1.2, true},
  };
  // Seventeen classes less None and the seven area classes leave nine, which must match the number
  // of rows. A new line class without a style row therefore fails here.
  int lines = 0;
  for (F f : kAllFeatures)
    if (f != F::None && !isOsmAreaFeature(f)) ++lines;
  EXPECT_EQ(lines, static_cast<int>(std::size(rows)));
  for (const Row& r : rows) {
    SCOPED_TRACE(osmFeatureName(r.feature));
    // The count above cannot notice an area class that slipped into the table, so each row is
    // tested for its kind as well.
    EXPECT_FALSE(isOsmAreaFeature(r.feature));
    const OsmLineStyle style = osmLineStyle(r.feature);
    expectColor(style.color, r.r, r.g, r.b);
    EXPECT_DOUBLE_EQ(style.width, r.width);
    EXPECT_EQ(style.dashed, r.dashed);
  }
}

// The fill colour and its opacity are pinned here; the outline of the same style has a test of its
// own below.
TEST(OsmStyles, AreaClasses) {
  struct Row {
    F feature;
    double r, g, b, alpha;
  };
  const Row rows[] = {
      {F::WaterArea, 0.48, 0.74, 0.89, 0.82},      {F::Forest, 0.53, 0.73, 0.48, 0.48},
      {F::Grass, 0.73, 0.84, 0.55, 0.45},          {F::ResidentialArea, 0.82, 0.80, 0.76, 0.40},
      {F::IndustrialArea, 0.72, 0.67, 0.64, 0.42}, {F::Parking, 0.70, 0.72, 0.74, 0.48},
      {F::Building, 0.66, 0.58, 0.50, 0.52},
  };
  // None is not an area class, so unlike in the count of line classes it needs no exclusion here.
  int areas = 0;
  for (F f : kAllFeatures)
    if (isOsmAreaFeature(f)) ++areas;
  EXPECT_EQ(areas, static_cast<int>(std::size(rows)));
  for (const Row& r : rows) {
    SCOPED_TRACE(osmFeatureName(r.feature));
    EXPECT_TRUE(isOsmAreaFeature(r.feature));
    const OsmAreaStyle style = osmAreaStyle(r.feature);
    expectColor(style.fill, r.r, r.g, r.b);
    EXPECT_DOUBLE_EQ(style.alpha, r.alpha);
  }
}

TEST(OsmStyles, AreaOutlinesAndUnlabelledClasses) {
  // The outline stroked over an area's fill: water gets a blue one, every
  // other area class the same grey.
  for (F f : kAllFeatures) {
    // Outlines belong to the area style, so the line classes and None are passed over.
    if (!isOsmAreaFeature(f)) continue;
    SCOPED_TRACE(osmFeatureName(f));
    const OsmAreaStyle style = osmAreaStyle(f);
    if (f == F::WaterArea) {
      expectColor(style.outline, 0.18, 0.52, 0.74);
      EXPECT_DOUBLE_EQ(style.outlineAlpha, 0.86);
      EXPECT_DOUBLE_EQ(style.outlineWidth, 1.1);
    } else {
      expectColor(style.outline, 0.38, 0.40, 0.40);
      EXPECT_DOUBLE_EQ(style.outlineAlpha, 0.42);
      EXPECT_DOUBLE_EQ(style.outlineWidth, 0.8);
    }
  }
  // Names of these four classes are never shown; all others may be.
  for (F f : kAllFeatures) {
    // Everything outside these four must answer true, and that includes None, although its label
    // zoom and priority equal those of the unlabelled classes.
    const bool never = f == F::Building || f == F::ServiceRoad || f == F::Path || f == F::Boundary;
    EXPECT_EQ(isOsmLabelledFeature(f), !never) << osmFeatureName(f);
  }
  // Every row answers for its own class.
  for (F f : kAllFeatures) EXPECT_EQ(osmFeatureClass(f).feature, f) << osmFeatureName(f);
  // An unknown value gets the None row back, so a caller can read the fields of the result without
  // testing the value first.
  EXPECT_EQ(osmFeatureClass(static_cast<F>(99)).feature, F::None);
}

// The legend has colours of its own, which need not equal those on the map: "Major road" is 0.88,
// 0.48, 0.20, whereas a Motorway is stroked in 0.88, 0.43, 0.18. Changing a line or area style
// therefore does not change the expected swatch.
TEST(OsmStyles, LegendEntriesInOrder) {
  struct Row {
    const char* text;
    double r, g, b;
  };
  const Row rows[] = {
      {"Major road", 0.88, 0.48, 0.20},    {"Local road", 0.66, 0.64, 0.60},
      {"Path", 0.55, 0.43, 0.28},          {"Railway", 0.38, 0.39, 0.41},
      {"Water", 0.25, 0.58, 0.78},         {"Boundary", 0.55, 0.43, 0.65},
      {"Forest", 0.46, 0.67, 0.42},        {"Grass / park", 0.68, 0.80, 0.48},
      {"Built-up area", 0.72, 0.67, 0.62}, {"Building / parking", 0.63, 0.58, 0.52},
  };
  const std::vector<OsmLegendEntry>& entries = osmLegendEntries();
  // The loop runs over the entries and uses the same index for the rows, so unequal sizes must end
  // the test before it could read past the shorter one.
  ASSERT_EQ(entries.size(), std::size(rows));
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(entries[i].text, rows[i].text);
    expectColor(entries[i].swatch, rows[i].r, rows[i].g, rows[i].b);
  }
}

}  // namespace
