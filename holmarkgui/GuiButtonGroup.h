// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiButtonGroup: a radio group of buttons (not a widget). Adding a button hooks a listener
// that, whenever the button reports a press, clears every other member. The group must live as
// long as its buttons can be pressed (their listeners refer to it).

#include <vector>

class GuiButton;

class GuiButtonGroup {
 public:
  GuiButtonGroup() = default;
  GuiButtonGroup(const GuiButtonGroup&) = delete;
  GuiButtonGroup& operator=(const GuiButtonGroup&) = delete;

  // Appends `button` (not owned) and appends to its mListeners a function that calls
  // onButtonToggled. Null is ignored.
  void add(GuiButton* button);
  // The first member whose mPressed is true, or null.
  GuiButton* getSelected() const;
  // Clears mPressed of every member other than `button` and invalidates it, whatever the
  // reported state.
  void onButtonToggled(GuiButton* button, bool pressed);

  std::vector<GuiButton*> mButtons;  // members in order of adding; not owned
};
