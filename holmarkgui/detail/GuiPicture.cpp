// SPDX-License-Identifier: GPL-3.0-or-later
#include "detail/GuiPicture.h"

#include <SDL_image.h>

#include "detail/GuiPictureFit.h"

// Turns surfaces and image files into one owned texture and draws it fitted into a box. Loading
// and adopting both discard the old picture first and hand the surface to GuiTextureFromSurface,
// which frees it whether or not a texture results.
SDL_Texture* GuiTextureFromSurface(SDL_Renderer* renderer, SDL_Surface* surface, int& w, int& h) {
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

void GuiPicture::clearImage() {
  if (mImage) SDL_DestroyTexture(mImage);
  mImage = nullptr;
  mImageW = mImageH = 0;
  mImagePath.clear();
}

bool GuiPicture::loadPicture(SDL_Renderer* renderer, const std::string& path) {
  clearImage();
  if (!renderer) return false;
  // IMG_Load returns null for a file it cannot read, which GuiTextureFromSurface passes on as a
  // null texture.
  mImage = GuiTextureFromSurface(renderer, IMG_Load(path.c_str()), mImageW, mImageH);
  if (!mImage) return false;
  mImagePath = path;
  return true;
}

bool GuiPicture::adoptPicture(SDL_Renderer* renderer, SDL_Surface* surface) {
  clearImage();
  mImage = GuiTextureFromSurface(renderer, surface, mImageW, mImageH);
  return mImage != nullptr;
}

void GuiPicture::drawPicture(SDL_Renderer* renderer, const SDL_Rect& box) const {
  if (!mImage) return;
  const SDL_Rect dst = GuiFitPicture(mImageW, mImageH, box.x, box.y, box.w, box.h);
  if (dst.w <= 0 || dst.h <= 0) return;
  // A 100 x 50 picture in a 200 x 200 box becomes 200 x 100 and is filtered; in a 100 x 50 box it
  // is copied pixel for pixel.
  const bool scaled = dst.w != mImageW || dst.h != mImageH;
  SDL_SetTextureScaleMode(mImage, scaled ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  SDL_RenderCopy(renderer, mImage, nullptr, &dst);
}
