// SPDX-License-Identifier: GPL-3.0-or-later
// Records compared whole (scenes, view states, the keys of kept pictures)
// name their fields once, in a member tie() returning std::tie of them, and
// compare those ties. tiesEveryField<T>() checks at compile time that tie()
// names as many fields as T has, so a field added to a record but not to its
// tie() fails to build instead of being left out of the comparison (and of
// the redraw that hangs on it):
//
//   struct Range {
//     double low = 0, high = 0;
//     auto tie() const { return std::tie(low, high); }
//     bool operator==(const Range& o) const {
//       static_assert(RecordFields::tiesEveryField<Range>(), "a field is not in tie()");
//       return tie() == o.tie();
//     }
//   };
//
// The record must be an aggregate without array members (its fields are
// counted by how many initializers its braces take).
#pragma once

#include <cstddef>
#include <tuple>
#include <utility>

namespace RecordFields {

namespace detail {

// Initializes a field of any type (never evaluated).
struct AnyField {
  template <typename T>
  operator T() const noexcept;
};

template <typename T, typename... Fields>
constexpr auto takesBraces(int) -> decltype(void(T{std::declval<Fields>()...}), true) {
  return true;
}
template <typename T, typename... Fields>
constexpr bool takesBraces(...) {
  return false;
}

template <typename T, typename... Fields>
constexpr std::size_t countFields() {
  if constexpr (takesBraces<T, Fields..., AnyField>(0)) {
    return countFields<T, Fields..., AnyField>();
  } else {
    return sizeof...(Fields);
  }
}

}  // namespace detail

// The number of fields of the aggregate T.
template <typename T>
constexpr std::size_t fieldCount() {
  return detail::countFields<T>();
}

// True when T::tie() names as many fields as T has.
template <typename T>
constexpr bool tiesEveryField() {
  return fieldCount<T>() == std::tuple_size<decltype(std::declval<const T&>().tie())>::value;
}

}  // namespace RecordFields
