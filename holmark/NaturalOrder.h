// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The natural order of names, as people sort files: names compared piece by
// piece, runs of digits by their number ("ride2" before "ride10", leading
// zeros not counting), other characters without regard to ASCII case. The
// order of the files of a folder wherever the program lists or steps through
// them.

#include <string>

// Negative, 0 or positive as `a` sorts before, with or after `b` (0 for names
// that differ only in case or leading zeros).
int hmNaturalCompare(const std::string& a, const std::string& b);

// The natural order with the bytes deciding a tie: a strict total order.
bool hmNaturalLess(const std::string& a, const std::string& b);
