// SPDX-License-Identifier: GPL-3.0-or-later
// A window with the toolkit's text controls, for a test that drives it under an X server as a
// person would: a name field, a 48-pixel angle field as the viewer has them, a password field, a
// word-wrapping notes editor and a read-only log with both scroll bars.
// On standard output:
//   widget <name> <x> <y> <w> <h>      once per control at start, then "ready"
//   change <name> <text>                whenever a control's text changed (line breaks as \n)
//   final <name> <text>                 for every control when the program ends
// The program ends on Escape, on SDL_QUIT (window close, SIGTERM) or after --quit-after MS.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>

#include "../DemoFrameLog.h"
#include "GuiDefaultFontData.h"
#include "GuiEngine.h"
#include "GuiLabel.h"
#include "GuiTextCtrl.h"
#include "GuiWindow.h"

namespace {

constexpr SDL_Color kPanel{212, 208, 200, 255};
constexpr SDL_Color kWhite{255, 255, 255, 255};

// One line of output per text: line breaks, tabs and backslashes escaped.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

class DemoEngine : public GuiEngine {
 public:
  void onFrame(AppWindow* window) override {
    window->main_window->update(SDL_GetTicks());
    window->main_window->render(window->renderer);
    SDL_RenderPresent(window->renderer);
    logPresentedFrame(window);
    if (mDeadline != 0 && SDL_TICKS_PASSED(SDL_GetTicks(), mDeadline)) shutdown();
  }
  void onEvent(AppWindow* window, GuiEvent& event) override {
    if (event.type != GE_RawSDL || event.raw == nullptr) return;
    const SDL_Event& e = *event.raw;
    if (e.type == SDL_QUIT || (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE)) {
      shutdown();
      return;
    }
    // The caret blinks only while one of our windows has the keyboard focus.
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
      mWindowFocused = true;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
      mWindowFocused = false;
    if (window && window->main_window) window->main_window->handleEvent(event);
  }
  Uint32 mDeadline = 0;  // ticks at which the demo ends by itself, 0 for never
};

struct Field {
  const char* name;
  const char* label;
  int x, y, w, h;
  unsigned flags;
  const char* text;
};

}  // namespace

int main(int argc, char** argv) {
  Uint32 quitAfter = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--quit-after") == 0)
      quitAfter = static_cast<Uint32>(std::strtoul(argv[i + 1], nullptr, 10));
  }
  GuiUseEmbeddedDefaultFont();
  DemoEngine engine;
  AppWindow* window = engine.createAppWindow(&engine, "Text demo", SDL_WINDOWPOS_CENTERED,
                                             SDL_WINDOWPOS_CENTERED, 620, 460, SDL_WINDOW_SHOWN,
                                             kPanel);
  if (window == nullptr || GuiDefaultFace == nullptr || GuiDefaultFont == nullptr) {
    std::fprintf(stderr, "text demo: no window or no font\n");
    return 1;
  }
  MainAppWindow = window;
  GuiWindow* root = window->main_window;

  std::string log;
  for (int i = 1; i <= 40; ++i)
    log += "[" + std::to_string(i) + "] track point read, elevation " + std::to_string(400 + i) +
           " m, a line longer than the log is wide\n";
  const std::vector<Field> fields = {
      {"name", "Name", 100, 20, 300, 24, GUI_TEXTCTRL_NONE, ""},
      {"angle", "Angle", 100, 60, 48, 24, GUI_TEXTCTRL_NONE, "45.0"},
      {"password", "Password", 100, 100, 200, 24, GUI_TEXTCTRL_PASSWORD, ""},
      {"notes", "Notes", 100, 140, 420, 120, GUI_TEXTCTRL_MULTILINE | GUI_TEXTCTRL_WORDWRAP,
       "Tarnvik reads GPX tracks. Wrapped lines break at spaces; a word "
       "longerthanthewholelineofthiseditorisbrokenwhereitpassestheedge.\n\nSecond paragraph."},
      {"log", "Log", 100, 280, 420, 150, GUI_TEXTCTRL_MULTILINE | GUI_TEXTCTRL_READONLY,
       log.c_str()},
  };
  for (const Field& f : fields) {
    root->addChild(new GuiLabel(nullptr, -1, 10, f.y, 85, 24, kPanel, f.label, GuiDefaultFont,
                                GUI_LABEL_LEFT));
    auto* c = root->addChild(new GuiTextCtrl(nullptr, -1, f.x, f.y, f.w, f.h, kWhite,
                                             GuiDefaultFace, f.flags));
    c->mName = f.name;
    c->setText(f.text);
    const std::string name = f.name;
    c->mOnChange = [c, name] {
      std::printf("change %s %s\n", name.c_str(), escaped(c->mText).c_str());
      std::fflush(stdout);
    };
    std::printf("widget %s %d %d %d %d\n", f.name, c->mX, c->mY, c->mW, c->mH);
  }
  if (quitAfter != 0) engine.mDeadline = SDL_GetTicks() + quitAfter;
  std::printf("ready\n");
  std::fflush(stdout);
  engine.run();
  for (const Field& f : fields) {
    std::string text;
    if (GuiObject* c = root->findByName(f.name)) c->getValueText(text);
    std::printf("final %s %s\n", f.name, escaped(text).c_str());
  }
  std::fflush(stdout);
  return 0;
}
