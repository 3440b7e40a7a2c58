#include "GuiImageButton.h"

#include <SDL_image.h>

#include "detail/GuiPictureFit.h"

GuiImageButton::GuiImageButton(GuiObject* parent, int id, int x, int y, int w, int h,
                               SDL_Color background, SDL_Renderer* renderer, int flags)
    : GuiButton(parent, id, x, y, w, h, background, std::string(), nullptr, flags) {
  if (!renderer) return;
  SDL_RWops* stream =
      SDL_RWFromConstMem(default_button_png, static_cast<int>(default_button_png_size));
  if (!stream) return;
  SDL_Surface* surface = IMG_Load_RW(stream, 1);
  if (surface) adoptSurface(renderer, surface);
}

GuiImageButton::~GuiImageButton() { clearImage(); }

bool GuiImageButton::wantsRenderCache() const { return false; }

const char* GuiImageButton::className() const { return "GuiImageButton"; }

bool GuiImageButton::adoptSurface(SDL_Renderer* renderer, SDL_Surface* surface) {
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
  if (!texture) {
    SDL_FreeSurface(surface);
    return false;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  mImage = texture;
  mImageW = surface->w;
  mImageH = surface->h;
  SDL_FreeSurface(surface);
  return true;
}

bool GuiImageButton::loadPNG(SDL_Renderer* renderer, const std::string& path) {
  clearImage();
  if (!renderer) return false;
  SDL_Surface* surface = IMG_Load(path.c_str());
  if (!surface) return false;
  if (!adoptSurface(renderer, surface)) return false;
  mImagePath = path;
  invalidate();
  return true;
}

void GuiImageButton::clearImage() {
  if (mImage) SDL_DestroyTexture(mImage);
  mImage = nullptr;
  mImageW = mImageH = 0;
  mImagePath.clear();
}

void GuiImageButton::render(SDL_Renderer* renderer) {
  if (!renderer) return;
  renderFrame(renderer);
  if (!mImage) return;
  const SDL_Rect dst =
      GuiFitPicture(mImageW, mImageH, mX + 4, mY + 4 + (mPressed ? 1 : 0), mW - 8, mH - 8);
  if (dst.w <= 0 || dst.h <= 0) return;
  // Scaled pictures are filtered, so that they stay smooth; at their own size they are not.
  const bool scaled = dst.w != mImageW || dst.h != mImageH;
  SDL_SetTextureScaleMode(mImage, scaled ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  SDL_RenderCopy(renderer, mImage, nullptr, &dst);
}
