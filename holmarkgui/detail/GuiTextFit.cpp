// SPDX-License-Identifier: GPL-3.0-or-later
#include "detail/GuiTextFit.h"

#include <vector>

#include "detail/GuiFontFallback.h"

namespace GuiTextFit {

bool measure(TTF_Font* font, const std::string& text, int& width) {
  width = 0;
  if (!font) return false;
  if (text.empty()) return true;
  int height = 0;
  return GuiFontFallback::measure(font, text, width, height);
}

bool fits(TTF_Font* font, const std::string& text, int width) {
  int w = 0;
  return measure(font, text, w) && w <= width;
}

std::string elideFront(TTF_Font* font, const std::string& text, int width, const char* separators) {
  for (size_t i = 1; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80 && byte <= 0xBF) continue;  // inside a UTF-8 sequence
    if (!fits(font, kEllipsis + text.substr(i), width)) continue;
    const size_t separator = text.find_first_of(separators, i);
    if (separator != std::string::npos && separator + 1 < text.size()) {
      return kEllipsis + text.substr(separator);
    }
    return kEllipsis + text.substr(i);
  }
  return kEllipsis;
}

std::string elideBack(TTF_Font* font, const std::string& text, int width) {
  int measured = 0;
  // A text that cannot be measured (broken UTF-8) is left to the drawing, which skips it.
  if (!font || !measure(font, text, measured) || measured <= width) return text;
  // Character boundaries: every byte that does not continue a UTF-8 sequence.
  std::vector<size_t> cuts;
  for (size_t i = 1; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) cuts.push_back(i);
  }
  // The longest beginning that fits, by bisection over the boundaries (the width grows with
  // the length).
  std::string best = fits(font, kEllipsis, width) ? kEllipsis : "";
  size_t low = 0;
  size_t high = cuts.size();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    std::string candidate = text.substr(0, cuts[mid]);
    while (!candidate.empty() && candidate.back() == ' ') candidate.pop_back();
    candidate += kEllipsis;
    if (fits(font, candidate, width)) {
      best = std::move(candidate);
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return best;
}

}  // namespace GuiTextFit
