#include "GuiImageButton.h"

#include <SDL_image.h>

#include "detail/GuiPicture.h"

GuiImageButton::GuiImageButton(GuiObject* parent, int id, int x, int y, int w, int h,
                               SDL_Color background, SDL_Renderer* renderer, int flags)
    : GuiButton(parent, id, x, y, w, h, background, std::string(), nullptr, flags) {
  if (!renderer) return;
  SDL_RWops* stream =
      SDL_RWFromConstMem(default_button_png, static_cast<int>(default_button_png_size));
  if (!stream) return;
  mImage = GuiPicture::fromSurface(renderer, IMG_Load_RW(stream, 1), mImageW, mImageH);
}

GuiImageButton::~GuiImageButton() { clearImage(); }

bool GuiImageButton::wantsRenderCache() const { return false; }

const char* GuiImageButton::className() const { return "GuiImageButton"; }

bool GuiImageButton::loadPNG(SDL_Renderer* renderer, const std::string& path) {
  clearImage();
  mImage = GuiPicture::load(renderer, path, mImageW, mImageH);
  if (!mImage) return false;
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
  if (mImage) {
    GuiPicture::draw(renderer, mImage, mImageW, mImageH,
                     SDL_Rect{mX + 4, mY + 4 + (mPressed ? 1 : 0), mW - 8, mH - 8});
  }
}
