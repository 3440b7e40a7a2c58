#include "detail/GuiListText.h"

#include <algorithm>
#include <vector>

#include "GuiEngine.h"

namespace GuiListText {

bool drawLine(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, SDL_Color color,
              int x, int bandTop, int bandHeight, int maxWidth) {
  if (!renderer || !font || text.empty() || maxWidth == 0) return false;
  SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), color);
  if (!surface) return false;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
  if (!texture) {
    SDL_FreeSurface(surface);
    return false;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  const int w = maxWidth > 0 ? std::min(surface->w, maxWidth) : surface->w;
  const SDL_Rect src{0, 0, w, surface->h};
  const SDL_Rect dst{x, bandTop + (bandHeight - surface->h) / 2, w, surface->h};
  SDL_RenderCopy(renderer, texture, &src, &dst);
  SDL_FreeSurface(surface);
  GuiRetireTexture(renderer, texture);
  return true;
}

std::string elide(TTF_Font* font, const std::string& text, int maxWidth) {
  static const std::string kEllipsis = "\xE2\x80\xA6";  // U+2026
  int width = 0;
  // A text that cannot be measured (broken UTF-8) is left to drawLine, which skips it.
  if (!font || !measure(font, text, width) || width <= maxWidth) return text;
  // Character boundaries: every byte that does not continue a UTF-8 sequence.
  std::vector<size_t> cuts;
  for (size_t i = 1; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) cuts.push_back(i);
  }
  // The longest beginning that fits, by bisection over the boundaries (the width grows with
  // the length).
  std::string best = measure(font, kEllipsis, width) && width <= maxWidth ? kEllipsis : "";
  size_t low = 0;
  size_t high = cuts.size();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    std::string candidate = text.substr(0, cuts[mid]);
    while (!candidate.empty() && candidate.back() == ' ') candidate.pop_back();
    candidate += kEllipsis;
    if (measure(font, candidate, width) && width <= maxWidth) {
      best = std::move(candidate);
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return best;
}

bool measure(TTF_Font* font, const std::string& text, int& width) {
  width = 0;
  if (!font) return false;
  if (text.empty()) return true;
  int h = 0;
  return TTF_SizeUTF8(font, text.c_str(), &width, &h) == 0;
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

}  // namespace GuiListText
