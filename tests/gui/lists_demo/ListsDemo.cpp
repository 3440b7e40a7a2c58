// SPDX-License-Identifier: GPL-3.0-or-later
// A window with the selection widgets of the toolkit, for tests that drive it under an X server
// as a person would: two combo boxes (one near the bottom edge), a list of 100,000 items that
// lies under the first combo box's drop-down, and a tree list with the viewer's columns.
// Every command is printed as one line on standard output:
//   COMMAND <name> source=<id> param=<param> value=<value text of the source>
// The program ends on SDL_QUIT (window close, SIGTERM) or after --seconds N.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>

#include "../DemoFrameLog.h"
#include "GuiComboBox.h"
#include "GuiDefaultFontData.h"
#include "GuiEngine.h"
#include "GuiListCtrl.h"
#include "GuiTreeListCtrl.h"
#include "GuiWindow.h"

namespace {

// Fills one window with combo boxes, a list and a tree list, and reports what they raise as text
// lines. main creates the window, lets build add the widgets, sets the optional deadline and then
// hands control to engine.run(). From there the engine calls back into DemoEngine: onFrame draws
// and checks the deadline, while onEvent prints commands and passes other events to the window's
// root.
constexpr SDL_Color kControl{240, 240, 240, 255};
constexpr SDL_Color kText{20, 20, 20, 255};
constexpr SDL_Color kWhite{255, 255, 255, 255};
constexpr int ID_PERSPECTIVE = 119;
constexpr int ID_TRACK_CHOICE = 102;
constexpr int ID_CURSOR_MODE = 110;
constexpr int ID_LIST = 200;
constexpr int ID_TREE = 201;

// Scans GUI_COMMANDS and returns the first match; an id that is not in the table still gives a
// printable word, so the COMMAND line keeps its shape.
const char* commandName(int id) {
  for (const GuiCommandName& c : GUI_COMMANDS) {
    if (c.id == id) return c.name;
  }
  return "unknown";
}

class DemoEngine : public GuiEngine {
 public:
  void onFrame(AppWindow* window) override {
    window->main_window->update(SDL_GetTicks());
    window->main_window->render(window->renderer);
    SDL_RenderPresent(window->renderer);
    logPresentedFrame(window);
    // SDL_TICKS_PASSED compares through a signed difference, so the test still holds when the
    // 32-bit millisecond counter wraps. It runs after the present, so the frame that meets the
    // deadline is still shown.
    if (mDeadline && SDL_TICKS_PASSED(SDL_GetTicks(), mDeadline)) shutdown();
  }
  void onEvent(AppWindow* window, GuiEvent& event) override {
    if (event.type == GE_Command) {
      // Stays empty when the command has no source, which leaves nothing after "value=".
      std::string value;
      if (event.cmd.source) event.cmd.source->getValueText(value);
      std::printf("COMMAND %s source=%d param=%ld value=%s\n", commandName(event.cmd.cmd_id),
                  event.cmd.source_id, static_cast<long>(event.cmd.param), value.c_str());
      // Standard output is block-buffered when it is a pipe; without the flush a reader would not
      // see the line until the buffer filled.
      std::fflush(stdout);
      return;
    }
    // Tested before the window is looked at, so quitting works even for an event that comes
    // without one.
    if (event.raw && event.raw->type == SDL_QUIT) {
      shutdown();
      return;
    }
    if (window && window->main_window) window->main_window->handleEvent(event);
  }
  Uint32 mDeadline = 0;  // ticks at which the demo ends by itself, 0 for never
};

void build(GuiWindow* root, TTF_Font* font) {
  auto* perspective = root->addChild(new GuiComboBox(nullptr, ID_PERSPECTIVE, 20, 20, 154, 24,
                                                     kControl, kText, font, 150));
  int id = 0;
  for (const char* label :
       {"Reset", "North-side", "East-side", "South-side", "West-side", "Custom"}) {
    perspective->addItem(id++, label);
  }
  perspective->mName = "perspective";
  perspective->setTooltip("Select a predefined map perspective");

  auto* tracks = root->addChild(new GuiComboBox(nullptr, ID_TRACK_CHOICE, 200, 20, 260, 26,
                                                kControl, kText, font, 150));
  for (int i = 0; i < 30; ++i) {
    // Ids start at 0 but labels at 1: id 0 is "Track 1" and id 29 is "Track 30". Id 3 carries the
    // non-ASCII name in place of "Track 4".
    tracks->addItem(i, i == 3 ? std::string("Höhenweg über den Grat – Süd")
                              : "Track " + std::to_string(i + 1));
  }
  tracks->addItem(30, "A track name far too long to fit into the box it is shown in");
  tracks->mName = "tracks";

  auto* list = root->addChild(new GuiListCtrl(nullptr, ID_LIST, 20, 80, 200, 300, kWhite, font));
  for (int i = 0; i < 100000; ++i) list->addItem(i, "Row " + std::to_string(i));
  list->mName = "list";

  auto* tree = root->addChild(new GuiTreeListCtrl(nullptr, ID_TREE, 240, 80, 320, 300,
                                                  SDL_Color{250, 250, 250, 255}, font));
  // The columns take 120 + 196 = 316 of the control's 320 pixels.
  tree->addColumn("Parameter", 120);
  tree->addColumn("Value", 196);
  // The value returned by addItem, not the id passed to it, is what names the parent of the rows
  // below.
  const int track = tree->addItem(-1, 1, {"Track", ""});
  tree->addItem(track, 2, {"Name", "Höhenweg"});
  tree->addItem(track, 3, {"File", "/home/user/tracks/ridge/a/b.gpx"});
  tree->addItem(track, 4, {"Points", "1,204"});
  const int whole = tree->addItem(-1, 5, {"Whole track", ""});
  tree->addItem(whole, 6, {"Distance", "12.41 km"});
  tree->addItem(whole, 7, {"Duration", "03:12:45"});
  tree->addItem(whole, 8, {"Max. height", "2,113 m"});
  const int ab = tree->addItem(-1, 9, {"Markers A/B", ""});
  tree->addItem(ab, 10, {"Distance", "3.02 km"});
  tree->addItem(ab, 11, {"Avg. speed", "4.1 km/h"});
  const int deep = tree->addItem(-1, 12, {"Deep", ""});
  int parent = deep;
  // Each new row becomes the parent of the next, giving ids 101 to 149 and a chain 50 rows deep
  // counting "Deep" itself.
  for (int depth = 1; depth < 50; ++depth) {
    parent = tree->addItem(parent, 100 + depth,
                           {"level " + std::to_string(depth), std::to_string(depth)});
  }
  tree->setExpanded(deep, false, false);
  tree->mName = "tree";

  // The box ends at 440 + 24 = 464 in a window 480 high, leaving 16 pixels beneath it.
  auto* cursor = root->addChild(new GuiComboBox(nullptr, ID_CURSOR_MODE, 580, 440, 100, 24,
                                                kControl, kText, font, 150));
  cursor->addItem(0, "Waypoint");
  cursor->addItem(1, "Free");
  cursor->mName = "cursor";
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 0;
  // Stopping one short of argc keeps argv[i + 1] a real argument, so a trailing --seconds without
  // a value is ignored, as are unknown arguments. If the option is repeated, the last one wins.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
  }
  GuiUseEmbeddedDefaultFont();
  DemoEngine engine;
  AppWindow* window = engine.createAppWindow(&engine, "Lists demo", SDL_WINDOWPOS_CENTERED,
                                             SDL_WINDOWPOS_CENTERED, 700, 480, SDL_WINDOW_SHOWN,
                                             kControl);
  if (!window || !GuiDefaultFont) {
    std::fprintf(stderr, "lists demo: no window or no font\n");
    return 1;
  }
  MainAppWindow = window;
  build(window->main_window, GuiDefaultFont);
  // Counted from here, so the time spent building the rows is not deducted: 5 seconds at tick 1200
  // gives 6200. Zero, negative or non-numeric input sets no deadline.
  if (seconds > 0) engine.mDeadline = SDL_GetTicks() + static_cast<Uint32>(seconds) * 1000u;
  // Printed once the widgets exist but before the loop starts, so it does not mean that a frame
  // has been drawn.
  std::printf("READY\n");
  std::fflush(stdout);
  engine.run();
  return 0;
}
