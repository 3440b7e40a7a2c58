// SPDX-License-Identifier: GPL-3.0-or-later
// The field count behind the compile-time check that a record's tie() names
// every field: each case is checked while the test builds.
#include "view/RecordFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

namespace {

struct Inner {
  double a = 0, b = 0;
  bool operator==(const Inner& o) const { return a == o.a && b == o.b; }
};
enum class Kind { kOne, kTwo };

// A field of every kind the records have: a pointer, an aggregate (which
// counts once, not as its own fields), a string, an enumeration, numbers.
struct Mixed {
  const int* pointer = nullptr;
  Inner inner;
  std::string text = "x";
  Kind kind = Kind::kOne;
  bool flag = false;
  unsigned long count = 0;
  double value = 0;
  auto tie() const { return std::tie(pointer, inner, text, kind, flag, count, value); }
};

// A field left out of tie().
struct Missing {
  int a = 0;
  std::string b;
  double c = 0;
  auto tie() const { return std::tie(a, c); }
};

}  // namespace

TEST(RecordFields, CountsEveryFieldAndFindsOneLeftOutOfTie) {
  static_assert(RecordFields::fieldCount<Inner>() == 2);
  static_assert(RecordFields::fieldCount<Mixed>() == 7);
  static_assert(RecordFields::tiesEveryField<Mixed>());
  static_assert(RecordFields::fieldCount<Missing>() == 3);
  static_assert(!RecordFields::tiesEveryField<Missing>());
  // The ties compare as the fields do, a NaN unequal even to itself.
  Mixed a, b;
  EXPECT_TRUE(a.tie() == b.tie());
  b.inner.b = 1;
  EXPECT_FALSE(a.tie() == b.tie());
  a.value = std::nan("");
  EXPECT_FALSE(a.tie() == a.tie());
}
