// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiEngine: the toolkit's application object. It starts SDL2, SDL2_image, SDL2_ttf and
// FreeType, loads the default font, owns every top-level window (AppWindow), runs the main loop
// (the waiting SDL events, then a frame of every window, then sleep to the frame time; with
// frames on demand only the passes that need a frame draw, and an idle loop waits), opens
// modal dialogs, toggles desktop fullscreen, keeps the frame-request flags and retires textures
// that queued drawing commands may still use (destroyed two frames later).
//
// The application derives from it and supplies onFrame (draw one window) and onEvent (react to
// one event); the engine never draws a widget itself.

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "GuiDialog.h"
#include "GuiTypes.h"
#include "GuiWindow.h"

class GuiEngine {
 public:
  // Thrown by the constructor when SDL_ttf cannot start (code 0). Derives from
  // std::runtime_error so that a top-level catch of standard exceptions reports it.
  class Error : public std::runtime_error {
   public:
    Error(int errorCode, const std::string& message)
        : std::runtime_error(message), code(errorCode) {}
    int code;  // 0: SDL_ttf could not start
  };

  // Starts SDL (video), SDL_image (PNG), SDL_ttf and FreeType and opens the default font
  // (GuiDefaultFont, GuiDefaultFace) from GuiDefaultFontMemory or "data/fonts/Vera.ttf".
  // Throws Error (code 0) when SDL_ttf cannot start; a font that cannot be opened is reported on
  // standard error and the engine runs without one.
  GuiEngine();
  GuiEngine(const GuiEngine&) = delete;
  GuiEngine& operator=(const GuiEngine&) = delete;

  // --- Virtual interface, in slot order ------------------------------------------------------
  // Discards pending destroy requests, destroys every window, then TTF_Quit and SDL_Quit.
  virtual ~GuiEngine();
  // Draws one window (the application asks the root to update and render, then presents).
  virtual void onFrame(AppWindow* window) = 0;
  // Reacts to one event: a GE_RawSDL event routed to `window`, or a GE_Command raised there.
  virtual void onEvent(AppWindow* window, GuiEvent& event) = 0;
  // The main loop; returns after shutdown (mQuitRequested, then mQuitNow).
  virtual void run();

  // --- Windows -------------------------------------------------------------------------------
  // Creates and registers a top-level window whose root is a plain GuiWindow (id -1, at 0,0,
  // w x h, colour `background`); `engine` becomes its gui_engine. Returns null when the window
  // cannot be registered (SDL window id 0); throws std::runtime_error with SDL's error text when
  // SDL cannot create the window or a renderer. The renderer is accelerated when possible and
  // falls back to a software renderer when no accelerated one can be created. The engine owns
  // the returned record until destroyWindow.
  AppWindow* createAppWindow(GuiEngine* engine, const std::string& title, int x, int y, int w,
                             int h, Uint32 flags, SDL_Color background);
  // The same with a GuiDialog root; the position is resolved first (resolveDialogPosition) and
  // the window is made modal for the main window (attachDialog).
  AppWindow* createAppDialog(GuiEngine* engine, const std::string& title, int x, int y, int w,
                             int h, Uint32 flags, SDL_Color background);
  // The same for a dialog class T derived from GuiDialog, constructed as
  // T(window, -1, 0, 0, w, h, {200, 200, 200, 255}, args...) in a SDL_WINDOW_SHOWN window.
  // Null when the window cannot be registered; SDL failures and exceptions of T's constructor
  // propagate, with nothing left registered or allocated.
  template <class T, class... Args>
  AppWindow* createAppDialogAs(GuiEngine* engine, const std::string& title, int x, int y, int w,
                               int h, Args&&... args) {
    static_assert(std::is_base_of<GuiDialog, T>::value, "dialog classes derive from GuiDialog");
    resolveDialogPosition(x, y, w, h);
    AppWindow* window =
        createWithRoot<T>(engine, title, x, y, w, h, SDL_WINDOW_SHOWN,
                          SDL_Color{200, 200, 200, 255}, std::forward<Args>(args)...);
    if (window) attachDialog(window);
    return window;
  }
  // First half of window creation: requests a frame, allocates the record, creates the SDL
  // window and its renderer, stores the record as window data "AppWindow", sets the logical
  // size, gui_engine, w and h. The root widget is not made. Throws std::runtime_error (with
  // nothing left allocated) when SDL cannot create the window or a renderer.
  AppWindow* createBareAppWindow(GuiEngine* engine, const std::string& title, int x, int y,
                                 int w, int h, Uint32 flags);
  // Second half, after the caller stored the root in main_window: cairo canvas, id, registration
  // in mWindows and GuiGlobalWindowList, renderer settings, raise. On failure (id 0) it frees
  // the canvas and returns false with nothing registered; the caller then deletes the root
  // (while the renderer still exists) and calls discardBareAppWindow, which destroys the
  // renderer, the SDL window and the record.
  bool finishAppWindow(AppWindow* window, const std::string& title, int w, int h);
  // Adapts the logical size and replaces the cairo canvas (zero-filled); ignores a null window,
  // sizes below 1 and an unchanged size. The caller resizes the root widget.
  void resizeAppWindow(AppWindow* window, int w, int h);
  // Replaces a centred x and/or y (SDL_WINDOWPOS_CENTERED_DISPLAY of any display) by the
  // position that centres a w x h dialog over the main window, clamped to the usable bounds of
  // its display. Nothing without a main window; other positions are left unchanged.
  void resolveDialogPosition(int& x, int& y, int w, int h) const;
  // Makes `window` modal for the main window (unless it is the main window itself).
  void attachDialog(AppWindow* window) const;
  // Opens `root` (a dialog's root widget) as the modal window: saves and clears
  // mFocusedEditable, sets mModalWindow and cancels the mouse capture of every other window.
  void openModal(GuiWindow* root);
  // Queues a window for destruction after the current event.
  void requestDestroy(Uint32 windowId);
  // Destroys a registered window now (root widget, renderer, SDL window, record); false when no
  // window has that id. Only call it between events.
  bool destroyWindow(Uint32 windowId);
  // Destroys the windows requested so far, in order (requests made meanwhile wait).
  void processDestroyRequests();
  // The window registered under mActiveWindowId, or null.
  AppWindow* activeAppWindow() const;

  // --- Events and the loop -------------------------------------------------------------------
  // Next event to process, with pending mouse motion merged into the newest motion event;
  // false when SDL has none.
  bool pollEvent(SDL_Event& event);
  // Routes one SDL event as a pass of run() does: window-close handling (a dialog window's
  // close button cancels the modal dialog, any other window's ends the program), size changes,
  // active window, the fullscreen key, then the application's onEvent for the target window.
  // Public so that tests can feed events without the loop.
  void routeEvent(SDL_Event& event);
  // Frames every window of GuiGlobalWindowList in order as a pass of run() does: applies size
  // changes, calls onFrame and advances the window's texture retirement.
  void frameAllWindows();
  // Requests the end of the loop (sets mQuitRequested).
  void shutdown();
  // Asked when the main window's close button is pressed: false keeps the
  // loop running (the application asks the user first, say, and calls
  // shutdown() itself). True by default.
  virtual bool mayCloseMainWindow() { return true; }
  // Switches the main window between windowed mode and desktop fullscreen; logs failures.
  void toggleFullscreen();
  // True when the event was consumed as the fullscreen key (plain mFullscreenKey down in the
  // main window, no modal dialog open); toggles unless it is a key repeat.
  bool handleFullscreenKey(const SDL_Event& event);

  // --- Frame requests ------------------------------------------------------------------------
  // Sets both frame-request flags.
  static void requestFrame();
  // End of a pass: sFrameRequested = sFrameRequestedNext, then sFrameRequestedNext = false.
  static void finishFrame();
  // True when mFrameOnDemand is false, else sFrameRequested.
  bool frameNeeded() const;
  // --- The clock ------------------------------------------------------------------------------
  // Milliseconds on the toolkit's clock (SDL_GetTicks() unless setClock replaced it): the time
  // of run(), of requestFrameAt and of every widget's timers (tooltip delay, caret blink,
  // button repeat, canvas upload interval).
  static Uint32 ticks();
  // Replaces the clock: `now` gives the time in milliseconds (with fractions, for the frame
  // pacing); `sleep(ms, forEvent)` is how run() waits: forEvent false sleeps `ms`
  // (SDL_Delay), true until an event is waiting or `ms` have passed
  // (SDL_WaitEventTimeout). Tests drive time with it; empty functions restore SDL's clock.
  static void setClock(std::function<double()> now, std::function<void(Uint32, bool)> sleep);

  // Asks for a frame at ticks() == `dueTicks` (or at once when that has passed): the
  // timers of widgets (caret blink, tooltip delay, button repeat) and of applications. Each
  // time asked for gets its frame once (asking again for the same time, as update() does every
  // frame, adds nothing). With mFrameOnDemand the idle loop sleeps until the earliest.
  static void requestFrameAt(Uint32 dueTicks);
  // Wakes the main loop from any thread: pushes one SDL user event (coalesced while one is
  // waiting) that the loop takes as a frame request, so that the next pass calls onFrame of
  // every window. A worker thread calls it when it has a result or news for the window; the
  // application picks them up in onFrame. Does nothing before the engine is constructed.
  static void wake();

  // --- Fields --------------------------------------------------------------------------------
  bool mQuitRequested = false;     // shutdown requested (shutdown(), closing a window other than
                                   // a dialog, an SDL_QUIT that no window receives)
  bool mQuitNow = false;           // run() returns at the start of the next pass
  bool mWindowFocused = false;     // an application window has input focus; kept by the
                                   // application; the text caret blinks only while true
  Uint32 mActiveWindowId = 0;      // window that receives events that carry no window id
  IEditable* mSavedEditable = nullptr;  // mFocusedEditable as it was when the modal opened
  std::unordered_map<Uint32, AppWindow*> mWindows;  // all registered windows by SDL id; owned
  std::vector<Uint32> mDestroyRequests;  // window ids to destroy after the current event
  GuiWindow* mModalWindow = nullptr;     // root widget of the open modal dialog
  IEditable* mFocusedEditable = nullptr; // editable widget with keyboard focus
  int mTargetFps = 60;                   // frame rate of the main loop (frame time 1000 / fps ms)
  bool mFrameOnDemand = false;           // frameNeeded() reports the request flag instead of true;
                                         // run() then frames only passes that need one and
                                         // sleeps until the next event, wake() or due time
  SDL_Keycode mFullscreenKey = SDLK_F11; // key that toggles fullscreen of the main window; 0: off

  inline static bool sFrameRequested = true;      // a frame was requested for this pass
  inline static bool sFrameRequestedNext = true;  // a frame was requested for the next pass
  inline static std::vector<Uint32> sFrameDueTimes;  // requestFrameAt times not yet framed
  inline static std::function<double()> sClockNow;            // setClock's time; empty: SDL's
  inline static std::function<void(Uint32, bool)> sClockSleep;  // setClock's sleep; empty: SDL's

 protected:
  // The engine's part of a window event (routeEvent): the close button (a dialog's cancels it,
  // any other ends the program; the event then reads SDL_WINDOWEVENT_NONE), size changes of a
  // registered window, and the focus that makes a window the active one.
  void applyWindowEvent(SDL_Event& event);
  // Undoes createBareAppWindow for an unregistered record whose root is not (or no longer) set:
  // frees a canvas, GuiOnRendererDestroyed (with its hooks) for its renderer,
  // destroys the application's texture, the renderer and the SDL window, deletes the record.
  // Null is ignored. destroyWindow ends with it, too.
  void discardBareAppWindow(AppWindow* window);

  // The creation path of every window: createBareAppWindow, the root
  // Root(window, -1, 0, 0, w, h, background, args...), finishAppWindow. Null when the window
  // cannot be registered; SDL failures and exceptions of Root's constructor propagate. Either
  // way nothing is left registered or allocated.
  template <class Root, class... Args>
  AppWindow* createWithRoot(GuiEngine* engine, const std::string& title, int x, int y, int w, int h,
                            Uint32 flags, SDL_Color background, Args&&... args) {
    AppWindow* window = createBareAppWindow(engine, title, x, y, w, h, flags);
    Root* root = nullptr;
    try {
      root = new Root(window, -1, 0, 0, w, h, background, std::forward<Args>(args)...);
    } catch (...) {
      discardBareAppWindow(window);
      throw;
    }
    window->main_window = root;
    if (!finishAppWindow(window, title, w, h)) {
      // The root goes first, while its renderer still exists (its textures die with it).
      window->main_window = nullptr;
      delete root;
      discardBareAppWindow(window);
      return nullptr;
    }
    return window;
  }
};

// ---------------------------------------------------------------------------------------------
// Texture retirement: textures that may already have been drawn with are handed to the bins of
// their renderer instead of being destroyed; after every frame of a window the engine advances
// the renderer's current bin and destroys the textures of the bin it lands on, so a texture
// retired during frame N is destroyed right after frame N + 2.
// ---------------------------------------------------------------------------------------------

struct RetireBins {
  int binCount = 3;                                 // number of bins
  std::array<std::vector<SDL_Texture*>, 3> bins;    // retired textures per bin
  int current = 0;                                  // bin that receives new textures
};

// The function-local static map from renderer to its bins; an entry is created on first use.
std::unordered_map<SDL_Renderer*, RetireBins>& _retireMap();
// Appends `texture` to bins[current] of `renderer` (null texture: nothing; null renderer: the
// texture is destroyed at once).
void GuiRetireTexture(SDL_Renderer* renderer, SDL_Texture* texture);
// After a frame of a window: current = (current + 1) % binCount, then destroys and empties that
// bin. Nothing when the renderer has no bins.
void GuiAdvanceRetireBins(SDL_Renderer* renderer);
// Destroys every texture held in any bin and clears the map (end of run()).
void GuiDestroyAllRetiredTextures();
// Destroys every texture still retired for `renderer` and removes its bins, then runs the
// renderer-destroyed hooks for it in the order they were added (before the renderer itself is
// destroyed).
void GuiOnRendererDestroyed(SDL_Renderer* renderer);
// A function that frees what its owner keeps for a renderer about to be destroyed.
using GuiRendererDestroyedHook = void (*)(SDL_Renderer* renderer);
// Adds `hook` to the functions GuiOnRendererDestroyed runs; a hook already added is not added
// twice. Widget classes that cache textures per renderer register here on first use.
void GuiAddRendererDestroyedHook(GuiRendererDestroyedHook hook);

// ---------------------------------------------------------------------------------------------
// Free functions
// ---------------------------------------------------------------------------------------------

// Sets GuiDefaultFontMemory and its size (not copied: the data must outlive the engine); must
// precede the engine's construction.
void GuiSetDefaultFontMemory(const unsigned char* data, size_t size);
// Opens the default font at `points` (from memory when GuiDefaultFontMemory is set, through an
// SDL read stream that the font owns; else from "data/fonts/Vera.ttf"). Null on failure; the
// caller owns the font (TTF_CloseFont).
TTF_Font* GuiOpenFontAtSize(int points);
// Sets g_windowsDpiAware; takes effect at the engine's construction or GuiApplyWindowsDpiHint().
void GuiSetWindowsDpiAware(bool on);
// g_windowsDpiAware.
bool GuiWindowsDpiAware();
// Sets the SDL hint "SDL_WINDOWS_DPI_AWARENESS" to "permonitorv2" when g_windowsDpiAware, else
// resets it (the hint has no effect outside Windows).
void GuiApplyWindowsDpiHint();
// True when the environment variable "WINEUSERNAME" is set (renderers are then software).
bool isRunningUnderWine();
// x, y that centre a w x h rectangle over `parent` (truncating division), then, when `bounds`
// has a positive size, clamped so that it stays inside bounds (sticking to its left/top edge
// when larger).
void GuiCenterOver(const SDL_Rect& parent, const SDL_Rect& bounds, int w, int h, int& x, int& y);
// The registered window with SDL id `id` (linear search of GuiGlobalWindowList), or null.
AppWindow* GuiFindWindowById(Uint32 id);
