#include "detail/GuiTextTexture.h"

#include "GuiEngine.h"

GuiTextTexture::~GuiTextTexture() { release(); }

void GuiTextTexture::release() {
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
  const bool same = mValid && renderer == mRenderer && font == mFont && text == mText &&
                    color.r == mColor.r && color.g == mColor.g && color.b == mColor.b &&
                    color.a == mColor.a;
  if (!same) {
    release();
    mValid = true;
    mRenderer = renderer;
    mFont = font;
    mText = text;
    mColor = color;
    if (renderer && font && !text.empty()) {
      SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), color);
      if (surface) {
        mTexture = SDL_CreateTextureFromSurface(renderer, surface);
        if (mTexture) {
          mW = surface->w;
          mH = surface->h;
          SDL_SetTextureBlendMode(mTexture, SDL_BLENDMODE_BLEND);
        }
        SDL_FreeSurface(surface);
      }
    }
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
