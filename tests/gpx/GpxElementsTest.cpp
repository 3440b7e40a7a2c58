// SPDX-License-Identifier: GPL-3.0-or-later
// The table of GPX elements: a name is an element of it only when it is
// exactly that element's name, and each rule lies where the readers look.
#include <gtest/gtest.h>

#include <string>

#include "gpx/GpxElements.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"

// Checks the element table from three sides: finding an element by name and back, finding the rule
// for an element inside a given parent, and storing a text by such a rule. The rule that gpxRuleOf
// returns is what storeGpxText takes, so the last test runs the same lookup as the second and then
// looks at the filled track or point. That last test uses one track and one point throughout, so
// several of its checks depend on what earlier steps stored.
TEST(GpxElements, OnlyTheExactNameIsAnElementOfTheTable) {
  // The order must be that of the GpxElement values, because the index is cast to the enum:
  // "trkpt" at index 6 has to be value 6.
  const std::string all[] = {"gpx", "bounds", "trk", "rte", "wpt", "trkseg", "trkpt", "rtept",
                             "extensions", "name", "number", "ele", "time", "cmt", "desc"};
  // An assertion that stops the test, since a larger count would make the loop read past the
  // array.
  ASSERT_EQ(std::size(all), kGpxElementCount);
  for (size_t e = 0; e < kGpxElementCount; ++e) {
    const std::string& name = all[e];
    SCOPED_TRACE(name);
    EXPECT_EQ(gpxElementNamed(name.c_str()), static_cast<GpxElement>(e));
    EXPECT_EQ(gpxElementName(static_cast<GpxElement>(e)), name);
    std::string upper = name;
    upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    // U+0100 plus the first letter, in UTF-8, in its place.
    const unsigned code = 0x100u + static_cast<unsigned char>(name[0]);
    // For "trk" the code is 0x174, written as the bytes C5 B4. Its low byte is 0x74, the letter
    // "t" itself, so a lookup that narrowed characters to a byte would accept it.
    const std::string lookalike = std::string{static_cast<char>(0xC0 | (code >> 6)),
                                              static_cast<char>(0x80 | (code & 0x3F))} +
                                  name.substr(1);
    // None of these altered spellings may itself be a name in the table, which a newly added
    // element could change.
    for (const std::string& other :
         {upper, "gpx:" + name, name + "x", name.substr(0, name.size() - 1), " " + name,
          name + " ", lookalike, "x" + name, name.substr(1)}) {
      EXPECT_EQ(gpxElementNamed(other.c_str()), GpxElement::Other) << other;
    }
  }
  EXPECT_EQ(gpxElementNamed(""), GpxElement::Other);
  // The whole name matches here and more text follows, so a comparison that stops at the name's
  // length would fail.
  EXPECT_EQ(gpxElementNamed("trkpt\xc5\xb4"), GpxElement::Other);
}

TEST(GpxElements, RulesSayWhereEachElementIsReadAndWhatItFills) {
  struct Case {
    GpxElement parent, element;
    bool rule;
    GpxField field;
  };
  // Other as the parent means no known element around it, which is where gpx itself belongs. Rows
  // without a rule leave the field empty, as it is not compared.
  const Case cases[] = {
      {GpxElement::Other, GpxElement::Gpx, true, GpxField::Document},
      {GpxElement::Gpx, GpxElement::Trk, true, GpxField::Track},
      {GpxElement::Trkseg, GpxElement::Trkpt, true, GpxField::TrackPoint},
      {GpxElement::Trk, GpxElement::Trkpt, false, {}},
      {GpxElement::Trk, GpxElement::Name, true, GpxField::TrackName},
      {GpxElement::Wpt, GpxElement::Name, true, GpxField::PointName},
      {GpxElement::Trkpt, GpxElement::Name, false, {}},
      {GpxElement::Rtept, GpxElement::Ele, true, GpxField::Elevation},
      {GpxElement::Rtept, GpxElement::Time, true, GpxField::Time},
      {GpxElement::Rtept, GpxElement::Name, false, {}},
      {GpxElement::Trkpt, GpxElement::Extensions, true, GpxField::Sensors},
      {GpxElement::Wpt, GpxElement::Extensions, false, {}},
      {GpxElement::Gpx, GpxElement::Bounds, true, GpxField::Bounds},
      {GpxElement::Trkpt, GpxElement::Other, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.element == GpxElement::Other ? "other" : gpxElementName(c.element)) +
                 " in " + (c.parent == GpxElement::Other ? "none" : gpxElementName(c.parent)));
    const GpxElementRule* rule = gpxRuleOf(c.parent, c.element);
    ASSERT_EQ(rule != nullptr, c.rule);
    if (rule) {
      EXPECT_EQ(rule->field, c.field);
    }
  }
  // The structure: each element has one place, the texts and bounds none.
  EXPECT_EQ(gpxStructureRule(GpxElement::Rtept)->parent, GpxElement::Rte);
  EXPECT_EQ(gpxStructureRule(GpxElement::Trkseg)->parent, GpxElement::Trk);
  EXPECT_EQ(gpxStructureRule(GpxElement::Name), nullptr);
  EXPECT_EQ(gpxStructureRule(GpxElement::Bounds), nullptr);
  EXPECT_EQ(gpxStructureRule(GpxElement::Other), nullptr);
}

// Each way of reading a text, from the rules the readers use.
TEST(GpxElements, TextsAreReadByTheirRules) {
  Track track;
  WayPoint point;
  storeGpxText(*gpxRuleOf(GpxElement::Trk, GpxElement::Name), "  Tour \n", &track, nullptr);
  storeGpxText(*gpxRuleOf(GpxElement::Trk, GpxElement::Number), " 12 ", &track, nullptr);
  EXPECT_EQ(track.getTrackName(), "Tour");
  EXPECT_EQ(track.getTrackNumber(), 12);
  // A height: a finite decimal number within what a receiver reports.
  const GpxElementRule& ele = *gpxRuleOf(GpxElement::Trkpt, GpxElement::Ele);
  EXPECT_EQ(storeGpxText(ele, "1.5e2", nullptr, &point), GpxStored::Stored);
  EXPECT_EQ(point.getElevation(), 150.0);
  // Both limits are themselves allowed; the second one stays in the point for the check after the
  // refused texts.
  EXPECT_EQ(storeGpxText(ele, "-1000", nullptr, &point), GpxStored::Stored);
  EXPECT_EQ(storeGpxText(ele, "100000", nullptr, &point), GpxStored::Stored);
  EXPECT_EQ(point.getElevation(), 100000.0);
  // The number must take up the whole text. 1e309 overflows a double and is unreadable, while
  // -1e308 below is still finite and only out of range.
  for (const char* text : {"1.5e2m", "nan", "NaN", "abc", "1e309", "-inf"})
    EXPECT_EQ(storeGpxText(ele, text, nullptr, &point), GpxStored::Unreadable) << text;
  for (const char* text : {"-1000.5", "100000.1", "-1e308"})
    EXPECT_EQ(storeGpxText(ele, text, nullptr, &point), GpxStored::Implausible) << text;
  // A refused text leaves the height stored before it untouched.
  EXPECT_EQ(point.getElevation(), 100000.0);
  storeGpxText(*gpxRuleOf(GpxElement::Wpt, GpxElement::Name), " Hut ", nullptr, &point);
  storeGpxText(*gpxRuleOf(GpxElement::Wpt, GpxElement::Cmt), "c", nullptr, &point);
  storeGpxText(*gpxRuleOf(GpxElement::Wpt, GpxElement::Desc), "d", nullptr, &point);
  // Unlike the track's name above, a waypoint's name keeps its outer blanks.
  EXPECT_EQ(point.getName(), " Hut ");
  EXPECT_EQ(point.getComment(), "c");
  EXPECT_EQ(point.getDescription(), "d");
  storeGpxText(*gpxRuleOf(GpxElement::Trkpt, GpxElement::Time), "2020-01-01T00:00:01Z", nullptr,
               &point);
  EXPECT_TRUE(point.hasTime());
  EXPECT_EQ(point.getSecond(), 1577836801);  // date -d 2020-01-01T00:00:01Z +%s
  // The point already holds a readable time, so this also shows that an unreadable one replaces
  // the text and clears the parsed seconds to -1.
  storeGpxText(*gpxRuleOf(GpxElement::Wpt, GpxElement::Time), "yesterday", nullptr, &point);
  EXPECT_EQ(point.getTime(), "yesterday");
  EXPECT_FALSE(point.hasTime());
  EXPECT_EQ(point.getSecond(), -1);
}
