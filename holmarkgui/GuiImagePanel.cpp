// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiImagePanel.h"

#include "GuiWindow.h"

// Draws a picture over an optional fill and turns mouse presses into a window command. The
// constructor passes the colour to the base and then makes it transparent, so render skips the
// fill until mBackground gets a non-zero alpha.
GuiImagePanel::GuiImagePanel(GuiObject* parent, int id, int x, int y, int w, int h,
                             SDL_Color background)
    : GuiObject(parent, id, x, y, w, h, background) {
  mBackground.a = 0;
}

GuiImagePanel::~GuiImagePanel() = default;

const char* GuiImagePanel::className() const { return "GuiImagePanel"; }

bool GuiImagePanel::loadPNG(SDL_Renderer* renderer, const std::string& path) {
  if (!loadPicture(renderer, path)) return false;
  invalidate();
  return true;
}

void GuiImagePanel::render(SDL_Renderer* renderer) {
  if (!renderer) return;
  if (mBackground.a != 0) {
    SDL_SetRenderDrawColor(renderer, mBackground.r, mBackground.g, mBackground.b, mBackground.a);
    const SDL_Rect rect{mX, mY, mW, mH};
    SDL_RenderFillRect(renderer, &rect);
  }
  drawPicture(renderer, SDL_Rect{mX, mY, mW, mH});
}

void GuiImagePanel::handleEvent(GuiEvent& event) {
  if (event.type != GE_RawSDL || !event.raw) return;
  if (event.raw->type != SDL_MOUSEBUTTONDOWN) return;
  // The position is not tested: a press delivered here counts as one on the panel. Without a
  // window it is dropped.
  if (mGuiWindow) mGuiWindow->dispatchCommand(GUI_CMD_IMAGE_PANEL, mId, 0, this);
}
