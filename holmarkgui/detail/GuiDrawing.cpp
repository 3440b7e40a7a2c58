// SPDX-License-Identifier: GPL-3.0-or-later
#include "detail/GuiDrawing.h"

#include <algorithm>

namespace GuiDrawing {

bool drawLine(GuiTextCache& cache, SDL_Renderer* renderer, TTF_Font* font, const std::string& text,
              SDL_Color color, int x, int bandTop, int bandHeight, int maxWidth) {
  if (maxWidth == 0) return false;
  int w = 0;
  int h = 0;
  SDL_Texture* texture = cache.get(renderer, font, text, color, w, h);
  if (!texture) return false;
  const int shown = maxWidth > 0 ? std::min(w, maxWidth) : w;
  const SDL_Rect src{0, 0, shown, h};
  const SDL_Rect dst{x, bandTop + (bandHeight - h) / 2, shown, h};
  SDL_RenderCopy(renderer, texture, &src, &dst);
  return true;
}

void fill(SDL_Renderer* renderer, const SDL_Rect& rect, SDL_Color color) {
  SDL_SetRenderDrawColor(renderer, color.r, color.g, color.b, color.a);
  // Only blending proper gives an opaque colour's own pixels; other modes are left alone.
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  if (color.a != 255 || SDL_GetRenderDrawBlendMode(renderer, &mode) != 0 ||
      mode != SDL_BLENDMODE_BLEND) {
    SDL_RenderFillRect(renderer, &rect);
    return;
  }
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  SDL_RenderFillRect(renderer, &rect);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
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
