// SPDX-License-Identifier: GPL-3.0-or-later
// GuiEngine: library start-up, window creation and destruction, dialog placement and modality,
// event polling and routing, the main loop, fullscreen, frame requests and texture retirement.
//
// Index of this file
// [SECTION] Globals of the toolkit
// [SECTION] Free functions (font, DPI, Wine, placement, lookup)
// [SECTION] Texture retirement
// [SECTION] Construction and teardown
// [SECTION] Creating, resizing and destroying windows
// [SECTION] Dialogs and modality
// [SECTION] Events and the main loop
// [SECTION] Fullscreen and frame requests

#include "GuiEngine.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL_image.h>
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>
#endif

#include "GuiDialog.h"
#include "GuiObject.h"
#include "GuiWindow.h"
#include "detail/GuiFontFallback.h"
#include "detail/GuiFramePacer.h"

namespace {

// File the default font is read from when none is in memory (relative to the asset directory,
// which start-up makes the current directory).
constexpr const char* kFallbackFontPath = "data/fonts/Vera.ttf";
// Key of the AppWindow record in the SDL window's data.
constexpr const char* kWindowDataKey = "AppWindow";
// Most events handled in one pass of the main loop before its frame is drawn.
constexpr int kMaxEventsPerPass = 256;
// Longest sleep of an idle loop (frames on demand, nothing due): it only waits for the next
// event, so this bounds nothing the user sees; it keeps the loop from sleeping forever.
constexpr int kIdleWaitMs = 1000;
// SDL event type that wake() pushes (registered by the first engine).
std::atomic<Uint32> gWakeEventType{0};
// Size of the default font in points (SDL_ttf) and pixels (FreeType).
constexpr int kDefaultFontSize = 14;

// Frees the cairo canvas of a window record (any part may be missing).
void freeCanvas(AppWindow* window) {
  if (window->cr) cairo_destroy(window->cr);
  if (window->csurface) cairo_surface_destroy(window->csurface);
  std::free(window->pixels);
  window->cr = nullptr;
  window->csurface = nullptr;
  window->pixels = nullptr;
}

// Makes a zero-filled w x h cairo canvas for a window record; false when memory or cairo fail
// (the record then has no canvas).
bool makeCanvas(AppWindow* window, int w, int h) {
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  window->pixels = static_cast<unsigned char*>(std::calloc(bytes > 0 ? bytes : 1, 1));
  if (!window->pixels) return false;
  window->csurface =
      cairo_image_surface_create_for_data(window->pixels, CAIRO_FORMAT_ARGB32, w, h, w * 4);
  if (cairo_surface_status(window->csurface) != CAIRO_STATUS_SUCCESS) {
    freeCanvas(window);
    return false;
  }
  window->cr = cairo_create(window->csurface);
  cairo_set_operator(window->cr, CAIRO_OPERATOR_OVER);
  return true;
}

// Milliseconds with sub-millisecond precision: since SDL started, or on the clock of setClock.
double preciseTicks() {
  if (GuiEngine::sClockNow) return GuiEngine::sClockNow();
  return static_cast<double>(SDL_GetPerformanceCounter()) * 1000.0 /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

// run()'s sleeps, on the clock of setClock when one is set.
void sleepFor(Uint32 ms, bool untilEvent) {
  if (GuiEngine::sClockSleep) {
    GuiEngine::sClockSleep(ms, untilEvent);
  } else if (untilEvent) {
    SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
  } else {
    SDL_Delay(ms);
  }
}

// The id of the window an SDL event belongs to; 0 for events that name none (SDL_QUIT, user
// events, ...).
Uint32 eventWindowId(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return event.key.windowID;
    case SDL_TEXTEDITING:
      return event.edit.windowID;
    case SDL_TEXTINPUT:
      return event.text.windowID;
    case SDL_MOUSEMOTION:
      return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return event.button.windowID;
    case SDL_MOUSEWHEEL:
      return event.wheel.windowID;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
      return event.drop.windowID;
    default:
      return 0;
  }
}

// The SDL id of the window that has the keyboard focus, or 0.
Uint32 keyboardFocusId() {
  SDL_Window* focus = SDL_GetKeyboardFocus();
  return focus ? SDL_GetWindowID(focus) : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] Globals of the toolkit
// ---------------------------------------------------------------------------------------------

std::vector<AppWindow*> GuiGlobalWindowList;
AppWindow* MainAppWindow = nullptr;
Uint32 GuiGlobalStartTime = 0;
const unsigned char* GuiDefaultFontMemory = nullptr;
size_t GuiDefaultFontMemorySize = 0;
TTF_Font* GuiDefaultFont = nullptr;
FT_Face GuiDefaultFace = nullptr;
FT_Library ft = nullptr;
bool g_windowsDpiAware = false;

// ---------------------------------------------------------------------------------------------
// [SECTION] Free functions (font, DPI, Wine, placement, lookup)
// ---------------------------------------------------------------------------------------------

void GuiSetDefaultFontMemory(const unsigned char* data, size_t size) {
  GuiDefaultFontMemory = data;
  GuiDefaultFontMemorySize = data ? size : 0;
}

TTF_Font* GuiOpenFontAtSize(int points) {
  if (GuiDefaultFontMemory) {
    if (GuiDefaultFontMemorySize > static_cast<size_t>(SDL_MAX_SINT32)) return nullptr;
    SDL_RWops* stream =
        SDL_RWFromConstMem(GuiDefaultFontMemory, static_cast<int>(GuiDefaultFontMemorySize));
    if (!stream) return nullptr;
    TTF_Font* font = TTF_OpenFontRW(stream, 1, points);  // the font closes the stream
    GuiFontFallback::rememberPointSize(font, points);
    return font;
  }
  TTF_Font* font = TTF_OpenFont(kFallbackFontPath, points);
  GuiFontFallback::rememberPointSize(font, points);
  return font;
}

void GuiSetWindowsDpiAware(bool on) { g_windowsDpiAware = on; }

bool GuiWindowsDpiAware() { return g_windowsDpiAware; }

void GuiApplyWindowsDpiHint() {
  if (g_windowsDpiAware) {
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
  } else {
    SDL_ResetHint(SDL_HINT_WINDOWS_DPI_AWARENESS);
  }
}

bool isRunningUnderWine() { return std::getenv("WINEUSERNAME") != nullptr; }

void GuiCenterOver(const SDL_Rect& parent, const SDL_Rect& bounds, int w, int h, int& x, int& y) {
  x = parent.x + (parent.w - w) / 2;
  y = parent.y + (parent.h - h) / 2;
  if (bounds.w > 0 && bounds.h > 0) {
    x = std::max(std::min(x, bounds.x + bounds.w - w), bounds.x);
    y = std::max(std::min(y, bounds.y + bounds.h - h), bounds.y);
  }
}

AppWindow* GuiFindWindowById(Uint32 id) {
  for (AppWindow* window : GuiGlobalWindowList) {
    if (window->id == id) return window;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Texture retirement
// ---------------------------------------------------------------------------------------------

std::unordered_map<SDL_Renderer*, RetireBins>& _retireMap() {
  static std::unordered_map<SDL_Renderer*, RetireBins> map;
  return map;
}

void GuiRetireTexture(SDL_Renderer* renderer, SDL_Texture* texture) {
  if (!texture) return;
  if (!renderer) {
    SDL_DestroyTexture(texture);
    return;
  }
  RetireBins& bins = _retireMap()[renderer];
  bins.bins[static_cast<size_t>(bins.current)].push_back(texture);
}

void GuiAdvanceRetireBins(SDL_Renderer* renderer) {
  auto& map = _retireMap();
  auto it = map.find(renderer);
  if (it == map.end()) return;
  RetireBins& bins = it->second;
  bins.current = (bins.current + 1) % bins.binCount;
  std::vector<SDL_Texture*>& bin = bins.bins[static_cast<size_t>(bins.current)];
  for (SDL_Texture* texture : bin) SDL_DestroyTexture(texture);
  bin.clear();
}

void GuiDestroyAllRetiredTextures() {
  for (auto& entry : _retireMap()) {
    for (auto& bin : entry.second.bins) {
      for (SDL_Texture* texture : bin) SDL_DestroyTexture(texture);
      bin.clear();
    }
  }
  _retireMap().clear();
}

namespace {
std::vector<GuiRendererDestroyedHook>& rendererDestroyedHooks() {
  static std::vector<GuiRendererDestroyedHook> hooks;
  return hooks;
}
}  // namespace

void GuiOnRendererDestroyed(SDL_Renderer* renderer) {
  auto& map = _retireMap();
  auto it = map.find(renderer);
  if (it != map.end()) {
    for (auto& bin : it->second.bins) {
      for (SDL_Texture* texture : bin) SDL_DestroyTexture(texture);
    }
    map.erase(it);
  }
  for (GuiRendererDestroyedHook hook : rendererDestroyedHooks()) hook(renderer);
}

void GuiAddRendererDestroyedHook(GuiRendererDestroyedHook hook) {
  auto& hooks = rendererDestroyedHooks();
  if (hook && std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Construction and teardown
// ---------------------------------------------------------------------------------------------

GuiEngine::GuiEngine() {
  GuiApplyWindowsDpiHint();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    SDL_Log("SDL konnte nicht gestartet werden: %s", SDL_GetError());
  }
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (gWakeEventType.load() == 0) {
    const Uint32 type = SDL_RegisterEvents(1);
    if (type != static_cast<Uint32>(-1)) gWakeEventType.store(type);
  }
  IMG_Init(IMG_INIT_PNG);
  if (TTF_Init() != 0) {
    throw Error(0, std::string("SDL_ttf konnte nicht gestartet werden: ") + SDL_GetError());
  }
  if (!ft && FT_Init_FreeType(&ft) != 0) ft = nullptr;

  GuiDefaultFont = GuiOpenFontAtSize(kDefaultFontSize);
  if (!GuiDefaultFont) {
    std::fprintf(stderr, "Schriftart konnte nicht geladen werden: %s\n", SDL_GetError());
    return;
  }
  if (ft) {
    FT_Error error = 0;
    if (GuiDefaultFontMemory) {
      error =
          FT_New_Memory_Face(ft, GuiDefaultFontMemory,
                             static_cast<FT_Long>(GuiDefaultFontMemorySize), 0, &GuiDefaultFace);
    } else {
      error = FT_New_Face(ft, kFallbackFontPath, 0, &GuiDefaultFace);
    }
    if (error != 0) {
      GuiDefaultFace = nullptr;
    } else {
      const FT_Error charmapError = FT_Select_Charmap(GuiDefaultFace, FT_ENCODING_UNICODE);
      if (charmapError != 0) {
        SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Fehler beim Setzen der Unicode-Charmap: %d",
                    charmapError);
      }
      FT_Set_Pixel_Sizes(GuiDefaultFace, 0, kDefaultFontSize);
    }
  }
  SDL_StartTextInput();
}

#if defined(__SANITIZE_ADDRESS__)
namespace {

// In a sanitizer build: the OpenGL drivers that SDL_Quit unloads (Mesa's
// .../dri/*_dri.so) stay loaded until the process ends. The blocks they keep
// then stay reachable for the leak check at the end; after the unload they
// were leaks of an unknown module, which no suppression can name.
void keepOpenGlDriversLoaded() {
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
          static_cast<std::vector<std::string>*>(found)->push_back(info->dlpi_name);
        return 0;
      },
      &drivers);
  for (const std::string& driver : drivers) {
    if (void* handle = dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
      dlclose(handle);
  }
}

}  // namespace
#endif

GuiEngine::~GuiEngine() {
  mDestroyRequests.clear();
  while (!mWindows.empty()) {
    if (!destroyWindow(mWindows.begin()->first)) mWindows.erase(mWindows.begin());
  }
  GuiDestroyAllRetiredTextures();
  // TTF_Quit frees every face SDL_ttf opened, so the default font must not outlive it as a
  // dangling global; the FreeType face and library go with it.
  GuiFontFallback::releaseAll();
  if (GuiDefaultFont) TTF_CloseFont(GuiDefaultFont);
  GuiDefaultFont = nullptr;
  if (GuiDefaultFace) FT_Done_Face(GuiDefaultFace);
  GuiDefaultFace = nullptr;
  if (ft) FT_Done_FreeType(ft);
  ft = nullptr;
  TTF_Quit();
  IMG_Quit();
#if defined(__SANITIZE_ADDRESS__)
  keepOpenGlDriversLoaded();
#endif
  SDL_Quit();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Creating, resizing and destroying windows
// ---------------------------------------------------------------------------------------------

AppWindow* GuiEngine::createBareAppWindow(GuiEngine* engine, const std::string& title, int x, int y,
                                          int w, int h, Uint32 flags) {
  requestFrame();
  AppWindow* record = new AppWindow();
  record->window = SDL_CreateWindow(title.c_str(), x, y, w, h, flags);
  if (!record->window) {
    const std::string error = SDL_GetError();
    delete record;
    throw std::runtime_error(error);
  }
  const bool software = isRunningUnderWine();
  record->renderer = SDL_CreateRenderer(
      record->window, -1, software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED);
  if (!record->renderer && !software) {
    // No GPU or a virtual X server without acceleration: draw in software instead of failing.
    static bool reported = false;
    if (!reported) {
      SDL_Log("Kein beschleunigter Renderer verfuegbar (%s), verwende den Software-Renderer",
              SDL_GetError());
      reported = true;
    }
    record->renderer = SDL_CreateRenderer(record->window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!record->renderer) {
    const std::string error = SDL_GetError();
    SDL_DestroyWindow(record->window);
    delete record;
    throw std::runtime_error(error);
  }
  SDL_SetWindowData(record->window, kWindowDataKey, record);
  SDL_RenderSetLogicalSize(record->renderer, w, h);
  record->gui_engine = engine;
  record->w = w;
  record->h = h;
  return record;
}

bool GuiEngine::finishAppWindow(AppWindow* window, const std::string& title, int w, int h) {
  if (!window) return false;
  if (!makeCanvas(window, w, h)) return false;
  window->id = SDL_GetWindowID(window->window);
  if (window->id == 0 || mWindows.count(window->id) != 0) {
    // An id already registered keeps its entry; the new window is not registered at all.
    freeCanvas(window);
    window->id = 0;
    return false;
  }
  mWindows.emplace(window->id, window);
  window->title = title;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_RenderSetIntegerScale(window->renderer, SDL_TRUE);
  SDL_SetRenderDrawBlendMode(window->renderer, SDL_BLENDMODE_BLEND);
  SDL_RaiseWindow(window->window);
  cairo_set_operator(window->cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(window->cr);
  cairo_set_operator(window->cr, CAIRO_OPERATOR_OVER);
  GuiGlobalWindowList.push_back(window);
  if (mActiveWindowId == 0) mActiveWindowId = window->id;
  return true;
}

void GuiEngine::discardBareAppWindow(AppWindow* window) {
  if (!window) return;
  freeCanvas(window);
  if (window->renderer) {
    GuiOnRendererDestroyed(window->renderer);
    if (window->texture) SDL_DestroyTexture(window->texture);
    window->texture = nullptr;
    SDL_DestroyRenderer(window->renderer);
  }
  if (window->window) {
    SDL_SetWindowData(window->window, kWindowDataKey, nullptr);
    SDL_DestroyWindow(window->window);
  }
  delete window;
}

AppWindow* GuiEngine::createAppWindow(GuiEngine* engine, const std::string& title, int x, int y,
                                      int w, int h, Uint32 flags, SDL_Color background) {
  return createWithRoot<GuiWindow>(engine, title, x, y, w, h, flags, background);
}

AppWindow* GuiEngine::createAppDialog(GuiEngine* engine, const std::string& title, int x, int y,
                                      int w, int h, Uint32 flags, SDL_Color background) {
  resolveDialogPosition(x, y, w, h);
  AppWindow* window = createWithRoot<GuiDialog>(engine, title, x, y, w, h, flags, background);
  if (window) attachDialog(window);
  return window;
}

void GuiEngine::resizeAppWindow(AppWindow* window, int w, int h) {
  requestFrame();
  if (!window || w < 1 || h < 1) return;
  if (w == window->w && h == window->h) return;
  freeCanvas(window);
  makeCanvas(window, w, h);
  window->w = w;
  window->h = h;
  if (window->renderer) SDL_RenderSetLogicalSize(window->renderer, w, h);
}

void GuiEngine::requestDestroy(Uint32 windowId) { mDestroyRequests.push_back(windowId); }

void GuiEngine::processDestroyRequests() {
  std::vector<Uint32> requests;
  requests.swap(mDestroyRequests);
  for (Uint32 id : requests) destroyWindow(id);
}

bool GuiEngine::destroyWindow(Uint32 windowId) {
  requestFrame();
  auto found = mWindows.find(windowId);
  if (found == mWindows.end()) return false;
  AppWindow* window = found->second;

  if (mActiveWindowId == windowId) {
    mActiveWindowId = 0;
    for (const auto& entry : mWindows) {
      if (entry.first != windowId) {
        mActiveWindowId = entry.first;
        break;
      }
    }
    if (mActiveWindowId == 0) {
      const Uint32 focus = keyboardFocusId();
      if (focus != windowId) mActiveWindowId = focus;
    }
  }

  GuiGlobalWindowList.erase(
      std::remove(GuiGlobalWindowList.begin(), GuiGlobalWindowList.end(), window),
      GuiGlobalWindowList.end());
  if (MainAppWindow == window) MainAppWindow = nullptr;

  GuiWindow* root = window->main_window;
  if (root && root == mModalWindow) {
    mFocusedEditable = mSavedEditable;
    mModalWindow = nullptr;
  }
  auto belongsHere = [window](IEditable* editable) {
    const GuiObject* object = dynamic_cast<const GuiObject*>(editable);
    return object && object->mGuiWindow && object->mGuiWindow->mAppWindow == window;
  };
  if (belongsHere(mFocusedEditable)) mFocusedEditable = nullptr;
  if (belongsHere(mSavedEditable)) mSavedEditable = nullptr;

  window->main_window = nullptr;
  delete root;
  mWindows.erase(windowId);
  discardBareAppWindow(window);
  return true;
}

AppWindow* GuiEngine::activeAppWindow() const {
  auto found = mWindows.find(mActiveWindowId);
  return found == mWindows.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Dialogs and modality
// ---------------------------------------------------------------------------------------------

void GuiEngine::resolveDialogPosition(int& x, int& y, int w, int h) const {
  if (!MainAppWindow || !MainAppWindow->window) return;
  SDL_Rect parent{0, 0, 0, 0};
  SDL_GetWindowPosition(MainAppWindow->window, &parent.x, &parent.y);
  SDL_GetWindowSize(MainAppWindow->window, &parent.w, &parent.h);
  SDL_Rect bounds{0, 0, 0, 0};
  const int display = SDL_GetWindowDisplayIndex(MainAppWindow->window);
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &bounds) != 0) {
    bounds = SDL_Rect{0, 0, 0, 0};
  }
  int cx = 0;
  int cy = 0;
  GuiCenterOver(parent, bounds, w, h, cx, cy);
  if (SDL_WINDOWPOS_ISCENTERED(x)) x = cx;
  if (SDL_WINDOWPOS_ISCENTERED(y)) y = cy;
}

void GuiEngine::attachDialog(AppWindow* window) const {
  if (!window || !window->window) return;
  if (MainAppWindow && MainAppWindow->window && MainAppWindow != window) {
    SDL_SetWindowModalFor(window->window, MainAppWindow->window);
  }
}

void GuiEngine::openModal(GuiWindow* root) {
  requestFrame();
  mSavedEditable = mFocusedEditable;
  mFocusedEditable = nullptr;
  mModalWindow = root;
  const std::vector<AppWindow*> windows = GuiGlobalWindowList;
  for (AppWindow* window : windows) {
    if (window->main_window && window->main_window != root) {
      window->main_window->cancelMouseCapture();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Events and the main loop
// ---------------------------------------------------------------------------------------------

bool GuiEngine::pollEvent(SDL_Event& event) {
  if (SDL_PollEvent(&event) == 0) return false;
  if (event.type == SDL_MOUSEMOTION) {
    SDL_Event newer;
    while (SDL_PeepEvents(&newer, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION) > 0) {
      event = newer;
    }
  }
  return true;
}

void GuiEngine::applyWindowEvent(SDL_Event& event) {
  auto found = mWindows.find(event.window.windowID);
  AppWindow* window = found == mWindows.end() ? nullptr : found->second;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE: {
      event.window.event = SDL_WINDOWEVENT_NONE;
      GuiDialog* dialog = window ? dynamic_cast<GuiDialog*>(window->main_window) : nullptr;
      if (dialog) {
        // The close button of a dialog window acts as its Cancel button; the application
        // destroys the window on GUI_CMD_MODAL_CLOSED as after any other close.
        dialog->onCancel();
      } else if (mayCloseMainWindow()) {
        mQuitRequested = true;
      }
      break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (!window) break;
      resizeAppWindow(window, event.window.data1, event.window.data2);
      if (window->main_window) {
        window->main_window->resize(window->renderer, event.window.data1, event.window.data2);
      }
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      mActiveWindowId = event.window.windowID;
      break;
    default:
      break;
  }
}

void GuiEngine::routeEvent(SDL_Event& event) {
  const Uint32 target = eventWindowId(event);
  if (event.type == SDL_WINDOWEVENT) {
    applyWindowEvent(event);
  } else if (event.type == SDL_MOUSEBUTTONDOWN) {
    mActiveWindowId = target;
  }
  if (mActiveWindowId == 0) mActiveWindowId = keyboardFocusId();

  if (handleFullscreenKey(event)) return;

  // Events that name no window go to the active one and say so with window_id 0.
  auto found = mWindows.find(target != 0 ? target : mActiveWindowId);
  if (found == mWindows.end()) {
    if (event.type == SDL_QUIT) mQuitRequested = true;
    return;
  }
  GuiEvent guiEvent;
  guiEvent.type = GE_RawSDL;
  guiEvent.window_id = target;
  guiEvent.raw = &event;
  onEvent(found->second, guiEvent);
}

void GuiEngine::frameAllWindows() {
  std::vector<Uint32> ids;
  ids.reserve(GuiGlobalWindowList.size());
  for (AppWindow* window : GuiGlobalWindowList) ids.push_back(window->id);
  for (Uint32 id : ids) {
    AppWindow* window = GuiFindWindowById(id);
    if (!window) continue;  // destroyed by an earlier window's frame
    int w = 0;
    int h = 0;
    if (window->window) SDL_GetWindowSize(window->window, &w, &h);
    if (w > 0 && h > 0 && (w != window->w || h != window->h)) {
      resizeAppWindow(window, w, h);
      if (window->main_window) window->main_window->resize(window->renderer, w, h);
    }
    onFrame(window);
    if (GuiFindWindowById(id) == window && window->renderer) {
      GuiAdvanceRetireBins(window->renderer);
    }
  }
}

void GuiEngine::run() {
  SDL_Event discarded;
  SDL_PollEvent(&discarded);
  GuiFramePacer pacer(mTargetFps, preciseTicks());
  GuiGlobalStartTime = ticks();
  for (;;) {
    if (mQuitNow) {
      GuiDestroyAllRetiredTextures();
      SDL_StopTextInput();
      return;
    }
    // Every event that is waiting is handled before the frame, so that typing and key repeat
    // never queue up behind the frame rate. The bound keeps a flood of events from starving
    // the frames; what is left waits for the next pass.
    SDL_Event event;
    for (int handled = 0; handled < kMaxEventsPerPass && !mQuitRequested && pollEvent(event);
         ++handled) {
      requestFrame();
      if (event.type != 0 && event.type == gWakeEventType.load()) continue;  // only a frame
      routeEvent(event);
      processDestroyRequests();
    }
    if (mQuitRequested) {
      SDL_Event close;
      std::memset(&close, 0, sizeof(close));
      close.type = SDL_WINDOWEVENT;
      close.window.event = SDL_WINDOWEVENT_CLOSE;
      const std::vector<AppWindow*> windows = GuiGlobalWindowList;
      for (AppWindow* window : windows) {
        GuiEvent guiEvent;
        guiEvent.type = GE_RawSDL;
        guiEvent.window_id = 0;
        guiEvent.raw = &close;
        onEvent(window, guiEvent);
      }
      mQuitNow = true;
    }
    const Uint32 now = ticks();
    const auto isDue = [now](Uint32 due) { return static_cast<Sint32>(now - due) >= 0; };
    const size_t pending = sFrameDueTimes.size();
    sFrameDueTimes.erase(std::remove_if(sFrameDueTimes.begin(), sFrameDueTimes.end(), isDue),
                         sFrameDueTimes.end());
    const bool due = sFrameDueTimes.size() != pending;
    if (frameNeeded() || due || mQuitNow) frameAllWindows();
    finishFrame();
    const Uint32 delay = pacer.delayAfterPass(preciseTicks());
    if (frameNeeded() || mQuitNow) {
      // Something moves (or the loop ends): the next pass comes at the frame rate.
      if (delay > 0) sleepFor(delay, false);
      continue;
    }
    // Idle: sleep until an event (a wake() among them) or the earliest due frame, at least to
    // the end of the period. An event ends the wait and is handled by the next pass.
    int wait = kIdleWaitMs;
    const Uint32 after = ticks();
    for (Uint32 dueTime : sFrameDueTimes) {
      wait = std::min<int>(wait, std::max<Sint32>(static_cast<Sint32>(dueTime - after), 0));
    }
    wait = std::max<int>(wait, static_cast<int>(delay));
    if (wait > 0) sleepFor(static_cast<Uint32>(wait), true);
    // The frames after a wait are paced from its end, not from the last frame before it.
    pacer = GuiFramePacer(mTargetFps, preciseTicks());
  }
}

void GuiEngine::shutdown() { mQuitRequested = true; }

// ---------------------------------------------------------------------------------------------
// [SECTION] Fullscreen and frame requests
// ---------------------------------------------------------------------------------------------

void GuiEngine::toggleFullscreen() {
  if (!MainAppWindow || !MainAppWindow->window) return;
  const Uint32 flags = SDL_GetWindowFlags(MainAppWindow->window);
  // SDL_WINDOW_FULLSCREEN_DESKTOP includes the SDL_WINDOW_FULLSCREEN bit.
  const Uint32 mode = (flags & SDL_WINDOW_FULLSCREEN) ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (SDL_SetWindowFullscreen(MainAppWindow->window, mode) != 0) {
    SDL_Log("Fenstermodus konnte nicht gewechselt werden: %s", SDL_GetError());
  }
}

bool GuiEngine::handleFullscreenKey(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN) return false;
  if (mFullscreenKey == 0 || event.key.keysym.sym != mFullscreenKey) return false;
  if ((event.key.keysym.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return false;
  if (!MainAppWindow || event.key.windowID != MainAppWindow->id) return false;
  if (mModalWindow) return false;
  if (!event.key.repeat) toggleFullscreen();
  return true;
}

void GuiEngine::requestFrame() {
  sFrameRequested = true;
  sFrameRequestedNext = true;
}

void GuiEngine::finishFrame() {
  sFrameRequested = sFrameRequestedNext;
  sFrameRequestedNext = false;
}

bool GuiEngine::frameNeeded() const { return !mFrameOnDemand || sFrameRequested; }

Uint32 GuiEngine::ticks() {
  if (sClockNow) return static_cast<Uint32>(static_cast<Uint64>(sClockNow()));
  return SDL_GetTicks();
}

void GuiEngine::setClock(std::function<double()> now, std::function<void(Uint32, bool)> sleep) {
  sClockNow = std::move(now);
  sClockSleep = std::move(sleep);
}

void GuiEngine::requestFrameAt(Uint32 dueTicks) {
  if (std::find(sFrameDueTimes.begin(), sFrameDueTimes.end(), dueTicks) != sFrameDueTimes.end()) {
    return;
  }
  sFrameDueTimes.push_back(dueTicks);
}

void GuiEngine::wake() {
  const Uint32 type = gWakeEventType.load();
  if (type == 0) return;
  // One waiting wake is enough (two threads may both push one: harmless).
  SDL_Event event;
  if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, type, type) > 0) return;
  SDL_zero(event);
  event.type = type;
  SDL_PushEvent(&event);
}

