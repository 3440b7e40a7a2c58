#include "detail/GuiPicture.h"

#include <SDL_image.h>

#include "detail/GuiPictureFit.h"

namespace GuiPicture {

SDL_Texture* fromSurface(SDL_Renderer* renderer, SDL_Surface* surface, int& w, int& h) {
  if (!surface) return nullptr;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
  if (texture) {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    w = surface->w;
    h = surface->h;
  }
  SDL_FreeSurface(surface);
  return texture;
}

SDL_Texture* load(SDL_Renderer* renderer, const std::string& path, int& w, int& h) {
  if (!renderer) return nullptr;
  return fromSurface(renderer, IMG_Load(path.c_str()), w, h);
}

void draw(SDL_Renderer* renderer, SDL_Texture* picture, int w, int h, const SDL_Rect& box) {
  const SDL_Rect dst = GuiFitPicture(w, h, box.x, box.y, box.w, box.h);
  if (dst.w <= 0 || dst.h <= 0) return;
  const bool scaled = dst.w != w || dst.h != h;
  SDL_SetTextureScaleMode(picture, scaled ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  SDL_RenderCopy(renderer, picture, nullptr, &dst);
}

}  // namespace GuiPicture
