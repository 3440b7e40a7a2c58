// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiCheckBox: a toggle button drawn as a 16 x 16 box with a cross when checked and its caption
// to the right. Every press (any mouse button) toggles it and calls its listeners; it raises no
// command.

#include <string>

#include <SDL.h>
#include <SDL_ttf.h>

#include "GuiButton.h"
#include "GuiTypes.h"

class GuiCheckBox : public GuiButton {
 public:
  // The GuiButton arguments; GUI_BUTTON_TOGGLE is always added to `flags`.
  GuiCheckBox(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color background,
              std::string label, TTF_Font* font, int flags);

  bool getValueText(std::string& out) const override;      // getPressedValue
  bool setValueText(const std::string& value) override;    // setPressedValue
  const char* className() const override;                  // "GuiCheckBox"
  // White box, black outlines, the cross when checked, the caption at (mX + 25, mY).
  void render(SDL_Renderer* renderer) override;
  // Toggles on every press ("BUTTON DOWN" on standard output) and calls the listeners;
  // ignores releases.
  void handleEvent(GuiEvent& event) override;
};
