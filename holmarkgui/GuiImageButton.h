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

// The embedded default button picture: a 48 x 48 RGBA PNG (bytes and byte count).
extern const unsigned char default_button_png[];
extern const size_t default_button_png_size;

class GuiImageButton : public GuiButton {
 public:
  // Empty caption and no font; loads default_button_png with `renderer` (mImagePath stays
  // empty). `flags` are GuiButtonFlags.
  GuiImageButton(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color background,
                 SDL_Renderer* renderer, int flags);

  bool wantsRenderCache() const override;  // false
  const char* className() const override;  // "GuiImageButton"
  // Frame, then the picture scaled to fit W - 8 x H - 8, centred; nothing without a renderer.
  void render(SDL_Renderer* renderer) override;
  // Destroys the picture texture.
  ~GuiImageButton() override;

  // Replaces the picture by the image file at `path` (any format SDL_image reads). The current
  // picture, the default one included, is discarded first, so on failure (false) the button has
  // no picture.
  bool loadPNG(SDL_Renderer* renderer, const std::string& path);
  // Destroys the picture and clears its size and path.
  void clearImage();

  // --- Fields --------------------------------------------------------------------------------
  SDL_Texture* mImage = nullptr;  // the picture (owned, blend mode blend), null for none
  int mImageW = 0;                // picture width in pixels
  int mImageH = 0;                // picture height in pixels
  std::string mImagePath;         // file of the picture; empty until loadPNG succeeds
};
