// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/NavigationLogic.h"

#include <stdexcept>

namespace NavigationLogic {

int parseAngle(const std::string& text) {
  size_t used = 0;
  // std::stoi stops at the first character that is no digit, so "12x" yields 12 with `used` at 2
  // of 3.
  const int value = std::stoi(text, &used, 10);
  if (used != text.size()) throw std::invalid_argument("angle");
  return normalizeAngle(value);
}

// -30 gives -30, then 330.
int normalizeAngle(int value) { return ((value % 360) + 360) % 360; }

}  // namespace NavigationLogic
