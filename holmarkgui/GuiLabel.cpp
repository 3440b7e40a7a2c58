// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiLabel.h"

#include <utility>

#include "GuiElision.h"

// Draws one line of text, shortened on demand. Both update and render go through displayText,
// which rebuilds the elision only when text, width or font differs from the cached ones, so mText
// can be assigned directly without telling the label.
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

void GuiLabel::update(Uint32 /*now*/) { displayText(); }

const std::string& GuiLabel::displayText() {
  if ((mFlags & GUI_LABEL_ELIDE) == 0 || !mFont) return mText;
  if (mElideWidth == mW && mElideSource == mText && mElideFont == mFont) return mElideText;
  mElideSource = mText;
  mElideWidth = mW;
  mElideFont = mFont;
  mElideText = shorten(mText);
  // The whole text as the tooltip of a shortened one, unless the application gave its own.
  if (mTooltip.empty() || mTooltipIsText) {
    const bool shortened = mElideText != mText;
    mTooltip = shortened ? mText : std::string();
    mTooltipIsText = shortened;
  }
  return mElideText;
}

std::string GuiLabel::shorten(const std::string& text) const {
  return GuiElision::elide(mFont, text, mW);
}

SDL_Color GuiLabel::textColor() const { return SDL_Color{0, 0, 0, 255}; }

void GuiLabel::render(SDL_Renderer* renderer) {
  if (!renderer || !mFont) return;
  const std::string& text = displayText();
  if (text.empty()) return;
  int tw = 0;
  int th = 0;
  SDL_Texture* texture = mTextTexture.get(renderer, mFont, text, textColor(), tw, th);
  if (!texture) return;
  // Text wider than the label sticks out equally on both sides: with mW 100 and tw 140 it starts
  // 20 pixels left of mX.
  const int x = (mFlags & GUI_LABEL_LEFT) ? mX : mX + (mW - tw) / 2;
  const int y = mY + (mH - th) / 2;
  const SDL_Rect dst{x, y, tw, th};
  SDL_RenderCopy(renderer, texture, nullptr, &dst);
}
