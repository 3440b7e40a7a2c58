// SPDX-License-Identifier: GPL-3.0-or-later
// gui-file-dialog-demo: a main window with an "Open GPX" button that opens the toolkit's open
// dialog as the viewer does (modal, centred, 560 x 460, filter .gpx) and shows the chosen path.
// It prints what happens, one line each, so that a test can drive it with xdotool:
//   widget open X Y W H      the main window's button, at start
//   ready                    after the first frame was presented
//   dialog opened            the dialog's window exists and is modal
//   list X Y W H ROWHEIGHT   the dialog's file list (dialog window coordinates)
//   dir PATH                 the directory shown, whenever it changes; then the rows:
//   row I TEXT
//   filename TEXT            the name field, whenever it changes
//   warning TEXT             the warning line, whenever it changes
//   closed accepted=0|1 path=PATH   the dialog closed
//   bye                      the loop ended
// Escape in the main window ends the program; so does --quit-after MS.
//   gui-file-dialog-demo --start DIR [--quit-after MS]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../DemoFrameLog.h"
#include "GuiButton.h"
#include "GuiDefaultFontData.h"
#include "GuiEngine.h"
#include "GuiLabel.h"
#include "GuiListCtrl.h"
#include "GuiOpenFileDialog.h"
#include "GuiWindow.h"

namespace {

constexpr SDL_Color kWindowGrey{200, 200, 200, 255};
constexpr int kOpenId = 100;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class DemoEngine : public GuiEngine {
 public:
  void onEvent(AppWindow* window, GuiEvent& event) override {
    if (event.type == GE_Command) {
      handleCommand(window, event);
      return;
    }
    if (!event.raw || !window || !window->main_window) return;
    // The engine hands the end of the session (SIGTERM, logout) to a window like any other
    // window-less event.
    if (event.raw->type == SDL_QUIT) {
      shutdown();
      return;
    }
    if (window == MainAppWindow && !mModalWindow && event.raw->type == SDL_KEYDOWN &&
        event.raw->key.keysym.sym == SDLK_ESCAPE) {
      shutdown();
      return;
    }
    window->main_window->handleEvent(event);
  }

  void onFrame(AppWindow* window) override {
    if (!window->main_window) return;
    if (quitAfter != 0 && SDL_GetTicks() - GuiGlobalStartTime > quitAfter) shutdown();
    if (dialog && window->main_window == dialog) reportDialog();
    window->main_window->update(SDL_GetTicks());
    window->main_window->render(window->renderer);
    SDL_RenderPresent(window->renderer);
    logPresentedFrame(window);
    if (!announced && window == MainAppWindow) {
      announced = true;
      say("ready");
    }
  }

  GuiLabel* status = nullptr;
  std::string startDir;
  Uint32 quitAfter = 0;  // ms after the loop started; 0: never

 private:
  void handleCommand(AppWindow* window, GuiEvent& event) {
    if (event.cmd.cmd_id == GUI_CMD_MODAL_CLOSED) {
      if (auto* closing = dynamic_cast<GuiFileDialog*>(event.cmd.source)) {
        const bool accepted = closing->wasAccepted();
        const std::string path = closing->getSelectedPath();
        say(std::string("closed accepted=") + (accepted ? "1" : "0") + " path=" + path);
        if (status) status->mText = accepted ? "Chosen: " + path : "Nothing chosen";
        if (closing == dialog) dialog = nullptr;
      }
      requestDestroy(event.window_id);
      return;
    }
    if (window && window->main_window == mModalWindow && mModalWindow) {
      auto* modal = dynamic_cast<GuiDialog*>(window->main_window);
      if (!modal) return;
      if (event.cmd.cmd_id == GUI_CMD_BUTTON && event.cmd.source_id == 1) {
        modal->onAccept();
      } else if (event.cmd.cmd_id == GUI_CMD_BUTTON && event.cmd.source_id == 0) {
        modal->onCancel();
      } else {
        modal->onCommand(event);
      }
      return;
    }
    if (event.cmd.cmd_id == GUI_CMD_BUTTON && event.cmd.source_id == kOpenId) openDialog();
  }

  void openDialog() {
    AppWindow* window = createAppDialogAs<GuiOpenFileDialog>(
        this, "Open GPX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 560, 460, startDir,
        std::vector<std::string>{".gpx"});
    if (!window) return;
    dialog = dynamic_cast<GuiOpenFileDialog*>(window->main_window);
    openModal(window->main_window);
    shownDir.clear();
    shownName.clear();
    shownWarning.clear();
    say("dialog opened");
    const GuiListCtrl* list = dialog->mFileList;
    say("list " + std::to_string(list->mX) + " " + std::to_string(list->mY) + " " +
        std::to_string(list->mW) + " " + std::to_string(list->mH) + " " +
        std::to_string(list->mRowHeight));
  }

  // Prints what changed in the dialog since the last frame.
  void reportDialog() {
    if (dialog->mCurrentDir != shownDir || dialog->mEntries.size() != shownRows) {
      shownDir = dialog->mCurrentDir;
      shownRows = dialog->mEntries.size();
      say("dir " + shownDir);
      for (size_t i = 0; i < dialog->mFileList->mItems.size(); ++i) {
        say("row " + std::to_string(i) + " " + dialog->mFileList->mItems[i].label);
      }
    }
    if (dialog->getFilenameText() != shownName) {
      shownName = dialog->getFilenameText();
      say("filename " + shownName);
    }
    if (dialog->getWarningText() != shownWarning) {
      shownWarning = dialog->getWarningText();
      say("warning " + shownWarning);
    }
  }

  GuiOpenFileDialog* dialog = nullptr;  // the open dialog, null when none
  std::string shownDir;                 // what reportDialog printed last
  size_t shownRows = 0;
  std::string shownName;
  std::string shownWarning;
  bool announced = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::string startDir;
  Uint32 quitAfter = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--start") == 0 && i + 1 < argc) {
      startDir = argv[++i];
    } else if (std::strcmp(argv[i], "--quit-after") == 0 && i + 1 < argc) {
      quitAfter = static_cast<Uint32>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      std::fprintf(stderr, "Usage: gui-file-dialog-demo --start DIR [--quit-after MS]\n");
      return 2;
    }
  }
  GuiUseEmbeddedDefaultFont();
  DemoEngine engine;
  engine.startDir = startDir;
  engine.quitAfter = quitAfter;
  AppWindow* window =
      engine.createAppWindow(&engine, "File dialog demo", SDL_WINDOWPOS_CENTERED,
                             SDL_WINDOWPOS_CENTERED, 640, 200, SDL_WINDOW_SHOWN, kWindowGrey);
  if (!window) {
    std::fprintf(stderr, "gui-file-dialog-demo: the window could not be created\n");
    return 1;
  }
  MainAppWindow = window;
  GuiWindow* root = window->main_window;
  auto* open = root->addChild(
      new GuiButton(nullptr, kOpenId, 20, 20, 140, 30, kWindowGrey, "Open GPX", GuiDefaultFont, 0));
  open->mName = "open";
  engine.status =
      root->addChild(new GuiLabel(nullptr, -1, 20, 70, 600, 24, kWindowGrey, "Nothing chosen",
                                  GuiDefaultFont, GUI_LABEL_LEFT | GUI_LABEL_ELIDE));
  say("widget open " + std::to_string(open->mX) + " " + std::to_string(open->mY) + " " +
      std::to_string(open->mW) + " " + std::to_string(open->mH));
  engine.run();
  say("bye");
  return 0;
}
