// The frame handler and the routing of events: widget commands, keys, the
// mouse on the canvas and the graph, and the modal file dialogs.
#include "app/TarnvikEngine.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>

#include "GuiCairoPanel.h"
#include "GuiComboBox.h"
#include "GuiDialog.h"
#include "GuiFileDialog.h"
#include "GuiWindow.h"
#include "gpx/Track.h"
#include "view/ViewLogic.h"

namespace {

constexpr Uint16 kCtrl = KMOD_CTRL;                           // either Ctrl key
constexpr Uint16 kNotPlain = KMOD_CTRL | KMOD_ALT | KMOD_GUI; // Shift is allowed
constexpr double kPanStep = 50;  // pixels per arrow key

}  // namespace

void TarnvikEngine::onFrame(AppWindow* aw) {
  if (!aw || !aw->main_window) return;
  const Uint32 now = SDL_GetTicks();
  if (aw == mWindow && mTestmode &&
      static_cast<double>(static_cast<Uint32>(now - mTestChecked)) >= 400.0 / mTestSpeed) {
    mTestChecked = now;
    runTestStep(aw);
  }
  presentFrame(aw);
  if (mExitAfterFirstFrame && aw == mWindow) {
    mExitAfterFirstFrame = false;
    SDL_Log("First frame presented %.1f ms after start", millisecondsSinceStart());
    shutdown();
  }
}

bool TarnvikEngine::pointOverCanvas(int x, int y) const {
  return mCanvas && mCanvas->containsPoint(x, y);
}

bool TarnvikEngine::pointOverStatistics(int x, int y) const {
  return mStatCanvas && mStatCanvas->containsPoint(x, y);
}

bool TarnvikEngine::mouseOverCanvas() const {
  int x = 0;
  int y = 0;
  SDL_GetMouseState(&x, &y);
  return pointOverCanvas(x, y);
}

bool TarnvikEngine::mouseOverStatistics() const {
  int x = 0;
  int y = 0;
  SDL_GetMouseState(&x, &y);
  return pointOverStatistics(x, y);
}

void TarnvikEngine::onEvent(AppWindow* aw, GuiEvent& event) {
  if (!aw) return;
  const SDL_Event* raw = event.type == GE_RawSDL ? event.raw : nullptr;

  // 1. Focus of the application's windows
  if (raw && raw->type == SDL_WINDOWEVENT) {
    if (raw->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) mWindowFocused = true;
    if (raw->window.event == SDL_WINDOWEVENT_FOCUS_LOST) mWindowFocused = false;
  }

  if (event.type == GE_Command) {
    const int cmd = event.cmd.cmd_id;
    const int id = event.cmd.source_id;
    // 2. A file dialog closed
    if (cmd == GUI_CMD_MODAL_CLOSED) {
      if (auto* dialog = dynamic_cast<GuiFileDialog*>(event.cmd.source)) {
        if (dialog->wasAccepted()) {
          const std::string path = dialog->getSelectedPath();
          if (mOpeningMap) {
            loadMap(path);
          } else {
            loadFile(path);
          }
        }
      }
      mOpeningMap = false;
      requestDestroy(event.window_id);
      return;
    }
    // 3. Commands of the modal dialog's window
    if (mModalWindow && aw->main_window == mModalWindow) {
      auto* dialog = dynamic_cast<GuiDialog*>(aw->main_window);
      if (!dialog) return;
      if (cmd == GUI_CMD_BUTTON && id == 1) {
        dialog->onAccept();
      } else if (cmd == GUI_CMD_BUTTON && id == 0) {
        dialog->onCancel();
      } else {
        dialog->onCommand(event);
      }
      return;
    }
    // 4. Commands of the main window
    if (cmd == GUI_CMD_COMBOBOX_CHANGED) {
      switch (id) {
        case ID_TRACK_CHOICE:
          if (mTrackChoice) selectTrack(mTrackChoice->getSelectedIndex());
          break;
        case ID_STAT_CHOICE:
          if (mStatChoice) mStatisticMode = std::max(0, mStatChoice->getSelectedIndex());
          break;
        case ID_PERSPECTIVE:
          if (mPerspective) applyPerspective(mPerspective->getSelectedIndex());
          break;
        case ID_CURSOR_MODE:
          if (mCursorMode) setFreeCursorMode(mCursorMode->getSelectedIndex() == 1);
          break;
        default: break;
      }
    } else if (cmd == GUI_CMD_BUTTON) {
      switch (id) {
        case ID_OPEN: openFileDialog(); break;
        case ID_PREVIOUS_TRACK: selectTrack(mSelectedTrack - 1); break;
        case ID_NEXT_TRACK: selectTrack(mSelectedTrack + 1); break;
        case ID_ZOOM_IN: zoomBy(1.25); break;
        case ID_ZOOM_OUT: zoomBy(0.8); break;
        case ID_RESET_VIEW: resetView(); break;
        case ID_CURSOR_PREVIOUS: moveCursor(-1); break;
        case ID_CURSOR_NEXT: moveCursor(1); break;
        case ID_CURSOR_HOME: setCursor(0); break;
        case ID_CURSOR_END: setCursor(lastWaypoint()); break;
        case ID_CENTER_VIEW: centerOnCursor(); break;
        case ID_SET_MARK_A: setMark(true); break;
        case ID_SET_MARK_B: setMark(false); break;
        case ID_ROTATE_X_LEFT: rotateAngle(mAngleX, -5); break;
        case ID_ROTATE_X_RIGHT: rotateAngle(mAngleX, 5); break;
        case ID_ROTATE_Y_LEFT: rotateAngle(mAngleY, -5); break;
        case ID_ROTATE_Y_RIGHT: rotateAngle(mAngleY, 5); break;
        case ID_ROTATE_Z_LEFT: rotateAngle(mAngleZ, -5); break;
        case ID_ROTATE_Z_RIGHT: rotateAngle(mAngleZ, 5); break;
        case ID_OPEN_MAP: openMapDialog(); break;
        case ID_MAXIMIZE_WINDOW: toggleMaximized(); break;
        default: break;
      }
    }
    return;
  }

  if (!raw) return;

  // A renderer that lost its textures: the canvases upload their pixels again.
  if (raw->type == SDL_RENDER_TARGETS_RESET || raw->type == SDL_RENDER_DEVICE_RESET) {
    if (mCanvas) mCanvas->contentChanged();
    if (mStatCanvas) mStatCanvas->contentChanged();
  }

  // SDL turns SIGINT and SIGTERM (Ctrl+C in the terminal, the session ending)
  // into SDL_QUIT: end the loop as closing the window does.
  if (raw->type == SDL_QUIT) {
    shutdown();
    return;
  }

  if (raw->type == SDL_KEYDOWN) {
    // An open drop-down takes every key (Escape closes it) before any shortcut.
    if (aw->main_window->hasOpenPopup()) return aw->main_window->handleEvent(event);
    // 5. An angle field has the focus: Enter applies, every other key edits.
    if (angleInputFocused()) {
      const SDL_Keycode key = raw->key.keysym.sym;
      if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        applyAngleInputs();
      } else {
        aw->main_window->handleEvent(event);
      }
      return;
    }
    // Keys of another window (a file dialog: its name field, its list) are
    // that window's, not shortcuts of the view behind it.
    if (aw != mWindow) {
      aw->main_window->handleEvent(event);
      return;
    }
    // 6. Shortcuts
    const SDL_Keycode key = raw->key.keysym.sym;
    const Uint16 mod = raw->key.keysym.mod;
    const bool ctrl = (mod & kCtrl) != 0;
    const bool plain = (mod & kNotPlain) == 0;
    const int step = ctrl ? 10 : 1;
    bool handled = true;
    if (key == SDLK_o && ctrl) {
      openFileDialog();
    } else if (key == SDLK_PLUS || key == SDLK_KP_PLUS || key == SDLK_EQUALS) {
      // "=" too: where "+" is Shift and that key (US and UK layouts), SDL
      // reports the key's own symbol.
      zoomBy(1.25);
    } else if (key == SDLK_MINUS || key == SDLK_KP_MINUS) {
      zoomBy(0.8);
    } else if (key == SDLK_PAGEUP) {
      moveCursor(step);
    } else if (key == SDLK_PAGEDOWN) {
      moveCursor(-step);
    } else if (key == SDLK_HOME) {
      setCursor(0);
    } else if (key == SDLK_END) {
      setCursor(lastWaypoint());
    } else if (key == SDLK_ESCAPE) {
      resetView();
    } else if (key == SDLK_F11) {
      toggleMaximized();
    } else if (key == SDLK_a && plain) {
      setMark(true);
    } else if (key == SDLK_b && plain) {
      setMark(false);
    } else if (key == SDLK_w && plain) {
      toggleOption(mShowWaypoints, mShowWaypointsEnabled);
    } else if (key == SDLK_h && plain) {
      toggleOption(mShowHeight, mShowHeightEnabled);
    } else if (key == SDLK_d && plain) {
      toggleOption(mShowDirect, mShowDirectEnabled);
    } else if (key == SDLK_m && plain) {
      toggleOption(mShowMap, mShowMapEnabled);
    } else if (key == SDLK_c && plain) {
      toggleOption(mCenterCursor, mCenterCursorEnabled);
    } else if (key == SDLK_f && plain) {
      toggleOption(mFollowDirection, mFollowDirectionEnabled);
    } else if (key == SDLK_LEFT) {
      mPanX -= kPanStep;
    } else if (key == SDLK_RIGHT) {
      mPanX += kPanStep;
    } else if (key == SDLK_UP) {
      mPanY -= kPanStep;
    } else if (key == SDLK_DOWN) {
      mPanY += kPanStep;
    } else {
      handled = false;
    }
    if (handled) return;
  }

  // The canvas and the graph belong to the main window: mouse events of a
  // dialog window lying over them are the dialog's.
  const bool mainWindow = aw == mWindow;

  // An open drop-down (the track list reaches over the canvas) takes the
  // presses and the wheel until it closes: a press on an item chooses it, one
  // elsewhere closes the list, as in every other place of the window.
  if (mainWindow && !aw->main_window->mPopups.empty() &&
      (raw->type == SDL_MOUSEBUTTONDOWN || raw->type == SDL_MOUSEWHEEL)) {
    aw->main_window->handleEvent(event);
    return;
  }

  // 7. Wheel over the canvas
  if (raw->type == SDL_MOUSEWHEEL && mainWindow && mouseOverCanvas()) {
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    const double factor = raw->wheel.y > 0 ? 1.5 : 2.0 / 3.0;
    if (mCenterCursorEnabled) {
      zoomBy(factor);
      centerOnCursor();
    } else {
      zoomAt(factor, x - mCanvas->mX, y - mCanvas->mY);
    }
    return;
  }

  if (raw->type == SDL_MOUSEBUTTONDOWN && mainWindow) {
    const int x = raw->button.x;
    const int y = raw->button.y;
    // A press on the canvas or the graph gives the keys back to the view: an
    // angle field typed into before would otherwise keep every shortcut.
    if (pointOverCanvas(x, y) || pointOverStatistics(x, y)) aw->main_window->setFocus(nullptr);
    // 8. Any button on the canvas
    if (pointOverCanvas(x, y)) {
      if (raw->button.button == SDL_BUTTON_LEFT) {
        if (mFreeCursorMode) {
          setFreeCursorPosition(x, y);
        } else {
          selectNearestWaypoint(x, y);
        }
      } else if (raw->button.button == SDL_BUTTON_MIDDLE) {
        centerOnCursor();
      } else if (raw->button.button == SDL_BUTTON_RIGHT) {
        mDragging = true;
        mDragX = x;
        mDragY = y;
      }
      return;
    }
    // 9. Left button on the graph
    if (raw->button.button == SDL_BUTTON_LEFT && pointOverStatistics(x, y)) {
      Track* track = currentTrack();
      if (track && track->getWayPointCount() > 0) {
        setCursor(ViewLogic::statisticsPointIndex(track->getWayPointCount(), x - mStatCanvas->mX,
                                                  mStatCanvas->mW));
      }
      return;
    }
  }

  // 10. A right button release anywhere ends a drag.
  if (raw->type == SDL_MOUSEBUTTONUP && raw->button.button == SDL_BUTTON_RIGHT) mDragging = false;

  // 11. Dragging pans.
  if (raw->type == SDL_MOUSEMOTION && mDragging && mainWindow) {
    mPanX += raw->motion.x - mDragX;
    mPanY += raw->motion.y - mDragY;
    mDragX = raw->motion.x;
    mDragY = raw->motion.y;
    return;
  }

  // 12. Everything else goes to the window's widgets.
  aw->main_window->handleEvent(event);
}

void TarnvikEngine::presentFrame(AppWindow* aw) {
  if (aw == mWindow) {
    layout(aw);
    drawTrack();
  }
  // Other windows (the file dialogs) only draw their own widgets.
  aw->main_window->update(SDL_GetTicks());
  aw->main_window->render(aw->renderer);
  SDL_RenderPresent(aw->renderer);
}

void TarnvikEngine::presentNow() {
  if (mWindow && mWindow->main_window) presentFrame(mWindow);
}
