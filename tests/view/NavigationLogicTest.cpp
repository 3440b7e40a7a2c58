// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/NavigationLogic.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>

using namespace NavigationLogic;

// Tables of inputs pin down that an angle, typed or computed, ends up in 0 to 359, and that text
// which is not wholly a number throws.
TEST(NavigationLogic, ParseAngleAcceptsWholeNumbersAndNormalises) {
  const struct {
    const char* text;
    int angle;
  } cases[] = {
      {"90", 90}, {"-90", 270}, {"720", 0}, {" 45", 45}, {"+45", 45},
      {"0", 0},   {"359", 359}, {"360", 0}, {"-1", 359}, {"-365", 355},
  };
  for (const auto& c : cases) EXPECT_EQ(parseAngle(c.text), c.angle) << '"' << c.text << '"';
}

// A trailing blank is refused although the leading one in " 45" is accepted.
TEST(NavigationLogic, ParseAngleRejectsWhatIsNotEntirelyANumber) {
  for (const char* text : {"45 ", "4.5", "", "abc", "12a", " ", "--5", "0x10"})
    EXPECT_THROW(parseAngle(text), std::invalid_argument) << '"' << text << '"';
  // All digits, but too large for a 32-bit int, hence the different exception type.
  EXPECT_THROW(parseAngle("99999999999"), std::out_of_range);
}

// With a 32-bit int, INT_MIN % 360 is -128, so adding 360 gives 232; negating INT_MIN instead
// would overflow.
TEST(NavigationLogic, NormalizeAngleMapsEveryIntInto0To359) {
  const struct {
    int value;
    int angle;
  } cases[] = {
      {0, 0},         {359, 359},     {360, 0},        {-365, 355},  {-360, 0},
      {-1, 359},      {725, 5},       {INT_MAX, INT_MAX % 360},
      {INT_MIN, ((INT_MIN % 360) + 360) % 360},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalizeAngle(c.value), c.angle) << c.value;
    // The range is checked apart from the table's expected value.
    EXPECT_GE(normalizeAngle(c.value), 0);
    EXPECT_LT(normalizeAngle(c.value), 360);
  }
}
