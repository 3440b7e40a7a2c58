// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the sequence from the command line to the main loop and the exit
// status, the main window, the first content, and libcurl's global guard.
#include "app/TarnvikEngine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <SDL.h>
#include <SDL_image.h>
#include <curl/curl.h>

#include "app/DeploymentRuntime.h"
#include "gpx/Gpx.h"
#include "app/DefaultFont.h"
#include "app/Locale.h"
#include "app/RecentlyUsed.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "app/RendererChoice.h"
#include "app/StartupOptions.h"
#include "holmarkc.h"
#include "tarnvik_version.h"

// The 64-pixel application icon (PNG), compiled in.
extern const unsigned char window_icon_png[];
extern const size_t window_icon_png_size;

namespace fs = std::filesystem;

namespace {
const std::chrono::steady_clock::time_point gStart = std::chrono::steady_clock::now();
}  // namespace

double millisecondsSinceStart() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - gStart)
      .count();
}

CurlGlobal::CurlGlobal() {
  if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK)
    throw std::runtime_error(_("Could not initialize libcurl"));
}

CurlGlobal::~CurlGlobal() { curl_global_cleanup(); }

AppWindow* createMainWindow(TarnvikEngine& engine, const StartupOptions& options, int x,
                            int y) {
  Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  AppWindow* window = engine.createAppWindow(&engine, TARNVIK_VERSION_STRING, x, y,
                                             options.windowWidth, options.windowHeight, flags,
                                             SDL_Color{200, 200, 200, 255});
  MainAppWindow = window;
  if (!window) throw std::runtime_error(_("Could not create main window"));
  if (!options.fullscreen) fitWindowToItsScreen(window->window);
  // The application icon, for window managers and task bars that show one.
  if (SDL_RWops* stream =
          SDL_RWFromConstMem(window_icon_png, static_cast<int>(window_icon_png_size))) {
    if (SDL_Surface* icon = IMG_LoadPNG_RW(stream)) {
      SDL_SetWindowIcon(window->window, icon);
      SDL_FreeSurface(icon);
    }
    SDL_RWclose(stream);
  }
  return window;
}

void loadInitialContent(TarnvikEngine& engine, const StartupOptions& options) {
  const InitialContent content = chooseInitialContent(options);
  switch (content.track) {
    case InitialContent::Track::TestTrack:
      engine.loadInitialFile(assetPath("test-track.gpx"));
      break;
    case InitialContent::Track::Sample: engine.loadInitialSample(); break;
    case InitialContent::Track::File:
      // A map named beside the track is its map: nothing is looked for or downloaded.
      engine.loadInitialFile(content.trackFile, content.map != InitialContent::Map::File);
      if (!content.moreTrackFiles.empty()) engine.addFiles(content.moreTrackFiles);
      break;
  }
  switch (content.map) {
    case InitialContent::Map::TestMap: engine.loadInitialMap(assetPath("test-map.osm")); break;
    case InitialContent::Map::Default: engine.loadDefaultMap(); break;
    case InitialContent::Map::File: engine.loadInitialMap(content.mapFile); break;
    case InitialContent::Map::None: break;
  }
  // A picture or the default map that could not be read says so in the status
  // line (each was written to the log when it was missed).
  const std::string missing = missingAssetsText(takeMissingAssets());
  if (!missing.empty()) engine.setStatus(missing);
}

namespace {

// Makes the asset directory the current directory and reads the assets from
// its asset folder for the rest of the run.
void enterAssetDirectory() {
  char* base = SDL_GetBasePath();
  if (!base) throw std::runtime_error("Executable directory unavailable");
  const fs::path basePath = fs::u8path(base);
  SDL_free(base);
  const fs::path directory = resolveAssetDirectory(basePath);
  fs::current_path(directory);
  setAssetFolder(fs::absolute(assetFolderOf(directory)).lexically_normal());
}

// The settings of this run: none in the self-test or with "--no-settings"
// (then nothing is written either); else the settings file as read, each
// part that could not be read at its default, with one warning.
bool readStartupSettings(const StartupOptions& options, Settings& settings) {
  if (options.testmode || options.noSettings) return false;
  const std::string path = settingsFilePath();
  if (path.empty()) return false;
  settings = readSettingsFile(path);
  if (!settings.problems.empty()) {
    std::string what = settings.problems.front();
    if (settings.problems.size() > 1)
      what += " (and " + std::to_string(settings.problems.size() - 1) + " more)";
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Settings file %s: %s; defaults used for it",
                path.c_str(), what.c_str());
  }
  return true;
}

// Where the main window goes: the remembered size (unless the command line
// names one) and place, within the screens. Centred for none.
void placeMainWindow(const StartupOptions& options, const SettingsValues& values,
                     StartupOptions& windowOptions, int& x, int& y) {
  x = y = SDL_WINDOWPOS_CENTERED;
  windowOptions = options;
  std::vector<LayoutRect> screens;
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(i, &bounds) == 0)
      screens.push_back({bounds.x, bounds.y, bounds.w, bounds.h});
  }
  if (options.windowSizeGiven || options.fullscreen) return;
  const LayoutRect place = placeWindowOnScreens(
      {values.windowX, values.windowY, values.windowWidth, values.windowHeight},
      values.windowPlaced, screens);
  windowOptions.windowWidth = place.w;
  windowOptions.windowHeight = place.h;
  if (values.windowPlaced && !screens.empty()) {
    x = place.x;
    y = place.y;
  }
}

// SDL's video subsystem, started once before the engine so that a missing
// display is reported as such instead of as a failed window. Without X11 or
// Wayland, SDL falls back to its invisible "offscreen" driver, which counts as
// no display unless it was asked for (SDL_VIDEODRIVER). False (with the
// message on standard error) when there is no display.
bool probeDisplay() {
  const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  std::string reason;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    reason = SDL_GetError();
  } else {
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((requested && *requested) || (driver != "offscreen" && driver != "dummy")) return true;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    for (const char* wanted : {"x11", "wayland"}) {
      if (SDL_VideoInit(wanted) == 0) {
        SDL_VideoQuit();
        continue;
      }
      if (!reason.empty()) reason += "; ";
      reason += SDL_GetError();
    }
  }
  std::fprintf(stderr, "%s%s\n", _("Tarnvik needs a graphical display: "), reason.c_str());
  SDL_Quit();
  return false;
}

// Without a log file the terminal the program was started from gets only
// warnings and errors, on standard error: the reader's trace and the SDL
// records below warning stay unwritten. The self-test tour still reports its
// steps (its output is what it is run for).
void keepTerminalQuiet(bool testmode) {
  holmark_debug_out = stderr;
  holmark_debug_filter = HM_DEBUG_ERROR | HM_DEBUG_WARNING;
  SDL_LogSetAllPriority(SDL_LOG_PRIORITY_WARN);
  if (testmode) SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_INFO);
}

}  // namespace

int runTarnvik(int argc, char** argv) {
#ifdef __GLIBC__
  // Every frame, presenting through a software OpenGL driver (Mesa on a
  // machine without GPU) takes a few megabytes and gives them back. Once the
  // map picture has raised glibc's dynamic thresholds, each free handed them
  // to the system and the next frame faulted them in anew (two thirds of an
  // idle frame's time). Up to 32 MB free at the heap's top are kept instead.
  mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
#endif
  chooseRendererDefaults();
  StartupOptions options;
  const std::string program = programNameOf(argc >= 1 ? argv[0] : nullptr);
  if (!parseStartupOptions(argc, argv, options)) {
    std::fputs(startupUsageError(program, options.error).c_str(), stderr);
    return 2;
  }
  if (options.help) {
    std::fputs(startupHelpText(program).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s\n", TARNVIK_VERSION_STRING);
    return 0;
  }
  if (!options.log.empty()) {
    if (!DeploymentOptions::redirect(options.log)) return 2;
    // The log file also records every status line (debug priority).
    SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_DEBUG);
  } else {
    keepTerminalQuiet(options.testmode);
  }
  SDL_Log("%s", TARNVIK_VERSION_STRING);  // "Tarnvik 0.1.0"

  int status = 0;
  try {
    makeFileArgumentsAbsolute(options.files);
    enterAssetDirectory();
    initializeLocale(argc >= 1 ? argv[0] : nullptr);
    CurlGlobal curl;
    useDefaultFont();
    if (!probeDisplay()) return 1;
    Settings settings;
    const bool remembering = readStartupSettings(options, settings);
    StartupOptions windowOptions;
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    placeMainWindow(options, settings.values, windowOptions, x, y);
    TarnvikEngine engine;
    engine.setTestMode(options.testmode, options.speed);
    AppWindow* window = createMainWindow(engine, windowOptions, x, y);
    engine.attach(window, options.fullscreen);
    engine.useElevationFolder(options.demFolder);
    if (remembering) {
      auto warn = [](const std::string& text) {
        SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", text.c_str());
      };
      if (options.fullscreen) settings.values.windowMaximised = false;
      engine.useSettings(std::move(settings), std::make_unique<SettingsStore>(
                                                  settingsFilePath(), recentlyUsedFilePath(),
                                                  warn));
    }
    loadInitialContent(engine, options);
    engine.run();
    engine.saveSettings();
    if (options.testmode && !engine.state().run.testPassed) {
      SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "Test mode: failed or interrupted");
      status = 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s%s\n", _("Tarnvik initialization failed: "), error.what());
    if (options.testmode)
      SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "Test mode: failed - %s", error.what());
    status = 1;
  }
  return status;
}

TarnvikEngine::TarnvikEngine() {
  // Frames only when something changed: an idle window sleeps until the next event, timer or
  // wake().
  mFrameOnDemand = true;
  // A map picture built on the worker thread is shown by the next frame.
  mState.map.cache.setBuildEndedCallback([] { GuiEngine::wake(); });
  // While the view turns or zooms the kept picture stands in; the new one is
  // built once the view has rested this long (longer than the rotation
  // buttons' repeat of 60 ms and the keyboard's).
  mState.map.cache.setSettleTime(kMapSettleMs,
                                 [] { return static_cast<double>(SDL_GetTicks64()); });
  mState.run.testChecked = SDL_GetTicks();
  const char* exitAfterFirstFrame = std::getenv("TARNVIK_EXIT_AFTER_FIRST_FRAME");
  mState.run.exitAfterFirstFrame = exitAfterFirstFrame && *exitAfterFirstFrame;
  const char* logFrames = std::getenv("TARNVIK_LOG_FRAMES");
  mState.run.logFrames = logFrames && *logFrames;
  setUpTiles();
}

void TarnvikEngine::setTestMode(bool enabled, double speed) {
  mState.run.testmode = enabled;
  mState.run.testSpeed = speed;
}

TarnvikEngine::~TarnvikEngine() {
  destroyMapCache();
  if (mState.drawing.beside.surface) cairo_surface_destroy(mState.drawing.beside.surface);
  for (cairo_surface_t* flag : {mState.drawing.flagStart, mState.drawing.flagFinish,
                                mState.drawing.flagA, mState.drawing.flagB}) {
    if (flag) cairo_surface_destroy(flag);
  }
}
