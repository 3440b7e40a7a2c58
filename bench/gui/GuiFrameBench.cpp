// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the toolkit's frames and of an idle window.
//
//   BM_Frame/cached:1   one frame (update, render, present) of a window with 50 buttons and 50
//                       labels, buttons drawn through their render caches
//   BM_Frame/cached:0   the same frame with render caches off (its peer)
//   BM_FrameOneDirty    cached, with one button invalidated every frame (a typical change)
//   BM_FrameNewTexts    cached, every label showing a new text every frame (text rasterised
//                       every frame: what the labels' kept text textures save)
//   BM_FrameEmpty       the same window without widgets: clearing and presenting alone
//   BM_FrameControls    a column of controls as the viewer has them (a two-column tree list of
//                       30 rows, three combo boxes, four angle fields), caching off as on a
//                       software renderer (cached:0), and cached with every control changed
//                       every frame (cached:1, as while the tree scrolls or a field is edited)
//   BM_IdleLoop         the real main loop over the idle scene: process CPU time against wall
//                       time and frames per second; 10 s at 60 frames a second drawing every
//                       pass (as the viewer does), its peers 2 s unpaced and 10 s drawing only
//                       when a frame was requested (mFrameOnDemand)
//
// Run under `xvfb-run -a` for the OpenGL renderer (Mesa's llvmpipe on a machine without GPU) or
// with SDL_VIDEODRIVER=dummy for the software renderer.

#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "GuiButton.h"
#include "GuiComboBox.h"
#include "GuiDefaultFontData.h"
#include "GuiEngine.h"
#include "GuiLabel.h"
#include "GuiTextCtrl.h"
#include "GuiTreeListCtrl.h"
#include "GuiWindow.h"

namespace {

constexpr SDL_Color kGrey{200, 200, 200, 255};
constexpr int kWidgets = 50;  // buttons, and as many labels

class BenchEngine : public GuiEngine {
 public:
  void onEvent(AppWindow* window, GuiEvent& event) override {
    if (event.raw && window && window->main_window) window->main_window->handleEvent(event);
  }
  void onFrame(AppWindow* window) override {
    ++passes;
    if (stopAt != 0 && SDL_GetTicks() >= stopAt) shutdown();
    if (!frameNeeded()) return;
    ++frames;
    drawFrame(window);
  }
  static void drawFrame(AppWindow* window) {
    window->main_window->update(SDL_GetTicks());
    window->main_window->render(window->renderer);
    SDL_RenderPresent(window->renderer);
  }
  long passes = 0;  // onFrame calls
  long frames = 0;  // frames drawn
  Uint32 stopAt = 0;
};

// An engine with one 1100 x 720 window holding 50 buttons and 50 labels in a grid.
struct Scene {
  explicit Scene(int widgets = kWidgets) {
    GuiUseEmbeddedDefaultFont();
    engine = std::make_unique<BenchEngine>();
    window =
        engine->createAppWindow(engine.get(), "bench", 0, 0, 1100, 720, SDL_WINDOW_SHOWN, kGrey);
    for (int i = 0; i < widgets; ++i) {
      const int col = i % 5;
      const int row = i / 5;
      buttons[i] = window->main_window->addChild(
          new GuiButton(nullptr, i, 20 + col * 210, 20 + row * 68, 90, 28, kGrey,
                        "Button " + std::to_string(i), GuiDefaultFont, 0));
      labels[i] = window->main_window->addChild(
          new GuiLabel(nullptr, -1, 120 + col * 210, 20 + row * 68, 100, 28, kGrey,
                       "Label " + std::to_string(i), GuiDefaultFont, GUI_LABEL_LEFT));
    }
  }
  // Forces render caching on or off for this window, whatever the renderer.
  void setCaching(bool on) {
    GuiWindow* root = window->main_window;
    root->mCacheChecked = true;
    root->mCacheSupported = on;
    root->mCacheSuspendFrames = 0;
  }
  void frame() {
    BenchEngine::drawFrame(window);
    GuiAdvanceRetireBins(window->renderer);
    GuiEngine::finishFrame();
  }
  std::string rendererName() const {
    SDL_RendererInfo info;
    return SDL_GetRendererInfo(window->renderer, &info) == 0 ? info.name : "?";
  }

  std::unique_ptr<BenchEngine> engine;
  AppWindow* window = nullptr;
  GuiButton* buttons[kWidgets] = {};
  GuiLabel* labels[kWidgets] = {};
};

void BM_Frame(benchmark::State& state) {
  Scene scene;
  scene.setCaching(state.range(0) != 0);
  for (int i = 0; i < 3; ++i) scene.frame();  // build the caches
  for (auto _ : state) scene.frame();
  state.SetLabel(scene.rendererName());
}
BENCHMARK(BM_Frame)->ArgName("cached")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_FrameEmpty(benchmark::State& state) {
  Scene scene(0);
  for (auto _ : state) scene.frame();
  state.SetLabel(scene.rendererName());
}
BENCHMARK(BM_FrameEmpty)->Unit(benchmark::kMicrosecond);

void BM_FrameOneDirty(benchmark::State& state) {
  Scene scene;
  scene.setCaching(true);
  scene.frame();
  int next = 0;
  for (auto _ : state) {
    scene.buttons[next]->invalidate();
    next = (next + 1) % kWidgets;
    scene.frame();
  }
  state.SetLabel(scene.rendererName());
}
BENCHMARK(BM_FrameOneDirty)->Unit(benchmark::kMicrosecond);

void BM_FrameNewTexts(benchmark::State& state) {
  Scene scene;
  scene.setCaching(true);
  scene.frame();
  long n = 0;
  for (auto _ : state) {
    ++n;
    for (int i = 0; i < kWidgets; ++i) scene.labels[i]->mText = "Label " + std::to_string(n + i);
    scene.frame();
  }
  state.SetLabel(scene.rendererName());
}
BENCHMARK(BM_FrameNewTexts)->Unit(benchmark::kMicrosecond);

// The viewer's kind of control column: a tree list of 30 parameter/value rows, three combo
// boxes and four short text fields. range(0) = 1: render caches on and every control
// invalidated before each frame; 0: caches off (the software renderer's way).
void BM_FrameControls(benchmark::State& state) {
  Scene scene(0);
  GuiWindow* root = scene.window->main_window;
  const bool cached = state.range(0) != 0;
  scene.setCaching(cached);
  std::vector<GuiObject*> controls;
  auto* tree = root->addChild(
      new GuiTreeListCtrl(nullptr, -1, 10, 100, 320, 592, SDL_Color{250, 250, 240, 255},
                          GuiDefaultFont));
  tree->addColumn("Parameter", 150);
  tree->addColumn("Value", 150);
  for (int group = 0; group < 5; ++group) {
    const int parent = tree->addItem(-1, group, {"Group " + std::to_string(group), ""});
    for (int row = 0; row < 5; ++row) {
      tree->addItem(parent, group * 10 + row,
                    {"Parameter " + std::to_string(row),
                     std::to_string(1000 + group * 37 + row) + ".5 m (a long value text)"});
    }
  }
  controls.push_back(tree);
  for (int i = 0; i < 3; ++i) {
    auto* combo = root->addChild(new GuiComboBox(nullptr, -1, 400, 20 + i * 40, 200, 26,
                                                 SDL_Color{255, 255, 255, 255},
                                                 SDL_Color{0, 0, 0, 255}, GuiDefaultFont, 200));
    combo->addItem(1, "Track " + std::to_string(i) + " of the file");
    controls.push_back(combo);
  }
  for (int i = 0; i < 4; ++i) {
    auto* field = root->addChild(new GuiTextCtrl(nullptr, -1, 400 + i * 60, 160, 48, 24,
                                                 SDL_Color{255, 255, 255, 255}, GuiDefaultFace,
                                                 0));
    field->setText(std::to_string(15 * i) + ".5");
    controls.push_back(field);
  }
  for (int i = 0; i < 3; ++i) scene.frame();
  for (auto _ : state) {
    if (cached) {
      for (GuiObject* control : controls) control->invalidate();
    }
    scene.frame();
  }
  state.SetLabel(scene.rendererName());
}
BENCHMARK(BM_FrameControls)->ArgName("cached")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The real loop over the idle scene; range(0) = ms to run, range(1) = frames per second (0: no
// pacing), range(2) = 1 to draw only requested frames.
void BM_IdleLoop(benchmark::State& state) {
  Scene scene;  // caching as the window decides: on for OpenGL, off for software
  const int fps = static_cast<int>(state.range(1));
  scene.engine->mTargetFps = fps;  // 0: the loop never sleeps
  scene.engine->mFrameOnDemand = state.range(2) != 0;
  for (int i = 0; i < 3; ++i) scene.frame();  // the first frames make textures: not idle
  for (auto _ : state) {
    scene.engine->mQuitRequested = false;
    scene.engine->mQuitNow = false;
    scene.engine->frames = 0;
    scene.engine->passes = 0;
    const double cpu0 = processCpuSeconds();
    const Uint32 wall0 = SDL_GetTicks();
    scene.engine->stopAt = wall0 + static_cast<Uint32>(state.range(0));
    scene.engine->run();
    const double wall = (SDL_GetTicks() - wall0) / 1000.0;
    const double cpu = processCpuSeconds() - cpu0;
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["fps"] = static_cast<double>(scene.engine->frames) / wall;
    state.counters["passes_per_s"] = static_cast<double>(scene.engine->passes) / wall;
  }
  state.SetLabel(scene.rendererName());
}
BENCHMARK(BM_IdleLoop)
    ->Args({10000, 60, 0})
    ->Args({2000, 0, 0})
    ->Args({10000, 60, 1})
    ->ArgNames({"ms", "fps", "on_demand"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
