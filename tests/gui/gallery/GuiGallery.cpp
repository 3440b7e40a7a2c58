// SPDX-License-Identifier: GPL-3.0-or-later
// gui-gallery: one window with every simple widget of the toolkit. It prints what happens, one
// line each, so that a test can drive it with xdotool and read the outcome:
//   widget NAME X Y W H            where each widget is (window coordinates), at start
//   ready                          after the first frame was presented
//   command NAME source=ID param=P  a widget command (NAME from GUI_COMMANDS)
//   listener ID 0|1                 a toggle button or check box changed
//   selected ID|none                the radio group's selection after a change
//   field N MS TEXT                 the text field holds N code points (drawn in the frame
//                                   of wall-clock time MS, in ms since the epoch)
//   dialog opened|closed            the modal dialog (opened by the "dialog" button)
//   closed                          the loop ended
// Escape ends the program unless a drop-down is open (then it closes the list); so does
// --quit-after MS.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <unistd.h>

#include <cairo.h>

#include "../DemoFrameLog.h"
#include "GuiButton.h"
#include "GuiButtonGroup.h"
#include "GuiCairoPanel.h"
#include "GuiCheckBox.h"
#include "GuiComboBox.h"
#include "GuiDialog.h"
#include "GuiDefaultFontData.h"
#include "GuiEngine.h"
#include "GuiImageButton.h"
#include "GuiImagePanel.h"
#include "GuiLabel.h"
#include "GuiListCtrl.h"
#include "GuiTextCtrl.h"
#include "GuiTreeListCtrl.h"
#include "GuiWindow.h"

namespace {

constexpr SDL_Color kWindowGrey{200, 200, 200, 255};

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

const char* commandName(int id) {
  for (const GuiCommandName& entry : GUI_COMMANDS) {
    if (entry.id == id) return entry.name;
  }
  return "unknown";
}

// A small picture for the image panel: a sky, a hill and a sun, written as a PNG file.
std::string writePanelPicture() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 160, 100);
  cairo_t* cr = cairo_create(surface);
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 100);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.45, 0.65, 0.95);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.85, 0.92, 1.0);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  cairo_set_source_rgb(cr, 1.0, 0.85, 0.2);
  cairo_arc(cr, 120, 28, 14, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.25, 0.55, 0.25);
  cairo_move_to(cr, 0, 100);
  cairo_curve_to(cr, 40, 40, 90, 50, 160, 80);
  cairo_line_to(cr, 160, 100);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_destroy(cr);
  char path[] = "/tmp/gui-gallery-XXXXXX.png";
  const int fd = mkstemps(path, 4);
  if (fd >= 0) close(fd);
  cairo_surface_write_to_png(surface, path);
  cairo_surface_destroy(surface);
  return path;
}

// The cairo panel's drawing: a grid and a track with its start and finish.
void paintTrack(GuiCairoPanel* panel) {
  cairo_t* cr = panel->mCairo;
  if (!cr) return;
  const double w = panel->mW;
  const double h = panel->mH;
  cairo_set_source_rgb(cr, 0.97, 0.96, 0.92);
  cairo_paint(cr);
  cairo_set_line_width(cr, 1.0);
  cairo_set_source_rgb(cr, 0.82, 0.82, 0.78);
  for (double x = 0.5; x < w; x += 30) {
    cairo_move_to(cr, x, 0);
    cairo_line_to(cr, x, h);
  }
  for (double y = 0.5; y < h; y += 30) {
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, w, y);
  }
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.85, 0.1, 0.1);
  cairo_set_line_width(cr, 3.0);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (int i = 0; i <= 200; ++i) {
    const double t = i / 200.0;
    const double x = 20 + t * (w - 40);
    const double y = h / 2 + std::sin(t * 9.0) * h * 0.25 + std::cos(t * 3.0) * h * 0.1;
    if (i == 0) {
      cairo_move_to(cr, x, y);
    } else {
      cairo_line_to(cr, x, y);
    }
  }
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.1, 0.6, 0.1);
  cairo_arc(cr, 20, h / 2 + h * 0.1, 6, 0, 2 * M_PI);
  cairo_fill(cr);
  panel->contentChanged();
}

// Wall-clock milliseconds, comparable with the time a test script reads with date.
long long wallMs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

constexpr int kDialogButtonId = 71;

class GalleryEngine : public GuiEngine {
 public:
  void onEvent(AppWindow* window, GuiEvent& event) override {
    if (event.type == GE_Command && event.cmd.cmd_id == GUI_CMD_MODAL_CLOSED) {
      say("dialog closed");
      requestDestroy(event.window_id);
      return;
    }
    if (event.type == GE_Command && window && window->main_window == mModalWindow &&
        mModalWindow) {
      // The dialog's only button closes it.
      static_cast<GuiDialog*>(window->main_window)->onAccept();
      return;
    }
    if (event.type == GE_Command && event.cmd.cmd_id == GUI_CMD_BUTTON &&
        event.cmd.source_id == kDialogButtonId) {
      openDialog();
      return;
    }
    if (event.type == GE_Command) {
      say(std::string("command ") + commandName(event.cmd.cmd_id) +
          " source=" + std::to_string(event.cmd.source_id) +
          " param=" + std::to_string(static_cast<long long>(event.cmd.param)));
      if (status) {
        status->mText = std::string("Last command: ") + commandName(event.cmd.cmd_id) + " from " +
                        std::to_string(event.cmd.source_id);
      }
      return;
    }
    if (!event.raw) return;
    if (event.raw->type == SDL_QUIT) {  // SIGTERM or SIGINT from a test's cleanup
      shutdown();
      return;
    }
    // Escape ends the gallery, but with a drop-down open it is the list's (it closes it).
    if (event.raw->type == SDL_KEYDOWN && event.raw->key.keysym.sym == SDLK_ESCAPE &&
        window == MainAppWindow && window->main_window && !window->main_window->hasOpenPopup()) {
      shutdown();
      return;
    }
    if (window && window->main_window) window->main_window->handleEvent(event);
  }

  void onFrame(AppWindow* window) override {
    if (!window->main_window) return;
    if (quitAfter != 0 && SDL_GetTicks() - GuiGlobalStartTime > quitAfter) shutdown();
    window->main_window->update(SDL_GetTicks());
    window->main_window->render(window->renderer);
    SDL_RenderPresent(window->renderer);
    logPresentedFrame(window);
    if (field && window == MainAppWindow && field->mText != shownText) {
      shownText = field->mText;
      say("field " + std::to_string(field->mChars.size()) + " " + std::to_string(wallMs()) +
          " " + shownText);
    }
    if (!announced) {
      announced = true;
      say("ready");
    }
  }

  // A small modal dialog over the gallery with one button that closes it.
  void openDialog() {
    if (mModalWindow) return;
    AppWindow* dialog = createAppDialog(this, "Gallery dialog", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, 260, 120, SDL_WINDOW_SHOWN,
                                        kWindowGrey);
    if (!dialog) return;
    dialog->main_window->addChild(new GuiLabel(nullptr, -1, 10, 15, 240, 24, kWindowGrey,
                                               "A modal dialog", GuiDefaultFont, 0));
    auto* ok = dialog->main_window->addChild(
        new GuiButton(nullptr, 1, 80, 70, 100, 30, kWindowGrey, "Close", GuiDefaultFont, 0));
    ok->mName = "dialog-close";
    openModal(dialog->main_window);
    say("dialog opened");
  }

  GuiLabel* status = nullptr;
  GuiTextCtrl* field = nullptr;
  std::string shownText;
  Uint32 quitAfter = 0;  // ms after the loop started; 0: never
  bool announced = false;
};

}  // namespace

int main(int argc, char** argv) {
  Uint32 quitAfter = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quit-after") == 0 && i + 1 < argc) {
      quitAfter = static_cast<Uint32>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      std::fprintf(stderr, "Usage: gui-gallery [--quit-after MS]\n");
      return 2;
    }
  }

  // The toolkit's debug records (the "BUTTON DOWN" trace) are lines of the gallery's output.
  SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_DEBUG);
  SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char* message) { say(message); },
                           nullptr);
  GuiUseEmbeddedDefaultFont();
  GalleryEngine engine;
  engine.quitAfter = quitAfter;
  AppWindow* window = engine.createAppWindow(&engine, "Toolkit gallery", SDL_WINDOWPOS_CENTERED,
                                             SDL_WINDOWPOS_CENTERED, 720, 680, SDL_WINDOW_SHOWN,
                                             kWindowGrey);
  if (!window) {
    std::fprintf(stderr, "gui-gallery: the window could not be created\n");
    return 1;
  }
  MainAppWindow = window;
  GuiWindow* root = window->main_window;
  SDL_Renderer* renderer = window->renderer;
  TTF_Font* font = GuiDefaultFont;

  std::vector<std::pair<std::string, GuiObject*>> named;
  auto add = [&](const char* name, auto* widget) {
    root->addChild(widget);
    widget->mName = name;
    named.emplace_back(name, widget);
    return widget;
  };
  auto report = [](GuiButton* button) {
    button->mListeners.push_back([](GuiButton* b, bool pressed) {
      say("listener " + std::to_string(b->mId) + (pressed ? " 1" : " 0"));
    });
  };

  // Buttons: push, toggle, repeat.
  auto* push =
      add("push", new GuiButton(nullptr, 1, 20, 20, 110, 30, kWindowGrey, "Push", font, 0));
  push->setTooltip("Raises a command on release");
  auto* toggle = add("toggle", new GuiButton(nullptr, 2, 140, 20, 110, 30, kWindowGrey, "Toggle",
                                             font, GUI_BUTTON_TOGGLE));
  report(toggle);
  add("repeat",
      new GuiButton(nullptr, 3, 260, 20, 110, 30, kWindowGrey, "Repeat", font, GUI_BUTTON_REPEAT));

  // A radio group of toggle buttons.
  GuiButtonGroup group;
  const char* radioNames[] = {"height", "speed", "both"};
  const char* radioLabels[] = {"Height", "Speed", "Both"};
  for (int i = 0; i < 3; ++i) {
    auto* member =
        add(radioNames[i], new GuiButton(nullptr, 11 + i, 20 + 120 * i, 70, 110, 30, kWindowGrey,
                                         radioLabels[i], font, GUI_BUTTON_TOGGLE));
    group.add(member);
    member->mListeners.push_back([&group](GuiButton*, bool) {
      GuiButton* selected = group.getSelected();
      say(std::string("selected ") + (selected ? std::to_string(selected->mId) : "none"));
    });
  }
  group.mButtons[0]->mPressed = true;

  // Check boxes.
  auto* map =
      add("map", new GuiCheckBox(nullptr, 21, 20, 125, 150, 20, kWindowGrey, "Show map", font, 0));
  map->mPressed = true;
  report(map);
  auto* waypoints = add("waypoints", new GuiCheckBox(nullptr, 22, 190, 125, 150, 20, kWindowGrey,
                                                     "Waypoints", font, 0));
  report(waypoints);

  // Labels: left-aligned, centred and eliding.
  add("left", new GuiLabel(nullptr, -1, 20, 160, 350, 24, kWindowGrey, "Left-aligned label", font,
                           GUI_LABEL_LEFT));
  add("centred",
      new GuiLabel(nullptr, -1, 20, 188, 350, 24, kWindowGrey, "Centred label", font, 0));
  add("elided", new GuiLabel(nullptr, -1, 20, 216, 350, 24, kWindowGrey,
                             "/home/walker/tracks/2023/summer/alps/long-tour-over-the-pass.gpx",
                             font, GUI_LABEL_LEFT | GUI_LABEL_ELIDE));

  // Image buttons with the default picture and with a picture that failed to load; an image
  // panel with a picture.
  add("image", new GuiImageButton(nullptr, 31, 20, 256, 56, 56, kWindowGrey, renderer, 0));
  auto* missing =
      add("nopicture", new GuiImageButton(nullptr, 32, 90, 256, 56, 56, kWindowGrey, renderer, 0));
  missing->loadPNG(renderer, "/nonexistent/picture.png");
  auto* panel = add("panel", new GuiImagePanel(nullptr, 41, 160, 256, 120, 80, kWindowGrey));
  const std::string picture = writePanelPicture();
  panel->loadPNG(renderer, picture);
  std::remove(picture.c_str());

  // A cairo panel with a drawing.
  auto* canvas =
      add("canvas", new GuiCairoPanel(nullptr, 51, 400, 20, 300, 320, kWindowGrey, renderer));
  canvas->mUploadOnlyWhenChanged = true;
  paintTrack(canvas);

  // Selection widgets below the status line: a combo box whose drop-down opens over the list,
  // and a tree list with the viewer's two columns.
  auto* choice = add("combo", new GuiComboBox(nullptr, 61, 20, 440, 200, 24,
                                              SDL_Color{240, 240, 240, 255},
                                              SDL_Color{20, 20, 20, 255}, font, 150));
  for (const char* label : {"Height", "Speed", "Height + km/h", "Höhe über Meer"}) {
    choice->addItem(static_cast<int>(choice->mItems.size()), label);
  }
  auto* rows = add("list", new GuiListCtrl(nullptr, 62, 20, 476, 200, 144,
                                           SDL_Color{255, 255, 255, 255}, font));
  for (int i = 1; i <= 500; ++i) rows->addItem(i, "Waypoint " + std::to_string(i));
  auto* info = add("tree", new GuiTreeListCtrl(nullptr, 63, 240, 440, 460, 180,
                                               SDL_Color{250, 250, 250, 255}, font));
  info->addColumn("Parameter", 150);
  info->addColumn("Value", 290);
  const int section = info->addItem(-1, 1, {"Whole track", ""});
  info->addItem(section, 2, {"Distance", "12.41 km"});
  info->addItem(section, 3, {"Duration", "03:12:45"});
  info->addItem(section, 4, {"Max. speed", "14.2 km/h"});
  const int marks = info->addItem(-1, 5, {"Markers A/B", ""});
  info->addItem(marks, 6, {"Distance", "3.02 km"});
  info->addItem(marks, 7, {"Average speed", "4.1 km/h"});

  // A text field and the button of the modal dialog, above the status line.
  engine.field = add("field", new GuiTextCtrl(nullptr, 65, 20, 350, 240, 26,
                                              SDL_Color{255, 255, 255, 255}, GuiDefaultFace,
                                              GUI_TEXTCTRL_NONE));
  add("dialog", new GuiButton(nullptr, kDialogButtonId, 270, 350, 100, 26, kWindowGrey, "Dialog",
                              font, 0));
  // The bottom row: a combo box at the window's lower edge, whose list must open upwards, and
  // names in Greek and Cyrillic, which the default font lacks.
  auto* bottom = add("bottom", new GuiComboBox(nullptr, 64, 20, 648, 200, 24,
                                               SDL_Color{240, 240, 240, 255},
                                               SDL_Color{20, 20, 20, 255}, font, 200));
  for (const char* label :
       {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
        "Oslo", "Bergen", "Troms\xC3\xB8", "Kiruna", "Lule\xC3\xA5", "Ume\xC3\xA5", "Turku",
        "Tampere"}) {
    bottom->addItem(static_cast<int>(bottom->mItems.size()), label);
  }
  add("intl", new GuiLabel(nullptr, -1, 240, 648, 460, 24, kWindowGrey,
                           "Track: \xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xE2\x80\x93 "
                           "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xE2\x80\x93 "
                           "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",
                           font, GUI_LABEL_LEFT));
  // Arabic and Hebrew run right to left, Arabic letters join, Devanagari and Thai combine.
  add("scripts",
      new GuiLabel(nullptr, -1, 380, 352, 320, 24, kWindowGrey,
                   "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84"
                   "\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85 | \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D "
                   "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D | \xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8"
                   "\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 | \xE0\xB8\xAA\xE0\xB8\xA7"
                   "\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5",
                   font, GUI_LABEL_LEFT));
  engine.status = add("status", new GuiLabel(nullptr, -1, 20, 400, 680, 24, kWindowGrey,
                                             "Last command: none", font, GUI_LABEL_LEFT));

  for (const auto& entry : named) {
    const GuiObject* w = entry.second;
    say("widget " + entry.first + " " + std::to_string(w->mX) + " " + std::to_string(w->mY) + " " +
        std::to_string(w->mW) + " " + std::to_string(w->mH));
  }
  engine.run();
  say("closed");
  return 0;
}
