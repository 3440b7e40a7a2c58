// SPDX-License-Identifier: GPL-3.0-or-later
// The engine: windows, routing, close buttons, fullscreen key, merged motion, dialog placement,
// modality, frame requests, texture retirement, window destruction, the loop and the font.

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GuiButton.h"
#include "GuiCairoPanel.h"
#include "GuiDialog.h"
#include "GuiEngine.h"
#include "GuiTextCtrl.h"
#include "GuiTestKit.h"
#include "GuiWindow.h"
#include "detail/GuiFramePacer.h"

using namespace GuiTestKit;

namespace {

// Background given to the test windows and widgets. Some tests look for its red value of 200 in
// the root widget to see that the colour was passed on.
constexpr SDL_Color kGrey{200, 200, 200, 255};

// A widget that records the raw events it receives; optionally an editable one.
class Recorder : public GuiObject {
 public:
  // Built without a window. The widget gets its place in one when a test adds it to a root.
  Recorder(int id, int x, int y, int w, int h) : GuiObject(nullptr, id, x, y, w, h, kGrey) {}
  void handleEvent(GuiEvent& event) override {
    // Events without an SDL event behind them are skipped, so `types` lists real or synthetic SDL
    // input only.
    if (!event.raw) return;
    types.push_back(event.raw->type);
    if (event.raw->type == SDL_MOUSEBUTTONUP || event.raw->type == SDL_MOUSEBUTTONDOWN) {
      // Kept whole so that a test can look at position, click count and window id of the latest
      // press or release.
      lastButton = event.raw->button;
    }
  }
  std::vector<Uint32> types;
  SDL_MouseButtonEvent lastButton{};
};

// Being an IEditable as well is what makes the engine remember this widget in mFocusedEditable
// once it gets the focus. As that is a second base class, the tests cast to IEditable* before they
// compare pointers.
class EditRecorder : public Recorder, public IEditable {
 public:
  using Recorder::Recorder;
};

// A widget whose destructor runs a hook (to observe when and in which order deletion happens).
class DestructorHook : public GuiObject {
 public:
  explicit DestructorHook(std::function<void()> hook)
      : GuiObject(nullptr, -1, 0, 0, 10, 10, kGrey), mHook(std::move(hook)) {}
  // The hook runs while the window's widgets are being deleted, so it may record something or ask
  // for another deletion, but it should not use the window it belongs to.
  ~DestructorHook() override { mHook(); }
  void handleEvent(GuiEvent& /*event*/) override {}

 private:
  std::function<void()> mHook;
};

// A dialog class with constructor arguments of its own.
class NamedDialog : public GuiDialog {
 public:
  // The first seven parameters are the ones every dialog root gets from the engine. The last two
  // come from the extra arguments given to createAppDialogAs.
  NamedDialog(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color background,
              std::string name, int answer)
      : GuiDialog(window, id, x, y, w, h, background), label(std::move(name)), value(answer) {}
  std::string label;
  int value;
};

// Each test gets an engine of its own on SDL's dummy video driver. RecordingEngine notes what
// passes through it and offers hooks for events and frames, so tests can watch the engine and act
// from inside its loop. MainAppWindow is global and is set only by tests that call makeMain.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useDummyVideo();
    engine = std::make_unique<RecordingEngine>();
    flushEvents();
  }
  // Drops the events SDL queued so far (window creation queues several).
  static void flushEvents() {
    // Pumping first moves waiting system events into SDL's queue, where the flush can reach them.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  // The engine goes first, while MainAppWindow may still point to one of its windows. The global
  // and the environment variable are then cleared so that nothing carries over into the next test.
  void TearDown() override {
    engine.reset();
    MainAppWindow = nullptr;
    unsetenv("WINEUSERNAME");
  }
  AppWindow* makeWindow(const char* title = "main", int w = 400, int h = 300) {
    return engine->createAppWindow(engine.get(), title, 100, 80, w, h, SDL_WINDOW_SHOWN, kGrey);
  }
  // Sets the global by hand, since creating a window does not make it the main one. Several rules,
  // such as the close button and the fullscreen key, depend on it.
  AppWindow* makeMain() {
    MainAppWindow = makeWindow();
    return MainAppWindow;
  }
  std::unique_ptr<RecordingEngine> engine;
};

}  // namespace

// Goes through everything a new window consists of: its registration in the engine and in the
// global list, its renderer, its root widget and its Cairo canvas.
TEST_F(EngineTest, CreatesAndRegistersWindowWithSoftwareRendererWhenNoGpu) {
  AppWindow* window = makeWindow("first", 320, 240);
  ASSERT_NE(window, nullptr);
  EXPECT_NE(window->id, 0u);
  EXPECT_EQ(engine->mWindows.at(window->id), window);
  ASSERT_EQ(GuiGlobalWindowList.size(), 1u);
  EXPECT_EQ(GuiGlobalWindowList[0], window);
  EXPECT_EQ(GuiFindWindowById(window->id), window);
  EXPECT_EQ(GuiFindWindowById(window->id + 1000), nullptr);
  EXPECT_EQ(SDL_GetWindowData(window->window, "AppWindow"), window);
  EXPECT_EQ(window->gui_engine, engine.get());
  EXPECT_EQ(window->title, "first");
  EXPECT_EQ(window->w, 320);
  EXPECT_EQ(window->h, 240);
  // The window's own background, 20, is a different thing from the root widget's, which is the
  // grey passed by the test.
  EXPECT_EQ(window->background.r, 20);
  EXPECT_EQ(window->background.a, 255);
  EXPECT_EQ(engine->mActiveWindowId, window->id);
  EXPECT_EQ(engine->activeAppWindow(), window);

  // The dummy video driver has no accelerated renderer: the window falls back to software.
  SDL_RendererInfo info;
  ASSERT_EQ(SDL_GetRendererInfo(window->renderer, &info), 0);
  EXPECT_NE(info.flags & SDL_RENDERER_SOFTWARE, 0u);

  ASSERT_NE(window->main_window, nullptr);
  EXPECT_STREQ(window->main_window->className(), "GuiWindow");
  EXPECT_EQ(window->main_window->mId, -1);
  EXPECT_EQ(window->main_window->mW, 320);
  EXPECT_EQ(window->main_window->mH, 240);
  EXPECT_EQ(window->main_window->mBackground.r, kGrey.r);
  EXPECT_EQ(window->main_window->mAppWindow, window);

  ASSERT_NE(window->pixels, nullptr);
  ASSERT_NE(window->cr, nullptr);
  // Four bytes a pixel and no padding between rows, so the canvas can be treated as one block of
  // 320 * 240 * 4 bytes.
  EXPECT_EQ(cairo_image_surface_get_stride(window->csurface), 320 * 4);
  EXPECT_EQ(cairo_get_operator(window->cr), CAIRO_OPERATOR_OVER);
  // Samples the canvas instead of reading all 307200 bytes. As 997 is one more than a multiple of
  // four, successive samples move through all four bytes of a pixel.
  for (int i = 0; i < 320 * 240 * 4; i += 997) EXPECT_EQ(window->pixels[i], 0) << i;

  // A second window does not take over as the active one.
  AppWindow* second = makeWindow("second");
  EXPECT_EQ(engine->mActiveWindowId, window->id);
  ASSERT_EQ(GuiGlobalWindowList.size(), 2u);
  EXPECT_EQ(GuiGlobalWindowList[1], second);
}

// The environment variable is the whole test for Wine here, and TearDown removes it again.
TEST_F(EngineTest, WineEnvironmentAsksForSoftwareRenderers) {
  EXPECT_FALSE(isRunningUnderWine());
  setenv("WINEUSERNAME", "user", 1);
  EXPECT_TRUE(isRunningUnderWine());
  AppWindow* window = makeWindow();
  ASSERT_NE(window, nullptr);
  SDL_RendererInfo info;
  ASSERT_EQ(SDL_GetRendererInfo(window->renderer, &info), 0);
  EXPECT_NE(info.flags & SDL_RENDERER_SOFTWARE, 0u);
}

TEST_F(EngineTest, ResizeReplacesCanvasAndIgnoresBadSizes) {
  AppWindow* window = makeWindow("w", 200, 100);
  struct Case {
    int w, h;
    int expectW, expectH;
  };
  // The cases run on one window, so an ignored size has to leave the 300 x 150 of the case before.
  // A width or height of zero or less is refused as a whole: {0, 150} does not change the height
  // either.
  const Case cases[] = {
      {300, 150, 300, 150},  // new size
      {300, 150, 300, 150},  // unchanged
      {0, 150, 300, 150},    // ignored
      {300, -4, 300, 150},   // ignored
      {1, 1, 1, 1},          // smallest size
  };
  for (const Case& c : cases) {
    engine->resizeAppWindow(window, c.w, c.h);
    EXPECT_EQ(window->w, c.expectW) << c.w << "x" << c.h;
    EXPECT_EQ(window->h, c.expectH) << c.w << "x" << c.h;
    EXPECT_EQ(cairo_image_surface_get_width(window->csurface), c.expectW);
    EXPECT_EQ(cairo_image_surface_get_height(window->csurface), c.expectH);
    // The renderer's logical size has to follow the window, or drawing would be scaled to the old
    // size.
    int lw = 0;
    int lh = 0;
    SDL_RenderGetLogicalSize(window->renderer, &lw, &lh);
    EXPECT_EQ(lw, c.expectW);
  }
  engine->resizeAppWindow(nullptr, 10, 10);  // ignored, no crash
}

// Events that name a window go there. Those that don't, such as joystick and user events, go to
// whichever window is active at that moment.
TEST_F(EngineTest, RoutesEventsToTheirWindowAndWindowLessOnesToTheActiveWindow) {
  AppWindow* first = makeWindow("first");
  AppWindow* second = makeWindow("second");
  engine->forwardToRoot = false;

  struct Case {
    const char* what;
    SDL_Event event;
    AppWindow* expectWindow;
    // For an event without a window of its own the recorded id stays 0, although a window was
    // found for it. This lets the application tell the two kinds apart.
    Uint32 expectWindowId;
  };
  SDL_Event joystick;
  SDL_zero(joystick);
  joystick.type = SDL_JOYAXISMOTION;
  SDL_Event user;
  SDL_zero(user);
  user.type = SDL_USEREVENT;
  SDL_Event drop;
  SDL_zero(drop);
  drop.type = SDL_DROPBEGIN;
  drop.drop.windowID = second->id;

  // The order is part of the test, because some events change the active window. It is first at
  // the start, second after the press, and first again after the gained focus, and the joystick
  // and user events in between show each change.
  const std::vector<Case> cases = {
      {"key in second", keyDown(second, SDLK_a), second, second->id},
      {"joystick goes to the active (first) window", joystick, first, 0},
      {"text in first", textInput(first, "x"), first, first->id},
      {"drop in second", drop, second, second->id},
      {"press in second makes it active", mouseDown(second, 5, 5), second, second->id},
      {"user event now goes to second", user, second, 0},
      {"focus gained makes first active", windowEvent(first, SDL_WINDOWEVENT_FOCUS_GAINED), first,
       first->id},
      {"joystick follows", joystick, first, 0},
      {"wheel in second", mouseWheel(second, 1, 1, 1), second, second->id},
  };
  for (const Case& c : cases) {
    engine->records.clear();
    // routeEvent takes a reference it may write to, so it gets a copy and the table stays as it
    // is.
    SDL_Event event = c.event;
    engine->routeEvent(event);
    ASSERT_EQ(engine->records.size(), 1u) << c.what;
    EXPECT_EQ(engine->records[0].window, c.expectWindow) << c.what;
    EXPECT_EQ(engine->records[0].window_id, c.expectWindowId) << c.what;
    EXPECT_EQ(engine->records[0].type, GE_RawSDL) << c.what;
    EXPECT_EQ(engine->records[0].rawType, c.event.type) << c.what;
  }
  EXPECT_FALSE(engine->mQuitRequested);
}

// Without any window there is nobody to hand an event to. Only SDL_QUIT still has an effect then,
// as it would otherwise be lost.
TEST_F(EngineTest, QuitWithoutWindowSetsTheFlagAndOtherWindowLessEventsAreDropped) {
  SDL_Event user;
  SDL_zero(user);
  user.type = SDL_USEREVENT;
  engine->routeEvent(user);
  EXPECT_TRUE(engine->records.empty());
  EXPECT_FALSE(engine->mQuitRequested);

  SDL_Event quit;
  SDL_zero(quit);
  quit.type = SDL_QUIT;
  engine->routeEvent(quit);
  EXPECT_TRUE(engine->mQuitRequested);

  // With a window, SDL_QUIT is the application's to act on.
  RecordingEngine* e = engine.get();
  // Clears the flag from the first half, so that the last check shows whether the second quit
  // event set it.
  e->mQuitRequested = false;
  makeWindow();
  engine->routeEvent(quit);
  ASSERT_EQ(engine->records.size(), 1u);
  EXPECT_EQ(engine->records[0].rawType, static_cast<Uint32>(SDL_QUIT));
  EXPECT_FALSE(engine->mQuitRequested);
}

// Closing the window that MainAppWindow points to sets the quit flag at once. The event still
// reaches the application, but with its window event turned to SDL_WINDOWEVENT_NONE, so it can't
// be acted on twice.
TEST_F(EngineTest, CloseButtonOfMainWindowEndsTheProgram) {
  AppWindow* main = makeMain();
  SDL_Event close = windowEvent(main, SDL_WINDOWEVENT_CLOSE);
  engine->routeEvent(close);
  EXPECT_TRUE(engine->mQuitRequested);
  ASSERT_EQ(engine->records.size(), 1u);
  EXPECT_EQ(engine->records[0].windowEvent, SDL_WINDOWEVENT_NONE);  // the close is consumed
}

// The close button of a dialog works like its Cancel button. The engine ends the modal state and
// reports it, and the window goes away only when the application asks for that.
TEST_F(EngineTest, CloseButtonOfDialogWindowCancelsTheDialog) {
  AppWindow* main = makeMain();
  (void)main;
  AppWindow* dialog = engine->createAppDialogAs<NamedDialog>(
      engine.get(), "dialog", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 200, 100,
      std::string("open"), 7);
  ASSERT_NE(dialog, nullptr);
  engine->openModal(dialog->main_window);
  // The application destroys a dialog's window when it reports that it closed.
  engine->eventHook = [&](AppWindow* window, GuiEvent& event) {
    if (event.type == GE_Command && event.cmd.cmd_id == GUI_CMD_MODAL_CLOSED) {
      engine->requestDestroy(window->id);
    }
  };
  SDL_Event close = windowEvent(dialog, SDL_WINDOWEVENT_CLOSE);
  // Saved beforehand: the window is destroyed later in this test, and its id is needed after that.
  const Uint32 dialogId = dialog->id;
  engine->routeEvent(close);
  EXPECT_FALSE(engine->mQuitRequested);
  EXPECT_EQ(engine->mModalWindow, nullptr);
  const auto commands = engine->commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].cmd.cmd_id, GUI_CMD_MODAL_CLOSED);
  // For this command source_id holds the dialog's result and not a widget's id.
  EXPECT_EQ(commands[0].cmd.source_id, static_cast<int>(ModalResult::Cancel));
  EXPECT_EQ(commands[0].window_id, dialogId);
  // Up to here the dialog's window still exists. This call deletes it, and only the main window is
  // left in the global list.
  engine->processDestroyRequests();
  EXPECT_EQ(engine->mWindows.count(dialogId), 0u);
  EXPECT_EQ(GuiGlobalWindowList.size(), 1u);
}

TEST_F(EngineTest, FullscreenKeyRules) {
  AppWindow* main = makeMain();
  AppWindow* other = makeWindow("other");
  // Stands in for an open dialog. The engine only needs some root other than the main window's in
  // mModalWindow.
  GuiWindow dialogRoot(nullptr, -1, 0, 0, 10, 10, kGrey);
  engine->forwardToRoot = false;

  struct Case {
    const char* what;
    SDL_Keycode key;
    Uint16 mod;
    Uint8 repeat;
    bool inMain;
    bool modal;
    SDL_Keycode fullscreenKey;
    // Two separate outcomes: consumed means that the application never sees the key, toggles means
    // that the mode changed. A held key is consumed without toggling, or the window would flicker
    // between the modes.
    bool consumed;
    bool toggles;
  };
  // The window keeps its mode from case to case, so the second plain F11 switches back what the
  // first one switched on. Shift, Ctrl, Alt and GUI make it another key, while lock keys and the
  // AltGr mode are ignored.
  const Case cases[] = {
      {"plain F11", SDLK_F11, 0, 0, true, false, SDLK_F11, true, true},
      {"F11 again toggles back", SDLK_F11, 0, 0, true, false, SDLK_F11, true, true},
      {"held F11 repeats silently", SDLK_F11, 0, 1, true, false, SDLK_F11, true, false},
      {"Shift+F11 reaches the application", SDLK_F11, KMOD_LSHIFT, 0, true, false, SDLK_F11, false,
       false},
      {"Ctrl+F11", SDLK_F11, KMOD_RCTRL, 0, true, false, SDLK_F11, false, false},
      {"Alt+F11", SDLK_F11, KMOD_LALT, 0, true, false, SDLK_F11, false, false},
      {"GUI+F11", SDLK_F11, KMOD_LGUI, 0, true, false, SDLK_F11, false, false},
      {"Num Lock does not matter", SDLK_F11, KMOD_NUM, 0, true, false, SDLK_F11, true, true},
      {"Caps Lock and AltGr mode do not matter", SDLK_F11, KMOD_CAPS | KMOD_MODE, 0, true, false,
       SDLK_F11, true, true},
      {"F11 in another window", SDLK_F11, 0, 0, false, false, SDLK_F11, false, false},
      {"F11 while a modal dialog is open", SDLK_F11, 0, 0, true, true, SDLK_F11, false, false},
      {"other key", SDLK_F10, 0, 0, true, false, SDLK_F11, false, false},
      {"key switched off", SDLK_F11, 0, 0, true, false, 0, false, false},
      {"another fullscreen key", SDLK_F12, 0, 0, true, false, SDLK_F12, true, true},
  };
  for (const Case& c : cases) {
    engine->records.clear();
    engine->mFullscreenKey = c.fullscreenKey;
    engine->mModalWindow = c.modal ? &dialogRoot : nullptr;
    // Compared before and after each key rather than with a fixed value, since the mode at the
    // start depends on the cases before.
    const Uint32 before = SDL_GetWindowFlags(main->window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Event event = keyDown(c.inMain ? main : other, c.key, c.mod, c.repeat);
    engine->routeEvent(event);
    const Uint32 after = SDL_GetWindowFlags(main->window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    EXPECT_EQ(engine->records.empty(), c.consumed) << c.what;
    EXPECT_EQ(before != after, c.toggles) << c.what;
  }
  // The engine outlives the local dialogRoot, so the pointer is taken back before that object is
  // gone.
  engine->mModalWindow = nullptr;
}

TEST_F(EngineTest, ToggleFullscreenSwitchesTheMainWindowBetweenModes) {
  AppWindow* main = makeMain();
  engine->toggleFullscreen();
  // SDL's desktop fullscreen flag contains the plain fullscreen bit. The first check wants the
  // whole mask, and the second wants even the shared bit to be off.
  EXPECT_EQ(SDL_GetWindowFlags(main->window) & SDL_WINDOW_FULLSCREEN_DESKTOP,
            static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
  engine->toggleFullscreen();
  EXPECT_EQ(SDL_GetWindowFlags(main->window) & SDL_WINDOW_FULLSCREEN, 0u);
  MainAppWindow = nullptr;
  engine->toggleFullscreen();  // no main window: nothing
}

// Ten moves wait in the queue, from (10, 5) to (100, 50). A single poll returns the last position,
// which saves the widgets from handling nine outdated ones.
TEST_F(EngineTest, PendingMotionIsMergedIntoTheNewestEvent) {
  AppWindow* window = makeWindow();
  flushEvents();
  for (int i = 1; i <= 10; ++i) {
    SDL_Event motion = mouseMotion(window, i * 10, i * 5);
    SDL_PushEvent(&motion);
  }
  // Queued behind the moves to show that merging takes only motion events and keeps the order: the
  // key is still there for the next poll.
  SDL_Event key = keyDown(window, SDLK_a);
  SDL_PushEvent(&key);

  SDL_Event event;
  ASSERT_TRUE(engine->pollEvent(event));
  EXPECT_EQ(event.type, static_cast<Uint32>(SDL_MOUSEMOTION));
  EXPECT_EQ(event.motion.x, 100);
  EXPECT_EQ(event.motion.y, 50);
  ASSERT_TRUE(engine->pollEvent(event));
  EXPECT_EQ(event.type, static_cast<Uint32>(SDL_KEYDOWN));
  EXPECT_FALSE(engine->pollEvent(event));
}

// The pacer is fed made-up times and returns how long to sleep, so no real time passes and the
// totals can be checked closely.
TEST(FramePacer, RunsAtMostTheTargetRateWithoutBursts) {
  struct Case {
    const char* what;
    int fps;
    double workMs;  // time each pass takes before it sleeps
    int passes;
    double minTotalMs;  // time the passes take in all, sleeping included
    double maxTotalMs;
  };
  // Sixty passes at 60 a second must take one second, whatever part of each is work. Delays are
  // whole milliseconds while the period is about 16.67, so a pacer that rounded each pass on its
  // own would drift; the range of 999 to 1000 allows a single millisecond. Passes of 20 ms exceed
  // the period and add up to exactly 200.
  const Case cases[] = {
      {"60 a second, short passes: one second for 60", 60, 2.0, 60, 999.0, 1000.0},
      {"30 a second", 30, 5.0, 30, 999.0, 1000.0},
      {"passes longer than the period never sleep", 60, 20.0, 10, 200.0, 200.0},
      {"no pacing", 0, 1.0, 10, 10.0, 10.0},
  };
  for (const Case& c : cases) {
    double now = 5000.0;
    GuiFramePacer pacer(c.fps, now);
    for (int i = 0; i < c.passes; ++i) {
      // First the work, then the sleep the pacer asks for, as in the real loop.
      now += c.workMs;
      now += pacer.delayAfterPass(now);
    }
    EXPECT_GE(now - 5000.0, c.minTotalMs) << c.what;
    EXPECT_LE(now - 5000.0, c.maxTotalMs) << c.what;
  }

  // After one long pass the loop goes on at its rate instead of catching up with short sleeps.
  double now = 0.0;
  GuiFramePacer pacer(60, now);
  // A pass of 100 ms covers six periods. No sleep follows it, but the lost time is dropped: after
  // a pass of 2 ms about 14.67 of the 16.67 ms remain, hence at least 13.
  now += 100.0;
  EXPECT_EQ(pacer.delayAfterPass(now), 0u);
  now += 2.0;
  EXPECT_GE(pacer.delayAfterPass(now), 13u);
}

// A pure calculation, tested without any window. The result is the parent's corner plus half the
// difference in size, then moved into the bounds.
TEST(CenterOver, CentresAndClampsToTheBounds) {
  struct Case {
    const char* what;
    SDL_Rect parent;
    SDL_Rect bounds;
    int w, h;
    int x, y;
  };
  // In the case pushed from the right and bottom edges, x would be 1500 + (400 - 600) / 2 = 1400;
  // with a width of 600 that ends at 2000, so it moves back to 1920 - 600 = 1320. When the window
  // is larger than the bounds, the left and top edges win, which keeps the title bar in reach.
  // Bounds without a width or height turn clamping off, and negative results stay.
  const Case cases[] = {
      {"centred", {100, 100, 800, 600}, {0, 0, 1920, 1080}, 400, 200, 300, 300},
      {"odd difference truncates", {0, 0, 101, 51}, {0, 0, 0, 0}, 50, 20, 25, 15},
      {"larger than parent, negative half truncates toward zero",
       {0, 0, 100, 100},
       {0, 0, 0, 0},
       201,
       103,
       -50,
       -1},
      {"pushed left and up from the right and bottom edges",
       {1500, 900, 400, 200},
       {0, 0, 1920, 1080},
       600,
       400,
       1320,
       680},
      {"pushed right and down from the left and top edges",
       {-300, -200, 200, 100},
       {0, 0, 1920, 1080},
       400,
       300,
       0,
       0},
      {"larger than the display sticks to its left and top",
       {200, 100, 1100, 720},
       {0, 0, 1920, 1080},
       2000,
       1500,
       0,
       0},
      {"second display with an offset",
       {2000, 100, 800, 600},
       {1920, 0, 1280, 1024},
       1000,
       900,
       1920,
       0},
      {"no bounds: no clamping", {200, 100, 1100, 720}, {0, 0, 0, 0}, 2000, 1500, -250, -290},
      {"zero-height bounds count as none", {0, 0, 100, 100}, {0, 0, 500, 0}, 300, 300, -100, -100},
  };
  for (const Case& c : cases) {
    int x = 0;
    int y = 0;
    GuiCenterOver(c.parent, c.bounds, c.w, c.h, x, y);
    EXPECT_EQ(x, c.x) << c.what;
    EXPECT_EQ(y, c.y) << c.what;
  }
}

TEST_F(EngineTest, DialogPositionReplacesOnlyCentredCoordinates) {
  int x = SDL_WINDOWPOS_CENTERED;
  int y = 77;
  // Without a main window there is nothing to centre over, so SDL's own centring value is left for
  // SDL to deal with.
  engine->resolveDialogPosition(x, y, 100, 100);  // no main window: unchanged
  EXPECT_EQ(x, static_cast<int>(SDL_WINDOWPOS_CENTERED));
  EXPECT_EQ(y, 77);

  AppWindow* main = makeMain();  // at 100, 80, 400 x 300 on the dummy display
  SDL_Rect bounds;
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &bounds), 0);
  int px = 0;
  int py = 0;
  // The position is read back instead of assumed, because the video driver has the last word on
  // where a window ends up.
  SDL_GetWindowPosition(main->window, &px, &py);

  struct Case {
    const char* what;
    int x, y, w, h;
    int expectX, expectY;
  };
  // The main window is 400 x 300, so a dialog of 200 x 100 sits 100 to the right and 100 below its
  // corner. Each coordinate is treated on its own: a centred x goes together with a fixed y of 40.
  const Case cases[] = {
      {"both centred", static_cast<int>(SDL_WINDOWPOS_CENTERED),
       static_cast<int>(SDL_WINDOWPOS_CENTERED), 200, 100, px + 100, py + 100},
      {"centred on display 1 counts too", static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(1)), 40,
       200, 100, px + 100, 40},
      {"explicit and undefined positions stay", 10, static_cast<int>(SDL_WINDOWPOS_UNDEFINED), 200,
       100, 10, static_cast<int>(SDL_WINDOWPOS_UNDEFINED)},
      {"too large: display's left and top edge", static_cast<int>(SDL_WINDOWPOS_CENTERED),
       static_cast<int>(SDL_WINDOWPOS_CENTERED), bounds.w + 500, bounds.h + 400, bounds.x,
       bounds.y},
  };
  for (const Case& c : cases) {
    // x and y are both input and output of the call, so they are loaded anew for every case.
    x = c.x;
    y = c.y;
    engine->resolveDialogPosition(x, y, c.w, c.h);
    EXPECT_EQ(x, c.expectX) << c.what;
    EXPECT_EQ(y, c.expectY) << c.what;
  }
}

// The root widget is made by the engine with the class the caller names, and it has to arrive as
// that class with its extra arguments intact.
TEST_F(EngineTest, DialogWindowsAreCreatedAttachedWithTheirOwnRootClass) {
  makeMain();
  AppWindow* dialog = engine->createAppDialogAs<NamedDialog>(
      engine.get(), "Open", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 300, 200,
      std::string("tracks"), 42);
  ASSERT_NE(dialog, nullptr);
  // The cast succeeds only if the root really is a NamedDialog. Its className still says
  // "GuiDialog", because the class does not override that method.
  auto* root = dynamic_cast<NamedDialog*>(dialog->main_window);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->label, "tracks");
  EXPECT_EQ(root->value, 42);
  // No colour and no window flags were passed here, so this background and the shown window come
  // from the defaults of createAppDialogAs.
  EXPECT_EQ(root->mBackground.r, 200);
  EXPECT_EQ(root->mW, 300);
  EXPECT_STREQ(root->className(), "GuiDialog");
  EXPECT_NE(SDL_GetWindowFlags(dialog->window) & SDL_WINDOW_SHOWN, 0u);

  AppWindow* plain = engine->createAppDialog(engine.get(), "Plain", 5, 6, 120, 80, 0, kGrey);
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(dynamic_cast<GuiDialog*>(plain->main_window), nullptr);
  EXPECT_EQ(GuiGlobalWindowList.size(), 3u);
}

// Opening a modal dialog has to put the main window to rest: an unfinished drag ends, the text
// focus is put aside, and its commands are dropped. Closing the dialog brings the focus back.
TEST_F(EngineTest, ModalDialogCancelsCaptureDropsOtherCommandsAndRestoresTheEditable) {
  AppWindow* main = makeMain();
  auto* field = main->main_window->addChild(new EditRecorder(1, 10, 10, 50, 20));
  auto* dragged = main->main_window->addChild(new Recorder(2, 100, 10, 50, 20));
  main->main_window->setFocus(field);
  EXPECT_EQ(engine->mFocusedEditable, static_cast<IEditable*>(field));
  // The point (110, 15) lies in the second widget, which starts at x 100. The press is not
  // released, so the drag is still going on when the dialog opens.
  send(main, mouseDown(main, 110, 15));  // dragged takes focus and the capture
  // Gives the focus back to the field while the other widget keeps the capture, so that both
  // states exist at once.
  main->main_window->setFocus(field);
  ASSERT_EQ(main->main_window->mMouseCapture, dragged);

  AppWindow* dialog = engine->createAppDialog(engine.get(), "Dialog", 0, 0, 200, 100, 0, kGrey);
  auto* dialogRoot = static_cast<GuiDialog*>(dialog->main_window);
  engine->openModal(dialogRoot);
  EXPECT_EQ(engine->mModalWindow, dialogRoot);
  EXPECT_EQ(engine->mSavedEditable, static_cast<IEditable*>(field));
  EXPECT_EQ(engine->mFocusedEditable, nullptr);
  // The dragged widget got a synthetic left release at (-1, -1) of its window.
  EXPECT_EQ(main->main_window->mMouseCapture, nullptr);
  // Without this release the dragged widget would go on believing that the button is held, since
  // the real release may reach the dialog instead. The point (-1, -1) lies outside every widget,
  // so the release can't count as a click.
  ASSERT_EQ(dragged->types.back(), static_cast<Uint32>(SDL_MOUSEBUTTONUP));
  EXPECT_EQ(dragged->lastButton.x, -1);
  EXPECT_EQ(dragged->lastButton.y, -1);
  EXPECT_EQ(dragged->lastButton.button, SDL_BUTTON_LEFT);
  EXPECT_EQ(dragged->lastButton.clicks, 0);
  EXPECT_EQ(dragged->lastButton.state, SDL_RELEASED);
  EXPECT_EQ(dragged->lastButton.windowID, main->id);

  engine->records.clear();
  // The same kind of command is sent from both sides of the dialog. Only the one from the dialog's
  // own root gets through.
  main->main_window->dispatchCommand(GUI_CMD_BUTTON, 1);
  EXPECT_TRUE(engine->commands().empty());
  dialogRoot->dispatchCommand(GUI_CMD_BUTTON, 5);
  EXPECT_EQ(engine->commands().size(), 1u);

  dialogRoot->onAccept();
  EXPECT_EQ(engine->mModalWindow, nullptr);
  EXPECT_EQ(engine->mFocusedEditable, static_cast<IEditable*>(field));
  const auto commands = engine->commands();
  // The first is the dialog's button command from above, the second the report of its closing.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[1].cmd.cmd_id, GUI_CMD_MODAL_CLOSED);
  EXPECT_EQ(commands[1].cmd.source_id, static_cast<int>(ModalResult::Ok));
  EXPECT_EQ(commands[1].cmd.source, dialogRoot);
  dialogRoot->onCancel();  // no longer modal: nothing
  EXPECT_EQ(engine->commands().size(), 2u);
}

// Two flags work together: one for the pass that is running and one for the next. finishFrame
// moves the second into the first, so a request made late in a pass still gets a full frame after
// it.
TEST_F(EngineTest, FrameRequestFlagsLastForTheRestOfThisPassAndTheNext) {
  // The flags are static and may be left over from an earlier test. One call moves them along, the
  // second clears them.
  GuiEngine::finishFrame();
  GuiEngine::finishFrame();
  EXPECT_FALSE(GuiEngine::sFrameRequested);
  EXPECT_FALSE(GuiEngine::sFrameRequestedNext);
  // Without on-demand framing each pass draws, whatever the flags say.
  EXPECT_TRUE(engine->frameNeeded());  // on-demand framing is off
  engine->mFrameOnDemand = true;
  EXPECT_FALSE(engine->frameNeeded());

  GuiWindow root(nullptr, -1, 0, 0, 10, 10, kGrey);
  root.invalidate();  // widgets request frames through invalidate
  EXPECT_TRUE(GuiEngine::sFrameRequested);
  EXPECT_TRUE(GuiEngine::sFrameRequestedNext);
  GuiEngine::finishFrame();  // end of this pass: still wanted for the next
  EXPECT_TRUE(engine->frameNeeded());
  EXPECT_FALSE(GuiEngine::sFrameRequestedNext);
  GuiEngine::finishFrame();
  EXPECT_FALSE(engine->frameNeeded());

  // Window creation, resizing and destruction request frames too.
  AppWindow* window = makeWindow();
  EXPECT_TRUE(engine->frameNeeded());
  // Two calls again, since a request lasts for two passes. After a single one the next check would
  // pass because of the old request.
  GuiEngine::finishFrame();
  GuiEngine::finishFrame();
  engine->resizeAppWindow(window, 50, 50);
  EXPECT_TRUE(engine->frameNeeded());
  GuiEngine::finishFrame();
  GuiEngine::finishFrame();
  engine->destroyWindow(window->id);
  EXPECT_TRUE(engine->frameNeeded());
}

// A texture may still be in use by drawing commands when its owner gives it up, so it is parked by
// renderer and destroyed a few frames later.
TEST_F(EngineTest, RetiredTextureLivesUntilAfterTheSecondFollowingFrame) {
  AppWindow* window = makeWindow();
  SDL_Renderer* renderer = window->renderer;
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, 8, 8);
  ASSERT_NE(texture, nullptr);
  // Looks the pointer up in the bins without using the texture, so it can be asked even after the
  // texture was destroyed.
  auto held = [&]() {
    auto found = _retireMap().find(renderer);
    if (found == _retireMap().end()) return false;
    for (const auto& bin : found->second.bins) {
      for (SDL_Texture* t : bin) {
        if (t == texture) return true;
      }
    }
    return false;
  };
  std::vector<int> copies;  // result of drawing the texture in each frame while it is held
  // Draws with the retired texture inside each frame for as long as it is held. SDL returns 0 for
  // success.
  engine->frameHook = [&](AppWindow*) {
    if (held()) copies.push_back(SDL_RenderCopy(renderer, texture, nullptr, nullptr));
  };

  engine->frameAllWindows();            // frame N - 1
  GuiRetireTexture(renderer, texture);  // retired during frame N
  engine->frameAllWindows();            // frame N
  EXPECT_TRUE(held());
  engine->frameAllWindows();  // frame N + 1
  EXPECT_TRUE(held());
  engine->frameAllWindows();  // frame N + 2: destroyed right after it
  EXPECT_FALSE(held());
  // Three successful drawings: in frames N, N + 1 and N + 2. Frame N - 1 adds none because the
  // texture was not retired yet.
  EXPECT_EQ(copies, (std::vector<int>{0, 0, 0}));

  // Destroying the window releases what is still retired for its renderer.
  SDL_Texture* late =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, 8, 8);
  // Retired but never carried through its frames: the window is destroyed first, and the map must
  // not keep an entry for a renderer that is gone.
  GuiRetireTexture(renderer, late);
  EXPECT_EQ(_retireMap().count(renderer), 1u);
  engine->destroyWindow(window->id);
  EXPECT_EQ(_retireMap().count(renderer), 0u);
  GuiRetireTexture(nullptr, nullptr);  // nothing
}

// Destruction is put off until the engine is not in the middle of handling events. A request made
// during the processing waits for the next call, so the list being worked through does not grow.
TEST_F(EngineTest, DestroyRequestsWaitForProcessingAndDestroyInOrder) {
  AppWindow* first = makeWindow("first");
  AppWindow* second = makeWindow("second");
  AppWindow* third = makeWindow("third");
  // The ids are copied because the window structures are deleted along the way.
  const Uint32 firstId = first->id;
  const Uint32 secondId = second->id;
  const Uint32 thirdId = third->id;
  std::vector<std::string> order;
  // Destroying the first window requests the third's destruction, which waits for the next call.
  first->main_window->addChild(new DestructorHook([&]() {
    order.push_back("first");
    engine->requestDestroy(thirdId);
  }));
  second->main_window->addChild(new DestructorHook([&]() { order.push_back("second"); }));

  engine->requestDestroy(firstId);
  engine->requestDestroy(secondId);
  EXPECT_EQ(engine->mWindows.size(), 3u);
  engine->processDestroyRequests();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(engine->mWindows.size(), 1u);
  EXPECT_EQ(engine->mWindows.count(thirdId), 1u);
  engine->processDestroyRequests();
  EXPECT_TRUE(engine->mWindows.empty());
  EXPECT_TRUE(GuiGlobalWindowList.empty());
  // The third window was destroyed by the second call, so its id is unknown now and the answer is
  // false.
  EXPECT_FALSE(engine->destroyWindow(thirdId));
}

// Three references to the destroyed window have to go: the active id, the global main window and
// the focused editable. A leftover would point to deleted memory.
TEST_F(EngineTest, DestroyingTheActiveWindowMakesAnotherOneActive) {
  AppWindow* main = makeMain();
  AppWindow* other = makeWindow("other");
  const Uint32 mainId = main->id;
  const Uint32 otherId = other->id;
  auto* field = main->main_window->addChild(new EditRecorder(1, 0, 0, 10, 10));
  main->main_window->setFocus(field);
  ASSERT_EQ(engine->mActiveWindowId, mainId);
  ASSERT_NE(engine->mFocusedEditable, nullptr);

  EXPECT_TRUE(engine->destroyWindow(mainId));
  // The only window left takes over, so that events without a window still find a target.
  EXPECT_EQ(engine->mActiveWindowId, otherId);
  EXPECT_EQ(MainAppWindow, nullptr);
  EXPECT_EQ(engine->mFocusedEditable, nullptr);  // it belonged to the destroyed window
  EXPECT_TRUE(engine->destroyWindow(otherId));
  EXPECT_EQ(engine->mActiveWindowId, 0u);  // no window has the keyboard focus here
}

// The dialog is destroyed without being accepted or cancelled. The modal state has to end all the
// same, or the main window would stay locked.
TEST_F(EngineTest, DestroyingTheModalDialogRestoresTheSavedEditable) {
  AppWindow* main = makeMain();
  auto* field = main->main_window->addChild(new EditRecorder(1, 0, 0, 10, 10));
  main->main_window->setFocus(field);
  AppWindow* dialog = engine->createAppDialog(engine.get(), "d", 0, 0, 100, 100, 0, kGrey);
  engine->openModal(dialog->main_window);
  // Focused after the dialog opened, so that mFocusedEditable points into the window about to be
  // destroyed and has to be replaced by the saved field.
  auto* dialogField = dialog->main_window->addChild(new EditRecorder(2, 0, 0, 10, 10));
  dialog->main_window->setFocus(dialogField);
  EXPECT_EQ(engine->mFocusedEditable, static_cast<IEditable*>(dialogField));
  engine->destroyWindow(dialog->id);
  EXPECT_EQ(engine->mModalWindow, nullptr);
  EXPECT_EQ(engine->mFocusedEditable, static_cast<IEditable*>(field));
}

// Runs the real loop. As run() returns only after a shutdown, the test acts from the frame hook
// and reads the records afterwards.
TEST_F(EngineTest, RunEndsAfterShutdownWithACloseEventForEveryWindow) {
  AppWindow* first = makeMain();
  AppWindow* second = makeWindow("second");
  engine->forwardToRoot = true;
  int frames = 0;
  engine->frameHook = [&](AppWindow* window) {
    // The hook is called for each window, so frames of the second are skipped and the counter
    // counts passes.
    if (window != first) return;
    ++frames;
    if (frames == 2) {
      // Events pushed while the loop runs are handled one per pass.
      SDL_Event quit;
      SDL_zero(quit);
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
      SDL_Event key = keyDown(second, SDLK_x);
      SDL_PushEvent(&key);
    }
    if (frames == 6) engine->shutdown();
  };
  flushEvents();
  engine->run();
  EXPECT_EQ(frames, 7);  // the pass that saw the shutdown request still frames
  EXPECT_TRUE(engine->mQuitNow);
  EXPECT_GT(GuiGlobalStartTime, 0u);
  EXPECT_TRUE(_retireMap().empty());

  std::vector<AppWindow*> closed;
  bool sawQuit = false;
  bool sawKey = false;
  for (const Recorded& r : engine->records) {
    // The quit event names no window, so it goes to the active one, the first, with an id of 0.
    // The key names the second window and goes there.
    if (r.rawType == SDL_QUIT) sawQuit = r.window == first && r.window_id == 0;
    if (r.rawType == SDL_KEYDOWN) sawKey = r.window == second && r.window_id == second->id;
    if (r.rawType == SDL_WINDOWEVENT && r.windowEvent == SDL_WINDOWEVENT_CLOSE) {
      // These close events come from the engine at the end of the loop and carry the id 0, unlike
      // one from a real close button. They arrive in the order in which the windows were created.
      EXPECT_EQ(r.window_id, 0u);
      closed.push_back(r.window);
    }
  }
  EXPECT_TRUE(sawQuit);
  EXPECT_TRUE(sawKey);
  EXPECT_EQ(closed, (std::vector<AppWindow*>{first, second}));
}

// If the loop took one event per frame, fifty characters would need fifty frames and the text
// would trail behind the typing.
TEST_F(EngineTest, RunHandlesEveryWaitingEventBeforeTheNextFrame) {
  // Fifty characters typed faster than the frame rate all arrive before the next frame, and
  // the key release ends key repeat in the same pass.
  AppWindow* main = makeMain();
  std::vector<size_t> textsSeenAtFrame;
  int frames = 0;
  engine->frameHook = [&](AppWindow* window) {
    if (window != main) return;
    ++frames;
    // Notes how many characters were handled by the time each frame is drawn. The first entry must
    // be 0 and the second already 50.
    size_t texts = 0;
    for (const Recorded& r : engine->records) texts += r.rawType == SDL_TEXTINPUT ? 1 : 0;
    textsSeenAtFrame.push_back(texts);
    // Pushed from inside frame 1, so that the whole batch is waiting when the next pass begins.
    // The release comes last in the queue.
    if (frames == 1) {
      for (int i = 0; i < 50; ++i) {
        SDL_Event text = textInput(main, std::string(1, static_cast<char>('a' + i % 26)));
        SDL_PushEvent(&text);
      }
      SDL_Event up = key(SDL_KEYUP, main, SDLK_z);
      SDL_PushEvent(&up);
    }
    if (frames == 3) engine->shutdown();
  };
  flushEvents();
  engine->run();
  ASSERT_GE(textsSeenAtFrame.size(), 2u);
  EXPECT_EQ(textsSeenAtFrame[0], 0u);
  EXPECT_EQ(textsSeenAtFrame[1], 50u) << "all typed characters are handled before frame 2";
  ASSERT_FALSE(engine->records.empty());
  bool sawRelease = false;
  for (const Recorded& r : engine->records) sawRelease |= r.rawType == SDL_KEYUP;
  EXPECT_TRUE(sawRelease);
}

TEST_F(EngineTest, IdleLoopFramesOnlyForEachKindOfChange) {
  // With frames on demand the loop frames a pass only when something changed and otherwise
  // sleeps; each step below starts one kind of change and ends with a probe frame asked for
  // with requestFrameAt well after the change should have been shown. The frames before the
  // probe are counted and the step's result is read at the frame that should show it: a loop
  // that frames every pass makes dozens of frames per step, one that does not wake for the
  // change shows it only at the probe. The loop runs on the test's clock: time moves only while
  // the loop sleeps, by as much as it asks for, and a sleep until an event ends at once when
  // one is waiting; so the steps take no time of their own and a busy machine changes
  // nothing.
  double clockMs = SDL_GetTicks();
  std::atomic<bool> wakerWaits{false};  // the waker thread waits for the loop to go idle
  std::atomic<bool> idle{false};        // the loop sleeps until an event: the waker may wake it
  // Two functions replace the engine's time: one tells the time, the other sleeps. Both refer to
  // local variables of this test.
  GuiEngine::setClock([&] { return clockMs; },
                      [&](Uint32 ms, bool untilEvent) {
                        // SDL_PollEvent with null only tells whether an event is waiting and
                        // leaves it in the queue.
                        if (untilEvent && SDL_PollEvent(nullptr)) return;
                        // The exchange takes the request back in the same step, so only one sleep
                        // becomes a real wait. The thread is let go by `idle`, and the wait ends
                        // with its wake call or after 20 seconds.
                        if (untilEvent && wakerWaits.exchange(false)) {
                          idle = true;  // only wake() can end this wait
                          SDL_WaitEventTimeout(nullptr, 20000);
                          // A real wait does not move the test's clock, so a little time is added
                          // by hand.
                          clockMs += 50;
                          return;
                        }
                        clockMs += ms;
                      });
  // Puts the normal clock back even when an ASSERT leaves the test early. It is declared after the
  // variables the clock functions use and so is destroyed before them.
  struct ClockReset {
    ~ClockReset() { GuiEngine::setClock(nullptr, nullptr); }
  } clockReset;
  AppWindow* main = makeMain();
  GuiWindow* root = main->main_window;
  engine->mFrameOnDemand = true;
  engine->mWindowFocused = true;
  auto* tipped = root->addChild(new Recorder(5, 10, 10, 40, 20));
  tipped->setTooltip("tip");
  root->addChild(new GuiButton(nullptr, 6, 60, 10, 40, 20, kGrey, "r",
                                              GuiDefaultFont, GUI_BUTTON_REPEAT));
  auto* field = root->addChild(
      new GuiTextCtrl(nullptr, 7, 110, 10, 100, 24, SDL_Color{255, 255, 255, 255},
                      GuiDefaultFace, 0));
  auto* canvas = root->addChild(
      new GuiCairoPanel(nullptr, 8, 10, 60, 80, 60, kGrey, main->renderer));
  // With uploads only for changed content and at most five a second, a second change soon after
  // the first has to wait for about 200 ms. The loop must wake up for it by itself.
  canvas->mUploadOnlyWhenChanged = true;
  canvas->setTargetFPS(5);  // uploads at most every 200 ms

  std::atomic<bool> woken{false};
  std::thread waker;
  int caretToggles = 0;
  bool lastCaret = true;
  // One kind of change. `shown` is asked in each frame before the probe and has to be true in at
  // least one of them; the two counts limit the number of frames, so that both sleeping too long
  // and drawing all the time are noticed.
  struct Step {
    const char* name;
    Uint32 probeMs;                   // the probe frame comes this long after the start
    std::function<void()> start;      // starts the change (in a frame)
    std::function<bool()> shown;      // read in every frame before the probe (null: nothing)
    int minFrames, maxFrames;         // frames before the probe
  };
  // The steps run in this order and share the widgets, so a step may have to undo the one before:
  // the caret step moves the mouse away from the tooltip, and the canvas step takes the focus from
  // the text field to stop the blinking.
  const std::vector<Step> steps = {
      {"nothing", 800, [] {}, nullptr, 0, 1},
      {"event", 800,
       [&] {
         SDL_Event press = keyDown(main, SDLK_x);
         SDL_PushEvent(&press);
       },
       [&] { return !engine->records.empty() && engine->records.back().rawType == SDL_KEYDOWN; },
       1, 3},
      {"wake from another thread", 1200,
       [&] {
         wakerWaits = true;
         waker = std::thread([&] {
           // Bounded, for a loop that never goes idle.
           for (int ms = 0; !idle && ms < 10000; ++ms) SDL_Delay(1);
           woken = true;
           GuiEngine::wake();
         });
       },
       [&] { return woken.load(); }, 1, 3},
      {"tooltip", 2400,
       [&] {
         SDL_Event move = mouseMotion(main, 20, 20);
         SDL_PushEvent(&move);
       },
       [&] { return root->mTooltipVisible; }, 2, 6},
      {"caret blink", 3600,
       [&] {
         SDL_Event away = mouseMotion(main, 300, 250);
         SDL_PushEvent(&away);
         root->setFocus(field);
         caretToggles = 0;
         lastCaret = field->mCaretOn;
       },
       [&] {
         // Counts changes of the caret and not its state. Two changes mean that it went through a
         // full blink, which takes at least two timed wake-ups.
         if (field->mCaretOn != lastCaret) ++caretToggles;
         lastCaret = field->mCaretOn;
         return caretToggles >= 2;
       },
       3, 32},
      {"canvas changed twice, second upload held back", 1600,
       [&] {
         root->setFocus(nullptr);
         canvas->contentChanged();
         // Sets the last upload to now, so the change made one line earlier falls into the waiting
         // time and must be shown later.
         canvas->mLastUpload = GuiEngine::ticks();  // as if just uploaded: the next one waits
       },
       [&] { return !canvas->mContentChanged; }, 1, 6},
      {"repeat button held", 2400,
       [&] {
         SDL_Event press = mouseDown(main, 70, 20);
         SDL_PushEvent(&press);
       },
       [&] {
         int repeats = 0;
         // The button's commands add up over frames. Five of them from one press can only come
         // from the repeat timer.
         for (const Recorded& r : engine->commands()) repeats += r.cmd.source_id == 6 ? 1 : 0;
         return repeats >= 5;
       },
       5, 60},
  };

  // State of the small machine in the frame hook: which step is running, when its probe is due,
  // and what was seen since it started.
  size_t step = 0;
  bool started = false;
  Uint32 probe = 0;
  int framesBefore = 0;
  bool shownBefore = false;
  std::vector<std::string> failures;
  engine->frameHook = [&](AppWindow* window) {
    const Uint32 now = GuiEngine::ticks();
    if (window != main || step == steps.size()) return;  // the pass that ends the loop
    if (!started) {
      // Creating the window asks for frames of its own. They are let through first, so that they
      // don't count for the "nothing" step.
      if (engine->frames < 3) return;  // the frames every start asks for
      started = true;
      probe = now + steps[step].probeMs;
      framesBefore = 0;
      shownBefore = false;
      // The probe is requested before the change starts, so the loop comes back here even if it
      // never wakes for the change.
      GuiEngine::requestFrameAt(probe);
      steps[step].start();
      return;
    }
    // The signed difference also gives the right order when the 32 bit tick counter wraps around.
    // Before the probe the hook only counts and looks.
    if (static_cast<Sint32>(now - probe) < 0) {
      ++framesBefore;
      // Once true it stays true. The left side also keeps `shown` from being called again, while a
      // step without a check counts as shown.
      shownBefore = shownBefore || !steps[step].shown || steps[step].shown();
      return;
    }
    const Step& s = steps[step];
    // Failures are collected and reported after the loop, so one failing step does not keep the
    // others from running.
    if ((s.shown && !shownBefore) || framesBefore < s.minFrames || framesBefore > s.maxFrames) {
      failures.push_back(std::string(s.name) + ": shown " + (shownBefore ? "yes" : "no") +
                         ", frames " + std::to_string(framesBefore));
    }
    // The probe frame of one step is also the start of the next, with its counters reset. After
    // the last step it ends the loop.
    if (++step == steps.size()) {
      engine->shutdown();
      return;
    }
    probe = now + steps[step].probeMs;
    framesBefore = 0;
    shownBefore = false;
    GuiEngine::requestFrameAt(probe);
    steps[step].start();
  };
  flushEvents();
  engine->run();
  // A std::thread that is still joinable when it is destroyed ends the program, so it is joined
  // before any check can fail.
  if (waker.joinable()) waker.join();
  EXPECT_EQ(step, steps.size());
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

// Sends the main window each kind of mouse and keyboard input while the dialog is open. The
// focused widget under the mouse must not hear any of it.
TEST_F(EngineTest, NothingBehindAModalDialogChanges) {
  AppWindow* main = makeMain();
  auto* behind = main->main_window->addChild(new Recorder(2, 10, 10, 100, 40));
  main->main_window->setFocus(behind);
  AppWindow* dialog = engine->createAppDialog(engine.get(), "Dialog", 0, 0, 200, 100, 0, kGrey);
  auto* inDialog = dialog->main_window->addChild(new Recorder(3, 10, 10, 100, 40));
  engine->openModal(dialog->main_window);
  // Forgets what arrived before and during the opening of the dialog, so the list holds only what
  // gets past it.
  behind->types.clear();

  const std::vector<SDL_Event> events = {
      mouseDown(main, 20, 20, SDL_BUTTON_LEFT), mouseUp(main, 20, 20, SDL_BUTTON_LEFT),
      mouseDown(main, 20, 20, SDL_BUTTON_RIGHT), mouseUp(main, 20, 20, SDL_BUTTON_RIGHT),
      mouseMotion(main, 30, 30, SDL_BUTTON_LMASK), mouseWheel(main, 20, 20, 1),
      keyDown(main, SDLK_DOWN), key(SDL_KEYUP, main, SDLK_DOWN), textInput(main, "x"),
  };
  for (const SDL_Event& event : events) route(*engine, event);
  EXPECT_TRUE(behind->types.empty()) << behind->types.size() << " events reached the main window";
  // A press that was blocked may not take the mouse either, or the main window would wait for a
  // release after the dialog closed.
  EXPECT_EQ(main->main_window->mMouseCapture, nullptr);

  // The dialog itself works as before.
  for (const SDL_Event& event : {mouseDown(dialog, 20, 20), mouseUp(dialog, 20, 20)}) {
    route(*engine, event);
  }
  EXPECT_EQ(inDialog->types,
            (std::vector<Uint32>{SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}));

  // Once the dialog closed, the main window hears everything again.
  static_cast<GuiDialog*>(dialog->main_window)->onCancel();
  route(*engine, mouseDown(main, 20, 20));
  EXPECT_EQ(behind->types, (std::vector<Uint32>{SDL_MOUSEBUTTONDOWN}));
}

// A size change can reach the engine in two ways, and both have to end in the same resize: a frame
// that finds the window at another size, and SDL's size event.
TEST_F(EngineTest, FrameAppliesWindowSizeChangesToTheRoot) {
  AppWindow* window = makeWindow("w", 300, 200);
  SDL_SetWindowSize(window->window, 420, 260);
  engine->frameAllWindows();
  EXPECT_EQ(window->w, 420);
  EXPECT_EQ(window->h, 260);
  EXPECT_EQ(window->main_window->mW, 420);
  // A resize suspends the cache for 15 frames. The frame that noticed the new size was drawn as
  // well and used up one of them.
  EXPECT_EQ(window->main_window->mCacheSuspendFrames, 15 - 1);  // one frame drawn since

  SDL_Event resized = windowEvent(window, SDL_WINDOWEVENT_SIZE_CHANGED, 500, 300);
  engine->routeEvent(resized);
  EXPECT_EQ(window->w, 500);
  EXPECT_EQ(window->main_window->mH, 300);
  EXPECT_EQ(engine->records.back().windowEvent, SDL_WINDOWEVENT_SIZE_CHANGED);  // passed on
}

// Building an engine is enough to have the default font, both for SDL_ttf and as a FreeType face,
// without any file on disk.
TEST(EngineFont, EmbeddedFontIsTheDefaultAndOpensAtOtherSizes) {
  useDummyVideo();
  RecordingEngine engine;
  ASSERT_NE(GuiDefaultFont, nullptr);
  ASSERT_NE(GuiDefaultFace, nullptr);
  EXPECT_STREQ(TTF_FontFaceFamilyName(GuiDefaultFont), "Bitstream Vera Sans");
  EXPECT_EQ(GuiDefaultFace->size->metrics.y_ppem, 14);
  EXPECT_EQ(GuiDefaultFace->charmap->encoding, FT_ENCODING_UNICODE);
  EXPECT_EQ(gui_vera_ttf_size, 65932u);
  // A font opened at another size belongs to the caller, who closes it. The default font is not
  // closed here.
  TTF_Font* big = GuiOpenFontAtSize(28);
  ASSERT_NE(big, nullptr);
  EXPECT_GT(TTF_FontHeight(big), TTF_FontHeight(GuiDefaultFont));
  TTF_CloseFont(big);
}

TEST(EngineFont, WithoutAMemoryFontTheFileBesideTheAssetsIsUsedOrNone) {
  useDummyVideo();
  // With no font in memory the engine has to look for a file relative to the working directory,
  // which is why the test moves between two folders.
  GuiSetDefaultFontMemory(nullptr, 0);
  char previous[4096];
  // Kept to go back at the end, since the working directory belongs to the whole process and other
  // tests use relative paths too.
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  {
    // The tests run where no data/fonts/Vera.ttf exists: the engine goes on without a font.
    ASSERT_EQ(chdir(TARNVIK_TEST_DIR), 0);
    // The block ends this engine before the second one is built, so each looks for its font anew
    // from its own folder.
    RecordingEngine engine;
    EXPECT_EQ(GuiDefaultFont, nullptr);
    EXPECT_EQ(GuiOpenFontAtSize(14), nullptr);
    AppWindow* window = engine.createAppWindow(&engine, "no font", 0, 0, 100, 100, 0, kGrey);
    ASSERT_NE(window, nullptr);
    window->main_window->mMouseX = 10;
    window->main_window->render(window->renderer);  // draws without text, no crash
  }
  {
    // The build copies the font to data/fonts/Vera.ttf in the build folder.
    ASSERT_EQ(chdir(TARNVIK_BIN_DIR "/.."), 0);
    RecordingEngine engine;
    EXPECT_NE(GuiDefaultFont, nullptr);
    EXPECT_NE(GuiDefaultFace, nullptr);
  }
  ASSERT_EQ(chdir(previous), 0);
}

// The setting alone does nothing to SDL; it is the apply call that writes or removes the hint.
// Switched off, the hint is expected to be missing altogether, not to hold another value.
TEST(EngineDpi, TheHintFollowsTheSetting) {
  GuiSetWindowsDpiAware(true);
  EXPECT_TRUE(GuiWindowsDpiAware());
  GuiApplyWindowsDpiHint();
  ASSERT_NE(SDL_GetHint(SDL_HINT_WINDOWS_DPI_AWARENESS), nullptr);
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_WINDOWS_DPI_AWARENESS), "permonitorv2");
  GuiSetWindowsDpiAware(false);
  EXPECT_FALSE(GuiWindowsDpiAware());
  GuiApplyWindowsDpiHint();
  EXPECT_EQ(SDL_GetHint(SDL_HINT_WINDOWS_DPI_AWARENESS), nullptr);
}
