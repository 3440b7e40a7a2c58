// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiComboBoxDropDown: the popup list of an open combo box. It lives as a popup child of the
// combo box's window (which owns and deletes it); it reports choices to its owner.

#include <SDL.h>
#include <SDL_ttf.h>

#include "GuiListCtrl.h"
#include "GuiTypes.h"

class GuiComboBox;

class GuiComboBoxDropDown : public GuiListCtrl {
 public:
  // The GuiListCtrl arguments; mOwner is set by the combo box that opens it.
  GuiComboBoxDropDown(GuiObject* parent, int id, int x, int y, int w, int h,
                      SDL_Color background, TTF_Font* font);

  const char* className() const override;  // "GuiComboBoxDropDown"
  // The list, then a one-pixel outline that sets the popup off from what lies beneath it.
  void render(SDL_Renderer* renderer) override;
  // Up, Down, Page Up, Page Down, Home and End move the highlighted row (kept in view, nothing
  // chosen yet); Escape closes the owner's list without a change; Return/keypad Enter applies the list's selection (with
  // notification, also when unchanged) and closes; a left press on a row other than the
  // selected one applies it and closes; everything else is handled as a list.
  void handleEvent(GuiEvent& event) override;
  // Tells the owner that its list is gone (clears the owner's mDropDown when it points here),
  // so the owner never refers to a deleted list.
  ~GuiComboBoxDropDown() override;

  // Closes this list when it is still an open popup of its window (popups above it first).
  void closeSelf();

  GuiComboBox* mOwner = nullptr;  // the combo box that opened the list; null once detached

 private:
  // Closes through the owner (which clears its state), or closeSelf() without one.
  void closeList();
};
