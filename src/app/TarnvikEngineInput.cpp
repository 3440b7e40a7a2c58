// The frame handler and the routing of events, one step each: widget
// commands (and the modal file dialogs), keys, the mouse over the canvas and
// the graph. Every control's action is written once, in pressButton,
// comboBoxChanged and option; the keys run it through the key table.
#include "app/TarnvikEngine.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>

#include "GuiCairoPanel.h"
#include "GuiComboBox.h"
#include "GuiDialog.h"
#include "GuiFileDialog.h"
#include "GuiTextCtrl.h"
#include "GuiWindow.h"
#include "app/KeyBindings.h"
#include "gpx/Track.h"
#include "view/GraphAxis.h"
#include "view/ViewLogic.h"

namespace {
constexpr Uint32 kBackgroundPollMs = 50;
}  // namespace

void TarnvikEngine::onFrame(AppWindow* aw) {
  if (!aw || !aw->main_window) return;
  if (aw == mWindow) {
    const double now = millisecondsSinceStart();
    for (FrameGapLog* gaps : {&mGpxGaps, &mMapGaps, &mDownloadGaps, &mMapPictureGaps})
      gaps->frame(now);
    pollBackgroundWork();
    // While work runs, frames come 20 times a second to show its progress
    // and adopt its result (the idle loop would otherwise wait for an event).
    if (backgroundBusy() || mMarkJob.busy())
      GuiEngine::requestFrameAt(SDL_GetTicks() + kBackgroundPollMs);
  }
  const Uint32 now = SDL_GetTicks();
  // The tour waits for what is being read, and for the map picture.
  if (aw == mWindow && mTestmode && !backgroundBusy() && !mMarkJob.busy() &&
      !mMapCache.building() &&
      static_cast<double>(static_cast<Uint32>(now - mTestChecked)) >= 400.0 / mTestSpeed) {
    mTestChecked = now;
    runTestStep(aw);
  }
  if (aw == mWindow && mTestmode) {
    GuiEngine::requestFrameAt(mTestChecked + static_cast<Uint32>(400.0 / mTestSpeed));
  }
  presentFrame(aw);
  if (mLogFrames && aw == mWindow) SDL_Log("Frame presented %.1f ms after start", millisecondsSinceStart());
  if (mLogFrames && aw != mWindow) SDL_Log("Dialog frame presented: %s", aw->title.c_str());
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

int TarnvikEngine::graphPointAt(const Track& track, double localX) const {
  const int axis = GraphAxis::effectiveKind(track, mGraphAxis);
  if (axis == GraphAxis::kPoints)
    return ViewLogic::statisticsPointIndex(track.getWayPointCount(), localX, mStatCanvas->mW);
  std::vector<double> positions;
  GraphAxis::positions(track, axis, positions);
  return GraphAxis::pickPoint(positions, GraphAxis::extentOf(positions), localX, mStatCanvas->mW,
                              TrackGraph::kInset);
}

bool TarnvikEngine::mouseOverStatistics() const {
  int x = 0;
  int y = 0;
  SDL_GetMouseState(&x, &y);
  return pointOverStatistics(x, y);
}

void TarnvikEngine::onEvent(AppWindow* aw, GuiEvent& event) {
  if (!aw) return;
  if (event.type == GE_Command) {
    onCommand(aw, event);
    return;
  }
  const SDL_Event* raw = event.type == GE_RawSDL ? event.raw : nullptr;
  if (!raw) return;
  if (handleSystemEvent(*raw)) return;
  if (raw->type == SDL_DROPFILE) {
    onDropFile(aw, raw->drop.file);
    return;
  }
  // Escape stops what is being read or downloaded before it resets the view.
  if (raw->type == SDL_KEYDOWN && raw->key.keysym.sym == SDLK_ESCAPE && aw == mWindow &&
      backgroundBusy()) {
    cancelBackgroundWork();
    return;
  }
  if (raw->type == SDL_KEYDOWN && onKeyDown(aw, event)) return;
  if (raw->type == SDL_TEXTINPUT && aw == mWindow && angleInputFocused()) {
    typeIntoAngleField(aw, event);
    return;
  }
  if (onViewMouse(aw, event)) return;
  // Everything else goes to the window's widgets.
  aw->main_window->handleEvent(event);
}

bool TarnvikEngine::handleSystemEvent(const SDL_Event& raw) {
  // Focus of the application's windows
  if (raw.type == SDL_WINDOWEVENT) {
    if (raw.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) mWindowFocused = true;
    if (raw.window.event == SDL_WINDOWEVENT_FOCUS_LOST) mWindowFocused = false;
  }
  // A renderer that lost its textures: the canvases upload their pixels again.
  if (raw.type == SDL_RENDER_TARGETS_RESET || raw.type == SDL_RENDER_DEVICE_RESET) {
    if (mCanvas) mCanvas->contentChanged();
    if (mStatCanvas) mStatCanvas->contentChanged();
  }
  // SDL turns SIGINT and SIGTERM (Ctrl+C in the terminal, the session ending)
  // into SDL_QUIT: end the loop as closing the window does.
  if (raw.type == SDL_QUIT) {
    shutdown();
    return true;
  }
  return false;
}

void TarnvikEngine::onCommand(AppWindow* aw, GuiEvent& event) {
  const int cmd = event.cmd.cmd_id;
  const int id = event.cmd.source_id;
  // A file dialog closed
  if (cmd == GUI_CMD_MODAL_CLOSED) {
    if (auto* dialog = dynamic_cast<GuiFileDialog*>(event.cmd.source)) {
      if (dialog->wasAccepted()) {
        const std::string path = dialog->getSelectedPath();
        if (mOpeningMap) {
          openMap(path, true);
        } else {
          openFile(path);
        }
      }
    }
    mOpeningMap = false;
    requestDestroy(event.window_id);
    return;
  }
  // Commands of the modal dialog's window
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
  // Commands of the main window; others are dropped.
  if (cmd == GUI_CMD_COMBOBOX_CHANGED) {
    comboBoxChanged(id);
  } else if (cmd == GUI_CMD_BUTTON) {
    pressButton(id);
  }
}

bool TarnvikEngine::pressButton(int id, int step) {
  switch (id) {
    case ID_OPEN: openFileDialog(); break;
    case ID_PREVIOUS_TRACK: selectTrack(mSelectedTrack - 1); break;
    case ID_NEXT_TRACK: selectTrack(mSelectedTrack + 1); break;
    case ID_ZOOM_IN: zoomBy(1.25); break;
    case ID_ZOOM_OUT: zoomBy(0.8); break;
    case ID_RESET_VIEW: resetView(); break;
    case ID_CURSOR_PREVIOUS: moveCursor(-step); break;
    case ID_CURSOR_NEXT: moveCursor(step); break;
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
    default: return false;
  }
  return true;
}

void TarnvikEngine::comboBoxChanged(int id) {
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
    case ID_GRAPH_AXIS:
      if (mGraphAxisChoice) mGraphAxis = std::max(0, mGraphAxisChoice->getSelectedIndex());
      break;
    case ID_TRACK_COLOUR:
      if (mTrackColourChoice) mTrackColour = std::max(0, mTrackColourChoice->getSelectedIndex());
      break;
    default: break;
  }
}

bool TarnvikEngine::stepChoice(int id) {
  GuiComboBox* combo = nullptr;
  switch (id) {
    case ID_GRAPH_AXIS: combo = mGraphAxisChoice; break;
    case ID_TRACK_COLOUR: combo = mTrackColourChoice; break;
    default: return false;
  }
  if (!combo || combo->mItems.empty()) return true;
  const int count = static_cast<int>(combo->mItems.size());
  combo->setSelectedIndex((std::max(0, combo->getSelectedIndex()) + 1) % count, false);
  combo->invalidate();
  comboBoxChanged(id);
  return true;
}

TarnvikEngine::OptionControl TarnvikEngine::option(int id) {
  switch (id) {
    case ID_CENTER_CURSOR: return {mCenterCursor, &mCenterCursorEnabled};
    case ID_FOLLOW_DIRECTION: return {mFollowDirection, &mFollowDirectionEnabled};
    case ID_SHOW_WAYPOINTS: return {mShowWaypoints, &mShowWaypointsEnabled};
    case ID_SHOW_HEIGHT: return {mShowHeight, &mShowHeightEnabled};
    case ID_SHOW_DIRECT: return {mShowDirect, &mShowDirectEnabled};
    case ID_SHOW_MAP: return {mShowMap, &mShowMapEnabled};
    case ID_SHOW_PLACES: return {mShowPlaces, &mShowPlacesEnabled};
    case ID_SHOW_LEGEND: return {mShowLegend, &mShowLegendEnabled};
    default: return {};
  }
}

bool TarnvikEngine::onKeyDown(AppWindow* aw, GuiEvent& event) {
  const SDL_Keysym& keysym = event.raw->key.keysym;
  // An open drop-down takes every key (Escape closes it) before any shortcut.
  if (aw->main_window->hasOpenPopup()) {
    aw->main_window->handleEvent(event);
    return true;
  }
  if (angleInputFocused()) {
    angleFieldKey(aw, event);
    return true;
  }
  // Keys of another window (a file dialog: its name field, its list) are
  // that window's, not shortcuts of the view behind it.
  if (aw != mWindow) {
    aw->main_window->handleEvent(event);
    return true;
  }
  const KeyBinding* binding = findKeyBinding(keysym.sym, keysym.mod);
  if (!binding) return false;
  runKeyBinding(*binding, keysym.mod);
  return true;
}

void TarnvikEngine::angleFieldKey(AppWindow* aw, GuiEvent& event) {
  const SDL_Keysym& keysym = event.raw->key.keysym;
  GuiWindow* root = aw->main_window;
  switch (keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      // Applied angles give the keys back to the view; a bad one keeps the
      // field for the correction.
      if (applyAngleInputs()) root->setFocus(nullptr);
      return;
    case SDLK_ESCAPE:
      // Leaves the field and forgets what was typed.
      updateAngleInputs();
      root->setFocus(nullptr);
      return;
    case SDLK_TAB:
      focusNextAngleField((keysym.mod & KMOD_SHIFT) != 0 ? -1 : 1);
      return;
    default: break;
  }
  // Shortcuts with Ctrl act from the field too, except the keys the field
  // edits with (select all, the clipboard, caret movement).
  if ((keysym.mod & KMOD_CTRL) != 0 && !textFieldUsesCtrlKey(keysym.sym)) {
    if (const KeyBinding* binding = findKeyBinding(keysym.sym, keysym.mod)) {
      runKeyBinding(*binding, keysym.mod);
      return;
    }
  }
  root->handleEvent(event);
}

void TarnvikEngine::typeIntoAngleField(AppWindow* aw, GuiEvent& event) {
  // Typed text keeps only what an angle can hold; the field's change
  // callback puts a minus that is not first (or a paste) right.
  SDL_Event filtered = *event.raw;
  std::string kept;
  for (const char* c = filtered.text.text; *c; ++c) {
    if (ViewLogic::isAngleFieldCharacter(*c)) kept += *c;
  }
  if (kept.empty()) return;
  SDL_strlcpy(filtered.text.text, kept.c_str(), sizeof(filtered.text.text));
  GuiEvent typed = event;
  typed.raw = &filtered;
  aw->main_window->handleEvent(typed);
}

void TarnvikEngine::focusNextAngleField(int direction) {
  GuiTextCtrl* const fields[] = {mAngleXInput, mAngleYInput, mAngleZInput};
  int current = -1;
  for (int i = 0; i < 3; ++i) {
    if (fields[i] && fields[i]->mFocused) current = i;
  }
  if (current < 0 || !mWindow) return;
  for (int step = 1; step <= 3; ++step) {
    GuiTextCtrl* next = fields[((current + direction * step) % 3 + 3) % 3];
    if (!next) continue;
    mWindow->main_window->setFocus(next);
    // The whole angle selected: typing replaces it.
    const int length = static_cast<int>(next->mChars.size());
    next->mSelStart = 0;
    next->mSelEnd = length;
    next->normalizeSelection();
    next->mCursor = length;
    next->invalidate();
    return;
  }
}

void TarnvikEngine::runKeyBinding(const KeyBinding& binding, Uint16 mod) {
  if (isKeyOnlyCommand(binding.control)) {
    openNeighbourFile(binding.control == ID_NEXT_FILE ? 1 : -1);
    return;
  }
  if (binding.control < 0) {
    mPanX += binding.panX;
    mPanY += binding.panY;
    return;
  }
  const OptionControl opt = option(binding.control);
  if (opt.value) {
    toggleOption(opt.box, *opt.value);
  } else if (!stepChoice(binding.control)) {
    pressButton(binding.control, keyStep(mod));
  }
}

bool TarnvikEngine::onViewMouse(AppWindow* aw, GuiEvent& event) {
  const SDL_Event& raw = *event.raw;
  // The canvas and the graph belong to the main window: mouse events of a
  // dialog window lying over them are the dialog's.
  const bool mainWindow = aw == mWindow;

  // An open drop-down (the track list reaches over the canvas) takes the
  // presses and the wheel until it closes: a press on an item chooses it, one
  // elsewhere closes the list, as in every other place of the window.
  if (mainWindow && !aw->main_window->mPopups.empty() &&
      (raw.type == SDL_MOUSEBUTTONDOWN || raw.type == SDL_MOUSEWHEEL)) {
    aw->main_window->handleEvent(event);
    return true;
  }

  // Wheel over the canvas
  if (raw.type == SDL_MOUSEWHEEL && mainWindow && mouseOverCanvas()) {
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    const double factor = raw.wheel.y > 0 ? 1.5 : 2.0 / 3.0;
    if (mCenterCursorEnabled) {
      zoomBy(factor);
      centerOnCursor();
    } else {
      zoomAt(factor, x - mCanvas->mX, y - mCanvas->mY);
    }
    return true;
  }

  if (raw.type == SDL_MOUSEBUTTONDOWN && mainWindow) {
    const int x = raw.button.x;
    const int y = raw.button.y;
    // A press on the canvas or the graph gives the keys back to the view: an
    // angle field typed into before would otherwise keep every shortcut.
    if (pointOverCanvas(x, y) || pointOverStatistics(x, y)) aw->main_window->setFocus(nullptr);
    // Any button on the canvas
    if (pointOverCanvas(x, y)) {
      if (raw.button.button == SDL_BUTTON_LEFT) {
        if (mFreeCursorMode) {
          setFreeCursorPosition(x, y);
        } else {
          selectNearestWaypoint(x, y);
        }
      } else if (raw.button.button == SDL_BUTTON_MIDDLE) {
        centerOnCursor();
      } else if (raw.button.button == SDL_BUTTON_RIGHT) {
        mDragging = true;
        mDragX = x;
        mDragY = y;
      }
      return true;
    }
    // Left button on the graph
    if (raw.button.button == SDL_BUTTON_LEFT && pointOverStatistics(x, y)) {
      Track* track = currentTrack();
      if (track && track->getWayPointCount() > 0) {
        setCursor(graphPointAt(*track, x - mStatCanvas->mX));
      }
      return true;
    }
  }

  // A right button release anywhere ends a drag.
  if (raw.type == SDL_MOUSEBUTTONUP && raw.button.button == SDL_BUTTON_RIGHT) mDragging = false;

  // Dragging pans.
  if (raw.type == SDL_MOUSEMOTION && mDragging && mainWindow) {
    mPanX += raw.motion.x - mDragX;
    mPanY += raw.motion.y - mDragY;
    mDragX = raw.motion.x;
    mDragY = raw.motion.y;
    return true;
  }
  return false;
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
