// SPDX-License-Identifier: GPL-3.0-or-later
// Small pure helpers of the viewer's navigation: the text and range of the
// view angles.
#pragma once

#include <string>

namespace NavigationLogic {

// The angle in whole degrees, 0 to 359, that `text` names. Leading white space
// and a sign are accepted; anything after the number is not. Throws
// std::invalid_argument ("angle" for trailing characters, std::stoi's own for
// an empty or non-numeric text) and std::out_of_range beyond the int range.
int parseAngle(const std::string& text);

// `value` mapped into 0 to 359 (every int, negative ones included).
int normalizeAngle(int value);

}  // namespace NavigationLogic
