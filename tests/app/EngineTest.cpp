// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's engine in a real window on a private X server: controls,
// layout, commands, keys, mouse, files, dialogs and the self-test steps,
// driven through onEvent as the toolkit's loop drives it.
#include "app/TarnvikEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>
#include <cairo.h>

#include "GuiButton.h"
#include "GuiCairoPanel.h"
#include "GuiCheckBox.h"
#include "GuiComboBox.h"
#include "GuiDefaultFontData.h"
#include "GuiImageButton.h"
#include "GuiImagePanel.h"
#include "GuiLabel.h"
#include "GuiListCtrl.h"
#include "GuiMessageDialog.h"
#include "GuiOpenFileDialog.h"
#include "GuiSaveFileDialog.h"
#include "GuiTextCtrl.h"
#include "GuiTabBar.h"
#include "GuiTreeListCtrl.h"
#include "gpx/Gpx.h"
#include "app/ControlTable.h"
#include "app/KeyBindings.h"
#include "app/Locale.h"
#include "view/TrackAnalysis.h"
#include "map/OsmReader.h"
#include "view/GraphAxis.h"
#include "PrivateDisplay.h"
#include "app/StartupOptions.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "view/StatusText.h"
#include "CairoPixels.h"
#include "ScratchFolder.h"
#include "../dem/HgtFixtures.h"
#include "tarnvik_version.h"
#include "TrackFixtures.h"
#include "view/ViewLogic.h"
#include "gpx/WayPoint.h"

namespace fs = std::filesystem;

namespace {

PrivateDisplay* gDisplay = nullptr;

class DisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The file dialogs these tests drive are ours, whatever desktop the tests run in.
    setenv("TARNVIK_FILE_DIALOG", "own", 1);
    gDisplay = new PrivateDisplay;
    if (!gDisplay->start()) {
      mError = gDisplay->error();
      delete gDisplay;
      gDisplay = nullptr;
    }
  }
  void TearDown() override {
    delete gDisplay;
    gDisplay = nullptr;
  }
  std::string mError;
};

const ::testing::Environment* const kDisplay =
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

const fs::path kSource = TARNVIK_SOURCE_DIR;

const char* const kNoTracksGpx =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "</gpx>\n";

const char* const kOneTrackGpx =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.0\" creator=\"test\">\n"
    "<trk><name>Only</name><trkseg>\n"
    "<trkpt lat=\"48.136\" lon=\"10.069\"><ele>530</ele><time>2024-05-01T07:00:00Z</time></trkpt>\n"
    "<trkpt lat=\"48.137\" lon=\"10.070\"><ele>531</ele><time>2024-05-01T07:00:10Z</time></trkpt>\n"
    "<trkpt lat=\"48.138\" lon=\"10.071\"><ele>532</ele><time>2024-05-01T07:00:20Z</time></trkpt>\n"
    "</trkseg></trk>\n"
    "</gpx>\n";

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gDisplay) GTEST_SKIP() << "no X server for real windows";
    fs::current_path(kSource);  // the asset directory, as start-up makes it
    GuiSetDefaultFontMemory(gui_vera_ttf, gui_vera_ttf_size);
    engine = std::make_unique<TarnvikEngine>();
    window = createMainWindow(*engine, StartupOptions());
    engine->attach(window, false);
    root = window->main_window;
    frames(2);
  }

  void TearDown() override {
    engine.reset();
    MainAppWindow = nullptr;
  }

  // Runs n passes of the loop's framing (layout, drawing, size changes). The
  // tests that use test mode (to keep downloads off) call the tour's steps
  // themselves: the frames never find one due.
  // Each frame as the loop runs it; a map picture asked for meanwhile is
  // waited for and shown by one more frame, so that the canvas is final.
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) {
      engine->postponeTestStepForTest();
      SDL_PumpEvents();
      engine->frameAllWindows();
      while (engine->state().map.cache.building()) {
        engine->mapCacheForTest().finishBuilding();
        engine->frameAllWindows();
      }
    }
  }

  // Hands every pending SDL event to the engine as the loop does.
  void pump() {
    SDL_Event event;
    while (engine->pollEvent(event)) {
      engine->routeEvent(event);
      engine->processDestroyRequests();
    }
  }

  void command(int cmd, int source, AppWindow* target = nullptr, GuiObject* object = nullptr) {
    AppWindow* aw = target ? target : window;
    GuiEvent event;
    event.type = GE_Command;
    event.window_id = aw->id;
    event.cmd.cmd_id = cmd;
    event.cmd.source_id = source;
    event.cmd.source = object;
    engine->onEvent(aw, event);
  }
  void button(int id) { command(GUI_CMD_BUTTON, id); }
  GuiComboBox* unitsChoice() const {
    return static_cast<GuiComboBox*>(engine->controlWidget(ID_UNITS));
  }
  void choose(GuiComboBox* box, int index) {
    box->setSelectedIndex(index, false);
    command(GUI_CMD_COMBOBOX_CHANGED, box->mId, nullptr, box);
  }

  void raw(SDL_Event& sdl, AppWindow* target = nullptr) {
    AppWindow* aw = target ? target : window;
    GuiEvent event;
    event.type = GE_RawSDL;
    event.window_id = aw->id;
    event.raw = &sdl;
    engine->onEvent(aw, event);
  }
  void key(SDL_Keycode sym, Uint16 mod = KMOD_NONE, AppWindow* target = nullptr) {
    SDL_Event sdl{};
    sdl.type = SDL_KEYDOWN;
    sdl.key.windowID = (target ? target : window)->id;
    sdl.key.state = SDL_PRESSED;
    sdl.key.keysym.sym = sym;
    sdl.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    sdl.key.keysym.mod = mod;
    raw(sdl, target);
  }
  // Text typed into the focused widget, as SDL reports it after a key press.
  void type(const char* text) {
    SDL_Event sdl{};
    sdl.type = SDL_TEXTINPUT;
    sdl.text.windowID = window->id;
    SDL_strlcpy(sdl.text.text, text, sizeof(sdl.text.text));
    raw(sdl);
  }
  void mouseButton(Uint32 type, Uint8 which, int x, int y, AppWindow* target = nullptr) {
    SDL_Event sdl{};
    sdl.type = type;
    sdl.button.windowID = (target ? target : window)->id;
    sdl.button.button = which;
    sdl.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    sdl.button.clicks = 1;
    sdl.button.x = x;
    sdl.button.y = y;
    raw(sdl, target);
  }
  void motion(int x, int y) {
    SDL_Event sdl{};
    sdl.type = SDL_MOUSEMOTION;
    sdl.motion.windowID = window->id;
    sdl.motion.x = x;
    sdl.motion.y = y;
    raw(sdl);
  }
  // Puts the real pointer at position (x, y) of a window (the main window by
  // default) and waits until SDL knows.
  bool pointerAt(int x, int y, AppWindow* target = nullptr) {
    SDL_Window* sdlWindow = (target ? target : window)->window;
    SDL_WarpMouseInWindow(sdlWindow, x, y);
    for (int i = 0; i < 200; ++i) {
      SDL_PumpEvents();
      int mx = -1;
      int my = -1;
      SDL_GetMouseState(&mx, &my);
      if (mx == x && my == y && SDL_GetMouseFocus() == sdlWindow) return true;
      SDL_Delay(5);
    }
    return false;
  }
  void wheel(int amount, AppWindow* target = nullptr) {
    SDL_Event sdl{};
    sdl.type = SDL_MOUSEWHEEL;
    sdl.wheel.windowID = (target ? target : window)->id;
    sdl.wheel.y = amount;
    raw(sdl, target);
  }

  // The test track beside its map, loaded as a person opens it.
  fs::path loadTestTrack(const ScratchFolder& scratch) {
    const fs::path gpx = scratch.copy(kSource / "data/test-track.gpx", "walk.gpx");
    scratch.copy(kSource / "data/test-map.osm", "walk.osm");
    engine->loadFile(gpx.u8string());
    return gpx;
  }

  // The track canvas's bytes after one more frame.
  std::vector<unsigned char> canvasAfterFrame() {
    frames();
    return surfaceBytes(engine->state().controls.canvas->mSurface);
  }


  std::string status() const { return engine->state().controls.status->mText; }
  Track* track() const { return engine->currentTrack(); }

  // Canvas position (window pixels) of a point of the current track.
  void windowPositionOf(int index, int& x, int& y) {
    double px = 0;
    double py = 0;
    engine->project(track(), track()->getWayPoint(index), px, py, true);
    x = engine->state().controls.canvas->mX + static_cast<int>(std::lround(px));
    y = engine->state().controls.canvas->mY + static_cast<int>(std::lround(py));
  }

  template <class T>
  std::vector<T*> childrenOf() const {
    std::vector<T*> found;
    for (GuiObject* child : root->mChildren) {
      if (auto* typed = dynamic_cast<T*>(child)) found.push_back(typed);
    }
    return found;
  }

  std::unique_ptr<TarnvikEngine> engine;
  AppWindow* window = nullptr;
  GuiWindow* root = nullptr;
};

}  // namespace

TEST(EngineFields, FreshEngineHoldsNothing) {
  if (!gDisplay) GTEST_SKIP() << "no X server";
  GuiSetDefaultFontMemory(gui_vera_ttf, gui_vera_ttf_size);
  const Uint32 before = SDL_GetTicks();
  auto engine = std::make_unique<TarnvikEngine>();
  EXPECT_FALSE(engine->selectedDocument().gpx);
  EXPECT_EQ(engine->currentTrack(), nullptr);
  EXPECT_EQ(engine->selectedDocument().selectedTrack, -1);
  EXPECT_EQ(engine->selectedDocument().cursor, -1);
  EXPECT_EQ(engine->selectedDocument().markA, -1);
  EXPECT_EQ(engine->selectedDocument().markB, -1);
  EXPECT_EQ(engine->lastWaypoint(), -1);
  EXPECT_DOUBLE_EQ(engine->state().view.zoom, 1.0);
  EXPECT_DOUBLE_EQ(engine->state().view.panX, 0.0);
  EXPECT_DOUBLE_EQ(engine->state().view.panY, 0.0);
  EXPECT_EQ(engine->state().view.angleX + engine->state().view.angleY + engine->state().view.angleZ,
            0);
  EXPECT_TRUE(engine->state().options.showMap);
  EXPECT_FALSE(engine->state().options.centerCursor || engine->state().options.followDirection ||
               engine->state().options.showWaypoints || engine->state().options.showHeight ||
               engine->state().options.showDirect || engine->state().options.freeCursorMode);
  EXPECT_EQ(engine->state().map.cache.surface(), nullptr);
  EXPECT_EQ(engine->state().map.cache.key().revision, static_cast<size_t>(-1));
  EXPECT_EQ(engine->state().window.restoreX, static_cast<int>(SDL_WINDOWPOS_CENTERED));
  EXPECT_EQ(engine->state().window.restoreWidth, 1100);
  EXPECT_EQ(engine->state().window.restoreHeight, 720);
  EXPECT_GE(engine->state().run.testChecked, before);
  // Operations without a document or controls do nothing and do not crash.
  engine->setCursor(3);
  engine->moveCursor(1);
  engine->setMark(true);
  engine->centerOnCursor();
  engine->selectTrack(0);
  engine->drawTrack();
  EXPECT_EQ(engine->selectedDocument().cursor, -1);
  EXPECT_EQ(engine->selectedDocument().markA, -1);
  engine.reset();  // releases nothing twice (checked by the sanitizer build)
}

TEST_F(Engine, AttachBuildsEveryControl) {
  // The control table's 61 controls, the splits list and the tab bar of the pages.
  EXPECT_EQ(root->mChildren.size(), 63u);
  EXPECT_EQ(engine->state().controls.rightControls.size(), 45u);
  for (const auto& [control, x] : engine->state().controls.rightControls) EXPECT_GE(x, 870);
  // Every control that reports something explains itself.
  for (GuiObject* child : root->mChildren) {
    if (child->mId >= ID_OPEN) {
      EXPECT_FALSE(child->mTooltip.empty()) << "control " << child->mId;
    }
  }
  // Every picture button shows its picture, and the logo is there.
  const auto pictures = childrenOf<GuiImageButton>();
  EXPECT_EQ(pictures.size(), 14u);
  for (GuiImageButton* b : pictures) {
    EXPECT_NE(b->mImage, nullptr) << "button " << b->mId;
    EXPECT_NE(b->mImagePath.find("data/images/"), std::string::npos) << "button " << b->mId;
  }
  const auto panels = childrenOf<GuiImagePanel>();
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_NE(panels[0]->mImage, nullptr);
  for (cairo_surface_t* flag :
       {engine->state().drawing.flagStart, engine->state().drawing.flagFinish,
        engine->state().drawing.flagA, engine->state().drawing.flagB}) {
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(cairo_surface_status(flag), CAIRO_STATUS_SUCCESS);
  }
  // The held buttons repeat at the viewer's pace; the others do not repeat.
  for (GuiImageButton* b : pictures) {
    const bool repeats = b->mId == ID_CURSOR_PREVIOUS || b->mId == ID_CURSOR_NEXT ||
                         (b->mId >= ID_ROTATE_X_LEFT && b->mId <= ID_ROTATE_Z_RIGHT);
    EXPECT_EQ((b->mFlags & GUI_BUTTON_REPEAT) != 0, repeats) << "button " << b->mId;
    if (repeats) {
      EXPECT_EQ(b->mRepeatDelay, 350u);
      EXPECT_EQ(b->mRepeatInterval, 80u);
    }
  }
  EXPECT_TRUE(engine->state().controls.showMap->mPressed);
  EXPECT_FALSE(engine->state().controls.centerCursor->mPressed);
  EXPECT_EQ(engine->state().controls.angleXInput->mText, "0");
  EXPECT_EQ(engine->state().controls.perspective->mItems.size(), 6u);
  EXPECT_EQ(engine->state().controls.cursorMode->getSelectedIndex(), 0);
  EXPECT_EQ(engine->state().controls.statChoice->getSelectedLabel(), "Height");
  EXPECT_EQ(engine->state().controls.maximize->mLabel, "Fit window to screen");
  EXPECT_EQ(engine->state().controls.mapInfo->mText, "No map loaded");
  EXPECT_EQ(status(), "Open a GPX file to begin");
}

TEST_F(Engine, LayoutFollowsTheWindowSize) {
  const struct {
    int width, height;
    int canvasW, canvasH, statY, statusY, statusW, treeH, listY, listH;
  } cases[] = {
      // The band of tree and list (592, 522, 672 pixels high): the list takes two
      // fifths of it less a 6 pixel gap.
      {900, 720, 320, 522, 564, 698, 884, 356, 464, 230},
      {850, 650, 270, 452, 494, 628, 834, 314, 422, 202},
      {1300, 800, 720, 602, 644, 778, 1284, 404, 512, 262},
      {1100, 720, 520, 522, 564, 698, 1084, 356, 464, 230},
  };
  for (const auto& c : cases) {
    SDL_SetWindowSize(window->window, c.width, c.height);
    for (int i = 0; i < 100 && (window->w != c.width || window->h != c.height); ++i) {
      SDL_Delay(5);
      frames();
    }
    frames();
    ASSERT_EQ(window->w, c.width);
    ASSERT_EQ(window->h, c.height);
    EXPECT_EQ(engine->state().controls.canvas->mW, c.canvasW) << c.width;
    EXPECT_EQ(engine->state().controls.canvas->mH, c.canvasH) << c.width;
    EXPECT_EQ(engine->state().controls.statCanvas->mY, c.statY) << c.width;
    EXPECT_EQ(engine->state().controls.statCanvas->mW, c.canvasW) << c.width;
    EXPECT_EQ(engine->state().controls.statCanvas->mH, 130) << c.width;
    EXPECT_EQ(engine->state().controls.status->mY, c.statusY) << c.width;
    EXPECT_EQ(engine->state().controls.status->mW, c.statusW) << c.width;
    EXPECT_EQ(engine->state().controls.infoTree->mH, c.treeH) << c.width;
    EXPECT_EQ(engine->state().controls.trackList->mY, c.listY) << c.width;
    EXPECT_EQ(engine->state().controls.trackList->mH, c.listH) << c.width;
    for (const auto& [control, x] : engine->state().controls.rightControls)
      EXPECT_EQ(control->mX, x + c.width - 1100) << c.width;
    // Nothing else moves.
    EXPECT_EQ(engine->state().controls.open->mX, 8);
    EXPECT_EQ(engine->state().controls.infoTree->mY, 102);
  }
}

TEST_F(Engine, StartsWithTheSampleOnTheDefaultMap) {
  loadInitialContent(*engine, StartupOptions());
  engine->finishBackgroundWork();  // the files are read in the background
  ASSERT_NE(track(), nullptr);
  EXPECT_EQ(engine->selectedDocument().path, "sample.gpx");
  EXPECT_EQ(track()->getTrackName(), "Morning walk");
  EXPECT_EQ(track()->getWayPointCount(), 730u);
  EXPECT_EQ(engine->state().controls.trackChoice->mItems.size(), 1u);
  EXPECT_EQ(fs::path(engine->state().map.path).filename(), "data.osm");
  const OsmReadResult expected = readOsmMap((kSource / "data/data.osm").string());
  EXPECT_EQ(engine->state().map.ways->size(), expected.ways.size());
  EXPECT_EQ(engine->state().controls.mapInfo->mText,
            "data.osm  |  " + std::to_string(expected.ways.size()) + " map ways");
  EXPECT_EQ(status(), "data.osm  |  " + std::to_string(expected.ways.size()) + " map ways loaded");
  EXPECT_FALSE(engine->state().controls.infoTree->mItems.empty());
  frames(2);  // draws the track over the map
  EXPECT_NE(engine->state().map.cache.surface(), nullptr);
}

TEST_F(Engine, ButtonCommandsReachTheirOperations) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  ASSERT_EQ(engine->selectedDocument().selectedTrack, 0);
  const int last = static_cast<int>(track()->getWayPointCount()) - 1;
  const struct {
    const char* what;
    int id;
    std::function<void()> check;
  } steps[] = {
      {"next track", ID_NEXT_TRACK, [&] { EXPECT_EQ(engine->selectedDocument().selectedTrack, 1); }},
      {"previous track", ID_PREVIOUS_TRACK,
       [&] { EXPECT_EQ(engine->selectedDocument().selectedTrack, 0); }},
      {"previous at the first", ID_PREVIOUS_TRACK,
       [&] { EXPECT_EQ(engine->selectedDocument().selectedTrack, 0); }},
      {"zoom in", ID_ZOOM_IN,
       [&] {
         EXPECT_DOUBLE_EQ(engine->state().view.zoom, 1.25);
         EXPECT_EQ(status(), "Zoom: 125%");
       }},
      {"zoom out", ID_ZOOM_OUT, [&] { EXPECT_DOUBLE_EQ(engine->state().view.zoom, 1.0); }},
      {"cursor forward", ID_CURSOR_NEXT, [&] { EXPECT_EQ(engine->selectedDocument().cursor, 1); }},
      {"cursor back", ID_CURSOR_PREVIOUS, [&] { EXPECT_EQ(engine->selectedDocument().cursor, 0); }},
      {"cursor back at the start", ID_CURSOR_PREVIOUS,
       [&] { EXPECT_EQ(engine->selectedDocument().cursor, 0); }},
      {"cursor to the end", ID_CURSOR_END,
       [&] { EXPECT_EQ(engine->selectedDocument().cursor, last); }},
      {"marker B", ID_SET_MARK_B, [&] { EXPECT_EQ(engine->selectedDocument().markB, last); }},
      {"cursor home", ID_CURSOR_HOME, [&] { EXPECT_EQ(engine->selectedDocument().cursor, 0); }},
      {"marker A", ID_SET_MARK_A,
       [&] {
         EXPECT_EQ(engine->selectedDocument().markA, 0);
         EXPECT_NE(status().find("A-B: "), std::string::npos) << status();
       }},
      {"rotate X left", ID_ROTATE_X_LEFT,
       [&] {
         EXPECT_EQ(engine->state().view.angleX, 355);
         EXPECT_EQ(engine->state().controls.angleXInput->mText, "355");
         EXPECT_EQ(engine->state().controls.perspective->getSelectedIndex(), 5);
       }},
      {"rotate X right", ID_ROTATE_X_RIGHT, [&] { EXPECT_EQ(engine->state().view.angleX, 0); }},
      {"rotate Y right", ID_ROTATE_Y_RIGHT, [&] { EXPECT_EQ(engine->state().view.angleY, 5); }},
      {"rotate Y left", ID_ROTATE_Y_LEFT, [&] { EXPECT_EQ(engine->state().view.angleY, 0); }},
      {"rotate Z left", ID_ROTATE_Z_LEFT,
       [&] {
         EXPECT_EQ(engine->state().view.angleZ, 355);
         EXPECT_EQ(engine->state().controls.angleZInput->mText, "355");
       }},
      {"rotate Z right", ID_ROTATE_Z_RIGHT, [&] { EXPECT_EQ(engine->state().view.angleZ, 0); }},
      {"centre on the cursor", ID_CENTER_VIEW,
       [&] {
         double x = 0;
         double y = 0;
         engine->project(track(), track()->getWayPoint(0), x, y, true);
         EXPECT_NEAR(x, engine->state().controls.canvas->mW / 2.0, 1e-6);
         EXPECT_NEAR(y, engine->state().controls.canvas->mH / 2.0, 1e-6);
       }},
      {"reset", ID_RESET_VIEW,
       [&] {
         EXPECT_DOUBLE_EQ(engine->state().view.panX, 0);
         EXPECT_DOUBLE_EQ(engine->state().view.zoom, 1);
         EXPECT_EQ(engine->state().controls.perspective->getSelectedIndex(), 0);
         EXPECT_EQ(engine->selectedDocument().cursor, 0);
       }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    button(step.id);
    step.check();
  }
  // A command of an unknown source changes nothing.
  const double zoom = engine->state().view.zoom;
  button(9999);
  EXPECT_DOUBLE_EQ(engine->state().view.zoom, zoom);
}

TEST_F(Engine, ComboBoxCommands) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  choose(engine->state().controls.trackChoice, 2);
  EXPECT_EQ(engine->selectedDocument().selectedTrack, 2);
  choose(engine->state().controls.statChoice, 2);
  EXPECT_EQ(engine->state().options.statisticMode, 2);
  ViewState zoomed = engine->state().view;
  zoomed.zoom = 2;
  engine->setViewForTest(zoomed);
  choose(engine->state().controls.perspective, 1);
  EXPECT_EQ(engine->state().view.angleZ, 180);
  EXPECT_EQ(engine->state().controls.angleXInput->mText, "0");
  EXPECT_EQ(engine->state().controls.angleZInput->mText, "180");
  EXPECT_DOUBLE_EQ(engine->state().view.zoom, 2);  // presets leave zoom and pan alone
  EXPECT_EQ(status(), "Perspective: North-side");
  choose(engine->state().controls.perspective, 4);
  EXPECT_EQ(engine->state().view.angleZ, 270);
  choose(engine->state().controls.cursorMode, 1);
  EXPECT_TRUE(engine->state().options.freeCursorMode);
  EXPECT_EQ(engine->state().view.angleZ, 0);  // the free cursor needs the flat view
  EXPECT_NE(status().find("free cursor"), std::string::npos) << status();
  engine->setMark(true);
  EXPECT_EQ(status(), "Marks require the point cursor");
  EXPECT_EQ(engine->selectedDocument().markA, -1);
  choose(engine->state().controls.cursorMode, 0);
  EXPECT_FALSE(engine->state().options.freeCursorMode);
}

TEST_F(Engine, KeysOfTheMainWindow) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  const int last = static_cast<int>(track()->getWayPointCount()) - 1;
  const struct {
    const char* what;
    SDL_Keycode key;
    Uint16 mod;
    std::function<void()> check;
  } cases[] = {
      {"plus", SDLK_PLUS, KMOD_NONE, [&] { EXPECT_DOUBLE_EQ(engine->state().view.zoom, 1.25); }},
      {"keypad plus", SDLK_KP_PLUS, KMOD_NONE,
       [&] { EXPECT_DOUBLE_EQ(engine->state().view.zoom, 1.25); }},
      // "+" on layouts where it is Shift and the "=" key (US, UK): SDL reports "=".
      {"shifted equals", SDLK_EQUALS, KMOD_LSHIFT,
       [&] { EXPECT_DOUBLE_EQ(engine->state().view.zoom, 1.25); }},
      {"minus", SDLK_MINUS, KMOD_NONE, [&] { EXPECT_DOUBLE_EQ(engine->state().view.zoom, 0.8); }},
      {"keypad minus", SDLK_KP_MINUS, KMOD_NONE,
       [&] { EXPECT_DOUBLE_EQ(engine->state().view.zoom, 0.8); }},
      {"page up", SDLK_PAGEUP, KMOD_NONE, [&] { EXPECT_EQ(engine->selectedDocument().cursor, 6); }},
      {"ctrl page up", SDLK_PAGEUP, KMOD_LCTRL,
       [&] { EXPECT_EQ(engine->selectedDocument().cursor, 15); }},
      {"page down", SDLK_PAGEDOWN, KMOD_NONE,
       [&] { EXPECT_EQ(engine->selectedDocument().cursor, 4); }},
      {"ctrl page down", SDLK_PAGEDOWN, KMOD_RCTRL,
       [&] { EXPECT_EQ(engine->selectedDocument().cursor, 0); }},
      {"end", SDLK_END, KMOD_NONE, [&] { EXPECT_EQ(engine->selectedDocument().cursor, last); }},
      {"home", SDLK_HOME, KMOD_NONE, [&] { EXPECT_EQ(engine->selectedDocument().cursor, 0); }},
      {"escape", SDLK_ESCAPE, KMOD_NONE,
       [&] {
         EXPECT_DOUBLE_EQ(engine->state().view.panX, 0);
         EXPECT_EQ(engine->selectedDocument().cursor, 0);
       }},
      {"a", SDLK_a, KMOD_NONE, [&] { EXPECT_EQ(engine->selectedDocument().markA, 5); }},
      {"shift b", SDLK_b, KMOD_LSHIFT, [&] { EXPECT_EQ(engine->selectedDocument().markB, 5); }},
      {"ctrl a", SDLK_a, KMOD_LCTRL, [&] { EXPECT_EQ(engine->selectedDocument().markA, -1); }},
      {"alt a", SDLK_a, KMOD_LALT, [&] { EXPECT_EQ(engine->selectedDocument().markA, -1); }},
      {"w", SDLK_w, KMOD_NONE,
       [&] {
         EXPECT_TRUE(engine->state().options.showWaypoints);
         EXPECT_TRUE(engine->state().controls.showWaypoints->mPressed);
       }},
      {"h", SDLK_h, KMOD_NONE, [&] { EXPECT_TRUE(engine->state().options.showHeight); }},
      {"d", SDLK_d, KMOD_NONE, [&] { EXPECT_TRUE(engine->state().options.showDirect); }},
      {"m", SDLK_m, KMOD_NONE,
       [&] {
         EXPECT_FALSE(engine->state().options.showMap);
         EXPECT_FALSE(engine->state().controls.showMap->mPressed);
       }},
      {"c", SDLK_c, KMOD_NONE,
       [&] {
         EXPECT_TRUE(engine->state().options.centerCursor);
         double x = 0;
         double y = 0;
         engine->project(track(), track()->getWayPoint(5), x, y, true);
         EXPECT_NEAR(x, engine->state().controls.canvas->mW / 2.0, 1e-6);
       }},
      {"f", SDLK_f, KMOD_NONE,
       [&] {
         EXPECT_TRUE(engine->state().options.followDirection);
         EXPECT_NE(engine->state().view.rotation, 0.0);
       }},
      {"left", SDLK_LEFT, KMOD_NONE, [&] { EXPECT_DOUBLE_EQ(engine->state().view.panX, -50); }},
      {"right", SDLK_RIGHT, KMOD_NONE, [&] { EXPECT_DOUBLE_EQ(engine->state().view.panX, 50); }},
      {"up", SDLK_UP, KMOD_NONE, [&] { EXPECT_DOUBLE_EQ(engine->state().view.panY, -50); }},
      {"down", SDLK_DOWN, KMOD_NONE, [&] { EXPECT_DOUBLE_EQ(engine->state().view.panY, 50); }},
      {"an unbound key", SDLK_q, KMOD_NONE, [&] { EXPECT_EQ(engine->selectedDocument().cursor, 5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same starting point for every key: options off (map on), first
    // track, plain view, cursor on point 5.
    for (auto* box : {engine->state().controls.showWaypoints, engine->state().controls.showHeight,
                      engine->state().controls.showDirect, engine->state().controls.centerCursor,
                      engine->state().controls.followDirection}) {
      box->mPressed = false;
    }
    for (int id : {ID_SHOW_WAYPOINTS, ID_SHOW_HEIGHT, ID_SHOW_DIRECT, ID_CENTER_CURSOR,
                   ID_FOLLOW_DIRECTION}) {
      engine->setOptionForTest(id, false);
    }
    engine->setOptionForTest(ID_SHOW_MAP, true);
    engine->selectTrack(0);
    engine->resetView();
    engine->setCursor(5);
    key(c.key, c.mod);
    c.check();
  }
}

TEST_F(Engine, AngleFieldsApplyOnEnter) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  root->setFocus(engine->state().controls.angleXInput);
  ASSERT_TRUE(engine->angleInputFocused());
  engine->state().controls.angleXInput->setText("-90");
  engine->state().controls.angleYInput->setText("45");
  engine->state().controls.angleZInput->setText("720");
  // Letters are typing while a field has the focus, not shortcuts.
  key(SDLK_a);
  EXPECT_EQ(engine->selectedDocument().markA, -1);
  engine->state().controls.angleXInput->setText("-90");
  key(SDLK_RETURN);
  EXPECT_EQ(engine->state().view.angleX, 270);
  EXPECT_EQ(engine->state().view.angleY, 45);
  EXPECT_EQ(engine->state().view.angleZ, 0);
  EXPECT_EQ(engine->state().controls.angleXInput->mText, "270");
  EXPECT_EQ(engine->state().controls.angleZInput->mText, "0");
  EXPECT_EQ(engine->state().controls.perspective->getSelectedIndex(), 5);
  EXPECT_EQ(status(), "Angles applied: X 270\u00b0, Y 45\u00b0, Z 0\u00b0");

  // Applied angles give the keys back to the view.
  EXPECT_FALSE(engine->angleInputFocused());

  // A bad Y keeps the X read before it, rewrites the fields and says so; the
  // field keeps the focus for the correction.
  root->setFocus(engine->state().controls.angleYInput);
  engine->state().controls.angleXInput->setText("12");
  engine->state().controls.angleYInput->setText(
      "-");  // a lone minus is all a field can hold that is no angle
  key(SDLK_KP_ENTER);
  EXPECT_EQ(engine->state().view.angleX, 12);
  EXPECT_EQ(engine->state().view.angleY, 45);
  EXPECT_EQ(engine->state().controls.angleYInput->mText, "45");
  EXPECT_EQ(status(), "Invalid angle; enter a whole number and press Enter");
  EXPECT_TRUE(engine->angleInputFocused());
}

TEST_F(Engine, AngleFieldsGiveTheKeysBack) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  engine->setCursor(5);
  GuiTextCtrl* x = engine->state().controls.angleXInput;
  GuiTextCtrl* y = engine->state().controls.angleYInput;
  GuiTextCtrl* z = engine->state().controls.angleZInput;
  root->setFocus(x);
  x->setText("");

  // Only digits and a leading minus go in, typed or pasted.
  for (const char* typed : {"-", "4", "a", "5", "-", "h", "+"}) type(typed);
  EXPECT_EQ(x->mText, "-45");
  SDL_SetClipboardText("1x-2");
  key(SDLK_v, KMOD_LCTRL);
  EXPECT_EQ(x->mText, "-4512");
  x->setText("30");

  // Tab and Shift+Tab go round the three fields, the angle selected.
  struct Step {
    Uint16 mod;
    GuiTextCtrl* focused;
  };
  for (const Step& step : {Step{KMOD_NONE, y}, Step{KMOD_NONE, z}, Step{KMOD_NONE, x},
                           Step{KMOD_LSHIFT, z}, Step{KMOD_LSHIFT, y}, Step{KMOD_LSHIFT, x}}) {
    key(SDLK_TAB, step.mod);
    EXPECT_TRUE(step.focused->mFocused);
    EXPECT_EQ(step.focused->getSelectedText(), step.focused->mText);
  }
  EXPECT_EQ(x->mText, "30");  // no tab typed into it

  // Shortcuts with Ctrl act from the field; the field's own Ctrl keys stay.
  key(SDLK_PAGEUP, KMOD_LCTRL);
  EXPECT_EQ(engine->selectedDocument().cursor, 15);
  key(SDLK_a, KMOD_LCTRL);
  EXPECT_EQ(engine->selectedDocument().markA, -1);
  EXPECT_EQ(x->getSelectedText(), "30");

  // Enter applies and gives the keys back: the letters are shortcuts again.
  key(SDLK_RETURN);
  EXPECT_EQ(engine->state().view.angleX, 30);
  EXPECT_FALSE(engine->angleInputFocused());
  key(SDLK_a);
  EXPECT_EQ(engine->selectedDocument().markA, 15);
  key(SDLK_PLUS);
  EXPECT_DOUBLE_EQ(engine->state().view.zoom, 1.25);
  EXPECT_EQ(x->mText, "30");

  // Escape leaves a field and forgets the edit.
  root->setFocus(z);
  z->setText("77");
  key(SDLK_ESCAPE);
  EXPECT_FALSE(engine->angleInputFocused());
  EXPECT_EQ(z->mText, "0");
  EXPECT_EQ(engine->state().view.angleZ, 0);

  // Ctrl+O from a field opens the file dialog.
  root->setFocus(y);
  key(SDLK_o, KMOD_LCTRL);
  ASSERT_NE(engine->mModalWindow, nullptr);
  ASSERT_EQ(GuiGlobalWindowList.size(), 2u);
  command(GUI_CMD_BUTTON, 0, GuiGlobalWindowList[1]);  // Cancel
  engine->processDestroyRequests();
  EXPECT_EQ(engine->mModalWindow, nullptr);
  EXPECT_EQ(y->mText, "0");  // no "o" typed into it
}

TEST_F(Engine, MapDownloadErrorsInTheToolkitsOwnDialog) {
  engine->reportMapDownloadError("The map server could not be reached.",
                                 "Download failed: Couldn't connect to server");
  ASSERT_NE(engine->mModalWindow, nullptr);
  ASSERT_EQ(GuiGlobalWindowList.size(), 2u);
  AppWindow* dialogWindow = GuiGlobalWindowList[1];
  auto* dialog = dynamic_cast<GuiMessageDialog*>(dialogWindow->main_window);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialogWindow->title, "OSM map unavailable");
  // The explanation first, the technical detail after it.
  EXPECT_EQ(dialog->mExplanationLines,
            (std::vector<std::string>{"Could not create the OSM map.", "",
                                      "The map server could not be reached."}));
  EXPECT_EQ(dialog->mDetailLines,
            std::vector<std::string>{"Download failed: Couldn't connect to server"});
  EXPECT_EQ(status(), "Could not create the OSM map. The map server could not be reached. "
                      "Download failed: Couldn't connect to server");
  // The window is tall enough for every line and the button.
  EXPECT_GE(dialogWindow->h, dialog->mOkButton->mY + dialog->mOkButton->mH);
  frames(2);
  // Return closes it; the main window has its keys again.
  key(SDLK_RETURN, KMOD_NONE, dialogWindow);
  engine->processDestroyRequests();
  EXPECT_EQ(engine->mModalWindow, nullptr);
  EXPECT_EQ(GuiGlobalWindowList.size(), 1u);

  // A detail that only repeats the explanation is not shown twice.
  engine->reportMapDownloadError("The track area is too large for the automatic download.",
                                 "The track area is too large for the automatic download.");
  ASSERT_EQ(GuiGlobalWindowList.size(), 2u);
  dialog = dynamic_cast<GuiMessageDialog*>(GuiGlobalWindowList[1]->main_window);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->mDetailLines.empty());
  key(SDLK_ESCAPE, KMOD_NONE, GuiGlobalWindowList[1]);
  engine->processDestroyRequests();
  EXPECT_EQ(engine->mModalWindow, nullptr);

  // A long explanation is broken between words into lines that fit.
  const std::string text =
      "Der Kartenserver wurde nicht gefunden. Bitte die Internetverbindung pr\u00fcfen, "
      "dann die Strecke erneut \u00f6ffnen.\nZweiter Absatz";
  const int width = 200;
  const std::vector<std::string> lines = GuiMessageDialog::wrapLines(GuiDefaultFont, text, width);
  ASSERT_GT(lines.size(), 3u);
  std::string joined;
  for (const std::string& line : lines) {
    int w = 0;
    int h = 0;
    ASSERT_EQ(TTF_SizeUTF8(GuiDefaultFont, line.c_str(), &w, &h), 0);
    EXPECT_LE(w, width) << line;
    joined += (joined.empty() || line == "Zweiter Absatz" ? "" : " ") + line;
  }
  EXPECT_EQ(lines.back(), "Zweiter Absatz");  // a line break starts a line of its own
  EXPECT_EQ(joined + "", std::string(text).replace(text.find("\n"), 1, ""));
}

TEST_F(Engine, LongMapFileNameStaysInTheMapBox) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  const std::string longName =
      "Wanderung-rund-um-den-Grossen-Arber-und-den-Kleinen-Arbersee-Sommer-2024.osm";
  const fs::path map = scratch.copy(kSource / "data/test-map.osm", longName);
  engine->loadMap(map.u8string());
  ASSERT_FALSE(engine->state().map.ways->empty());
  GuiLabel* info = engine->state().controls.mapInfo;
  const std::string full =
      longName + "  |  " + std::to_string(engine->state().map.ways->size()) + " map ways";
  int w = 0;
  int h = 0;
  ASSERT_EQ(TTF_SizeUTF8(info->mFont, info->mText.c_str(), &w, &h), 0);
  EXPECT_LE(w, info->mW) << info->mText;
  // The name is shortened at its end, the way count stays whole.
  EXPECT_EQ(info->mText.rfind("Wanderung", 0), 0u) << info->mText;
  EXPECT_NE(info->mText.find("\u2026  |  " + std::to_string(engine->state().map.ways->size()) +
                             " map ways"),
            std::string::npos)
      << info->mText;
  EXPECT_EQ(info->mTooltip, full);

  // A name that fits is shown whole, without a tooltip.
  engine->loadMap(scratch.copy(kSource / "data/test-map.osm", "walk.osm").u8string());
  EXPECT_EQ(info->mText,
            "walk.osm  |  " + std::to_string(engine->state().map.ways->size()) + " map ways");
  EXPECT_EQ(info->mTooltip, "");
}

TEST_F(Engine, WheelZoomsAboutThePointer) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  GuiCairoPanel* canvas = engine->state().controls.canvas;
  const int cx = canvas->mX + canvas->mW / 2;
  const int cy = canvas->mY + canvas->mH / 2;
  ASSERT_TRUE(pointerAt(cx, cy));
  wheel(1);
  EXPECT_DOUBLE_EQ(engine->state().view.zoom, 1.5);
  EXPECT_NEAR(engine->state().view.panX, 0, 1e-9);  // about the centre: no pan
  wheel(-1);
  EXPECT_NEAR(engine->state().view.zoom, 1.0, 1e-12);

  // Off the centre the ground under the pointer stays under it.
  const int px = canvas->mX + 100;
  const int py = canvas->mY + 80;
  ASSERT_TRUE(pointerAt(px, py));
  double latitude = 0;
  double longitude = 0;
  ASSERT_TRUE(ViewLogic::freeCursorPosition(*track(), engine->state().view, canvas->mW,
                                            canvas->mH, 100, 80, latitude, longitude));
  wheel(-1);
  double x = 0;
  double y = 0;
  engine->project(track(), latitude, longitude, track()->getWayPoint(0)->getElevation(), x, y,
                  true);
  EXPECT_NEAR(x, 100, 1e-6);
  EXPECT_NEAR(y, 80, 1e-6);

  // With "Center cursor" the zoom stays on the cursor.
  engine->toggleOption(ID_CENTER_CURSOR);
  engine->setCursor(10);
  wheel(1);
  engine->project(track(), track()->getWayPoint(10), x, y, true);
  EXPECT_NEAR(x, canvas->mW / 2.0, 1e-6);
  EXPECT_NEAR(y, canvas->mH / 2.0, 1e-6);

  // Over the tree the wheel is the tree's.
  const double zoom = engine->state().view.zoom;
  ASSERT_TRUE(pointerAt(100, 300));
  wheel(1);
  EXPECT_DOUBLE_EQ(engine->state().view.zoom, zoom);
}

TEST_F(Engine, MouseOnTheCanvasAndTheGraph) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  int x = 0;
  int y = 0;
  windowPositionOf(40, x, y);
  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y);
  EXPECT_EQ(engine->selectedDocument().cursor, 40);
  mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y);

  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 400, 300);
  double px = 0;
  double py = 0;
  engine->project(track(), track()->getWayPoint(40), px, py, true);
  EXPECT_NEAR(px, engine->state().controls.canvas->mW / 2.0, 1e-6);

  // Right-drag pans by the mouse movement; a release anywhere ends it.
  const double panX = engine->state().view.panX;
  const double panY = engine->state().view.panY;
  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 500, 300);
  EXPECT_TRUE(engine->state().window.dragging);
  motion(530, 320);
  motion(540, 310);
  EXPECT_DOUBLE_EQ(engine->state().view.panX, panX + 40);
  EXPECT_DOUBLE_EQ(engine->state().view.panY, panY + 10);
  mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 20, 20);
  EXPECT_FALSE(engine->state().window.dragging);
  motion(600, 400);
  EXPECT_DOUBLE_EQ(engine->state().view.panX, panX + 40);

  // Clicks on the graph pick the point under them; the insets clamp. On the
  // point-number axis the points lie evenly.
  choose(engine->state().controls.graphAxisChoice, GraphAxis::kPoints);
  GuiCairoPanel* graph = engine->state().controls.statCanvas;
  const int last = static_cast<int>(track()->getWayPointCount()) - 1;
  const struct {
    int x;
    int cursor;
  } clicks[] = {
      {graph->mX, 0},
      {graph->mX + 12, 0},
      {graph->mX + graph->mW - 12, last},
      {graph->mX + graph->mW - 1, last},
      {graph->mX + 12 + (graph->mW - 24) / 2, static_cast<int>(std::lround(last * 0.5))},
  };
  for (const auto& click : clicks) {
    mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, click.x, graph->mY + 50);
    EXPECT_EQ(engine->selectedDocument().cursor, click.cursor) << "graph x " << click.x - graph->mX;
  }

  // The free cursor at the canvas centre with no pan lies on the bounds' centre.
  engine->resetView();
  choose(engine->state().controls.cursorMode, 1);
  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT,
              engine->state().controls.canvas->mX + engine->state().controls.canvas->mW / 2,
              engine->state().controls.canvas->mY + engine->state().controls.canvas->mH / 2);
  const ProjectionBounds bounds = engine->projectionBounds(track());
  EXPECT_NEAR(engine->selectedDocument().freeCursorLatitude, (bounds.minLat + bounds.maxLat) / 2,
              1e-9);
  EXPECT_NEAR(engine->selectedDocument().freeCursorLongitude, (bounds.minLon + bounds.maxLon) / 2,
              1e-9);
}

// A click in the graph picks the point under it along the chosen x-axis. The
// track is sampled unevenly on purpose: 111 m and 10 s between the first two
// points, 1001 m and 10 s to the third, then a 10-minute stop, and a second
// segment 1 km further on (whose gap is no distance, but time). Distances
// along the meridian: 0.001 degree is 111.2 m.
TEST_F(Engine, AClickInTheGraphPicksThePointThroughEachAxis) {
  ScratchFolder scratch("tarnvik-engine");
  const char* gpx = R"(<?xml version="1.0"?>
<gpx version="1.1" creator="test"><trk><name>uneven</name>
<trkseg>
<trkpt lat="48.000" lon="11"><ele>500</ele><time>2024-06-01T08:00:00Z</time></trkpt>
<trkpt lat="48.001" lon="11"><ele>500</ele><time>2024-06-01T08:00:10Z</time></trkpt>
<trkpt lat="48.010" lon="11"><ele>500</ele><time>2024-06-01T08:00:20Z</time></trkpt>
<trkpt lat="48.011" lon="11"><ele>500</ele><time>2024-06-01T08:10:20Z</time></trkpt>
</trkseg><trkseg>
<trkpt lat="48.020" lon="11"><ele>500</ele><time>2024-06-01T08:20:20Z</time></trkpt>
<trkpt lat="48.021" lon="11"><ele>500</ele><time>2024-06-01T08:20:30Z</time></trkpt>
</trkseg></trk></gpx>
)";
  engine->loadFile(scratch.write("uneven.gpx", gpx).u8string(), false);
  ASSERT_NE(track(), nullptr);
  ASSERT_EQ(track()->getWayPointCount(), 6u);
  GuiCairoPanel* graph = engine->state().controls.statCanvas;
  // The samples run across the plot, inside the value labels' margin at the
  // left: a click picks the point drawn under it.
  frames();
  const GraphAxis::Plot plot = engine->state().drawing.painter.graphPlot(graph->mW, graph->mH);
  EXPECT_GT(plot.left, 12 + 20);  // room for "500 m"
  auto clickAt = [&](double fraction) {
    const double local = plot.left + fraction * (plot.right - plot.left);
    const int x = graph->mX + static_cast<int>(std::lround(local));
    mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, graph->mY + 60);
    return engine->selectedDocument().cursor;
  };
  // Positions: distance 0, 111, 1112, 1223, 1223, 1334 m; time 0, 10, 20,
  // 620, 1220, 1230 s; point numbers 0 to 5. Of two points at the same
  // distance (the two ends of the gap) the later one is picked.
  const struct {
    int axis;
    double fraction;
    int point;
  } cases[] = {
      {GraphAxis::kDistance, 0.0, 0},   {GraphAxis::kDistance, 0.09, 1},
      {GraphAxis::kDistance, 0.5, 2},   {GraphAxis::kDistance, 0.95, 4},
      {GraphAxis::kDistance, 1.0, 5},   {GraphAxis::kElapsed, 0.25, 2},
      {GraphAxis::kElapsed, 0.5, 3},    {GraphAxis::kElapsed, 0.75, 4},
      {GraphAxis::kElapsed, 0.998, 5},   {GraphAxis::kClock, 0.25, 2},
      {GraphAxis::kClock, 0.5, 3},      {GraphAxis::kClock, 0.75, 4},
      {GraphAxis::kPoints, 0.25, 1},    {GraphAxis::kPoints, 0.5, 3},
      {GraphAxis::kPoints, 0.75, 4},    {GraphAxis::kPoints, 0.09, 0},
  };
  for (const auto& c : cases) {
    choose(engine->state().controls.graphAxisChoice, c.axis);
    EXPECT_EQ(engine->state().options.graphAxis, c.axis);
    EXPECT_EQ(clickAt(c.fraction), c.point) << "axis " << c.axis << " at " << c.fraction;
  }
  // The drawn cursor line stands where the click was: the graph is drawn on
  // the same axis.
  choose(engine->state().controls.graphAxisChoice, GraphAxis::kElapsed);
  clickAt(0.5);
  frames();
  const double lineX = plot.left + (plot.right - plot.left) * 620.0 / 1230.0;
  int orange = 0;
  for (int dx = -1; dx <= 1; ++dx) {
    const PixelRgba p =
        unpremultiplied(surfacePixel(graph->mSurface, static_cast<int>(lineX) + dx, 64));
    orange += p.r > 0.8 && p.g > 0.43 && p.g < 0.67 && p.b < 0.25;
  }
  EXPECT_GT(orange, 0) << "no cursor line at x " << lineX;
}

// The projection keeps the bounds of the track it last projected: they are
// taken afresh for another point count or a new document (whose tracks may
// reuse the addresses of the old ones), and used as stored otherwise.
TEST_F(Engine, ProjectionBoundsAreKeptWhileTheTrackStays) {
  engine->loadInitialSample();
  Track* t = track();
  ASSERT_NE(t, nullptr);
  const long count = static_cast<long>(t->getWayPointCount());
  const ProjectionBounds first = engine->projectionBounds(t);
  EXPECT_EQ(engine->state().projection.track, t);
  EXPECT_EQ(engine->state().projection.pointCount, count);

  // The same track and count: the stored bounds are used as they are.
  ProjectionBounds stored = first;
  stored.maxLon = 99;
  engine->keepProjectionBounds(t, stored);
  EXPECT_DOUBLE_EQ(engine->projectionBounds(t).maxLon, 99);
  // A point more, further east: taken afresh.
  t->addWayPoint(makePoint({first.minLat, first.maxLon + 0.01}));
  EXPECT_DOUBLE_EQ(engine->projectionBounds(t).maxLon, first.maxLon + 0.01);
  EXPECT_EQ(engine->state().projection.pointCount, count + 1);
  // A new document forgets them, even where its track has the same address.
  stored = engine->projectionBounds(t);
  stored.minLat = -1;
  engine->keepProjectionBounds(t, stored);
  engine->loadInitialSample();
  EXPECT_EQ(engine->state().projection.track, nullptr);
  EXPECT_EQ(engine->state().projection.pointCount, -1);
  EXPECT_DOUBLE_EQ(engine->projectionBounds(track()).minLat, first.minLat);
}

// The view's own mouse handling must not take what belongs to a widget: the
// track list, open over the canvas, chooses the item pressed there; and a
// press on the canvas or the graph ends typing in an angle field, so the
// shortcuts work again.
TEST_F(Engine, PressesOnTheViewAfterADropDownOrAnAngleField) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  GuiComboBox* tracks = engine->state().controls.trackChoice;
  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, tracks->mX + 20, tracks->mY + 10);
  mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, tracks->mX + 20, tracks->mY + 10);
  ASSERT_EQ(root->mPopups.size(), 1u);
  auto* list = dynamic_cast<GuiListCtrl*>(root->mPopups.back());
  ASSERT_NE(list, nullptr);
  const int itemX =
      engine->state().controls.canvas->mX + 30;  // inside the list and over the canvas
  const int itemY = list->mY + 2 * list->mRowHeight + list->mRowHeight / 2;
  ASSERT_TRUE(engine->state().controls.canvas->containsPoint(itemX, itemY));
  ASSERT_EQ(list->hitTestItemIndex(itemX, itemY), 2);
  engine->setCursor(5);
  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, itemX, itemY);
  mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, itemX, itemY);
  frames();
  EXPECT_EQ(engine->selectedDocument().selectedTrack, 2);
  EXPECT_TRUE(root->mPopups.empty());

  // Open again and press the canvas outside the list: the list closes, the
  // cursor stays where it was.
  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, tracks->mX + 20, tracks->mY + 10);
  mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, tracks->mX + 20, tracks->mY + 10);
  ASSERT_EQ(root->mPopups.size(), 1u);
  engine->setCursor(7);
  int x = 0;
  int y = 0;
  windowPositionOf(30, x, y);
  ASSERT_FALSE(root->pointInAnyPopup(x, y));
  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y);
  mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y);
  frames();
  EXPECT_TRUE(root->mPopups.empty());
  EXPECT_EQ(engine->selectedDocument().cursor, 7);
  // With the list closed the same press picks the point.
  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y);
  EXPECT_EQ(engine->selectedDocument().cursor, 30);

  // A press on the canvas, or on the graph, after typing an angle.
  GuiCairoPanel* graph = engine->state().controls.statCanvas;
  const struct {
    const char* where;
    int x;
    int y;
  } presses[] = {{"canvas", x, y}, {"graph", graph->mX + 20, graph->mY + 50}};
  for (const auto& press : presses) {
    root->setFocus(engine->state().controls.angleXInput);
    ASSERT_TRUE(engine->angleInputFocused());
    mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, press.x, press.y);
    mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, press.x, press.y);
    EXPECT_FALSE(engine->angleInputFocused()) << press.where;
    key(SDLK_END);
    EXPECT_EQ(engine->selectedDocument().cursor, engine->lastWaypoint()) << press.where;
  }
}

// "Track analyses" and "GPX version" are wider than the tree's design column:
// the column grows to them, the values take the rest of the tree's width.
TEST_F(Engine, InfoTreeShowsEveryLabelInFull) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  GuiTreeListCtrl* tree = engine->state().controls.infoTree;
  ASSERT_FALSE(tree->mItems.empty());
  ASSERT_GT(tree->widestCell(0), 120);
  EXPECT_EQ(tree->mColumns[0].width, tree->widestCell(0));
  EXPECT_EQ(tree->mColumns[0].width + tree->mColumns[1].width, 316);
  EXPECT_LE(tree->totalColumnsWidth(), tree->mW);
}

// The tree's first rows are made with the reading, on its worker: they are
// those of the first track without markers, and another track or a marker
// gets its own rows at once.
TEST_F(Engine, TreeRowsMadeWithTheReadingBelongToTheFirstTrack) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);  // six tracks
  auto shown = [this] {
    std::vector<std::string> cells;
    for (const GuiTreeListCtrl::Item& item : engine->state().controls.infoTree->mItems) {
      cells.push_back(item.cells.at(0) + "=" + item.cells.at(1));
    }
    return cells;
  };
  auto expected = [this](int index, long a, long b) {
    std::vector<std::string> cells;
    for (const InfoRow& row :
         infoTreeRows(engine->selectedDocument().gpx.get(),
                      engine->selectedDocument().gpx->getTrack(index), a, b, windowDisplayStyle())) {
      cells.push_back(row.parameter + "=" + row.value);
    }
    return cells;
  };
  ASSERT_GT(engine->selectedDocument().gpx->getTrackCount(), 1u);
  EXPECT_EQ(shown(), expected(0, -1, -1));
  engine->selectTrack(1);
  EXPECT_EQ(shown(), expected(1, -1, -1));
  ASSERT_NE(expected(1, -1, -1), expected(0, -1, -1));
  engine->selectTrack(0);
  EXPECT_EQ(shown(), expected(0, -1, -1));
  engine->setCursor(1);
  engine->setMark(true);
  engine->setCursor(3);
  engine->setMark(false);
  engine->updateMarkInfo();
  EXPECT_EQ(shown(), expected(0, 1, 3));
  ASSERT_NE(expected(0, 1, 3), expected(0, -1, -1));
}

namespace {

// A document of one timed track of `points` points going north, at
// `offset` seconds past its first time stamp.
std::unique_ptr<Gpx> longTrackDocument(size_t points, long offset = 0) {
  auto gpx = std::make_unique<Gpx>();
  auto* track = new Track();
  for (size_t i = 0; i < points; ++i) {
    WayPoint& point = track->appendWayPoint();
    point.setLatitude(48 + 1e-5 * static_cast<double>(i));
    point.setLongitude(11 + 1e-4 * std::sin(static_cast<double>(i) / 50));
    point.setElevation(500 + 30 * std::sin(static_cast<double>(i) / 700));
    point.setSecond(1700000000 + offset + 2 * static_cast<long>(i));
  }
  gpx->addTrack(track);
  return gpx;
}

}  // namespace

TEST_F(Engine, MarkersOfALongTrackAreWorkedOutAsideWithTheSameFigures) {
  // Beyond kMarkFiguresAtOnce points the tree's rows and the A-B figures of
  // the status line come from a worker: once it has ended, the same rows and
  // text as worked out at once; the A-B part waits for them, the cursor's
  // moves reuse them, and a text put up meanwhile stays.
  const size_t points = TarnvikEngine::kMarkFiguresAtOnce + 15000;
  auto shown = [this] {
    std::vector<std::string> cells;
    for (const GuiTreeListCtrl::Item& item : engine->state().controls.infoTree->mItems)
      cells.push_back(item.cells.at(0) + "=" + item.cells.at(1));
    return cells;
  };
  auto expected = [this](long a, long b) {
    std::vector<std::string> cells;
    for (const InfoRow& row :
         infoTreeRows(engine->selectedDocument().gpx.get(), track(), a, b, windowDisplayStyle()))
      cells.push_back(row.parameter + "=" + row.value);
    return cells;
  };
  auto cursorText = [this] {
    CursorStatus at;
    at.track = track();
    at.cursor = engine->selectedDocument().cursor;
    at.markA = engine->selectedDocument().markA;
    at.markB = engine->selectedDocument().markB;
    return cursorStatusText("long.gpx", at, windowDisplayStyle());
  };
  ASSERT_TRUE(engine->adoptGpx(longTrackDocument(points), "long.gpx"));
  engine->finishBackgroundWork();
  EXPECT_EQ(shown(), expected(-1, -1));

  engine->setCursor(100);
  engine->setMark(true);
  engine->finishBackgroundWork();
  EXPECT_EQ(shown(), expected(100, -1));
  engine->setCursor(30000);
  engine->setMark(false);
  const std::string before = status();
  EXPECT_EQ(before.find("A-B"), std::string::npos) << before;
  EXPECT_NE(before.find("A: 101  B: 30001"), std::string::npos) << before;
  engine->finishBackgroundWork();
  EXPECT_EQ(shown(), expected(100, 30000));
  EXPECT_EQ(status(), cursorText());
  EXPECT_NE(status().find("A-B: "), std::string::npos) << status();
  engine->moveCursor(-7);  // the figures are kept: nothing more to work out
  EXPECT_FALSE(engine->state().background.markJob.busy());
  EXPECT_EQ(status(), cursorText());

  // A text put up while the figures are worked out stays.
  engine->setCursor(20);
  engine->setMark(true);
  engine->setStatus("Zoom: 150%");
  engine->finishBackgroundWork();
  EXPECT_EQ(status(), "Zoom: 150%");
  EXPECT_EQ(shown(), expected(20, 30000));

  // Markers moved while a worker runs: the figures of the last ones are shown.
  engine->setCursor(500);
  engine->setMark(true);
  engine->setCursor(900);
  engine->setMark(false);
  engine->finishBackgroundWork();
  EXPECT_EQ(shown(), expected(500, 900));
  EXPECT_EQ(status(), cursorText());

  // Another document while the figures of this one are worked out: the
  // worker holds the old document, which goes once it has ended, and another
  // long track's rows replace those of the last.
  engine->setCursor(1000);
  engine->setMark(true);
  const std::weak_ptr<const Gpx> old = engine->selectedDocument().gpx;
  ASSERT_TRUE(engine->adoptGpx(longTrackDocument(points, 3600), "other.gpx"));
  engine->finishBackgroundWork();
  EXPECT_TRUE(old.expired());
  EXPECT_EQ(shown(), expected(-1, -1));
}

// The canvas keeps its picture while nothing it shows changes; another map
// for the same track and view, and another document, are such changes.
TEST_F(Engine, AnotherMapOrDocumentIsDrawnAtOnce) {
  ScratchFolder scratch("tarnvik-engine");
  const fs::path gpx = loadTestTrack(scratch);
  auto canvas = [this] { return canvasAfterFrame(); };
  const std::vector<unsigned char> first = canvas();
  EXPECT_EQ(canvas(), first) << "an unchanged frame";
  engine->loadMap((kSource / "data/data.osm").u8string());  // nothing of it lies under the track
  ASSERT_EQ(engine->state().map.path, (kSource / "data/data.osm").u8string());
  const std::vector<unsigned char> otherMap = canvas();
  EXPECT_NE(otherMap, first) << "the old map is still drawn";
  engine->loadMap((scratch.dir / "walk.osm").u8string());
  EXPECT_EQ(canvas(), first) << "the first map again";
  engine->loadFile(gpx.u8string());  // the same file anew: same picture, drawn afresh
  EXPECT_EQ(canvas(), first);
}

// The canvas shows the map picture that the map record's cache keeps, moved with the pan:
// after pans that reuse a picture built at another pan it looks as when the
// picture is built afresh at the pan it has now.
TEST_F(Engine, MapPictureMovesWithThePan) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  auto canvas = [this] { return canvasAfterFrame(); };
  auto differing = [](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    size_t count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) count += std::abs(a[i] - b[i]) > 2;
    return count;
  };
  const int width = engine->state().controls.canvas->mW;
  ViewState panned = engine->state().view;
  panned.panX = 0.9 * width;  // beyond the picture's margin: built at this pan
  panned.panY = 25;
  engine->setViewForTest(panned);
  canvas();
  const unsigned long builds = engine->state().map.cache.rebuildCount();
  ASSERT_GE(builds, 1u);
  engine->panBy(-0.4 * width, -60);  // within the margin: the same picture, moved
  const std::vector<unsigned char> moved = canvas();
  EXPECT_EQ(engine->state().map.cache.rebuildCount(), builds);

  engine->toggleOption(ID_SHOW_MAP);
  const std::vector<unsigned char> withoutMap = canvas();
  engine->destroyMapCache();
  engine->toggleOption(ID_SHOW_MAP);
  const std::vector<unsigned char> fresh = canvas();
  EXPECT_EQ(engine->state().map.cache.rebuildCount(), builds + 1);
  EXPECT_GT(differing(fresh, withoutMap), fresh.size() / 20) << "the map shows";
  // The same pixels (a few bytes of slack for rounding at other band borders).
  EXPECT_LT(differing(moved, fresh), fresh.size() / 10000);
}

// While the view zooms frame after frame, the map picture waits for it to
// rest: the frames asked for at the end of that wait are one at a time, not
// one for every frame of the movement.
TEST_F(Engine, AMovingViewAsksForOneMapFrameAtATime) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  frames(2);
  const unsigned long builds = engine->state().map.cache.rebuildCount();
  ASSERT_GE(builds, 1u);
  // A rest long enough that no frame of this test reaches it, however busy
  // the machine; the loop that would take the times as they come does not run.
  engine->mapCacheForTest().setSettleTime(60000,
                                          [] { return static_cast<double>(SDL_GetTicks64()); });
  GuiEngine::sFrameDueTimes.clear();
  for (int i = 0; i < 6; ++i) {
    engine->zoomBy(1.02);       // the kept picture stands in
    engine->frameAllWindows();  // (frames() would finish the waiting build)
    SDL_Delay(2);               // the time the picture is due moves on
  }
  EXPECT_EQ(engine->state().map.cache.rebuildCount(), builds);
  ASSERT_TRUE(engine->state().map.cache.waitsUntil());
  const Uint32 now = SDL_GetTicks();
  const auto later = std::count_if(
      GuiEngine::sFrameDueTimes.begin(), GuiEngine::sFrameDueTimes.end(),
      [now](Uint32 due) { return static_cast<Sint32>(due - now) > 30000; });
  EXPECT_EQ(later, 1);
}

// Every frame is drawn and presented, but a canvas whose picture did not
// change is neither painted nor uploaded again: each change of what it shows
// marks it, an idle frame marks nothing.
TEST_F(Engine, CanvasesAreUploadedWhenTheirPictureChanges) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  frames(2);
  GuiCairoPanel* canvas = engine->state().controls.canvas;
  GuiCairoPanel* graph = engine->state().controls.statCanvas;
  auto idle = [&](const char* after) {
    engine->drawTrack();
    EXPECT_FALSE(canvas->mContentChanged) << "idle canvas after " << after;
    EXPECT_FALSE(graph->mContentChanged) << "idle graph after " << after;
  };
  idle("loading");
  const struct {
    const char* what;
    std::function<void()> change;
    bool canvas;
    bool graph;
  } cases[] = {
      {"cursor", [&] { engine->setCursor(5); }, true, true},
      {"marker A", [&] { engine->setMark(true); }, true, false},
      {"pan", [&] { engine->panBy(3, 0); }, true, false},
      {"zoom", [&] { engine->zoomBy(1.25); }, true, false},
      {"turn", [&] { engine->pressButton(ID_ROTATE_Z_RIGHT); }, true, false},
      {"dots", [&] { engine->toggleOption(ID_SHOW_WAYPOINTS); }, true, false},
      {"map off", [&] { engine->toggleOption(ID_SHOW_MAP); }, true, false},
      {"graph mode", [&] { choose(engine->state().controls.statChoice, 2); }, false, true},
      {"another map", [&] { engine->loadMap((kSource / "data/data.osm").u8string()); }, true,
       true},
      {"another track", [&] { engine->selectTrack(1); }, true, true},
  };
  for (const auto& c : cases) {
    c.change();
    engine->drawTrack();
    EXPECT_EQ(canvas->mContentChanged, c.canvas) << c.what;
    EXPECT_EQ(graph->mContentChanged, c.graph) << c.what;
    frames();
    idle(c.what);
  }
  // A resized window: both canvases are new and drawn.
  SDL_SetWindowSize(window->window, 1000, 700);
  frames(3);
  idle("the resize");
  EXPECT_EQ(canvas->mW, 420);
}

TEST_F(Engine, OptionBoxesFollowTheMouse) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  engine->setCursor(20);
  GuiCheckBox* box = engine->state().controls.centerCursor;
  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, box->mX + 5, box->mY + 5);
  mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, box->mX + 5, box->mY + 5);
  EXPECT_TRUE(engine->state().options.centerCursor);
  double x = 0;
  double y = 0;
  engine->project(track(), track()->getWayPoint(20), x, y, true);
  EXPECT_NEAR(x, engine->state().controls.canvas->mW / 2.0, 1e-6);
  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, box->mX + 5, box->mY + 5);
  EXPECT_FALSE(engine->state().options.centerCursor);

  GuiCheckBox* map = engine->state().controls.showMap;
  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, map->mX + 5, map->mY + 5);
  EXPECT_FALSE(engine->state().options.showMap);
}

TEST_F(Engine, OpeningFiles) {
  ScratchFolder scratch("tarnvik-engine");
  const fs::path gpx = loadTestTrack(scratch);
  const OsmReadResult map = readOsmMap((kSource / "data/test-map.osm").string());
  EXPECT_EQ(engine->selectedDocument().path, gpx.u8string());
  // Its two waypoints are places, not tracks of the selector.
  EXPECT_EQ(engine->state().controls.trackChoice->mItems.size(), 4u);
  EXPECT_EQ(engine->state().map.path, (scratch.dir / "walk.osm").u8string());
  EXPECT_EQ(engine->state().map.ways->size(), map.ways.size());
  const size_t revision = engine->state().map.revision;

  // A file without tracks: reported, and the document and its map stay. No
  // map is looked for or downloaded for it (test mode keeps the download off,
  // so a map step would show as a cleared map).
  engine->setTestMode(true);
  const fs::path empty = scratch.write("empty.gpx", kNoTracksGpx);
  engine->loadFile(empty.u8string());
  EXPECT_EQ(status(), "No tracks found in " + empty.u8string());
  EXPECT_EQ(engine->selectedDocument().path, gpx.u8string());
  EXPECT_EQ(engine->state().map.ways->size(), map.ways.size());
  EXPECT_EQ(engine->state().map.revision, revision);
  EXPECT_FALSE(fs::exists(scratch.dir / "empty.osm"));
  EXPECT_FALSE(fs::exists(scratch.dir / "empty.osm.part"));

  // A file that is not there.
  engine->loadFile((scratch.dir / "missing.gpx").u8string());
  EXPECT_EQ(status(), "File not found: " + (scratch.dir / "missing.gpx").u8string());
  EXPECT_EQ(engine->selectedDocument().path, gpx.u8string());

  // A track without a map beside it and no download (test mode): no map.
  const fs::path alone = scratch.write("alone.gpx", kOneTrackGpx);
  engine->loadFile(alone.u8string());
  EXPECT_EQ(engine->selectedDocument().path, alone.u8string());
  EXPECT_TRUE(engine->state().map.ways->empty());
  EXPECT_EQ(engine->state().map.path, "");
  EXPECT_EQ(engine->state().controls.mapInfo->mText, "No OSM map loaded");
  EXPECT_GT(engine->state().map.revision, revision);
  EXPECT_EQ(engine->state().controls.trackChoice->mItems.size(), 1u);
  EXPECT_EQ(engine->state().controls.trackChoice->getSelectedLabel(), "Only");
  frames();  // draws without a map

  // A map that is not there leaves the map as it was.
  engine->loadMap((scratch.dir / "none.osm").u8string());
  EXPECT_EQ(status(), "Could not open OSM map: " + (scratch.dir / "none.osm").u8string());
}

// A file dropped on the window: a track file opens as if chosen in the
// dialog, an .osm file becomes the chosen map; FIT, TCX, KML and IGC files
// open through gpsbabel; a drop on a dialog changes nothing.
TEST_F(Engine, DroppedFilesOpen) {
  ScratchFolder scratch("tarnvik-engine");
  engine->setTestMode(true);  // no downloads
  auto drop = [&](const fs::path& path, AppWindow* target = nullptr) {
    SDL_Event sdl{};
    sdl.type = SDL_DROPFILE;
    sdl.drop.windowID = (target ? target : window)->id;
    sdl.drop.file = SDL_strdup(path.u8string().c_str());  // the handler releases it
    raw(sdl, target);
    engine->finishBackgroundWork();  // a dropped track is read in the background
  };
  const fs::path gpx = scratch.copy(kSource / "data/test-track.gpx", "walk.gpx");
  drop(gpx);
  EXPECT_EQ(engine->selectedDocument().path, gpx.u8string());
  // Its two waypoints are places, not tracks of the selector.
  EXPECT_EQ(engine->state().controls.trackChoice->mItems.size(), 4u);

  const fs::path map = scratch.copy(kSource / "data/test-map.osm", "elsewhere.osm");
  drop(map);
  EXPECT_EQ(engine->state().map.path, map.u8string());
  EXPECT_TRUE(engine->state().map.chosen);
  EXPECT_EQ(engine->selectedDocument().path, gpx.u8string());

  // The converted formats: the ride of formats/ride.gpx, 20 points each.
  for (const char* name : {"ride.fit", "ride.tcx", "ride.kml", "ride.igc", "RIDE.FIT"}) {
    SCOPED_TRACE(name);
    const fs::path file = scratch.copy(
        kSource / "tests/gpx/data/formats" / (std::string(name) == "RIDE.FIT" ? "ride.fit" : name),
        name);
    drop(file);
    ASSERT_EQ(engine->selectedDocument().path, file.u8string()) << status();
    ASSERT_NE(track(), nullptr);
    EXPECT_EQ(track()->getWayPointCount(), 20u);
  }
  // Heart rate and cadence come through the conversion of a TCX file.
  drop(scratch.dir / "ride.tcx");
  EXPECT_TRUE(track()->hasHeartRate());
  EXPECT_TRUE(track()->hasCadence());

  // A file that is no track: reported, the document stays.
  const fs::path text = scratch.write("notes.txt", "no track here");
  drop(text);
  EXPECT_EQ(status(), "No tracks found in " + text.u8string());
  EXPECT_EQ(engine->selectedDocument().path, (scratch.dir / "ride.tcx").u8string());
}

// Ctrl+N and Ctrl+P step through the track files of the current file's
// folder in name order, numbers by their value; the ends say so.
TEST_F(Engine, NextAndPreviousFileOfTheFolder) {
  ScratchFolder scratch("tarnvik-engine");
  engine->setTestMode(true);
  const fs::path ride2 = scratch.write("ride2.gpx", kOneTrackGpx);
  const fs::path ride10 = scratch.write("ride10.gpx", kOneTrackGpx);
  const fs::path fit = scratch.copy(kSource / "tests/gpx/data/formats/ride.fit", "ride11.fit");
  scratch.write("ride3.txt", "not a track file");
  fs::create_directory(scratch.dir / "ride4.gpx");  // a folder, no file
  // From the built-in sample there is no folder to step through.
  engine->loadInitialSample();
  key(SDLK_n, KMOD_LCTRL);
  engine->finishBackgroundWork();
  EXPECT_EQ(status(), "No next track file in this folder");
  EXPECT_EQ(engine->selectedDocument().path, "sample.gpx");

  engine->loadFile(ride2.u8string());
  key(SDLK_n, KMOD_LCTRL);
  engine->finishBackgroundWork();
  EXPECT_EQ(engine->selectedDocument().path, ride10.u8string());
  key(SDLK_n, KMOD_RCTRL);
  engine->finishBackgroundWork();
  EXPECT_EQ(engine->selectedDocument().path, fit.u8string());
  key(SDLK_n, KMOD_LCTRL);
  engine->finishBackgroundWork();
  EXPECT_EQ(status(), "No next track file in this folder");
  EXPECT_EQ(engine->selectedDocument().path, fit.u8string());
  key(SDLK_p, KMOD_LCTRL);
  engine->finishBackgroundWork();
  key(SDLK_p, KMOD_LCTRL);
  engine->finishBackgroundWork();
  EXPECT_EQ(engine->selectedDocument().path, ride2.u8string());
  key(SDLK_p, KMOD_LCTRL);
  engine->finishBackgroundWork();
  EXPECT_EQ(status(), "No previous track file in this folder");
}

TEST_F(Engine, CommandLineFiles) {
  ScratchFolder scratch("tarnvik-engine");
  const fs::path a = scratch.copy(kSource / "data/test-track.gpx", "a.gpx");
  scratch.copy(kSource / "data/test-map.osm", "a.osm");
  const fs::path b = scratch.write("b.gpx", kOneTrackGpx);

  // Two GPX files: both are shown, the first selected, with its own map
  // (a.osm beside it), since no map was named.
  StartupOptions two;
  two.files = {a.u8string(), b.u8string()};
  loadInitialContent(*engine, two);
  engine->finishBackgroundWork();  // the files are read in the background
  EXPECT_EQ(engine->selectedDocument().path, a.u8string());
  ASSERT_EQ(engine->state().documents.files.size(), 2u);
  EXPECT_EQ(engine->state().documents.files[1].path, b.u8string());
  EXPECT_EQ(engine->state().map.path, (scratch.dir / "a.osm").u8string());

  // A map first: it is the map of the track named after it.
  StartupOptions mapFirst;
  mapFirst.files = {(scratch.dir / "a.osm").u8string(), a.u8string()};
  loadInitialContent(*engine, mapFirst);
  engine->finishBackgroundWork();  // the files are read in the background
  EXPECT_EQ(engine->selectedDocument().path, a.u8string());
  EXPECT_EQ(engine->state().documents.files.size(), 1u);
  EXPECT_EQ(engine->state().map.path, (scratch.dir / "a.osm").u8string());
  EXPECT_FALSE(engine->state().map.ways->empty());
}

TEST_F(Engine, FileDialogsOpenModallyAndLoadWhatIsChosen) {
  ScratchFolder scratch("tarnvik-engine");
  const fs::path gpx = scratch.copy(kSource / "data/test-track.gpx", "chosen.gpx");
  scratch.copy(kSource / "data/test-map.osm", "chosen.osm");
  const fs::path osm = scratch.copy(kSource / "data/data.osm", "other.osm");

  key(SDLK_o, KMOD_LCTRL);
  ASSERT_NE(engine->mModalWindow, nullptr);
  ASSERT_EQ(GuiGlobalWindowList.size(), 2u);
  AppWindow* dialogWindow = GuiGlobalWindowList[1];
  auto* dialog = dynamic_cast<GuiOpenFileDialog*>(dialogWindow->main_window);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialogWindow->title, "Open GPX");
  // GPX and the formats gpsbabel converts.
  EXPECT_EQ(dialog->mExtensions,
            (std::vector<std::string>{".gpx", ".fit", ".tcx", ".kml", ".igc"}));

  // The name field has the focus, so a name can be typed at once.
  EXPECT_TRUE(dialog->mFileNameInput->mFocused);
  // A second Ctrl+O opens no second dialog.
  key(SDLK_o, KMOD_LCTRL, dialogWindow);
  key(SDLK_o, KMOD_LCTRL);
  EXPECT_EQ(GuiGlobalWindowList.size(), 2u);
  // The dialog's keys are the dialog's: no shortcut fires, with or without
  // the name field focused.
  key(SDLK_PLUS, KMOD_NONE, dialogWindow);
  key(SDLK_b, KMOD_NONE, dialogWindow);
  dialog->setFocus(nullptr);
  key(SDLK_DOWN, KMOD_NONE, dialogWindow);
  key(SDLK_m, KMOD_NONE, dialogWindow);
  EXPECT_DOUBLE_EQ(engine->state().view.zoom, 1.0);
  EXPECT_DOUBLE_EQ(engine->state().view.panY, 0.0);
  EXPECT_TRUE(engine->state().options.showMap);
  // The canvas does not take the dialog's wheel and clicks, even where the
  // dialog's own coordinates fall inside the canvas's rectangle.
  ASSERT_TRUE(pointerAt(engine->state().controls.canvas->mX + 100,
                        engine->state().controls.canvas->mY + 100, dialogWindow));
  wheel(1, dialogWindow);
  mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, engine->state().controls.canvas->mX + 100,
              engine->state().controls.canvas->mY + 100, dialogWindow);
  EXPECT_DOUBLE_EQ(engine->state().view.zoom, 1.0);
  EXPECT_FALSE(engine->state().window.dragging);
  mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, engine->state().controls.canvas->mX + 100,
              engine->state().controls.canvas->mY + 100, dialogWindow);

  // Commands of the main window wait while the dialog is open.
  dialog->mFileNameInput->setText(gpx.u8string());
  command(GUI_CMD_BUTTON, 1, dialogWindow, dialog->mOkButton);  // "Open"
  engine->processDestroyRequests();
  engine->finishBackgroundWork();  // the file is read in the background
  EXPECT_EQ(engine->mModalWindow, nullptr);
  EXPECT_EQ(GuiGlobalWindowList.size(), 1u);
  EXPECT_EQ(engine->selectedDocument().path, gpx.u8string());
  EXPECT_EQ(engine->state().map.path, (scratch.dir / "chosen.osm").u8string());

  // The map dialog starts beside the track and routes its choice to the map.
  button(ID_OPEN_MAP);
  ASSERT_EQ(GuiGlobalWindowList.size(), 2u);
  dialogWindow = GuiGlobalWindowList[1];
  dialog = dynamic_cast<GuiOpenFileDialog*>(dialogWindow->main_window);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(engine->state().window.chooserPurpose, ChooserPurpose::OpenMap);
  EXPECT_EQ(fs::path(dialog->mCurrentDir), fs::canonical(scratch.dir));
  dialog->mFileNameInput->setText("other.osm");
  command(GUI_CMD_BUTTON, 1, dialogWindow, dialog->mOkButton);
  engine->processDestroyRequests();
  engine->finishBackgroundWork();
  EXPECT_EQ(engine->state().window.chooserPurpose, ChooserPurpose::OpenTrack);
  EXPECT_EQ(fs::path(engine->state().map.path), fs::canonical(osm));
  EXPECT_EQ(engine->selectedDocument().path, gpx.u8string());

  // Cancel loads nothing.
  button(ID_OPEN);
  ASSERT_EQ(GuiGlobalWindowList.size(), 2u);
  dialogWindow = GuiGlobalWindowList[1];
  command(GUI_CMD_BUTTON, 0, dialogWindow, nullptr);
  engine->processDestroyRequests();
  EXPECT_EQ(GuiGlobalWindowList.size(), 1u);
  EXPECT_EQ(engine->selectedDocument().path, gpx.u8string());
}

TEST_F(Engine, FitToScreenAndBack) {
  pump();
  int x0 = 0;
  int y0 = 0;
  SDL_GetWindowPosition(window->window, &x0, &y0);
  SDL_Rect bounds;
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &bounds), 0);
  button(ID_MAXIMIZE_WINDOW);
  EXPECT_TRUE(engine->state().window.expanded);
  EXPECT_EQ(engine->state().controls.maximize->mLabel, "Restore window");
  int w = 0;
  int h = 0;
  for (int i = 0; i < 100 && w != bounds.w; ++i) {
    SDL_Delay(5);
    pump();
    SDL_GetWindowSize(window->window, &w, &h);
  }
  EXPECT_EQ(w, bounds.w);
  EXPECT_EQ(h, bounds.h);
  button(ID_MAXIMIZE_WINDOW);
  EXPECT_FALSE(engine->state().window.expanded);
  EXPECT_EQ(engine->state().controls.maximize->mLabel, "Fit window to screen");
  for (int i = 0; i < 100 && w != 1100; ++i) {
    SDL_Delay(5);
    pump();
    SDL_GetWindowSize(window->window, &w, &h);
  }
  EXPECT_EQ(w, 1100);
  EXPECT_EQ(h, 720);
  int x1 = 0;
  int y1 = 0;
  SDL_GetWindowPosition(window->window, &x1, &y1);
  EXPECT_EQ(x1, x0);
  EXPECT_EQ(y1, y0);
}

TEST_F(Engine, SelfTestTourPassesOnTheTestData) {
  engine->setTestMode(true);
  StartupOptions options;
  options.testmode = true;
  loadInitialContent(*engine, options);
  engine->finishBackgroundWork();  // the files are read in the background
  for (unsigned step = 0; step <= 7; ++step) {
    SCOPED_TRACE(step);
    ASSERT_NO_THROW(engine->runTestStep(window));
    for (int i = 0; i < 20; ++i) {
      SDL_Delay(5);
      frames();
      if (step != 5) break;
      int w = 0;
      int h = 0;
      SDL_GetWindowSize(window->window, &w, &h);
      if (w == 1000 && h == 700) break;
    }
  }
  EXPECT_TRUE(engine->state().run.testPassed);
  EXPECT_TRUE(engine->mQuitRequested);
  EXPECT_EQ(engine->selectedDocument().selectedTrack, 0);
  EXPECT_DOUBLE_EQ(engine->state().view.zoom, 1.0);
}

TEST_F(Engine, SelfTestNeedsTwoTracks) {
  ScratchFolder scratch("tarnvik-engine");
  engine->setTestMode(true);
  engine->loadFile(scratch.write("one.gpx", kOneTrackGpx).u8string());
  engine->loadMap((kSource / "data/test-map.osm").string());
  try {
    engine->runTestStep(window);
    FAIL() << "the first step passed with one track";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Test GPX tracks missing");
  }
}

// HTML Tidy resets the whole locale from the environment when the GPX reader
// creates a document, dropping what start-up set up; the viewer's texts must
// stay in the user's language after a file was read. LANGUAGE alone (no
// LANG) is the case where start-up has to adjust the locale.
TEST_F(Engine, TextsStayTranslatedAfterReadingGpxFiles) {
  ScratchFolder scratch("tarnvik-engine");
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
  setenv("LANGUAGE", "de", 1);
  // The catalog lies in the build folder's share/locale, beside bin/.
  initializeLocale(TARNVIK_BIN_DIR "/tarnvik");
  ASSERT_STREQ(_("Open GPX"), "GPX öffnen");
  loadTestTrack(scratch);
  EXPECT_STREQ(_("Open GPX"), "GPX öffnen");
  EXPECT_NE(status().find("Kartenwege geladen"), std::string::npos) << status();
  engine->selectTrack(1);
  EXPECT_NE(status().find("60 Punkte"), std::string::npos) << status();
  unsetenv("LANGUAGE");
  initializeLocale(nullptr);
}

// A track without a map beside it: its area comes from the Overpass server
// (a loopback stand-in), is stored beside the track and shown.
namespace {

// The loopback Overpass server of the map tests, answering `answer` ("good"
// unless told) at the download URL it sets for the viewer; its requests land
// in `logDir`.
struct LoopbackOverpass {
  pid_t pid = -1;
  std::string error;  // why it did not start; empty when it runs
  bool skipped = false;  // python3 is missing

  explicit LoopbackOverpass(const fs::path& logDir, const std::string& answer = "good") {
    int out[2];
    if (pipe(out) != 0) {
      error = "pipe";
      return;
    }
    std::string script = std::string(TARNVIK_SOURCE_DIR) + "/tests/map/overpass_server.py";
    std::string dir = logDir.string();
    std::vector<char*> argv = {const_cast<char*>("python3"), script.data(),
                               const_cast<char*>("--log-dir"), dir.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      close(out[0]);
      pid = -1;
      skipped = true;
      return;
    }
    std::string line;
    pollfd wait{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&wait, 1, 10000) > 0) {
      char c = 0;
      if (read(out[0], &c, 1) != 1) break;
      line += c;
    }
    close(out[0]);
    if (line.rfind("PORT ", 0) != 0) {
      error = "no port: " + line;
      return;
    }
    const std::string url =
        "http://127.0.0.1:" + line.substr(5, line.size() - 6) + "/" + answer + "/api/interpreter";
    setenv("TARNVIK_OVERPASS_URL", url.c_str(), 1);
  }
  ~LoopbackOverpass() { stop(); }
  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
    unsetenv("TARNVIK_OVERPASS_URL");
  }
};

}  // namespace

TEST_F(Engine, MissingMapIsDownloadedAndStoredBesideTheTrack) {
  ScratchFolder scratch("tarnvik-engine");
  LoopbackOverpass overpass(scratch.dir);
  if (overpass.skipped) GTEST_SKIP() << "python3 is not installed";
  ASSERT_EQ(overpass.error, "");

  const fs::path gpx = scratch.write("fresh.gpx", kOneTrackGpx);
  engine->loadFile(gpx.u8string());
  overpass.stop();

  EXPECT_TRUE(fs::is_regular_file(scratch.dir / "fresh.osm"));
  EXPECT_FALSE(fs::exists(scratch.dir / "fresh.osm.part"));
  EXPECT_EQ(engine->state().map.path, (scratch.dir / "fresh.osm").u8string());
  EXPECT_EQ(engine->state().map.ways->size(), 1u);
  // The loopback answer's one way lies near 48.0 N 11.0 E, far from the track.
  EXPECT_EQ(status(), "fresh.osm  |  1 map way loaded \u2013 the map does not cover the track");
  // The request asked for the track's area.
  std::ifstream request(scratch.dir / "good.request");
  std::string body;
  for (std::string text; std::getline(request, text);) body += text + "\n";
  EXPECT_NE(body.find("data="), std::string::npos) << body;
}

// attach builds the window row by row from the control table: each control
// where its row puts it, with its id and texts.
TEST_F(Engine, AttachBuildsTheWindowFromTheControlTable) {
  const auto& rows = mainWindowControls();
  // After the rows: the splits list and the tab bar above the tree.
  ASSERT_EQ(root->mChildren.size(), rows.size() + 2);
  for (size_t i = 0; i < rows.size(); ++i) {
    const ControlRow& row = rows[i];
    const GuiObject* child = root->mChildren[i];
    SCOPED_TRACE("control " + std::to_string(i + 1));
    EXPECT_EQ(child->mId, row.id);
    EXPECT_EQ(child->mX, row.rect.x);
    EXPECT_EQ(child->mY, row.rect.y);
    EXPECT_EQ(child->mW, row.rect.w);
    EXPECT_EQ(child->mH, row.rect.h);
    EXPECT_EQ(child->mTooltip, row.tooltip ? row.tooltip : "");
    if (auto* label = dynamic_cast<const GuiLabel*>(child)) {
      EXPECT_EQ(label->mText, row.label ? row.label : "");
    } else if (auto* button = dynamic_cast<const GuiButton*>(child);
               button && !dynamic_cast<const GuiImageButton*>(child)) {
      EXPECT_EQ(button->mLabel, row.label ? row.label : "");
    }
  }
}

// Every key of the key table leaves the viewer as the use of its control
// does: the button's command, or a click on the check box. (Ctrl+O, Ctrl+E and F11,
// which open a dialog and resize the window, have tests of their own.)
TEST_F(Engine, EveryKeyDoesWhatItsControlDoes) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  const int optionIds[] = {ID_CENTER_CURSOR, ID_FOLLOW_DIRECTION, ID_SHOW_WAYPOINTS,
                           ID_SHOW_HEIGHT,   ID_SHOW_DIRECT,      ID_SHOW_MAP,
                           ID_SHOW_PLACES,   ID_SHOW_LEGEND};
  auto prepare = [&] {
    for (int id : optionIds) {
      if (*engine->option(id).value != (id == ID_SHOW_MAP)) engine->toggleOption(id);
    }
    engine->resetView();
    engine->pressButton(ID_ROTATE_X_RIGHT);  // 10 degrees: two steps of 5
    engine->pressButton(ID_ROTATE_X_RIGHT);
    engine->setCursor(5);
    engine->clearMarksForTest();
    engine->setStatus("");
    choose(engine->state().controls.graphAxisChoice, 0);
    choose(engine->state().controls.trackColourChoice, 0);
    choose(unitsChoice(), 0);
  };
  struct State {
    double zoom, panX, panY, rotation;
    int angleX, angleY, angleZ, cursor, markA, markB;
    std::vector<bool> options, boxes;
    std::string status;
    int graphAxis, trackColour, axisChoice, colourChoice;
    Units units;
    int unitsItem;
    bool operator==(const State& o) const {
      return zoom == o.zoom && panX == o.panX && panY == o.panY && rotation == o.rotation &&
             angleX == o.angleX && angleY == o.angleY && angleZ == o.angleZ &&
             cursor == o.cursor && markA == o.markA && markB == o.markB &&
             options == o.options && boxes == o.boxes && status == o.status &&
             graphAxis == o.graphAxis && trackColour == o.trackColour &&
             axisChoice == o.axisChoice && colourChoice == o.colourChoice &&
             units == o.units && unitsItem == o.unitsItem;
    }
  };
  auto state = [&] {
    State s{engine->state().view.zoom,
            engine->state().view.panX,
            engine->state().view.panY,
            engine->state().view.rotation,
            engine->state().view.angleX,
            engine->state().view.angleY,
            engine->state().view.angleZ,
            engine->selectedDocument().cursor,
            engine->selectedDocument().markA,
            engine->selectedDocument().markB,
            {},
            {},
            status(),
            engine->state().options.graphAxis,
            engine->state().options.trackColour,
            engine->state().controls.graphAxisChoice->getSelectedIndex(),
            engine->state().controls.trackColourChoice->getSelectedIndex(),
            engine->state().options.units,
            unitsChoice()->getSelectedIndex()};
    for (int id : optionIds) {
      s.options.push_back(*engine->option(id).value);
      s.boxes.push_back(engine->option(id).box->mPressed);
    }
    return s;
  };
  int checked = 0;
  for (const KeyBinding& binding : keyBindings()) {
    if (binding.control < 0 || binding.control == ID_OPEN || binding.control == ID_EXPORT ||
        binding.control == ID_ADD_TRACKS ||
        binding.control == ID_MAXIMIZE_WINDOW || isKeyOnlyCommand(binding.control))
      continue;
    SCOPED_TRACE("key " + std::string(SDL_GetKeyName(binding.key)));
    const State before = [&] { prepare(); return state(); }();
    key(binding.key);
    const State byKey = state();
    EXPECT_FALSE(byKey == before) << "the key changed nothing";
    prepare();
    if (GuiCheckBox* box = engine->option(binding.control).box) {
      mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, box->mX + 8, box->mY + 12);
      mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, box->mX + 8, box->mY + 12);
    } else if (binding.control == ID_UNITS) {
      choose(unitsChoice(), unitsChoice()->getSelectedIndex() + 1);
    } else if (binding.control == ID_GRAPH_AXIS || binding.control == ID_TRACK_COLOUR) {
      // A selector's key chooses its next item.
      GuiComboBox* combo = binding.control == ID_GRAPH_AXIS
                               ? engine->state().controls.graphAxisChoice
                               : engine->state().controls.trackColourChoice;
      choose(combo, combo->getSelectedIndex() + 1);
    } else {
      button(binding.control);
    }
    EXPECT_TRUE(state() == byKey) << "the control did something else";
    ++checked;
  }
  EXPECT_EQ(checked, 23);
}

// The units selector: the tree's rows and the settings follow it; the
// "Splits" tab shows the selected track's splits (or the A-B section's) in
// the tree's place, in those units.
TEST_F(Engine, UnitsAndTheSplitsPage) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  auto treeValue = [this](const std::string& parameter) {
    for (const GuiTreeListCtrl::Item& item : engine->state().controls.infoTree->mItems)
      if (item.cells.at(0) == parameter) return item.cells.at(1);
    return std::string("(none)");
  };
  choose(unitsChoice(), 2);  // mi, mph
  EXPECT_EQ(engine->state().options.units, (Units{UnitSystem::Imperial, false}));
  const std::string distance = treeValue("Distance");
  EXPECT_EQ(distance.substr(distance.size() - 3), " mi") << distance;
  EXPECT_EQ(engine->currentSettings().units, 2);
  EXPECT_FALSE(engine->currentSettings().pace);
  choose(unitsChoice(), 5);  // nmi, min/nmi
  EXPECT_EQ(treeValue("Slowest pace").find(" min/nmi") != std::string::npos, true)
      << treeValue("Slowest pace");
  EXPECT_EQ(engine->currentSettings().units, 3);
  EXPECT_TRUE(engine->currentSettings().pace);

  GuiTabBar* tabs = engine->state().splits.tabs;
  GuiTreeListCtrl* list = engine->state().splits.list;
  ASSERT_NE(tabs, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->mHidden);
  EXPECT_FALSE(engine->state().controls.infoTree->mHidden);
  auto shownSplits = [&] {
    for (int i = 0; i < 500 && !engine->state().splits.shown; ++i) {
      frames();
      SDL_Delay(2);
    }
    return engine->state().splits.shown;
  };
  choose(unitsChoice(), 0);  // km, km/h
  tabs->setSelectedIndex(1, true);
  EXPECT_TRUE(engine->state().controls.infoTree->mHidden);
  EXPECT_FALSE(list->mHidden);
  ASSERT_TRUE(shownSplits());
  const Track& track = *engine->selectedDocument().gpx->getTrack(0);
  const std::vector<Split> splits =
      trackSplits(track, 0, static_cast<long>(track.getWayPointCount()) - 1, 1000);
  ASSERT_EQ(list->mItems.size(), splits.size());
  EXPECT_EQ(list->mColumns.at(0).title, "km");
  EXPECT_EQ(list->mItems.at(0).cells.at(1), formatDuration(std::lround(splits[0].seconds)));
  // A section: markers at points 10 and 40, in miles.
  engine->setCursor(10);
  engine->setMark(true);
  engine->setCursor(40);
  engine->setMark(false);
  choose(unitsChoice(), 2);
  ASSERT_TRUE(shownSplits());
  const std::vector<Split> section = trackSplits(track, 10, 40, kMetresPerMile);
  ASSERT_EQ(list->mItems.size(), section.size());
  EXPECT_EQ(list->mColumns.at(0).title, "mi");
  EXPECT_EQ(list->mItems.at(0).cells.at(0),
            formatDecimal((section[0].startMetres + section[0].metres) / kMetresPerMile, 2, ""));
  tabs->setSelectedIndex(0, true);
  EXPECT_FALSE(engine->state().controls.infoTree->mHidden);
  EXPECT_TRUE(list->mHidden);
}

// A map the user names is the map: `tarnvik walk.gpx map.osm` downloads
// nothing, and a map chosen in the Open OSM dialog stays for the tracks it
// covers; a track elsewhere gets its own map again.
TEST_F(Engine, AMapTheUserNamesIsNotReplacedByADownload) {
  ScratchFolder scratch("tarnvik-engine");
  LoopbackOverpass overpass(scratch.dir);
  if (overpass.skipped) GTEST_SKIP() << "python3 is not installed";
  ASSERT_EQ(overpass.error, "");
  const fs::path request = scratch.dir / "good.request";

  // On the command line, also when the map does not cover the track.
  const fs::path walk = scratch.write("walk.gpx", kOneTrackGpx);
  const fs::path oakland = scratch.copy(kSource / "data/data.osm", "oakland.osm");
  StartupOptions named;
  named.files = {walk.u8string(), oakland.u8string()};
  loadInitialContent(*engine, named);
  engine->finishBackgroundWork();  // the files are read in the background
  EXPECT_EQ(engine->selectedDocument().path, walk.u8string());
  EXPECT_EQ(engine->state().map.path, oakland.u8string());
  EXPECT_FALSE(fs::exists(scratch.dir / "walk.osm"));
  EXPECT_FALSE(fs::exists(request));

  // Chosen in the dialog: a track inside that map keeps it.
  button(ID_OPEN_MAP);
  ASSERT_EQ(GuiGlobalWindowList.size(), 2u);
  AppWindow* dialogWindow = GuiGlobalWindowList[1];
  auto* dialog = dynamic_cast<GuiOpenFileDialog*>(dialogWindow->main_window);
  ASSERT_NE(dialog, nullptr);
  dialog->mFileNameInput->setText(oakland.u8string());
  command(GUI_CMD_BUTTON, 1, dialogWindow, dialog->mOkButton);
  engine->processDestroyRequests();
  engine->finishBackgroundWork();
  EXPECT_EQ(engine->state().map.path, oakland.u8string());
  const fs::path inside = scratch.write(
      "inside.gpx",
      "<gpx version=\"1.1\"><trk><name>In town</name><trkseg>"
      "<trkpt lat=\"37.8065\" lon=\"-122.3005\"/><trkpt lat=\"37.8075\" lon=\"-122.2995\"/>"
      "</trkseg></trk></gpx>\n");
  engine->loadFile(inside.u8string());
  EXPECT_EQ(engine->selectedDocument().path, inside.u8string());
  EXPECT_EQ(engine->state().map.path, oakland.u8string());
  EXPECT_FALSE(fs::exists(scratch.dir / "inside.osm"));
  EXPECT_FALSE(fs::exists(request));

  // A track the chosen map does not cover: the usual map step, here a download.
  const fs::path far = scratch.write("far.gpx", kOneTrackGpx);
  engine->loadFile(far.u8string());
  EXPECT_EQ(engine->state().map.path, (scratch.dir / "far.osm").u8string());
  EXPECT_TRUE(fs::exists(request));
  overpass.stop();
}

// "Custom" shows the angles in force, not what was typed and never applied.
TEST_F(Engine, CustomPerspectiveShowsTheAnglesInForce) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  choose(engine->state().controls.perspective, 1);  // North-side: Z 180
  button(ID_ROTATE_X_LEFT);         // X 355, "Custom" selected
  ASSERT_EQ(engine->state().view.angleX, 355);
  engine->state().controls.angleXInput->setText("45");
  engine->state().controls.angleYInput->setText("abc");
  engine->state().controls.angleZInput->setText("90");
  choose(engine->state().controls.perspective, 5);
  EXPECT_EQ(engine->state().view.angleX, 355);
  EXPECT_EQ(engine->state().view.angleY, 0);
  EXPECT_EQ(engine->state().view.angleZ, 180);
  EXPECT_EQ(engine->state().controls.angleXInput->mText, "355");
  EXPECT_EQ(engine->state().controls.angleYInput->mText, "0");
  EXPECT_EQ(engine->state().controls.angleZInput->mText, "180");
  EXPECT_EQ(engine->state().controls.perspective->getSelectedIndex(), 5);
  EXPECT_EQ(status(), "Perspective: Custom");
}
// A one-track GPX text of `points` points, written as devices write them.
std::string longTrackGpx(int points) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"test\">\n"
      "<trk><name>Long</name><trkseg>\n";
  char line[160];
  for (int i = 0; i < points; ++i) {
    std::snprintf(line, sizeof line,
                  "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%d</ele>"
                  "<time>2023-05-01T%02d:%02d:%02dZ</time></trkpt>\n",
                  48 + i * 1e-6, 11 + i * 1e-6, 500 + i % 100, i / 3600 % 24, i / 60 % 60, i % 60);
    text += line;
  }
  return text + "</trkseg></trk></gpx>\n";
}

// Reading runs in the background: the window draws and shows the progress,
// Escape stops the reading and keeps what was shown, and a file opened while
// another is read replaces that reading.
TEST_F(Engine, ReadingInTheBackgroundShowsProgressAndCanBeCancelledOrReplaced) {
  ScratchFolder scratch("tarnvik-engine");
  const fs::path big = scratch.write("big.gpx", longTrackGpx(300000));
  scratch.copy(kSource / "data/test-map.osm", "big.osm");
  engine->loadInitialSample();
  frames();

  engine->openFile(big.u8string());
  EXPECT_TRUE(engine->backgroundBusy());
  bool sawPercent = false;
  for (int i = 0; i < 200 && engine->backgroundBusy() && !sawPercent; ++i) {
    frames();
    sawPercent = status().rfind("Reading big.gpx … ", 0) == 0 &&
                 status().find(" %  (Esc cancels)") != std::string::npos;
    if (!sawPercent) SDL_Delay(1);
  }
  EXPECT_TRUE(sawPercent) << status();
  ViewState zoomed = engine->state().view;
  zoomed.zoom = 2.0;
  engine->setViewForTest(zoomed);
  key(SDLK_ESCAPE);  // stops the reading, not the view
  EXPECT_FALSE(engine->backgroundBusy());
  EXPECT_EQ(status(), "Reading cancelled");
  EXPECT_DOUBLE_EQ(engine->state().view.zoom, 2.0);
  frames(3);
  EXPECT_EQ(engine->selectedDocument().path, "sample.gpx");
  EXPECT_EQ(track()->getTrackName(), "Morning walk");
  // With nothing to stop, Escape resets the view as before.
  key(SDLK_ESCAPE);
  EXPECT_DOUBLE_EQ(engine->state().view.zoom, 1.0);

  // The second file replaces the first one's reading.
  const fs::path small = scratch.copy(kSource / "data/test-track.gpx", "small.gpx");
  scratch.copy(kSource / "data/test-map.osm", "small.osm");
  engine->openFile(big.u8string());
  engine->openFile(small.u8string());
  engine->finishBackgroundWork();
  EXPECT_EQ(engine->selectedDocument().path, small.u8string());
  EXPECT_EQ(engine->state().map.path, (scratch.dir / "small.osm").u8string());
  frames(2);
  EXPECT_EQ(engine->selectedDocument().path, small.u8string());
  // Read to its end, the big file is adopted as the synchronous load did.
  engine->loadFile(big.u8string());
  EXPECT_EQ(engine->selectedDocument().path, big.u8string());
  EXPECT_EQ(track()->getWayPointCount(), 300000u);
  EXPECT_EQ(track()->getWayPoint(299999)->getTime(), "2023-05-01T11:19:59Z");
}

// A download from a server that never answers: the track is shown without a
// map, the status line shows the download, the window answers keys, and
// Escape stops the transfer without leaving a file.
TEST_F(Engine, DownloadFromASilentServerKeepsTheWindowAnsweringAndCanBeCancelled) {
  ScratchFolder scratch("tarnvik-engine");
  LoopbackOverpass overpass(scratch.dir, "silent");
  if (overpass.skipped) GTEST_SKIP() << "python3 is not installed";
  ASSERT_EQ(overpass.error, "");
  engine->loadMap((kSource / "data/test-map.osm").u8string());
  ASSERT_FALSE(engine->state().map.ways->empty());

  const fs::path gpx = scratch.write("fresh.gpx", kOneTrackGpx);
  engine->openFile(gpx.u8string());
  for (int i = 0; i < 2000 && !engine->state().background.downloadJob.busy(); ++i) {
    frames();
    SDL_Delay(1);
  }
  ASSERT_TRUE(engine->state().background.downloadJob.busy());
  EXPECT_EQ(engine->selectedDocument().path, gpx.u8string());  // the track is there, without a map
  EXPECT_TRUE(engine->state().map.ways->empty());
  EXPECT_EQ(engine->state().controls.mapInfo->mText, "No OSM map loaded");
  EXPECT_EQ(status().rfind("Downloading OSM map for fresh.gpx …", 0), 0u) << status();
  // The window keeps answering while the server says nothing.
  const double zoom = engine->state().view.zoom;
  for (int i = 0; i < 3; ++i) {
    key(SDLK_PLUS);
    frames();
    SDL_Delay(100);
  }
  EXPECT_GT(engine->state().view.zoom, zoom * 1.5);
  EXPECT_TRUE(engine->state().background.downloadJob.busy());
  EXPECT_TRUE(fs::exists(scratch.dir / "fresh.osm.part"));

  key(SDLK_ESCAPE);
  EXPECT_EQ(status(), "Map download cancelled");
  EXPECT_FALSE(engine->backgroundBusy());
  // The worker removes its partial file as it stops.
  for (int i = 0; i < 500 && fs::exists(scratch.dir / "fresh.osm.part"); ++i) SDL_Delay(10);
  EXPECT_FALSE(fs::exists(scratch.dir / "fresh.osm.part"));
  EXPECT_FALSE(fs::exists(scratch.dir / "fresh.osm"));
  frames(2);
  EXPECT_EQ(status(), "Map download cancelled");
  EXPECT_EQ(engine->selectedDocument().path, gpx.u8string());
}

// The settings put into the window come back as the window shows them; a
// file opened names the window and leads the recent files; a changed option
// reaches the settings file; without a store nothing is remembered.
TEST_F(Engine, SettingsComeBackAsTheWindowShowsThem) {
  ScratchFolder scratch("tarnvik-settings");
  // Without a store (the self-test, --no-settings) a file names the window
  // but is no recent file.
  const fs::path gpx = loadTestTrack(scratch);
  frames();
  EXPECT_EQ(SDL_GetWindowTitle(window->window), std::string("walk.gpx \u2014 ") +
                                                    TARNVIK_VERSION_STRING);
  EXPECT_TRUE(engine->state().settings.recentFiles.empty());

  Settings settings;
  SettingsValues& v = settings.values;
  v.legend = SettingsValues::Legend::Hidden;
  v.showMap = false;
  v.showHeight = true;
  v.trackColour = 2;
  v.graphData = 3;
  v.graphAxis = 1;
  v.gpxFolder = scratch.dir.u8string();
  v.recentFiles = {"/elsewhere/older.gpx"};
  const fs::path file = scratch.dir / "config" / "settings.ini";
  engine->useSettings(settings, std::make_unique<SettingsStore>(
                                    file.u8string(), std::string(), [](const std::string&) {}));
  const OptionsState& o = engine->state().options;
  EXPECT_FALSE(o.showLegend);
  EXPECT_EQ(o.legendChoice, LegendChoice::Hidden);
  EXPECT_FALSE(o.showMap);
  EXPECT_TRUE(o.showHeight);
  EXPECT_EQ(o.trackColour, 2);
  EXPECT_EQ(o.statisticMode, 3);
  EXPECT_EQ(o.graphAxis, 1);
  EXPECT_FALSE(engine->state().controls.showMap->mPressed);
  EXPECT_EQ(engine->state().controls.statChoice->getSelectedIndex(), 3);
  ASSERT_NE(engine->state().controls.recentFiles, nullptr);
  EXPECT_EQ(engine->state().controls.recentFiles->mItems.size(), 2u);
  const SettingsValues shown = engine->currentSettings();
  EXPECT_EQ(shown.legend, SettingsValues::Legend::Hidden);
  EXPECT_EQ(shown.trackColour, 2);
  EXPECT_EQ(shown.graphData, 3);
  EXPECT_EQ(shown.gpxFolder, scratch.dir.u8string());

  // A file opened now leads the recent files.
  engine->loadFile(gpx.u8string());
  frames();
  EXPECT_EQ(engine->state().settings.recentFiles,
            (std::vector<std::string>{gpx.u8string(), "/elsewhere/older.gpx"}));
  EXPECT_EQ(engine->state().controls.recentFiles->mItems.size(), 3u);
  // An option switched reaches the file.
  engine->toggleOption(ID_SHOW_MAP);
  frames();
  engine->saveSettings();
  std::string text;
  ASSERT_TRUE(readWholeFile(file.u8string(), text));
  EXPECT_NE(text.find("map = true\n"), std::string::npos) << text;
  EXPECT_NE(text.find("legend = off\n"), std::string::npos) << text;
  EXPECT_NE(text.find("file1 = " + gpx.u8string() + "\n"), std::string::npos) << text;
  // Chosen from the selector, a recent file opens (the list shows "Recent files" again).
  engine->openRecentFile(1);
  engine->finishBackgroundWork();
  frames();
  EXPECT_EQ(engine->state().controls.recentFiles->getSelectedIndex(), 0);
}

// The texts of what happened, in English and through the German catalog: a
// track point is a point, a file's waypoints are places, a FIT file is not
// called GPX, and a count of map ways has its plural forms.
TEST_F(Engine, MessageTextsInEnglishAndGerman) {
  struct Case {
    const char* what;
    std::function<std::string()> text;
    std::string english, german;
  };
  auto ruleOf = [](const char* label) { return std::function<std::string()>([label] {
                                          return std::string(_(label));
                                        }); };
  Track empty;
  const std::vector<Case> cases = {
      {"tree: the point count", ruleOf("Points"), "Points", "Punkte"},
      {"tree: marker A", ruleOf("Point A"), "Point A", "Punkt A"},
      {"tree: marker B", ruleOf("Point B"), "Point B", "Punkt B"},
      {"check box", ruleOf("Point dots"), "Point dots", "Punkte"},
      {"cursor mode", ruleOf("Point"), "Point", "Punkt"},
      {"the file's waypoints", ruleOf("Places"), "Places", "Orte"},
      {"empty track", [&] { return trackSelectedStatusText("a.gpx", nullptr, empty,
                                                             windowDisplayStyle()); },
       "Selected track contains no track points",
       "Die gewählte Strecke enthält keine Streckenpunkte"},
      {"download of an empty track", ruleOf("The selected track contains no track points."),
       "The selected track contains no track points.",
       "Die gewählte Strecke enthält keine Streckenpunkte."},
      {"FIT file", [] { return trackReadErrorText("/t/ride.fit", "why", _); },
       "Could not read the FIT file: /t/ride.fit: why",
       "Die FIT-Datei konnte nicht gelesen werden: /t/ride.fit: why"},
      {"TCX file", [] { return trackReadErrorText("/t/RIDE.TCX", "", _); },
       "Could not read the TCX file: /t/RIDE.TCX",
       "Die TCX-Datei konnte nicht gelesen werden: /t/RIDE.TCX"},
      {"GPX file", [] { return trackReadErrorText("/t/a.gpx", "why", _); },
       "Could not load GPX: /t/a.gpx: why", "GPX konnte nicht geladen werden: /t/a.gpx: why"},
      {"one map way", [] { return osmMapInfoText("/m/a.osm", 1, ngettextOf); },
       "a.osm  |  1 map way", "a.osm  |  1 Kartenweg"},
      {"two map ways", [] { return osmMapInfoText("/m/a.osm", 2, ngettextOf); },
       "a.osm  |  2 map ways", "a.osm  |  2 Kartenwege"},
      {"one map way loaded", [] { return osmMapLoadedText("a.osm", 1, ngettextOf); },
       "a.osm  |  1 map way loaded", "a.osm  |  1 Kartenweg geladen"},
      {"no map ways loaded", [] { return osmMapLoadedText("a.osm", 0, ngettextOf); },
       "a.osm  |  0 map ways loaded", "a.osm  |  0 Kartenwege geladen"},
      {"server failure", ruleOf("The map server failed (HTTP %ld); try again later."),
       "The map server failed (HTTP %ld); try again later.",
       "Beim Kartenserver ist ein Fehler aufgetreten (HTTP %ld); bitte später erneut versuchen."},
      {"server time limit", ruleOf("The map server gave up: the query took too long."),
       "The map server gave up: the query took too long.",
       "Der Kartenserver hat aufgegeben: die Abfrage hat zu lange gedauert."},
      {"retry", ruleOf("Try again"), "Try again", "Erneut versuchen"},
      {"dialog title", ruleOf("Track file not opened"), "Track file not opened",
       "Streckendatei nicht geöffnet"},
  };
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
  unsetenv("LANGUAGE");
  initializeLocale(nullptr);
  for (const Case& c : cases) EXPECT_EQ(c.text(), c.english) << c.what;
  setenv("LANGUAGE", "de", 1);
  initializeLocale(TARNVIK_BIN_DIR "/tarnvik");
  ASSERT_STREQ(_("Open GPX"), "GPX öffnen");
  for (const Case& c : cases) EXPECT_EQ(c.text(), c.german) << c.what;
  unsetenv("LANGUAGE");
  initializeLocale(nullptr);
}

// A track file that cannot be read says so in a message dialog as well as in
// the status line, and the track shown stays.
TEST_F(Engine, UnreadableTrackFilesGetTheMessageDialog) {
  ScratchFolder scratch("tarnvik-engine");
  const fs::path gpx = loadTestTrack(scratch);
  ASSERT_EQ(engine->selectedDocument().path, gpx.u8string());
  const fs::path notXml = scratch.write("notes.gpx", "this is no XML at all\n");
  const fs::path fit = scratch.write("ride.fit", "\x0e\x10 no FIT data");
  struct Case {
    fs::path file;
    std::string status;  // the beginning of the status line and of the dialog's text
  } cases[] = {
      {notXml, "No tracks found in " + notXml.u8string()},
      {fit, "Could not read the FIT file: " + fit.u8string() + ": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.u8string());
    engine->loadFile(c.file.u8string());
    EXPECT_EQ(status().rfind(c.status, 0), 0u) << status();
    ASSERT_NE(engine->mModalWindow, nullptr);
    ASSERT_EQ(GuiGlobalWindowList.size(), 2u);
    AppWindow* dialogWindow = GuiGlobalWindowList[1];
    auto* dialog = dynamic_cast<GuiMessageDialog*>(dialogWindow->main_window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialogWindow->title, "Track file not opened");
    ASSERT_FALSE(dialog->mExplanationLines.empty());
    EXPECT_EQ(dialog->mExplanationLines[0].rfind(c.status.substr(0, 18), 0), 0u);
    EXPECT_EQ(dialog->mActionButton, nullptr);  // nothing to try again
    // The track shown stays.
    EXPECT_EQ(engine->selectedDocument().path, gpx.u8string());
    // Its two waypoints are places, not tracks of the selector.
    EXPECT_EQ(engine->state().controls.trackChoice->mItems.size(), 4u);
    command(GUI_CMD_BUTTON, 1, dialogWindow);  // OK
    engine->processDestroyRequests();
    EXPECT_EQ(engine->mModalWindow, nullptr);
  }
}

// A failed download's dialog offers "Try again", which downloads the map
// once more; a server that fails (HTTP 500) is named as failing.
TEST_F(Engine, TryAgainRepeatsAFailedDownload) {
  ScratchFolder scratch("tarnvik-engine");
  LoopbackOverpass failing(scratch.dir, "error500");
  if (failing.skipped) GTEST_SKIP() << "python3 is not installed";
  ASSERT_EQ(failing.error, "");
  const fs::path gpx = scratch.write("fresh.gpx", kOneTrackGpx);
  engine->loadFile(gpx.u8string());
  engine->finishBackgroundWork();
  failing.stop();
  EXPECT_FALSE(fs::exists(scratch.dir / "fresh.osm"));
  ASSERT_NE(engine->mModalWindow, nullptr);
  ASSERT_EQ(GuiGlobalWindowList.size(), 2u);
  AppWindow* dialogWindow = GuiGlobalWindowList[1];
  auto* dialog = dynamic_cast<GuiMessageDialog*>(dialogWindow->main_window);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->mExplanationLines,
            (std::vector<std::string>{"Could not create the OSM map.", "",
                                      "The map server failed (HTTP 500); try again later."}));
  ASSERT_NE(dialog->mActionButton, nullptr);
  EXPECT_EQ(dialog->mActionButton->mLabel, "Try again");
  // Beside OK, inside the window.
  EXPECT_LT(dialog->mActionButton->mX + dialog->mActionButton->mW, dialog->mOkButton->mX);
  EXPECT_GE(dialog->mActionButton->mX, 0);
  EXPECT_EQ(dialog->mActionButton->mY, dialog->mOkButton->mY);
  frames(2);

  // The server answers now: "Try again" fetches the map and shows it.
  LoopbackOverpass good(scratch.dir);
  ASSERT_EQ(good.error, "");
  command(GUI_CMD_BUTTON, 2, dialogWindow);
  engine->processDestroyRequests();
  EXPECT_EQ(engine->mModalWindow, nullptr);
  engine->finishBackgroundWork();
  good.stop();
  EXPECT_TRUE(fs::is_regular_file(scratch.dir / "fresh.osm"));
  EXPECT_EQ(engine->state().map.path, (scratch.dir / "fresh.osm").u8string());
  EXPECT_EQ(engine->state().map.ways->size(), 1u);
  EXPECT_EQ(status(), "fresh.osm  |  1 map way loaded \u2013 the map does not cover the track");

  // OK closes a dialog without downloading anything.
  engine->reportMapDownloadError("The map server could not be reached.", "detail",
                                 (scratch.dir / "other.osm").u8string());
  ASSERT_EQ(GuiGlobalWindowList.size(), 2u);
  command(GUI_CMD_BUTTON, 1, GuiGlobalWindowList[1]);
  engine->processDestroyRequests();
  EXPECT_FALSE(engine->backgroundBusy());
  EXPECT_FALSE(fs::exists(scratch.dir / "other.osm"));
}

// A sideways scroll over the canvas (a tilted wheel, the buttons 6 and 7, a
// touchpad's swipe) pans by its amount and leaves the zoom; the vertical
// wheel still zooms; a diagonal one does both.
TEST_F(Engine, SidewaysScrollPans) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  GuiCairoPanel* canvas = engine->state().controls.canvas;
  ASSERT_TRUE(pointerAt(canvas->mX + canvas->mW / 2, canvas->mY + canvas->mH / 2));
  auto scroll = [&](int x, int y, float preciseX, Uint32 direction) {
    SDL_Event sdl{};
    sdl.type = SDL_MOUSEWHEEL;
    sdl.wheel.windowID = window->id;
    sdl.wheel.x = x;
    sdl.wheel.y = y;
    sdl.wheel.preciseX = preciseX;
    sdl.wheel.preciseY = static_cast<float>(y);
    sdl.wheel.direction = direction;
    raw(sdl);
  };
  struct Case {
    const char* what;
    int x, y;
    float preciseX;
    Uint32 direction;
    double panX;  // the change of the pan
    double zoom;  // the factor on the zoom
  } cases[] = {
      {"one notch right", 1, 0, 1.0f, SDL_MOUSEWHEEL_NORMAL, -50, 1},
      {"one notch left (button 6)", -1, 0, -1.0f, SDL_MOUSEWHEEL_NORMAL, 50, 1},
      {"two notches right", 2, 0, 2.0f, SDL_MOUSEWHEEL_NORMAL, -100, 1},
      {"a fraction of a swipe", 0, 0, 0.5f, SDL_MOUSEWHEEL_NORMAL, -25, 1},
      {"flipped", 1, 0, 1.0f, SDL_MOUSEWHEEL_FLIPPED, 50, 1},
      {"no precise amount", 1, 0, 0.0f, SDL_MOUSEWHEEL_NORMAL, -50, 1},
      {"vertical up", 0, 1, 0.0f, SDL_MOUSEWHEEL_NORMAL, 0, 1.5},
      {"vertical down", 0, -1, 0.0f, SDL_MOUSEWHEEL_NORMAL, 0, 2.0 / 3.0},
      {"diagonal", 1, 1, 1.0f, SDL_MOUSEWHEEL_NORMAL, -50, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine->resetView();
    const ViewState before = engine->state().view;
    scroll(c.x, c.y, c.preciseX, c.direction);
    const ViewState& after = engine->state().view;
    EXPECT_NEAR(after.zoom, before.zoom * c.zoom, 1e-9);
    EXPECT_EQ(after.panY, before.panY);
    if (c.zoom == 1) {
      EXPECT_NEAR(after.panX - before.panX, c.panX, 1e-9);
    }
  }
  // The sideways amount alone, as the canvas applies it.
  SDL_MouseWheelEvent vertical{};
  vertical.y = 3;
  EXPECT_EQ(wheelPanPixels(vertical), 0.0);
}

namespace {

// A device export: an empty "ACTIVE LOG" first, then the track of the walk
// (kOneTrackGpx's points) and one far from it, near 48.0 N 11.0 E.
const char* const kEmptyFirstTrackGpx =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"device\">\n"
    "<trk><name>ACTIVE LOG</name><trkseg></trkseg></trk>\n"
    "<trk><name>Walk</name><trkseg>\n"
    "<trkpt lat=\"48.136\" lon=\"10.069\"><time>2024-05-01T07:00:00Z</time></trkpt>\n"
    "<trkpt lat=\"48.137\" lon=\"10.070\"><time>2024-05-01T07:00:10Z</time></trkpt>\n"
    "</trkseg></trk>\n"
    "<trk><name>Far</name><trkseg>\n"
    "<trkpt lat=\"48.0001\" lon=\"11.0001\"><time>2024-05-02T07:00:00Z</time></trkpt>\n"
    "<trkpt lat=\"48.0009\" lon=\"11.0009\"><time>2024-05-02T07:00:30Z</time></trkpt>\n"
    "</trkseg></trk>\n"
    "</gpx>\n";

const char* const kOnlyEmptyTrackGpx =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"device\">\n"
    "<trk><name>ACTIVE LOG</name><trkseg></trkseg></trk>\n"
    "</gpx>\n";

// Sets XDG_CACHE_HOME for the life of the object, restoring it after.
struct CacheHome {
  explicit CacheHome(const fs::path& folder) {
    if (const char* old = std::getenv("XDG_CACHE_HOME")) previous = old, had = true;
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
  }
  ~CacheHome() {
    if (had) {
      setenv("XDG_CACHE_HOME", previous.c_str(), 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
  }
  std::string previous;
  bool had = false;
};

}  // namespace

// A file that begins with an empty track shows its first track with points,
// and that track's map is downloaded without any message about the empty one.
TEST_F(Engine, AnEmptyFirstTrackDoesNotCostTheMap) {
  ScratchFolder scratch("tarnvik-engine");
  LoopbackOverpass overpass(scratch.dir);
  if (overpass.skipped) GTEST_SKIP() << "python3 is not installed";
  ASSERT_EQ(overpass.error, "");
  const CacheHome cache(scratch.dir / "cache");

  const fs::path gpx = scratch.write("export.gpx", kEmptyFirstTrackGpx);
  engine->loadFile(gpx.u8string());
  EXPECT_EQ(engine->selectedDocument().path, gpx.u8string());
  EXPECT_EQ(engine->selectedDocument().selectedTrack, 1);
  EXPECT_EQ(engine->state().controls.trackChoice->getSelectedIndex(), 1);
  EXPECT_EQ(GuiGlobalWindowList.size(), 1u) << "no message box";
  EXPECT_EQ(engine->state().map.path, (scratch.dir / "export.osm").u8string());
  EXPECT_TRUE(fs::is_regular_file(scratch.dir / "export.osm"));

  // The empty track chosen by hand shows nothing and asks for no map; the
  // map stays for the next track with points.
  choose(engine->state().controls.trackChoice, 0);
  engine->finishBackgroundWork();
  EXPECT_EQ(engine->selectedDocument().selectedTrack, 0);
  EXPECT_EQ(GuiGlobalWindowList.size(), 1u) << "no message box";
  EXPECT_EQ(engine->state().map.path, (scratch.dir / "export.osm").u8string());

  // A file of nothing but an empty track: no message box, no map of the
  // file before, and choosing a track with points afterwards gets its map.
  const fs::path empty = scratch.write("empty.gpx", kOnlyEmptyTrackGpx);
  engine->loadFile(empty.u8string());
  EXPECT_EQ(engine->selectedDocument().path, empty.u8string());
  EXPECT_EQ(GuiGlobalWindowList.size(), 1u) << "no message box";
  EXPECT_EQ(engine->state().map.path, "");
  fs::remove(scratch.dir / "export.osm");
  const fs::path again = scratch.write("again.gpx", kEmptyFirstTrackGpx);
  // Read without looking for its map: the user's choice of a track with
  // points brings it.
  engine->loadFile(again.u8string(), false);
  choose(engine->state().controls.trackChoice, 0);
  EXPECT_EQ(engine->state().map.path, "");
  choose(engine->state().controls.trackChoice, 1);
  engine->finishBackgroundWork();
  EXPECT_EQ(engine->state().map.path, (scratch.dir / "again.osm").u8string());
  overpass.stop();
}

// Another track of the file in another place gets its map: the map beside
// the file (that of the first track) stays on disk, the other track's map
// is downloaded into the cache folder, and each track has its map again
// when it is chosen again.
TEST_F(Engine, ATrackElsewhereInTheFileGetsItsMap) {
  ScratchFolder scratch("tarnvik-engine");
  LoopbackOverpass overpass(scratch.dir);
  if (overpass.skipped) GTEST_SKIP() << "python3 is not installed";
  ASSERT_EQ(overpass.error, "");
  const CacheHome cache(scratch.dir / "cache");
  const fs::path gpx = scratch.write("export.gpx", kEmptyFirstTrackGpx);
  const fs::path beside = scratch.copy(kSource / "data/test-map.osm", "export.osm");
  const auto besideSize = fs::file_size(beside);
  engine->loadFile(gpx.u8string());
  EXPECT_EQ(engine->state().map.path, beside.u8string());
  const size_t besideWays = engine->state().map.ways->size();
  EXPECT_GT(besideWays, 1u);
  EXPECT_FALSE(fs::exists(scratch.dir / "good.request"));

  choose(engine->state().controls.trackChoice, 2);  // "Far"
  engine->finishBackgroundWork();
  EXPECT_TRUE(fs::exists(scratch.dir / "good.request"));
  const std::string cached = engine->state().map.path;
  EXPECT_EQ(cached.rfind((scratch.dir / "cache" / "tarnvik" / "maps").u8string(), 0), 0u)
      << cached;
  EXPECT_EQ(engine->state().map.ways->size(), 1u);
  EXPECT_EQ(fs::file_size(beside), besideSize) << "the map beside the file is kept";
  EXPECT_EQ(GuiGlobalWindowList.size(), 1u);

  choose(engine->state().controls.trackChoice, 1);  // back to the walk
  engine->finishBackgroundWork();
  EXPECT_EQ(engine->state().map.path, beside.u8string());
  EXPECT_EQ(engine->state().map.ways->size(), besideWays);
  fs::remove(scratch.dir / "good.request");
  choose(engine->state().controls.trackChoice, 2);  // the cached map now, no download
  engine->finishBackgroundWork();
  EXPECT_EQ(engine->state().map.path, cached);
  EXPECT_FALSE(fs::exists(scratch.dir / "good.request"));
  overpass.stop();
}

// After a file whose track has no points the graph shows none of the file
// before: its background only.
TEST_F(Engine, TheGraphForgetsThePreviousFile) {
  ScratchFolder scratch("tarnvik-engine");
  engine->setTestMode(true);
  loadTestTrack(scratch);
  engine->setCursor(3);
  frames();
  const std::vector<unsigned char> profile =
      surfaceBytes(engine->state().controls.statCanvas->mSurface);
  auto distinct = [](const std::vector<unsigned char>& bytes) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
      colours.insert(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16);
    return colours.size();
  };
  ASSERT_GT(distinct(profile), 10u) << "a profile is drawn";
  engine->loadFile(scratch.write("empty.gpx", kOnlyEmptyTrackGpx).u8string());
  EXPECT_EQ(engine->selectedDocument().path, (scratch.dir / "empty.gpx").u8string());
  frames();
  EXPECT_EQ(distinct(surfaceBytes(engine->state().controls.statCanvas->mSurface)), 1u);
  EXPECT_FALSE(engine->state().drawing.graphDrawn);
  // A track with points draws its profile again.
  loadTestTrack(scratch);
  frames();
  EXPECT_GT(distinct(surfaceBytes(engine->state().controls.statCanvas->mSurface)), 10u);
}

// Ctrl+N and Ctrl+P step from the file last tried: a file without tracks or
// not GPX is named as skipped, and the next press goes on beyond it.
TEST_F(Engine, StepsGoPastFilesThatCannotBeOpened) {
  ScratchFolder scratch("tarnvik-engine");
  engine->setTestMode(true);
  const fs::path a = scratch.write("a.gpx", kOneTrackGpx);
  scratch.write("b.gpx", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"></gpx>\n");
  scratch.write("c.gpx", "this is no GPX file\n");
  const fs::path d = scratch.write("d.gpx", kOneTrackGpx);
  engine->loadFile(a.u8string());
  const struct {
    SDL_Keycode key;
    const char* skipped;  // the file named as skipped, or null
    fs::path shown;
  } steps[] = {
      {SDLK_n, "b.gpx", a}, {SDLK_n, "c.gpx", a}, {SDLK_n, nullptr, d},
      {SDLK_p, "c.gpx", d}, {SDLK_p, "b.gpx", d}, {SDLK_p, nullptr, a},
  };
  for (const auto& step : steps) {
    key(step.key, KMOD_LCTRL);
    engine->finishBackgroundWork();
    EXPECT_EQ(engine->selectedDocument().path, step.shown.u8string());
    if (step.skipped) {
      EXPECT_EQ(status().rfind(std::string("Skipped ") + step.skipped + " \u2013 ", 0), 0u)
          << status();
      EXPECT_NE(status().find((scratch.dir / step.skipped).u8string()), std::string::npos)
          << status();
    } else {
      EXPECT_EQ(status().find("Skipped"), std::string::npos) << status();
    }
  }
  key(SDLK_p, KMOD_LCTRL);
  engine->finishBackgroundWork();
  EXPECT_EQ(status(), "No previous track file in this folder");
}

// Heights from elevation data: a file read takes the model's heights for its
// points without one on the reading's worker, the tree and the status line
// say so and name the tile that would help; the option reads the file again
// with the model's height for every point.
TEST_F(Engine, HeightsFromElevationData) {
  ScratchFolder scratch("tarnvik-engine");
  const fs::path dem = scratch.dir / "dem";
  fs::create_directory(dem);
  // N47E011 as a plane: 100 m + 2 m a row south + 3 m a column east, so
  // 100 + 2400 (48 - lat) + 3600 (lon - 11) at any position.
  hgtfixtures::writeBytes(dem / "N47E011.hgt", hgtfixtures::tileBytes(1201, [](int r, int c) {
                            return 100 + 2 * r + 3 * c;
                          }));
  engine->useElevationFolder(dem.u8string());
  const char* gpx = R"(<?xml version="1.0"?>
<gpx version="1.1" creator="test"><trk><name>plane</name><trkseg>
<trkpt lat="47.5" lon="11.5"><ele>700</ele></trkpt>
<trkpt lat="47.25" lon="11.5"></trkpt>
<trkpt lat="47.5" lon="11.75"></trkpt>
<trkpt lat="46.9" lon="11.75"></trkpt>
</trkseg></trk></gpx>
)";
  engine->loadFile(scratch.write("plane.gpx", gpx).u8string(), false);
  ASSERT_NE(track(), nullptr);
  EXPECT_EQ(track()->modelElevationCount(), 2u);
  EXPECT_DOUBLE_EQ(track()->getWayPoint(0)->getElevation(), 700);
  EXPECT_NEAR(track()->getWayPoint(1)->getElevation(), 3700, 1e-6);
  EXPECT_NEAR(track()->getWayPoint(2)->getElevation(), 4000, 1e-6);
  EXPECT_FALSE(track()->hasElevation(3));
  EXPECT_NE(status().find("Heights from elevation data: 2 points"), std::string::npos) << status();
  EXPECT_NE(status().find("tiles that would help: N46E011"), std::string::npos) << status();
  const auto treeValue = [&](const std::string& label) -> std::string {
    for (const auto& item : engine->state().controls.infoTree->mItems)
      if (!item.cells.empty() && item.cells[0] == label) return item.cells.size() > 1 ? item.cells[1] : "";
    return "(none)";
  };
  EXPECT_EQ(treeValue("Height (from elevation data)"), "2 / 4");

  engine->toggleOption(ID_MODEL_HEIGHTS);
  EXPECT_TRUE(engine->state().options.modelHeights);
  engine->finishBackgroundWork();
  frames(2);
  ASSERT_NE(track(), nullptr);
  EXPECT_EQ(track()->modelElevationCount(), 3u);
  EXPECT_NEAR(track()->getWayPoint(0)->getElevation(), 3100, 1e-6);  // 100 + 1200 + 1800
  EXPECT_EQ(treeValue("Height (from elevation data)"), "3 / 4");
  // Max. height: the model's 4000 m, where the file's own said 700 m at most.
  EXPECT_EQ(treeValue("Max. height"), "4000 m");

  engine->toggleOption(ID_MODEL_HEIGHTS);
  engine->finishBackgroundWork();
  frames(2);
  EXPECT_EQ(track()->modelElevationCount(), 2u);
  EXPECT_DOUBLE_EQ(track()->getWayPoint(0)->getElevation(), 700);
}

// Relief shading: worked out aside for the box the canvas shows where the
// elevation files cover it, drawn under the track once it is done.
TEST_F(Engine, HillShadingWhereTheFilesCoverTheView) {
  ScratchFolder scratch("tarnvik-engine");
  const fs::path dem = scratch.dir / "dem";
  fs::create_directory(dem);
  hgtfixtures::writeBytes(dem / "N47E011.hgt", hgtfixtures::tileBytes(1201, [](int r, int c) {
                            return std::max(0, int(3000 - 10 * std::hypot(r - 600, c - 600)));
                          }));
  engine->useElevationFolder(dem.u8string());
  const char* gpx = R"(<?xml version="1.0"?>
<gpx version="1.1" creator="test"><trk><name>cone</name><trkseg>
<trkpt lat="47.5" lon="11.3"></trkpt>
<trkpt lat="47.5" lon="11.7"></trkpt>
</trkseg></trk></gpx>
)";
  engine->loadFile(scratch.write("cone.gpx", gpx).u8string(), false);
  const auto shaded = [&] {
    for (int i = 0; i < 2000 && engine->state().elevation.shade.pixels.empty(); ++i) {
      frames(1);
      SDL_Delay(1);  // the shading's thread runs meanwhile
    }
    return !engine->state().elevation.shade.pixels.empty();
  };
  ASSERT_TRUE(shaded());
  const HillShadeBox& box = engine->state().elevation.shadeBox;
  // The box holds the track with the canvas's margins around it.
  EXPECT_LT(box.west, 11.3);
  EXPECT_GT(box.east, 11.7);
  EXPECT_LT(box.south, 47.5);
  EXPECT_GT(box.north, 47.5);
  EXPECT_GT(engine->state().elevation.shade.covered, 0u);
  frames(2);
  // The cone's west flank, left of the track's middle, lit; its east flank dark.
  GuiCairoPanel* canvas = engine->state().controls.canvas;
  const auto grey = [&](int x, int y) {
    const PixelRgba c = unpremultiplied(surfacePixel(cairo_get_target(canvas->mCairo), x, y));
    return (c.r + c.g + c.b) / 3 * 255;
  };
  const int y = canvas->mH * 3 / 4;
  EXPECT_GT(grey(canvas->mW / 5, y), grey(canvas->mW * 4 / 5, y) + 8);

  // Another folder, without tiles there: no shading, and the canvas even.
  const fs::path empty = scratch.dir / "empty";
  fs::create_directory(empty);
  engine->useElevationFolder(empty.u8string());
  frames(2);
  EXPECT_TRUE(engine->state().elevation.shade.pixels.empty());
  EXPECT_FALSE(engine->state().elevation.shadeWork);
  EXPECT_NEAR(grey(canvas->mW / 5, y), grey(canvas->mW * 4 / 5, y), 3);
}

// Delete at the cursor, Ctrl+S, Ctrl+Z and "Save as" (the save dialog's
// choice handed over as the dialog hands it): the track, the status line,
// the title and the files follow each step.
TEST_F(Engine, EditsUndoAndSavesFollowTheKeysAndTheSaveDialogsChoice) {
  ScratchFolder scratch("tarnvik-engine");
  const fs::path gpx = loadTestTrack(scratch);
  auto contents = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string original = contents(gpx);
  // The file without the last point of its first track, cut out of its text.
  const size_t segmentEnd = original.find("</trkseg>");
  const size_t lastPoint = original.rfind("<trkpt", segmentEnd);
  const size_t lineStart = original.rfind('\n', lastPoint);
  const size_t pointEnd = original.find("</trkpt>", lastPoint) + std::string("</trkpt>").size();
  std::string withoutLast = original;
  withoutLast.erase(lineStart, pointEnd - lineStart);

  const size_t count = engine->currentTrack()->getWayPointCount();
  engine->setCursor(static_cast<int>(count) - 1);
  ASSERT_EQ(engine->selectedDocument().cursor, static_cast<int>(count) - 1);
  key(SDLK_DELETE);
  EXPECT_EQ(engine->currentTrack()->getWayPointCount(), count - 1);
  EXPECT_EQ(engine->selectedDocument().cursor, static_cast<int>(count) - 2);
  EXPECT_EQ(status(), "Done: delete 1 point");
  frames();
  EXPECT_EQ(window->title.rfind("*walk.gpx", 0), 0u) << window->title;

  key(SDLK_s, KMOD_LCTRL);
  EXPECT_EQ(status(), "Saved walk.gpx");
  EXPECT_EQ(contents(gpx), withoutLast);
  frames();
  EXPECT_EQ(window->title.rfind("walk.gpx", 0), 0u) << window->title;

  key(SDLK_z, KMOD_LCTRL);
  EXPECT_EQ(status(), "Undone: delete 1 point");
  EXPECT_EQ(engine->currentTrack()->getWayPointCount(), count);
  EXPECT_TRUE(engine->documentModified());
  key(SDLK_z, KMOD_LCTRL | KMOD_LSHIFT);
  EXPECT_EQ(status(), "Redone: delete 1 point");
  EXPECT_FALSE(engine->documentModified());
  key(SDLK_y, KMOD_LCTRL);
  EXPECT_EQ(status(), "Nothing to redo");
  key(SDLK_z, KMOD_LCTRL);

  const fs::path copy = scratch.dir / "copy.gpx";
  engine->onFilesChosen(ChooserPurpose::SaveTrack, {copy.u8string()});
  EXPECT_EQ(status(), "Saved copy.gpx");
  EXPECT_EQ(contents(copy), original);
  EXPECT_EQ(contents(gpx), withoutLast);
  EXPECT_EQ(engine->selectedDocument().path, copy.u8string());
  EXPECT_FALSE(engine->documentModified());
}

// The "Edit" drop-down runs one command per entry and shows its title again;
// a rename is an edit that undo takes back.
TEST_F(Engine, TheEditDropDownRunsItsEntriesAndARenameIsUndone) {
  ScratchFolder scratch("tarnvik-engine");
  loadTestTrack(scratch);
  auto* edit = static_cast<GuiComboBox*>(engine->controlWidget(ID_EDIT_CHOICE));
  ASSERT_NE(edit, nullptr);
  ASSERT_EQ(edit->mItems.size(), 12u);
  const size_t count = engine->currentTrack()->getWayPointCount();
  const double firstLat = engine->currentTrack()->getWayPoint(0)->getLatitude();
  const double lastLat =
      engine->currentTrack()->getWayPoint(static_cast<long>(count) - 1)->getLatitude();
  const struct {
    int entry;
    const char* status;
    double firstLatitude;  // of the selected track afterwards
  } steps[] = {
      {3, "Set the markers A and B first", firstLat},  // Crop to A-B without markers
      {7, "Done: reverse", lastLat},
      {10, "Undone: reverse", firstLat},
      {11, "Redone: reverse", lastLat},
      {10, "Undone: reverse", firstLat},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.entry);
    choose(edit, step.entry);
    EXPECT_EQ(status(), step.status);
    EXPECT_EQ(engine->currentTrack()->getWayPoint(0)->getLatitude(), step.firstLatitude);
    EXPECT_EQ(edit->getSelectedIndex(), 0);  // the title "Edit" again
  }

  const std::string name = engine->currentTrack()->getTrackName();
  engine->renameSelectedTrack("Evening walk");
  EXPECT_EQ(status(), "Done: rename");
  EXPECT_EQ(engine->currentTrack()->getTrackName(), "Evening walk");
  EXPECT_TRUE(engine->documentModified());
  engine->renameSelectedTrack("Evening walk");
  EXPECT_EQ(status(), "This edit does not apply here");
  key(SDLK_z, KMOD_LCTRL);
  EXPECT_EQ(status(), "Undone: rename");
  EXPECT_EQ(engine->currentTrack()->getTrackName(), name);
  EXPECT_FALSE(engine->documentModified());
}

// Opening another file with an unsaved edit asks first, in the message
// dialog's question form: Cancel keeps the edit and the file shown, Discard
// opens the other file and leaves the first as it was, Save saves and opens.
TEST_F(Engine, OpeningAnotherFileWithUnsavedEditsAsksSaveDiscardOrCancel) {
  ScratchFolder scratch("tarnvik-engine");
  auto contents = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  auto points = [&](const fs::path& path) {
    const std::string text = contents(path);
    size_t count = 0;
    for (size_t at = text.find("<trkpt"); at != std::string::npos; at = text.find("<trkpt", at + 1))
      ++count;
    return count;
  };
  const fs::path gpx = loadTestTrack(scratch);
  const fs::path other = scratch.copy(kSource / "data/test-track.gpx", "other.gpx");
  scratch.copy(kSource / "data/test-map.osm", "other.osm");
  const std::string original = contents(gpx);
  key(SDLK_DELETE);
  ASSERT_TRUE(engine->documentModified());

  auto ask = [&]() -> GuiMessageDialog* {
    if (GuiGlobalWindowList.size() != 2u) return nullptr;
    return dynamic_cast<GuiMessageDialog*>(GuiGlobalWindowList[1]->main_window);
  };
  auto answer = [&](int button) {
    command(GUI_CMD_BUTTON, button, GuiGlobalWindowList[1]);
    engine->processDestroyRequests();
    engine->finishBackgroundWork();
  };
  engine->loadFile(other.u8string());
  EXPECT_EQ(engine->selectedDocument().path, gpx.u8string());
  GuiMessageDialog* dialog = ask();
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(dialog->mCancelButton, nullptr);
  EXPECT_EQ(dialog->mOkButton->mLabel, "Save");
  EXPECT_EQ(dialog->mActionButton->mLabel, "Discard");
  EXPECT_EQ(dialog->mCancelButton->mLabel, "Cancel");
  // Side by side, right to left: Save, Discard, Cancel.
  EXPECT_LT(dialog->mCancelButton->mX + dialog->mCancelButton->mW, dialog->mActionButton->mX);
  EXPECT_LT(dialog->mActionButton->mX + dialog->mActionButton->mW, dialog->mOkButton->mX);
  EXPECT_GE(dialog->mCancelButton->mX, 0);

  answer(0);  // Cancel
  EXPECT_EQ(engine->mModalWindow, nullptr);
  EXPECT_EQ(engine->selectedDocument().path, gpx.u8string());
  EXPECT_TRUE(engine->documentModified());

  engine->loadFile(other.u8string());
  ASSERT_NE(ask(), nullptr);
  answer(2);  // Discard
  EXPECT_EQ(engine->selectedDocument().path, other.u8string());
  EXPECT_FALSE(engine->documentModified());
  EXPECT_EQ(contents(gpx), original);

  const size_t before = points(other);
  key(SDLK_DELETE);
  engine->loadFile(gpx.u8string());
  ASSERT_NE(ask(), nullptr);
  answer(1);  // Save
  EXPECT_EQ(points(other), before - 1);
  EXPECT_EQ(engine->selectedDocument().path, gpx.u8string());
  EXPECT_FALSE(engine->documentModified());
}

// --- Export ------------------------------------------------------------------------------------

namespace {

// Pixels of two ARGB32 pictures of one size whose colours differ by more than `tolerance` (of
// 255) in a channel.
size_t differingPixels(cairo_surface_t* a, cairo_surface_t* b, int tolerance) {
  size_t count = 0;
  for (int y = 0; y < cairo_image_surface_get_height(a); ++y) {
    for (int x = 0; x < cairo_image_surface_get_width(a); ++x) {
      const uint32_t p = surfacePixel(a, x, y);
      const uint32_t q = surfacePixel(b, x, y);
      for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) >
            tolerance) {
          ++count;
          break;
        }
      }
    }
  }
  return count;
}

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

// The export dialog as a person uses it: Ctrl+E, a name, what to write and its size, Save; the
// file comes from a worker, the status line says when it is there.
class EngineExport : public Engine {
 protected:
  // Opens the export dialog with Ctrl+E and accepts `name` with the options given; returns
  // the status line once the export has ended.
  std::string exportAs(const fs::path& name, int what = 0, const std::string& size = "") {
    key(SDLK_e, KMOD_LCTRL);
    if (GuiGlobalWindowList.size() != 2u) return "no dialog";
    AppWindow* dialogWindow = GuiGlobalWindowList[1];
    auto* dialog = dynamic_cast<GuiSaveFileDialog*>(dialogWindow->main_window);
    if (!dialog) return "no save dialog";
    EXPECT_EQ(engine->state().window.chooserPurpose, ChooserPurpose::Export);
    if (auto* choice = dynamic_cast<GuiComboBox*>(dialog->findByName("what")))
      choice->setSelectedIndex(what, false);
    if (auto* field = dynamic_cast<GuiTextCtrl*>(dialog->findByName("size"))) field->setText(size);
    dialog->setFileName(name.u8string());
    command(GUI_CMD_BUTTON, 1, dialogWindow, dialog->mOkButton);
    engine->processDestroyRequests();
    // The worker writes it; the frames adopt its end.
    for (int i = 0; i < 4000 && engine->state().background.exportJob.busy(); ++i) {
      frames();
      SDL_Delay(2);
    }
    return status();
  }
};

TEST_F(EngineExport, APictureAtTheCanvasSizeIsWhatTheCanvasShows) {
  ScratchFolder scratch("tarnvik-export");
  loadTestTrack(scratch);
  // Markers and a colouring, so that the picture holds more than the line.
  engine->setOptionForTest(ID_SHOW_LEGEND, true);
  choose(engine->state().controls.trackColourChoice, 1);  // by speed
  key(SDLK_END);
  key(SDLK_a);
  key(SDLK_HOME);
  frames(2);
  cairo_surface_t* canvas = engine->state().controls.canvas->mSurface;
  const fs::path png = scratch.dir / "view.png";
  EXPECT_EQ(exportAs(png), "Exported " + png.u8string());
  ASSERT_TRUE(fs::is_regular_file(png));
  EXPECT_FALSE(fs::exists(scratch.dir / "view.png.part"));
  cairo_surface_t* picture = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(picture), engine->state().controls.canvas->mW);
  ASSERT_EQ(cairo_image_surface_get_height(picture), engine->state().controls.canvas->mH);
  // The canvas draws its line from a simplification the pixels cannot tell from the whole
  // track, the export the whole track: they differ only in the anti-aliasing along edges.
  const size_t all = static_cast<size_t>(engine->state().controls.canvas->mW) *
                     static_cast<size_t>(engine->state().controls.canvas->mH);
  EXPECT_LT(differingPixels(canvas, picture, 48), all / 200);
  if (const char* dir = std::getenv("TARNVIK_TEST_PNG_DIR"))
    fs::copy_file(png, fs::path(dir) / "export-view.png", fs::copy_options::overwrite_existing);
  // The measure tells pictures apart: the canvas without its map is not the export.
  engine->setOptionForTest(ID_SHOW_MAP, false);
  frames();
  EXPECT_GT(differingPixels(engine->state().controls.canvas->mSurface, picture, 48), all / 100);
  cairo_surface_destroy(picture);
}

TEST_F(EngineExport, SizesKindsAndNames) {
  ScratchFolder scratch("tarnvik-export");
  const fs::path gpx = loadTestTrack(scratch);
  frames();
  // A size typed, as SVG: vectors and text.
  const fs::path svg = scratch.dir / "view.svg";
  EXPECT_EQ(exportAs(svg, 0, "640x480"), "Exported " + svg.u8string());
  const std::string svgText = fileBytes(svg);
  EXPECT_NE(svgText.find("<svg"), std::string::npos);
  EXPECT_NE(svgText.find("width=\"640\""), std::string::npos);
  // The graph alone, at the graph's size.
  const fs::path graph = scratch.dir / "graph.png";
  EXPECT_EQ(exportAs(graph, 1), "Exported " + graph.u8string());
  cairo_surface_t* picture = cairo_image_surface_create_from_png(graph.c_str());
  EXPECT_EQ(cairo_image_surface_get_width(picture), engine->state().controls.statCanvas->mW);
  EXPECT_EQ(cairo_image_surface_get_height(picture), engine->state().controls.statCanvas->mH);
  cairo_surface_destroy(picture);
  // The report page, A4.
  const fs::path pdf = scratch.dir / "report.pdf";
  EXPECT_EQ(exportAs(pdf, 2), "Exported " + pdf.u8string());
  EXPECT_EQ(fileBytes(pdf).rfind("%PDF-", 0), 0u);

  // What cannot be written says why and writes nothing.
  const struct {
    const char* name;
    int what;
    const char* size;
    const char* status;
  } refused[] = {
      {"view.txt", 0, "", "Cannot export to view.txt: use a name ending in .png, .svg or .pdf"},
      {"page.png", 2, "", "The report page is written as PDF: use a name ending in .pdf"},
      {"big.png", 0, "8193x100", "Size not understood: 8193x100 (width x height in pixels, "
                                 "each from 1 to 8192)"},
      {"zero.png", 0, "0x100", "Size not understood: 0x100 (width x height in pixels, each "
                               "from 1 to 8192)"},
      {"words.png", 0, "wide", "Size not understood: wide (width x height in pixels, each "
                               "from 1 to 8192)"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(exportAs(scratch.dir / c.name, c.what, c.size), c.status) << c.name;
    EXPECT_FALSE(fs::exists(scratch.dir / c.name)) << c.name;
  }
  // The file shown is untouched by all of it.
  EXPECT_EQ(engine->selectedDocument().path, gpx.u8string());
}

// Open and Add take several files in one choice; Open shows the first.
TEST_F(Engine, OpenChoosesSeveralFilesAndShowsTheFirst) {
  ScratchFolder scratch("tarnvik-engine");
  // Each beside its map: no download, no message over the window.
  for (const char* name : {"a", "b"}) {
    scratch.copy(kSource / "data/test-track.gpx", std::string(name) + ".gpx");
    scratch.copy(kSource / "data/test-map.osm", std::string(name) + ".osm");
  }
  engine->loadFile((scratch.dir / "a.gpx").u8string());
  button(ID_OPEN);
  ASSERT_EQ(GuiGlobalWindowList.size(), 2u);
  AppWindow* dialogWindow = GuiGlobalWindowList[1];
  auto* dialog = dynamic_cast<GuiOpenFileDialog*>(dialogWindow->main_window);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->mFileList->mMultipleSelection);
  // The type filter starts with every track type the viewer reads.
  auto* filter = dynamic_cast<GuiComboBox*>(dialog->findByName("filter"));
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->getSelectedLabel(), "All track files");
  EXPECT_EQ(filter->mItems.size(), 3u);
  dialog->setFileName("\"b.gpx\" \"a.gpx\"");
  command(GUI_CMD_BUTTON, 1, dialogWindow, dialog->mOkButton);
  engine->processDestroyRequests();
  engine->finishBackgroundWork();
  EXPECT_EQ(engine->selectedDocument().path, (fs::canonical(scratch.dir) / "b.gpx").u8string());
}

// --- Several files at once --------------------------------------------------------------------

namespace {

const fs::path kMany = kSource / "tests/app/data/many";

// The track lengths of the two fixtures as gpxpy works them out
// (tests/app/data/many/distances.py), metres.
constexpr double kLakeLoop = 2391.9, kLakeShore = 957.7, kRidgeWalk = 2771.5;

}  // namespace

// Two files in two areas: the second joins the first, every track (the
// waypoint apart) is in the list with its length, the view fits both files,
// and a click on another file's row selects that track.
TEST_F(Engine, TwoFilesJoinTheViewAndTheTrackList) {
  ScratchFolder scratch("tarnvik-many");
  engine->setTestMode(true);  // no downloads
  const fs::path lake = scratch.copy(kMany / "lake.gpx", "lake.gpx");
  const fs::path ridge = scratch.copy(kMany / "ridge.gpx", "ridge.gpx");
  engine->loadFile(lake.u8string());
  engine->addFiles({ridge.u8string(), lake.u8string()});  // the lake is shown already
  engine->finishBackgroundWork();
  frames(2);
  const DocumentsState& documents = engine->state().documents;
  ASSERT_EQ(documents.files.size(), 2u);
  EXPECT_EQ(documents.selected, 0);
  EXPECT_EQ(engine->selectedDocument().path, lake.u8string());
  EXPECT_EQ(window->title, "lake.gpx +1 \u2014 " TARNVIK_VERSION_STRING);

  // Rows by date: the ridge (April), the loop and the shore (May), then the place.
  const std::vector<TrackListEntry>& rows = documents.listRows;
  ASSERT_EQ(rows.size(), 4u);
  const struct {
    const char* name;
    int file;
    double metres;
    bool place;
  } expected[] = {{"Ridge walk", 1, kRidgeWalk, false},
                  {"Lake loop", 0, kLakeLoop, false},
                  {"Lake shore", 0, kLakeShore, false},
                  {"Boathouse", 0, 0, true}};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name, expected[i].name) << i;
    EXPECT_EQ(rows[i].file, expected[i].file) << i;
    EXPECT_EQ(rows[i].place, expected[i].place) << i;
    if (!expected[i].place) {
      EXPECT_NEAR(rows[i].metres, expected[i].metres, expected[i].metres * 0.005) << i;
    }
  }
  // The list control shows the totals of the shown tracks first (heading and
  // six rows), then the tracks, then the places under their heading.
  GuiTreeListCtrl* list = engine->state().controls.trackList;
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->mItems.size(), 12u);
  EXPECT_EQ(list->mItems[0].cells[1], "All shown tracks");
  std::map<std::string, std::string> totals;
  for (size_t i = 1; i < 7; ++i) totals[list->mItems[i].cells[1]] = list->mItems[i].cells[2];
  EXPECT_EQ(totals["Tracks"], "3");
  // 2391.9 + 957.7 + 2771.5 m (gpxpy); the durations 0:22:00 + 0:09:00 + 1:05:00.
  EXPECT_NEAR(std::stod(totals["Distance"]), 6.121, 0.015) << totals["Distance"];
  EXPECT_EQ(totals["Duration"], "1:36:00");
  EXPECT_EQ(list->mItems[7].cells[1], "Ridge walk");
  EXPECT_EQ(list->mItems[10].cells[1], "Places");
  // Hiding the shore leaves it out of the totals.
  engine->setTrackShown(0, 1, false);
  totals.clear();
  for (size_t i = 1; i < 7; ++i) totals[list->mItems[i].cells[1]] = list->mItems[i].cells[2];
  EXPECT_EQ(totals["Tracks"], "2");
  EXPECT_NEAR(std::stod(totals["Distance"]), 5.163, 0.015) << totals["Distance"];
  engine->setTrackShown(0, 1, true);

  // The view fits both areas: the bounds reach from the ridge to the lake.
  const ProjectionBounds bounds = engine->projectionBounds(track());
  EXPECT_LE(bounds.minLat, 47.26);
  EXPECT_GE(bounds.maxLat, 48.145);
  EXPECT_LE(bounds.minLon, 11.39);
  EXPECT_GE(bounds.maxLon, 11.582);

  // Selecting the ridge: tree, status and the title follow.
  engine->selectListedTrack(1, 0);
  frames();
  EXPECT_EQ(engine->state().documents.selected, 1);
  EXPECT_EQ(track()->getTrackName(), "Ridge walk");
  EXPECT_NE(status().find("Ridge walk"), std::string::npos) << status();
  EXPECT_EQ(window->title, "ridge.gpx +1 \u2014 " TARNVIK_VERSION_STRING);
  // The next track is the next of the list (places left out), across files.
  engine->selectTrackBy(1);
  EXPECT_EQ(track()->getTrackName(), "Lake loop");
  engine->selectTrackBy(1);
  EXPECT_EQ(track()->getTrackName(), "Lake shore");
  engine->selectTrackBy(1);
  EXPECT_EQ(track()->getTrackName(), "Lake shore");  // the place is no track to step to
  engine->selectTrackBy(-1);
  EXPECT_EQ(track()->getTrackName(), "Lake loop");

  // Sorted by distance: the ridge, the loop, the shore.
  engine->sortTrackListBy(TrackListOrder::Distance);
  EXPECT_EQ(engine->state().documents.listRows[0].name, "Ridge walk");
  EXPECT_EQ(engine->state().documents.listRows[2].name, "Lake shore");

  // "Open GPX" replaces them all.
  engine->loadFile(ridge.u8string());
  EXPECT_EQ(engine->state().documents.files.size(), 1u);
  frames();
  EXPECT_EQ(window->title, "ridge.gpx \u2014 " TARNVIK_VERSION_STRING);
}

// A hidden track is neither drawn nor in the view's bounds; shown again, it is.
TEST_F(Engine, TheCheckBoxHidesATrack) {
  ScratchFolder scratch("tarnvik-many");
  engine->setTestMode(true);
  const fs::path lake = scratch.copy(kMany / "lake.gpx", "lake.gpx");
  const fs::path ridge = scratch.copy(kMany / "ridge.gpx", "ridge.gpx");
  engine->loadFile(lake.u8string());
  engine->addFiles({ridge.u8string()});
  engine->finishBackgroundWork();
  const std::vector<unsigned char> both = canvasAfterFrame();
  EXPECT_GE(engine->projectionBounds(track()).maxLat - engine->projectionBounds(track()).minLat,
            0.8);
  engine->setTrackShown(1, 0, false);
  EXPECT_FALSE(engine->state().documents.listRows[0].shown);
  const std::vector<unsigned char> one = canvasAfterFrame();
  EXPECT_NE(both, one);
  EXPECT_LT(engine->projectionBounds(track()).maxLat - engine->projectionBounds(track()).minLat,
            0.1);
  engine->setTrackShown(1, 0, true);
  EXPECT_EQ(canvasAfterFrame(), both);
}

// A folder's track files join (one level deep, non-track files and a broken
// file left out with one summary), each once.
TEST_F(Engine, AFolderJoinsWithOneSummaryOfItsBadFiles) {
  ScratchFolder scratch("tarnvik-many");
  engine->setTestMode(true);
  fs::create_directories(scratch.dir / "tracks/deeper");
  scratch.copy(kMany / "lake.gpx", "tracks/lake.gpx");
  scratch.copy(kMany / "ridge.gpx", "tracks/ridge.gpx");
  scratch.copy(kMany / "ridge.gpx", "tracks/deeper/too-deep.gpx");
  scratch.write("tracks/notes.txt", "not a track");
  scratch.write("tracks/broken.gpx", "<gpx><trk><trkseg><trkpt lat=");
  scratch.write("tracks/empty.gpx", kNoTracksGpx);
  engine->loadInitialFile((scratch.dir / "tracks").u8string());
  engine->finishBackgroundWork();
  const DocumentsState& documents = engine->state().documents;
  std::vector<std::string> names;
  for (const DocumentState& file : documents.files)
    names.push_back(fs::u8path(file.path).filename().u8string());
  std::sort(names.begin(), names.end());
  // broken.gpx may be repaired into a file without points or refused; either way it shows no
  // track line, and empty.gpx has no track.
  EXPECT_NE(std::find(names.begin(), names.end(), "lake.gpx"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "ridge.gpx"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "too-deep.gpx"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "empty.gpx"), names.end());
  EXPECT_NE(status().find("files could not be read"), std::string::npos) << status();
  EXPECT_NE(status().find("empty.gpx"), std::string::npos) << status();
  // The same folder again adds nothing.
  const size_t before = documents.files.size();
  engine->addFiles({(scratch.dir / "tracks").u8string()});
  engine->finishBackgroundWork();
  EXPECT_EQ(engine->state().documents.files.size(), before);
}

// The density colouring paints where the shown tracks run; switching back
// gives the picture of one colour again.
TEST_F(Engine, DensityColouringIsDrawnUnderTheSelectedTrack) {
  ScratchFolder scratch("tarnvik-many");
  engine->setTestMode(true);
  engine->setOptionForTest(ID_SHOW_MAP, false);
  const fs::path lake = scratch.copy(kMany / "lake.gpx", "lake.gpx");
  const fs::path ridge = scratch.copy(kMany / "ridge.gpx", "ridge.gpx");
  engine->loadFile(lake.u8string());
  engine->addFiles({ridge.u8string()});
  engine->finishBackgroundWork();
  const std::vector<unsigned char> plain = canvasAfterFrame();
  choose(engine->state().controls.trackColourChoice, TarnvikEngine::kDensityColouring);
  EXPECT_EQ(engine->state().options.trackColour, TarnvikEngine::kDensityColouring);
  const std::vector<unsigned char> density = canvasAfterFrame();
  EXPECT_NE(plain, density);
  EXPECT_GE(engine->state().drawing.density.highest(), 1u);
  choose(engine->state().controls.trackColourChoice, 0);
  EXPECT_EQ(canvasAfterFrame(), plain);
}

// The list as a person uses it: a press on a column's header sorts by it, a
// press on a row's box hides its track (and shows it again), a press beside
// the box selects the track.
TEST_F(Engine, TheTrackListAnswersPressesOnItsHeaderAndBoxes) {
  ScratchFolder scratch("tarnvik-many");
  engine->setTestMode(true);
  const fs::path lake = scratch.copy(kMany / "lake.gpx", "lake.gpx");
  const fs::path ridge = scratch.copy(kMany / "ridge.gpx", "ridge.gpx");
  engine->loadFile(lake.u8string());
  engine->addFiles({ridge.u8string()});
  engine->finishBackgroundWork();
  frames(2);
  GuiTreeListCtrl* list = engine->state().controls.trackList;
  ASSERT_NE(list, nullptr);
  auto press = [&](int x, int y) {
    ASSERT_TRUE(pointerAt(x, y));
    mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y);
    mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y);
    pump();  // the list's command
    frames();
  };
  // The header's columns: box 44, track 110, date 78, distance 64 pixels.
  const int headerY = list->mY + 4;
  press(list->mX + 44 + 110 + 78 + 20, headerY);
  EXPECT_EQ(engine->state().documents.listOrder, TrackListOrder::Distance);
  EXPECT_EQ(engine->state().documents.listRows[0].name, "Ridge walk");
  press(list->mX + 44 + 20, headerY);
  EXPECT_EQ(engine->state().documents.listOrder, TrackListOrder::Name);
  EXPECT_EQ(engine->state().documents.listRows[0].name, "Lake loop");

  // By distance again: the ridge is the first track row, well above the list's
  // horizontal scroll bar.
  press(list->mX + 44 + 110 + 78 + 20, headerY);
  // The window y of the row that shows `name` (rows wholly above the scroll bar).
  auto rowY = [&](const std::string& name) {
    for (int y = list->mY + list->mRowHeight; y < list->mY + list->mH - 2 * list->mRowHeight; ++y) {
      const int item = list->getItemIndexAtRow(list->hitTestRow(list->mX + 60, y));
      if (item >= 0 && list->mItems[static_cast<size_t>(item)].cells[1] == name)
        return y + list->mRowHeight / 2;
    }
    return -1;
  };
  const int ridgeY = rowY("Ridge walk");
  ASSERT_GT(ridgeY, 0);
  const int boxX = list->mX + 4 + 16 + GuiTreeListCtrl::kMarkSize / 2;
  press(boxX, ridgeY);
  EXPECT_FALSE(engine->state().documents.files[1].shown[0]);
  EXPECT_EQ(engine->state().documents.selected, 0);  // the box selects nothing
  press(boxX, rowY("Ridge walk"));
  EXPECT_TRUE(engine->state().documents.files[1].shown[0]);
  press(list->mX + 80, rowY("Ridge walk"));
  EXPECT_EQ(engine->state().documents.selected, 1);
  EXPECT_EQ(track()->getTrackName(), "Ridge walk");
}

// A pan copies the layer of the other tracks shifted: the ridge's line (in its
// palette brown) moves by the pan exactly, and the layer is not drawn again.
TEST_F(Engine, APannedLayerOfTheOtherTracksMovesWithThePan) {
  ScratchFolder scratch("tarnvik-many");
  engine->setTestMode(true);
  engine->setOptionForTest(ID_SHOW_MAP, false);
  const fs::path lake = scratch.copy(kMany / "lake.gpx", "lake.gpx");
  const fs::path ridge = scratch.copy(kMany / "ridge.gpx", "ridge.gpx");
  engine->loadFile(lake.u8string());
  engine->addFiles({ridge.u8string()});
  engine->finishBackgroundWork();

  // The centre of the canvas pixels of about the ridge's colour (140, 69, 18).
  auto ridgeCentre = [&](double& cx, double& cy) {
    frames();
    cairo_surface_t* surface = engine->state().controls.canvas->mSurface;
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const PixelRgba p = unpremultiplied(surfacePixel(surface, x, y));
        if (std::abs(p.r - 140 / 255.0) < 0.03 && std::abs(p.g - 69 / 255.0) < 0.03 &&
            std::abs(p.b - 18 / 255.0) < 0.03) {
          sx += x;
          sy += y;
          ++n;
        }
      }
    cx = n ? sx / n : -1;
    cy = n ? sy / n : -1;
    return n;
  };
  double x0, y0, x1, y1;
  const int before = ridgeCentre(x0, y0);
  ASSERT_GT(before, 3);
  const cairo_surface_t* layer = engine->state().drawing.beside.surface;
  engine->panBy(37, -23);
  const int after = ridgeCentre(x1, y1);
  EXPECT_EQ(engine->state().drawing.beside.surface, layer);  // copied, not drawn again
  EXPECT_EQ(after, before);
  EXPECT_NEAR(x1 - x0, 37, 0.01);
  EXPECT_NEAR(y1 - y0, -23, 0.01);
}
