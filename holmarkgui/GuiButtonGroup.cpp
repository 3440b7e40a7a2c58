// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiButtonGroup.h"

#include "GuiButton.h"

// Gives buttons radio behaviour through their listener lists: a reported press or value change of
// one member clears the others.
void GuiButtonGroup::add(GuiButton* button) {
  if (!button) return;
  mButtons.push_back(button);
  button->mListeners.push_back(
      [this](GuiButton* pressed, bool state) { onButtonToggled(pressed, state); });
}

GuiButton* GuiButtonGroup::getSelected() const {
  for (GuiButton* button : mButtons) {
    if (button->mPressed) return button;
  }
  return nullptr;
}

void GuiButtonGroup::onButtonToggled(GuiButton* button, bool /*pressed*/) {
  for (GuiButton* member : mButtons) {
    if (member == button) continue;
    // Written directly, because setPressedValue would notify the group again and so clear `button`
    // as well.
    member->mPressed = false;
    member->invalidate();
  }
}
