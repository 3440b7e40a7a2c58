// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Support for the tests of the list, the tree list and the combo box: one engine per test
// program on SDL's dummy video driver (software renderers, no X server) with the embedded
// default font, a fresh window per test, synthetic SDL events routed through the engine exactly
// as the main loop routes them, and the commands the widgets raise.

#include <functional>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "GuiEngine.h"
#include "GuiTestKit.h"
#include "GuiWindow.h"

namespace liststest {

using GuiTestKit::readPixel;

// Records commands; hands raw events to the window's root as the viewer does.
class RecordingEngine : public GuiTestKit::PassThroughEngine {
 public:
  void onEvent(AppWindow* window, GuiEvent& event) override {
    if (event.type == GE_Command) {
      commands.push_back(event.cmd);
      if (onCommand) onCommand(event.cmd);
    } else {
      GuiTestKit::forwardRaw(window, event);
    }
  }
  std::vector<GuiCommandPayload> commands;  // every command raised, in order
  // Called for every command after it is recorded, inside the raising widget's event handling,
  // as the application's own handler would run.
  std::function<void(const GuiCommandPayload&)> onCommand;
};

// The engine and the test font live for the whole test program (the engine starts SDL once).
class Environment : public GuiTestKit::ProgramEngine<RecordingEngine> {
 protected:
  void verify() override { ASSERT_NE(GuiDefaultFont, nullptr); }
};

// A fresh 640 x 480 window per test; `root` is its GuiWindow.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = Environment::instance();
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
  void route(SDL_Event e) { GuiTestKit::route(*engine, e); }
  void press(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    route(GuiTestKit::mouseDown(app, x, y, button));
  }
  void release(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    route(GuiTestKit::mouseUp(app, x, y, button));
  }
  void click(int x, int y) {
    press(x, y);
    release(x, y);
  }
  // Motion with the left button held.
  void motion(int x, int y) { route(GuiTestKit::mouseMotion(app, x, y, SDL_BUTTON_LMASK)); }
  // A wheel event with the pointer at (x, y); dy > 0 turns away from the user (up).
  void wheel(int x, int y, int dx, int dy) { route(GuiTestKit::mouseWheel(app, x, y, dy, dx)); }
  // A key pressed and released.
  void key(SDL_Keycode sym) {
    route(GuiTestKit::keyDown(app, sym));
    route(GuiTestKit::key(SDL_KEYUP, app, sym));
  }
  void windowEvent(Uint8 what) { route(GuiTestKit::windowEvent(app, what)); }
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

}  // namespace liststest
