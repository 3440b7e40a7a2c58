// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/KeyBindings.h"

#include "app/ControlId.h"

namespace {

// Looks up shortcuts in one static table that is scanned from top to bottom, so the order of its
// rows decides between overlapping bindings. findKeyBinding compares the key, then lets
// modifiersMatch judge the SDL modifier state, and returns a pointer into the table. The remaining
// functions sort command ids and keys into groups and give the cursor step; they keep no state.
constexpr Uint16 kCtrl = KMOD_CTRL;                           // either Ctrl key
// KMOD_CTRL, KMOD_ALT and KMOD_GUI each combine a left and a right bit, so masks are tested
// against zero, not for equality. Caps Lock and Num Lock are left out and never block a plain
// shortcut.
constexpr Uint16 kNotPlain = KMOD_CTRL | KMOD_ALT | KMOD_GUI; // Shift is allowed
constexpr int kPanStep = 50;  // pixels per arrow key

}  // namespace

const std::vector<KeyBinding>& keyBindings() {
  using M = KeyModifiers;
  // Ctrl also matches while Shift is held, so a key's CtrlShift row must stand above its Ctrl row:
  // with the Z rows swapped, Ctrl+Shift+Z would undo instead of redo. Being static, the table
  // outlives the pointers findKeyBinding hands out.
  static const std::vector<KeyBinding> bindings = {
      {SDLK_o, M::CtrlShift, ID_ADD_TRACKS},
      {SDLK_o, M::Ctrl, ID_OPEN},
      // Edits and saving; the Shift forms first.
      {SDLK_z, M::CtrlShift, ID_REDO},
      {SDLK_z, M::Ctrl, ID_UNDO},
      {SDLK_y, M::Ctrl, ID_REDO},
      {SDLK_s, M::CtrlShift, ID_SAVE_AS},
      {SDLK_s, M::Ctrl, ID_SAVE},
      {SDLK_DELETE, M::Ctrl, ID_DELETE_SECTION},
      {SDLK_DELETE, M::Plain, ID_DELETE_POINT},
      {SDLK_k, M::Ctrl, ID_CROP},
      {SDLK_g, M::Ctrl, ID_SPLIT_SEGMENT},
      {SDLK_t, M::Ctrl, ID_SPLIT_TRACK},
      {SDLK_j, M::Ctrl, ID_JOIN_NEXT},
      {SDLK_r, M::Ctrl, ID_REVERSE},
      {SDLK_u, M::Ctrl, ID_REMOVE_SPIKES},
      {SDLK_e, M::Ctrl, ID_EXPORT},
      {SDLK_n, M::Ctrl, ID_NEXT_FILE},
      {SDLK_p, M::Ctrl, ID_PREVIOUS_FILE},
      {SDLK_PLUS, M::Any, ID_ZOOM_IN},
      {SDLK_KP_PLUS, M::Any, ID_ZOOM_IN},
      // "=" too: where "+" is Shift and that key (US and UK layouts), SDL
      // reports the key's own symbol.
      {SDLK_EQUALS, M::Any, ID_ZOOM_IN},
      {SDLK_MINUS, M::Any, ID_ZOOM_OUT},
      {SDLK_KP_MINUS, M::Any, ID_ZOOM_OUT},
      {SDLK_PAGEUP, M::Any, ID_CURSOR_NEXT},
      {SDLK_PAGEDOWN, M::Any, ID_CURSOR_PREVIOUS},
      {SDLK_HOME, M::Any, ID_CURSOR_HOME},
      {SDLK_END, M::Any, ID_CURSOR_END},
      {SDLK_ESCAPE, M::Any, ID_RESET_VIEW},
      // A plain F11 in the main window is the toolkit's fullscreen key and
      // never arrives here.
      {SDLK_F11, M::Any, ID_MAXIMIZE_WINDOW},
      {SDLK_a, M::Plain, ID_SET_MARK_A},
      {SDLK_b, M::Plain, ID_SET_MARK_B},
      {SDLK_w, M::Plain, ID_SHOW_WAYPOINTS},
      {SDLK_h, M::Plain, ID_SHOW_HEIGHT},
      {SDLK_d, M::Plain, ID_SHOW_DIRECT},
      {SDLK_m, M::Plain, ID_SHOW_MAP},
      {SDLK_l, M::Plain, ID_SHOW_LEGEND},
      {SDLK_p, M::Plain, ID_SHOW_PLACES},
      {SDLK_c, M::Plain, ID_CENTER_CURSOR},
      {SDLK_f, M::Plain, ID_FOLLOW_DIRECTION},
      {SDLK_x, M::Plain, ID_GRAPH_AXIS},
      {SDLK_t, M::Plain, ID_TRACK_COLOUR},
      {SDLK_u, M::Plain, ID_UNITS},
      {SDLK_LEFT, M::Any, -1, -kPanStep, 0},
      {SDLK_RIGHT, M::Any, -1, kPanStep, 0},
      {SDLK_UP, M::Any, -1, 0, -kPanStep},
      {SDLK_DOWN, M::Any, -1, 0, kPanStep},
  };
  return bindings;
}

bool isKeyOnlyCommand(int id) {
  return id == ID_PREVIOUS_FILE || id == ID_NEXT_FILE || isEditCommand(id);
}

// A range test: it relies on the ids from ID_DELETE_POINT to ID_SAVE_AS being consecutive, so an
// id added between them counts as an edit command too.
bool isEditCommand(int id) { return id >= ID_DELETE_POINT && id <= ID_SAVE_AS; }

bool modifiersMatch(KeyModifiers modifiers, Uint16 mod) {
  switch (modifiers) {
    case KeyModifiers::Any: return true;
    case KeyModifiers::Plain: return (mod & kNotPlain) == 0;
    case KeyModifiers::Ctrl: return (mod & kCtrl) != 0;
    case KeyModifiers::CtrlShift: return (mod & kCtrl) != 0 && (mod & KMOD_SHIFT) != 0;
  }
  // Reached only by a value outside the enumerators, which then matches nothing.
  return false;
}

const KeyBinding* findKeyBinding(SDL_Keycode key, Uint16 mod) {
  for (const KeyBinding& binding : keyBindings()) {
    if (binding.key == key && modifiersMatch(binding.modifiers, mod)) return &binding;
  }
  return nullptr;
}

int keyStep(Uint16 mod) { return (mod & kCtrl) != 0 ? 10 : 1; }

// Looks at the key alone, so the caller has to know that Ctrl is held.
bool textFieldUsesCtrlKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_a: case SDLK_c: case SDLK_x: case SDLK_v:
    case SDLK_LEFT: case SDLK_RIGHT: case SDLK_UP: case SDLK_DOWN:
    case SDLK_HOME: case SDLK_END: case SDLK_BACKSPACE: case SDLK_DELETE:
      return true;
    default: return false;
  }
}
