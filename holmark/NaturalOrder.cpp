// SPDX-License-Identifier: GPL-3.0-or-later
#include "NaturalOrder.h"

#include <cctype>

// Walks both names with separate indexes, because digit runs of equal value can differ in length,
// as in "007" and "7".
int hmNaturalCompare(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // The character functions are undefined for negative values other than EOF, hence unsigned
    // char.
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (std::isdigit(ca) && std::isdigit(cb)) {
      size_t ei = i, ej = j;
      while (ei < a.size() && a[ei] == '0') ++ei;  // leading zeros do not count
      while (ej < b.size() && b[ej] == '0') ++ej;
      size_t di = ei, dj = ej;
      while (di < a.size() && std::isdigit(static_cast<unsigned char>(a[di]))) ++di;
      while (dj < b.size() && std::isdigit(static_cast<unsigned char>(b[dj]))) ++dj;
      // Without leading zeros the longer run is the larger number (10 over 9), so nothing is
      // converted and long runs cannot overflow.
      if (di - ei != dj - ej) return di - ei < dj - ej ? -1 : 1;
      const int digits = a.compare(ei, di - ei, b, ej, dj - ej);
      if (digits != 0) return digits;
      i = di;
      j = dj;
      continue;
    }
    const int la = std::tolower(ca), lb = std::tolower(cb);
    if (la != lb) return la < lb ? -1 : 1;
    ++i;
    ++j;
  }
  // A name that is a prefix of the other sorts first.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool hmNaturalLess(const std::string& a, const std::string& b) {
  const int order = hmNaturalCompare(a, b);
  return order != 0 ? order < 0 : a < b;
}
