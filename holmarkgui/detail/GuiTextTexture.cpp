// SPDX-License-Identifier: GPL-3.0-or-later
#include "detail/GuiTextTexture.h"

#include "GuiEngine.h"
#include "detail/GuiFontFallback.h"
#include "detail/GuiPicture.h"

// Turns a line of text into a texture and keeps the last one together with the request that made
// it. draw() asks get(), which compares the request with the stored key and, on a difference,
// calls release() and then GuiRenderText().
SDL_Texture* GuiRenderText(SDL_Renderer* renderer, TTF_Font* font, const std::string& text,
                           SDL_Color color, int& w, int& h) {
  if (!renderer || !font || text.empty()) return nullptr;
  SDL_Surface* surface = GuiFontFallback::renderBlended(font, text, color);
  return GuiTextureFromSurface(renderer, surface, w, h);
}

GuiTextTexture::~GuiTextTexture() { release(); }

void GuiTextTexture::release() {
  // Must come before the resets below, as retiring needs the renderer the texture was made for.
  if (mTexture) GuiRetireTexture(mRenderer, mTexture);
  mTexture = nullptr;
  mRenderer = nullptr;
  mFont = nullptr;
  mText.clear();
  mW = mH = 0;
  mValid = false;
}

SDL_Texture* GuiTextTexture::get(SDL_Renderer* renderer, TTF_Font* font, const std::string& text,
                                 SDL_Color color, int& w, int& h) {
  // A stored null counts as a hit too, so a failed text is not rendered each frame.
  const bool same = mValid && renderer == mRenderer && font == mFont && text == mText &&
                    color.r == mColor.r && color.g == mColor.g && color.b == mColor.b &&
                    color.a == mColor.a;
  if (!same) {
    // Goes first because it clears the key; its zeroed size is what a failed rendering reports.
    release();
    mValid = true;
    mRenderer = renderer;
    mFont = font;
    mText = text;
    mColor = color;
    mTexture = GuiRenderText(renderer, font, text, color, mW, mH);
  }
  w = mW;
  h = mH;
  return mTexture;
}

bool GuiTextTexture::draw(SDL_Renderer* renderer, TTF_Font* font, const std::string& text,
                          SDL_Color color, int x, int y) {
  int w = 0;
  int h = 0;
  SDL_Texture* texture = get(renderer, font, text, color, w, h);
  if (!texture) return false;
  const SDL_Rect dst{x, y, w, h};
  SDL_RenderCopy(renderer, texture, nullptr, &dst);
  return true;
}
