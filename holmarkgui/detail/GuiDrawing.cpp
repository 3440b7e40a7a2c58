#include "detail/GuiDrawing.h"

#include <algorithm>

#include "GuiEngine.h"
#include "detail/GuiTextTexture.h"

namespace GuiDrawing {

bool drawLine(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, SDL_Color color,
              int x, int bandTop, int bandHeight, int maxWidth) {
  if (maxWidth == 0) return false;
  int w = 0;
  int h = 0;
  SDL_Texture* texture = GuiRenderText(renderer, font, text, color, w, h);
  if (!texture) return false;
  const int shown = maxWidth > 0 ? std::min(w, maxWidth) : w;
  const SDL_Rect src{0, 0, shown, h};
  const SDL_Rect dst{x, bandTop + (bandHeight - h) / 2, shown, h};
  SDL_RenderCopy(renderer, texture, &src, &dst);
  GuiRetireTexture(renderer, texture);
  return true;
}

ClipGuard::ClipGuard(SDL_Renderer* renderer) : mRenderer(renderer) {
  if (!mRenderer) return;
  mWasEnabled = SDL_RenderIsClipEnabled(mRenderer) == SDL_TRUE;
  if (mWasEnabled) SDL_RenderGetClipRect(mRenderer, &mSaved);
}

ClipGuard::~ClipGuard() {
  if (!mRenderer) return;
  SDL_RenderSetClipRect(mRenderer, mWasEnabled ? &mSaved : nullptr);
}

void ClipGuard::clip(const SDL_Rect& rect) {
  if (!mRenderer) return;
  // SDL treats an empty clip rectangle as "no clipping"; a one-pixel rectangle far outside
  // every target clips everything away instead.
  static const SDL_Rect kNothing{-0x4000, -0x4000, 1, 1};
  SDL_RenderSetClipRect(mRenderer, (rect.w > 0 && rect.h > 0) ? &rect : &kNothing);
}

}  // namespace GuiDrawing
