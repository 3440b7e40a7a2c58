// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiImagePanel: a picture fitted into the panel and centred; a press with any mouse button
// raises GUI_CMD_IMAGE_PANEL. Drawn every frame (no render cache).

#include <string>

#include <SDL.h>

#include "GuiObject.h"
#include "GuiTypes.h"
#include "detail/GuiPicture.h"

class GuiImagePanel : public GuiObject, public GuiPicture {
 public:
  // Sets the alpha of mBackground to 0 (no fill until the application sets a visible colour).
  // No picture initially.
  GuiImagePanel(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color background);

  const char* className() const override;  // "GuiImagePanel"
  // Fill when mBackground is visible, then the picture scaled to fit, centred; nothing without
  // a renderer.
  void render(SDL_Renderer* renderer) override;
  // SDL_MOUSEBUTTONDOWN raises GUI_CMD_IMAGE_PANEL with source_id mId; the rest is ignored.
  void handleEvent(GuiEvent& event) override;
  ~GuiImagePanel() override;

  // Replaces the picture by the image file at `path` and invalidates; false (and no picture)
  // on failure. clearImage() (GuiPicture) drops it.
  bool loadPNG(SDL_Renderer* renderer, const std::string& path);
};
