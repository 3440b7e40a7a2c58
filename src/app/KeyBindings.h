// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard shortcuts of the main window as data: each key runs the action
// of a control (the same as pressing the button or clicking the check box),
// or pans the view. The README's key table is checked against this table.
#pragma once

#include <vector>

#include <SDL_keyboard.h>

// Which modifier keys a binding accepts.
enum class KeyModifiers {
  Any,    // held or not
  Plain,  // none of Ctrl, Alt and the GUI key (Shift is allowed)
  Ctrl,   // either Ctrl key held
  CtrlShift,  // a Ctrl key and a Shift key held
};

struct KeyBinding {
  SDL_Keycode key = SDLK_UNKNOWN;
  KeyModifiers modifiers = KeyModifiers::Any;
  int control = -1;  // ControlId whose action the key runs (a selector: its next
                     // choice), or a CommandId; -1: a pan key
  int panX = 0;      // pixels a pan key moves the view
  int panY = 0;
};

// True for the CommandIds: actions of keys that no control carries.
bool isKeyOnlyCommand(int id);

// The bindings in the order they are tried.
const std::vector<KeyBinding>& keyBindings();

// Whether `mod` (an SDL modifier state) satisfies `modifiers`.
bool modifiersMatch(KeyModifiers modifiers, Uint16 mod);

// The first binding for `key` pressed with `mod`, null for none.
const KeyBinding* findKeyBinding(SDL_Keycode key, Uint16 mod);

// Points a cursor-step key moves the cursor: 10 with Ctrl held, else 1.
int keyStep(Uint16 mod);

// Whether a single-line text field edits with Ctrl and `key` (select all, the
// clipboard, caret and scroll keys): such a key stays with a focused field
// instead of running its shortcut.
bool textFieldUsesCtrlKey(SDL_Keycode key);
