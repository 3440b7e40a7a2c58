// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiImageButton.h"

#include <SDL_image.h>

// Builds a button whose face is a picture: the constructor decodes the embedded PNG from memory,
// loadPNG swaps in a file and invalidates on success, and render draws the frame before the
// picture that lies on it.
GuiImageButton::GuiImageButton(GuiObject* parent, int id, int x, int y, int w, int h,
                               SDL_Color background, SDL_Renderer* renderer, int flags)
    : GuiButton(parent, id, x, y, w, h, background, std::string(), nullptr, flags) {
  if (!renderer) return;
  SDL_RWops* stream =
      SDL_RWFromConstMem(default_button_png, static_cast<int>(default_button_png_size));
  if (!stream) return;
  // The 1 hands the stream to IMG_Load_RW, which closes it even when decoding fails.
  adoptPicture(renderer, IMG_Load_RW(stream, 1));
}

GuiImageButton::~GuiImageButton() = default;

bool GuiImageButton::wantsRenderCache() const { return false; }

const char* GuiImageButton::className() const { return "GuiImageButton"; }

bool GuiImageButton::loadPNG(SDL_Renderer* renderer, const std::string& path) {
  if (!loadPicture(renderer, path)) return false;
  invalidate();
  return true;
}

void GuiImageButton::render(SDL_Renderer* renderer) {
  if (!renderer) return;
  renderFrame(renderer);
  // A 48 x 32 button at (10, 10) gives a 40 x 24 picture area at (14, 14), or (14, 15) while
  // pressed.
  drawPicture(renderer, SDL_Rect{mX + 4, mY + 4 + (mPressed ? 1 : 0), mW - 8, mH - 8});
}
