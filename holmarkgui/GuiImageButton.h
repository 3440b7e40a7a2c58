// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiImageButton: a GuiButton that shows a picture fitted into its frame (less a four-pixel
// border, one pixel lower while pressed) instead of a caption. It starts with the picture
// embedded in the program (default_button_png) so that a button whose own picture is missing
// still shows something until loadPNG is tried. Drawn every frame (no render cache).

#include <cstddef>
#include <string>

#include <SDL.h>

#include "GuiButton.h"
#include "GuiTypes.h"
#include "detail/GuiPicture.h"

// The embedded default button picture: a 48 x 48 RGBA PNG (bytes and byte count).
extern const unsigned char default_button_png[];
extern const size_t default_button_png_size;

class GuiImageButton : public GuiButton, public GuiPicture {
 public:
  // Empty caption and no font; loads default_button_png with `renderer` (mImagePath stays
  // empty). `flags` are GuiButtonFlags.
  GuiImageButton(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color background,
                 SDL_Renderer* renderer, int flags);

  bool wantsRenderCache() const override;  // false
  const char* className() const override;  // "GuiImageButton"
  // Frame, then the picture scaled to fit W - 8 x H - 8, centred; nothing without a renderer.
  void render(SDL_Renderer* renderer) override;
  ~GuiImageButton() override;

  // Replaces the picture by the image file at `path` (any format SDL_image reads) and
  // invalidates. The current picture, the default one included, is discarded first, so on
  // failure (false) the button has no picture. clearImage() (GuiPicture) drops it.
  bool loadPNG(SDL_Renderer* renderer, const std::string& path);
};
