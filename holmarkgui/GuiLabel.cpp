#include "GuiLabel.h"

#include <utility>

namespace {

// The ellipsis U+2026 in UTF-8.
constexpr const char* kEllipsis = "\xE2\x80\xA6";

// Width of `text` in `font`; false when SDL_ttf cannot measure it.
bool textWidth(TTF_Font* font, const std::string& text, int& width) {
  width = 0;
  return TTF_SizeUTF8(font, text.c_str(), &width, nullptr) == 0;
}

}  // namespace

GuiLabel::GuiLabel(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color background,
                   std::string text, TTF_Font* font, int flags)
    : GuiObject(parent, id, x, y, w, h, background),
      mText(std::move(text)),
      mFont(font),
      mFlags(flags) {}

bool GuiLabel::getValueText(std::string& out) const {
  out = mText;
  return true;
}

bool GuiLabel::setValueText(const std::string& value) {
  mText = value;
  return true;
}

const char* GuiLabel::className() const { return "GuiLabel"; }

void GuiLabel::handleEvent(GuiEvent& /*event*/) {}

const std::string& GuiLabel::displayText() {
  if ((mFlags & GUI_LABEL_ELIDE) == 0 || !mFont) return mText;
  if (mElideWidth == mW && mElideSource == mText && mElideFont == mFont) return mElideText;
  mElideSource = mText;
  mElideWidth = mW;
  mElideFont = mFont;
  mElideText = mText;
  if (mText.empty()) return mElideText;

  int width = 0;
  if (textWidth(mFont, mText, width) && width <= mW) return mElideText;

  mElideText = kEllipsis;
  const size_t length = mText.size();
  for (size_t i = 1; i < length; ++i) {
    const unsigned char byte = static_cast<unsigned char>(mText[i]);
    if (byte >= 0x80 && byte <= 0xBF) continue;  // inside a UTF-8 sequence
    std::string candidate = kEllipsis + mText.substr(i);
    if (!textWidth(mFont, candidate, width) || width > mW) continue;
    // Prefer a cut at the next path separator, so no directory name is shown half.
    const size_t separator = mText.find_first_of("/\\", i);
    if (separator != std::string::npos && separator + 1 < length) {
      mElideText = kEllipsis + mText.substr(separator);
    } else {
      mElideText = std::move(candidate);
    }
    break;
  }
  return mElideText;
}

void GuiLabel::render(SDL_Renderer* renderer) {
  if (!renderer || !mFont) return;
  const std::string& text = displayText();
  if (text.empty()) return;
  int tw = 0;
  int th = 0;
  SDL_Texture* texture = mTextTexture.get(renderer, mFont, text, SDL_Color{0, 0, 0, 255}, tw, th);
  if (!texture) return;
  const int x = (mFlags & GUI_LABEL_LEFT) ? mX : mX + (mW - tw) / 2;
  const int y = mY + (mH - th) / 2;
  const SDL_Rect dst{x, y, tw, th};
  SDL_RenderCopy(renderer, texture, nullptr, &dst);
}
