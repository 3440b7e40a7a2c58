#pragma once
// Support for the tests of the list, the tree list and the combo box: one engine per test
// program on SDL's dummy video driver (software renderers, no X server) with the embedded
// default font, a fresh window per test, synthetic SDL events routed
// through the engine exactly as the main loop routes them, and the commands the widgets raise.

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "GuiDefaultFontData.h"
#include "GuiEngine.h"
#include "GuiWindow.h"

namespace liststest {

// Records commands; hands raw events to the window's root as the viewer does.
class RecordingEngine : public GuiEngine {
 public:
  void onFrame(AppWindow* window) override {
    window->main_window->update(SDL_GetTicks());
    window->main_window->render(window->renderer);
    SDL_RenderPresent(window->renderer);
  }
  void onEvent(AppWindow* window, GuiEvent& event) override {
    if (event.type == GE_Command) {
      commands.push_back(event.cmd);
      if (onCommand) onCommand(event.cmd);
    } else if (window && window->main_window) {
      window->main_window->handleEvent(event);
    }
  }
  std::vector<GuiCommandPayload> commands;  // every command raised, in order
  // Called for every command after it is recorded, inside the raising widget's event handling,
  // as the application's own handler would run.
  std::function<void(const GuiCommandPayload&)> onCommand;
};

// The engine and the test font live for the whole test program (the engine starts SDL once).
inline RecordingEngine*& engineSlot() {
  static RecordingEngine* engine = nullptr;
  return engine;
}
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Headless and deterministic, also inside the X server of the test script.
    // Without DISPLAY, SDL opens no D-Bus connection (whose blocks live until exit).
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    GuiUseEmbeddedDefaultFont();
    engineSlot() = new RecordingEngine();
    ASSERT_NE(GuiDefaultFont, nullptr);
  }
  void TearDown() override {
    delete engineSlot();
    engineSlot() = nullptr;
  }
};

// A fresh 640 x 480 window per test; `root` is its GuiWindow.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = engineSlot();
    ASSERT_NE(engine, nullptr);
    font = GuiDefaultFont;
    app = engine->createAppWindow(engine, "lists test", 0, 0, 640, 480, SDL_WINDOW_HIDDEN,
                                  SDL_Color{240, 240, 240, 255});
    ASSERT_NE(app, nullptr);
    root = app->main_window;
    engine->commands.clear();
  }
  void TearDown() override {
    engine->onCommand = nullptr;
    if (app) engine->destroyWindow(app->id);
    engine->commands.clear();
    SDL_SetModState(KMOD_NONE);
  }

  // Routes one SDL event through the engine (and the window's destroy queue).
  void route(SDL_Event e) {
    engine->routeEvent(e);
    engine->processDestroyRequests();
  }
  void press(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = app->id;
    e.button.button = button;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    route(e);
  }
  void release(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.windowID = app->id;
    e.button.button = button;
    e.button.state = SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    route(e);
  }
  void click(int x, int y) {
    press(x, y);
    release(x, y);
  }
  void motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = app->id;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = SDL_BUTTON_LMASK;
    route(e);
  }
  // A wheel event with the pointer at (x, y); dy > 0 turns away from the user (up).
  void wheel(int x, int y, int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = app->id;
    e.wheel.x = dx;
    e.wheel.y = dy;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    route(e);
  }
  void key(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = app->id;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    route(e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    route(e);
  }
  void windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = app->id;
    e.window.event = what;
    route(e);
  }
  // Commands raised since the last call, then forgets them.
  std::vector<GuiCommandPayload> takeCommands() {
    std::vector<GuiCommandPayload> out;
    out.swap(engine->commands);
    return out;
  }

  RecordingEngine* engine = nullptr;
  TTF_Font* font = nullptr;
  AppWindow* app = nullptr;
  GuiWindow* root = nullptr;
};

// Reads one pixel of the window's current render target.
inline SDL_Color readPixel(SDL_Renderer* renderer, int x, int y) {
  SDL_Rect r{x, y, 1, 1};
  Uint32 p = 0;
  SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_RGBA8888, &p, 4);
  return SDL_Color{static_cast<Uint8>(p >> 24), static_cast<Uint8>(p >> 16),
                   static_cast<Uint8>(p >> 8), static_cast<Uint8>(p)};
}

}  // namespace liststest
