#include "app/KeyBindings.h"

#include "app/ControlId.h"

namespace {

constexpr Uint16 kCtrl = KMOD_CTRL;                           // either Ctrl key
constexpr Uint16 kNotPlain = KMOD_CTRL | KMOD_ALT | KMOD_GUI; // Shift is allowed
constexpr int kPanStep = 50;  // pixels per arrow key

KeyBinding bind(SDL_Keycode key, KeyModifiers modifiers, int control) {
  KeyBinding binding;
  binding.key = key;
  binding.modifiers = modifiers;
  binding.control = control;
  return binding;
}

KeyBinding pan(SDL_Keycode key, int dx, int dy) {
  KeyBinding binding;
  binding.key = key;
  binding.panX = dx;
  binding.panY = dy;
  return binding;
}

}  // namespace

const std::vector<KeyBinding>& keyBindings() {
  using M = KeyModifiers;
  static const std::vector<KeyBinding> bindings = {
      bind(SDLK_o, M::Ctrl, ID_OPEN),
      bind(SDLK_PLUS, M::Any, ID_ZOOM_IN),
      bind(SDLK_KP_PLUS, M::Any, ID_ZOOM_IN),
      // "=" too: where "+" is Shift and that key (US and UK layouts), SDL
      // reports the key's own symbol.
      bind(SDLK_EQUALS, M::Any, ID_ZOOM_IN),
      bind(SDLK_MINUS, M::Any, ID_ZOOM_OUT),
      bind(SDLK_KP_MINUS, M::Any, ID_ZOOM_OUT),
      bind(SDLK_PAGEUP, M::Any, ID_CURSOR_NEXT),
      bind(SDLK_PAGEDOWN, M::Any, ID_CURSOR_PREVIOUS),
      bind(SDLK_HOME, M::Any, ID_CURSOR_HOME),
      bind(SDLK_END, M::Any, ID_CURSOR_END),
      bind(SDLK_ESCAPE, M::Any, ID_RESET_VIEW),
      // A plain F11 in the main window is the toolkit's fullscreen key and
      // never arrives here.
      bind(SDLK_F11, M::Any, ID_MAXIMIZE_WINDOW),
      bind(SDLK_a, M::Plain, ID_SET_MARK_A),
      bind(SDLK_b, M::Plain, ID_SET_MARK_B),
      bind(SDLK_w, M::Plain, ID_SHOW_WAYPOINTS),
      bind(SDLK_h, M::Plain, ID_SHOW_HEIGHT),
      bind(SDLK_d, M::Plain, ID_SHOW_DIRECT),
      bind(SDLK_m, M::Plain, ID_SHOW_MAP),
      bind(SDLK_c, M::Plain, ID_CENTER_CURSOR),
      bind(SDLK_f, M::Plain, ID_FOLLOW_DIRECTION),
      pan(SDLK_LEFT, -kPanStep, 0),
      pan(SDLK_RIGHT, kPanStep, 0),
      pan(SDLK_UP, 0, -kPanStep),
      pan(SDLK_DOWN, 0, kPanStep),
  };
  return bindings;
}

bool modifiersMatch(KeyModifiers modifiers, Uint16 mod) {
  switch (modifiers) {
    case KeyModifiers::Any: return true;
    case KeyModifiers::Plain: return (mod & kNotPlain) == 0;
    case KeyModifiers::Ctrl: return (mod & kCtrl) != 0;
  }
  return false;
}

const KeyBinding* findKeyBinding(SDL_Keycode key, Uint16 mod) {
  for (const KeyBinding& binding : keyBindings()) {
    if (binding.key == key && modifiersMatch(binding.modifiers, mod)) return &binding;
  }
  return nullptr;
}

int keyStep(Uint16 mod) { return (mod & kCtrl) != 0 ? 10 : 1; }
