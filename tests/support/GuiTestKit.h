// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test support for the GUI toolkit: engines that behave as an application does (one that
// records what it is told), one engine for a whole test program, builders for synthetic SDL
// events, and a software canvas whose pixels tests read back. Windows are made by SDL's dummy
// video driver (no X server needed), where every renderer is a software renderer.
//
// Typical use:
//   GuiTestKit::useDummyVideo();           // before the engine is constructed
//   GuiTestKit::RecordingEngine engine;
//   AppWindow* w = engine.createAppWindow(&engine, "t", 0, 0, 400, 300, 0, {200, 200, 200, 255});
//   GuiTestKit::send(w, GuiTestKit::mouseDown(w, 10, 10));

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "GuiDefaultFontData.h"
#include "GuiEngine.h"
#include "GuiObject.h"
#include "GuiWindow.h"

namespace GuiTestKit {

// Makes SDL use its dummy video driver and hands the embedded default font to the toolkit. Call
// before constructing an engine. DISPLAY is dropped as well: with it, SDL's D-Bus connection
// tries to start a session bus through the X server, which the tests do not need.
inline void useDummyVideo() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  GuiUseEmbeddedDefaultFont();
}

// --- Engines ---------------------------------------------------------------------------------

// Hands a raw event to the window's root, as an application does with what it does not handle
// itself; commands and events of a window without a root are dropped.
inline void forwardRaw(AppWindow* window, GuiEvent& event) {
  if (event.type == GE_RawSDL && window && window->main_window) {
    window->main_window->handleEvent(event);
  }
}

// Updates, draws and presents the window's root, as an application's onFrame does.
inline void presentRoot(AppWindow* window) {
  if (!window || !window->main_window || !window->renderer) return;
  window->main_window->update(GuiEngine::ticks());
  window->main_window->render(window->renderer);
  SDL_RenderPresent(window->renderer);
}

// An application that does nothing of its own: raw events go to the window's root, every
// frame draws the root. Tests derive from it to act on commands.
class PassThroughEngine : public GuiEngine {
 public:
  void onFrame(AppWindow* window) override { presentRoot(window); }
  void onEvent(AppWindow* window, GuiEvent& event) override { forwardRaw(window, event); }
};

// One engine of type E for a whole test program, as SDL is started once per program. A test
// program registers a derived environment with ::testing::AddGlobalTestEnvironment; its tests
// reach the engine through instance().
template <class E>
class ProgramEngine : public ::testing::Environment {
 public:
  static E* instance() { return slot(); }
  void SetUp() override {
    prepare();
    slot() = new E();
    verify();
  }
  void TearDown() override {
    delete slot();
    slot() = nullptr;
  }

 protected:
  // Sets the process up before the engine exists (video driver, font, language); the default
  // is useDummyVideo().
  virtual void prepare() { useDummyVideo(); }
  // Checks what the program's tests need of the new engine (ASSERT_...); the default checks
  // nothing.
  virtual void verify() {}

 private:
  static E*& slot() {
    static E* engine = nullptr;
    return engine;
  }
};

// What the engine's onEvent saw, copied (the raw event does not outlive the call).
struct Recorded {
  AppWindow* window = nullptr;  // window the event was routed to
  int type = GE_RawSDL;         // GuiEventType
  Uint32 window_id = 0;         // GuiEvent::window_id
  GuiCommandPayload cmd;        // for GE_Command
  Uint32 rawType = 0;           // SDL event type for GE_RawSDL, 0 for commands
  Uint8 windowEvent = 0;        // SDL_WindowEventID for SDL_WINDOWEVENT
  int x = 0;                    // GuiEvent::x, y
  int y = 0;
};

// An engine that records every onEvent call, passes raw events on to the window's root (as an
// application does with what it does not consume) and draws the root in onFrame.
class RecordingEngine : public GuiEngine {
 public:
  void onEvent(AppWindow* window, GuiEvent& event) override {
    Recorded r;
    r.window = window;
    r.type = event.type;
    r.window_id = event.window_id;
    r.cmd = event.cmd;
    r.x = event.x;
    r.y = event.y;
    if (event.raw) {
      r.rawType = event.raw->type;
      if (event.raw->type == SDL_WINDOWEVENT) r.windowEvent = event.raw->window.event;
    }
    records.push_back(r);
    if (eventHook) eventHook(window, event);
    if (forwardToRoot) forwardRaw(window, event);
  }
  void onFrame(AppWindow* window) override {
    ++frames;
    if (frameHook) frameHook(window);
    if (drawRoot) presentRoot(window);
  }

  // Commands recorded so far (GE_Command only).
  std::vector<Recorded> commands() const {
    std::vector<Recorded> out;
    for (const Recorded& r : records) {
      if (r.type == GE_Command) out.push_back(r);
    }
    return out;
  }

  std::vector<Recorded> records;  // every onEvent call in order
  int frames = 0;                 // onFrame calls
  bool forwardToRoot = true;      // pass raw events to window->main_window->handleEvent
  bool drawRoot = true;           // onFrame updates, renders and presents the root
  std::function<void(AppWindow*, GuiEvent&)> eventHook;  // runs before forwarding
  std::function<void(AppWindow*)> frameHook;             // runs before drawing
};

// --- Synthetic SDL events (window coordinates) --------------------------------------------

// The records of the SDL log (debug ones too) and the standard output while
// it lives; `finish` ends the capture and gives the output. The log's output
// function and priority are put back as they were.
class LogRecords {
 public:
  struct Record {
    SDL_LogPriority priority;
    std::string text;
  };
  LogRecords() {
    SDL_LogGetOutputFunction(&mPrevious, &mPreviousData);
    mPreviousPriority = SDL_LogGetPriority(SDL_LOG_CATEGORY_APPLICATION);
    SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_DEBUG);
    SDL_LogSetOutputFunction(
        [](void* data, int, SDL_LogPriority priority, const char* message) {
          static_cast<std::vector<Record>*>(data)->push_back({priority, message});
        },
        &records);
    ::testing::internal::CaptureStdout();
  }
  ~LogRecords() { finish(); }
  LogRecords(const LogRecords&) = delete;
  LogRecords& operator=(const LogRecords&) = delete;
  std::string finish() {
    if (mFinished) return std::string();
    mFinished = true;
    std::fflush(stdout);
    std::string out = ::testing::internal::GetCapturedStdout();
    SDL_LogSetOutputFunction(mPrevious, mPreviousData);
    SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, mPreviousPriority);
    return out;
  }
  std::vector<Record> records;

 private:
  SDL_LogOutputFunction mPrevious = nullptr;
  void* mPreviousData = nullptr;
  SDL_LogPriority mPreviousPriority = SDL_LOG_PRIORITY_INFO;
  bool mFinished = false;
};

inline Uint32 idOf(const AppWindow* window) { return window ? window->id : 0; }

inline SDL_Event mouseButton(Uint32 type, const AppWindow* window, int x, int y,
                             Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  e.button.windowID = idOf(window);
  e.button.button = button;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  return e;
}
inline SDL_Event mouseDown(const AppWindow* window, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
  return mouseButton(SDL_MOUSEBUTTONDOWN, window, x, y, button);
}
inline SDL_Event mouseUp(const AppWindow* window, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
  return mouseButton(SDL_MOUSEBUTTONUP, window, x, y, button);
}
// `buttons` is the motion's button state (SDL_BUTTON_LMASK: dragging with the left button).
inline SDL_Event mouseMotion(const AppWindow* window, int x, int y, Uint32 buttons = 0) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = idOf(window);
  e.motion.state = buttons;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}
// The pointer at (x, y); dy > 0 turns the wheel away from the user (up), dx > 0 to the right.
inline SDL_Event mouseWheel(const AppWindow* window, int x, int y, int dy, int dx = 0) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = idOf(window);
  e.wheel.x = dx;
  e.wheel.y = dy;
  e.wheel.preciseX = static_cast<float>(dx);
  e.wheel.preciseY = static_cast<float>(dy);
  e.wheel.mouseX = x;
  e.wheel.mouseY = y;
  return e;
}
inline SDL_Event key(Uint32 type, const AppWindow* window, SDL_Keycode sym, Uint16 mod = 0,
                     Uint8 repeat = 0) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  e.key.windowID = idOf(window);
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  e.key.keysym.mod = mod;
  return e;
}
inline SDL_Event keyDown(const AppWindow* window, SDL_Keycode sym, Uint16 mod = 0,
                         Uint8 repeat = 0) {
  return key(SDL_KEYDOWN, window, sym, mod, repeat);
}
inline SDL_Event textInput(const AppWindow* window, const std::string& text) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_TEXTINPUT;
  e.text.windowID = idOf(window);
  SDL_strlcpy(e.text.text, text.c_str(), sizeof(e.text.text));
  return e;
}
inline SDL_Event windowEvent(const AppWindow* window, Uint8 code, int data1 = 0, int data2 = 0) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = idOf(window);
  e.window.event = code;
  e.window.data1 = data1;
  e.window.data2 = data2;
  return e;
}

// Hands `event` to the window's root as the application does (GE_RawSDL, window_id set).
inline void send(AppWindow* window, SDL_Event event) {
  GuiEvent guiEvent;
  guiEvent.type = GE_RawSDL;
  guiEvent.window_id = idOf(window);
  guiEvent.raw = &event;
  window->main_window->handleEvent(guiEvent);
}

// One SDL event through the engine's routing and then its destroy requests, as one pass of the
// main loop handles it.
inline void route(GuiEngine& engine, SDL_Event event) {
  engine.routeEvent(event);
  engine.processDestroyRequests();
}

// A press and a release at the same point.
inline void click(AppWindow* window, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
  send(window, mouseDown(window, x, y, button));
  send(window, mouseUp(window, x, y, button));
}

// --- Pixels ---------------------------------------------------------------------------------

// A software renderer over a w x h RGBA surface; tests draw with `renderer` and read `at`.
class SoftCanvas {
 public:
  SoftCanvas(int w, int h, SDL_Color fill = SDL_Color{200, 200, 200, 255})
      : mSurface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32)),
        mRenderer(mSurface ? SDL_CreateSoftwareRenderer(mSurface) : nullptr) {
    if (mRenderer) {
      SDL_SetRenderDrawColor(mRenderer, fill.r, fill.g, fill.b, fill.a);
      SDL_RenderClear(mRenderer);
      SDL_SetRenderDrawBlendMode(mRenderer, SDL_BLENDMODE_BLEND);
    }
  }
  // Widgets that drew here must be gone (or have dropped their textures) before the canvas.
  ~SoftCanvas() {
    if (mRenderer) {
      GuiOnRendererDestroyed(mRenderer);
      SDL_DestroyRenderer(mRenderer);
    }
    if (mSurface) SDL_FreeSurface(mSurface);
  }
  SoftCanvas(const SoftCanvas&) = delete;
  SoftCanvas& operator=(const SoftCanvas&) = delete;

  SDL_Renderer* renderer() const { return mRenderer; }
  // The pixel at (x, y) after flushing queued drawing.
  SDL_Color at(int x, int y) const {
    SDL_RenderFlush(mRenderer);
    const Uint8* p = static_cast<const Uint8*>(mSurface->pixels) + y * mSurface->pitch + x * 4;
    return SDL_Color{p[0], p[1], p[2], p[3]};
  }
  // Grey level of a pixel whose channels are equal, else -1.
  int grey(int x, int y) const {
    const SDL_Color c = at(x, y);
    return c.r == c.g && c.g == c.b ? c.r : -1;
  }

 private:
  SDL_Surface* mSurface;
  SDL_Renderer* mRenderer;
};

// Reads the pixel (x, y) of the renderer's current target (RGBA).
inline SDL_Color readPixel(SDL_Renderer* renderer, int x, int y) {
  Uint8 p[4] = {0, 0, 0, 0};
  const SDL_Rect rect{x, y, 1, 1};
  SDL_RenderReadPixels(renderer, &rect, SDL_PIXELFORMAT_RGBA32, p, 4);
  return SDL_Color{p[0], p[1], p[2], p[3]};
}

}  // namespace GuiTestKit
