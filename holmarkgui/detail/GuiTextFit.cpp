#include "detail/GuiTextFit.h"

namespace GuiTextFit {

bool measure(TTF_Font* font, const std::string& text, int& width) {
  width = 0;
  if (!font) return false;
  if (text.empty()) return true;
  return TTF_SizeUTF8(font, text.c_str(), &width, nullptr) == 0;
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

}  // namespace GuiTextFit
