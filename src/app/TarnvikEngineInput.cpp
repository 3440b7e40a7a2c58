// SPDX-License-Identifier: GPL-3.0-or-later
// The frame handler and the routing of events, one step each: widget
// commands (and the modal file dialogs), keys, the mouse over the canvas and
// the graph. Every control's action is written once, in its row of the
// control table, which pressButton, comboBoxChanged and option run; the keys
// run it through the key table.
#include "app/TarnvikEngine.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <SDL.h>

#include "GuiCairoPanel.h"
#include "GuiCheckBox.h"
#include "GuiComboBox.h"
#include "GuiDialog.h"
#include "GuiFileDialog.h"
#include "GuiMessageDialog.h"
#include "GuiTextDialog.h"
#include "GuiTextCtrl.h"
#include "GuiWindow.h"
#include "app/ControlTable.h"
#include "app/KeyBindings.h"
#include "gpx/Track.h"
#include "view/GraphAxis.h"
#include "view/ViewLogic.h"

namespace {
constexpr Uint32 kBackgroundPollMs = 50;
}  // namespace

void TarnvikEngine::onFrame(AppWindow* aw) {
  if (!aw || !aw->main_window) return;
  if (aw == mState.window.main) {
    const double now = millisecondsSinceStart();
    for (FrameGapLog* gaps : {&mState.background.gpxGaps, &mState.background.mapGaps,
                              &mState.background.downloadGaps, &mState.background.mapPictureGaps})
      gaps->frame(now);
    pollBackgroundWork();
    pollExport();
    pollDesktopChooser();
    // While work runs, frames come 20 times a second to show its progress
    // and adopt its result (the idle loop would otherwise wait for an event).
    if (backgroundBusy() || mState.background.markJob.busy() ||
        mState.background.exportJob.busy() || mState.window.portal)
      GuiEngine::requestFrameAt(SDL_GetTicks() + kBackgroundPollMs);
  }
  const Uint32 now = SDL_GetTicks();
  // The tour waits for what is being read, and for the map picture; once it has
  // passed, the frames until the loop ends run no step.
  if (aw == mState.window.main && mState.run.testmode && !mState.run.testPassed &&
      !backgroundBusy() &&
      !mState.background.markJob.busy() && !mState.map.cache.building() &&
      static_cast<double>(static_cast<Uint32>(now - mState.run.testChecked)) >=
          400.0 / mState.run.testSpeed) {
    mState.run.testChecked = now;
    runTestStep(aw);
  }
  if (aw == mState.window.main && mState.run.testmode) {
    GuiEngine::requestFrameAt(mState.run.testChecked +
                              static_cast<Uint32>(400.0 / mState.run.testSpeed));
  }
  if (aw == mState.window.main) keepSettings();
  if (aw == mState.window.main) keepSplitsPage();
  presentFrame(aw);
  if (mState.run.logFrames && aw == mState.window.main)
    SDL_Log("Frame presented %.1f ms after start", millisecondsSinceStart());
  if (mState.run.logFrames && aw != mState.window.main)
    SDL_Log("Dialog frame presented: %s", aw->title.c_str());
  if (mState.run.exitAfterFirstFrame && aw == mState.window.main) {
    mState.run.exitAfterFirstFrame = false;
    SDL_Log("First frame presented %.1f ms after start", millisecondsSinceStart());
    shutdown();
  }
}

bool TarnvikEngine::pointOverCanvas(int x, int y) const {
  return mState.controls.canvas && mState.controls.canvas->containsPoint(x, y);
}

bool TarnvikEngine::pointOverStatistics(int x, int y) const {
  return mState.controls.statCanvas && mState.controls.statCanvas->containsPoint(x, y);
}

bool TarnvikEngine::mouseOverCanvas() const {
  int x = 0;
  int y = 0;
  SDL_GetMouseState(&x, &y);
  return pointOverCanvas(x, y);
}

int TarnvikEngine::graphPointAt(const Track& track, double localX) const {
  const int axis = GraphAxis::effectiveKind(track, mState.options.graphAxis);
  // The plot the graph was drawn with: a click picks the sample drawn under it.
  const GraphAxis::Plot plot = mState.drawing.painter.graphPlot(mState.controls.statCanvas->mW,
                                                                mState.controls.statCanvas->mH);
  if (axis == GraphAxis::kPoints) return TrackGraph::sampleAt(track.getWayPointCount(), localX, plot);
  std::vector<double> positions;
  GraphAxis::positions(track, axis, positions);
  return GraphAxis::pickPoint(positions, GraphAxis::extentOf(positions), localX, plot);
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
  if (raw->type == SDL_DROPBEGIN) {
    mState.background.dropping = true;
    mState.background.drops.clear();
  } else if (raw->type == SDL_DROPCOMPLETE) {
    mState.background.dropping = false;
    onDropsComplete(aw);
  }
  if (raw->type == SDL_DROPFILE) {
    onDropFile(aw, raw->drop.file);
    return;
  }
  // Escape stops what is being read or downloaded before it resets the view.
  if (raw->type == SDL_KEYDOWN && raw->key.keysym.sym == SDLK_ESCAPE && aw == mState.window.main &&
      backgroundBusy()) {
    cancelBackgroundWork();
    return;
  }
  if (raw->type == SDL_KEYDOWN && onKeyDown(aw, event)) return;
  if (raw->type == SDL_TEXTINPUT && aw == mState.window.main && angleInputFocused()) {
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
    SDL_Window* main = mState.window.main ? mState.window.main->window : nullptr;
    WindowFrame frame;
    if (mState.window.fitWhenFramed && main && raw.window.windowID == SDL_GetWindowID(main) &&
        SDL_GetWindowBordersSize(main, &frame.top, &frame.left, &frame.bottom, &frame.right) ==
            0 &&
        (frame.top > 0 || frame.left > 0 || frame.bottom > 0 || frame.right > 0)) {
      mState.window.fitWhenFramed = false;
      fitWindowToItsScreen(main);
    }
  }
  // A renderer that lost its textures: the canvases upload their pixels again.
  if (raw.type == SDL_RENDER_TARGETS_RESET || raw.type == SDL_RENDER_DEVICE_RESET) {
    if (mState.controls.canvas) mState.controls.canvas->contentChanged();
    if (mState.controls.statCanvas) mState.controls.statCanvas->contentChanged();
  }
  // SDL turns SIGINT and SIGTERM (Ctrl+C in the terminal, the session ending)
  // into SDL_QUIT: end the loop as closing the window does.
  if (raw.type == SDL_QUIT) {
    if (askBeforeLeaving(std::string(), true)) shutdown();
    return true;
  }
  return false;
}

void TarnvikEngine::onCommand(AppWindow* aw, GuiEvent& event) {
  const int cmd = event.cmd.cmd_id;
  const int id = event.cmd.source_id;
  // A file dialog closed
  if (cmd == GUI_CMD_MODAL_CLOSED) {
    // The answer to the question about unsaved changes.
    if (mState.edit.asking && dynamic_cast<GuiMessageDialog*>(event.cmd.source))
      onLeaveAnswer(static_cast<ModalResult>(id));
    // "Try again" of a download's error dialog: the same map, while its track is shown.
    if (dynamic_cast<GuiMessageDialog*>(event.cmd.source)) {
      std::string destination, source;
      std::swap(destination, mState.background.retryDestination);
      std::swap(source, mState.background.retrySource);
      if (id == static_cast<int>(ModalResult::Yes) && !destination.empty() &&
          source == selectedDocument().path && !backgroundBusy()) {
        mState.background.downloadErrorShown.erase(destination);
        startMapDownload(destination);
      }
    }
    // The new name of the rename dialog.
    if (auto* rename = dynamic_cast<GuiTextDialog*>(event.cmd.source);
        rename && id == static_cast<int>(ModalResult::Ok))
      renameSelectedTrack(rename->text());
    if (auto* dialog = dynamic_cast<GuiFileDialog*>(event.cmd.source)) {
      // The size it was left at, accepted or not, for the next file dialog.
      mState.settings.fileDialogWidth = std::max(dialog->mW, kFileDialogWidth);
      mState.settings.fileDialogHeight = std::max(dialog->mH, kFileDialogHeight);
      if (dialog->wasAccepted() && mState.window.chooserPurpose == ChooserPurpose::Export)
        takeExportOptions(*dialog);
      if (dialog->wasAccepted())
        onFilesChosen(mState.window.chooserPurpose, dialog->getSelectedPaths());
    }
    mState.window.chooserPurpose = ChooserPurpose::OpenTrack;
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
  if (cmd == GUI_CMD_TREELIST_SELECTED && id == ID_TRACK_LIST) {
    trackListClicked(static_cast<int>(event.cmd.param));
  } else if (cmd == GUI_CMD_COMBOBOX_CHANGED) {
    comboBoxChanged(id);
  } else if (cmd == GUI_CMD_BUTTON) {
    pressButton(id);
  }
}

bool TarnvikEngine::pressButton(int id, int step) {
  const ControlRow* row = findControl(id);
  if (!row || !row->press) return false;
  row->press(*this, step);
  return true;
}

void TarnvikEngine::comboBoxChanged(int id) {
  const ControlRow* row = findControl(id);
  if (!row || !row->choose) return;
  if (auto* combo = dynamic_cast<GuiComboBox*>(controlWidget(id)))
    row->choose(*this, combo->getSelectedIndex());
}

bool TarnvikEngine::stepChoice(int id) {
  const ControlRow* row = findControl(id);
  if (!row || !row->choose) return false;
  auto* combo = dynamic_cast<GuiComboBox*>(controlWidget(id));
  if (!combo || combo->mItems.empty()) return true;
  const int count = static_cast<int>(combo->mItems.size());
  combo->setSelectedIndex((std::max(0, combo->getSelectedIndex()) + 1) % count, false);
  combo->invalidate();
  comboBoxChanged(id);
  return true;
}

TarnvikEngine::OptionControl TarnvikEngine::option(int id) {
  const ControlRow* row = findControl(id);
  if (!row || !row->flag) return {};
  return {dynamic_cast<GuiCheckBox*>(controlWidget(id)), &(this->*row->flag)()};
}

void TarnvikEngine::optionChanged(int id, bool value) {
  const ControlRow* row = findControl(id);
  if (row && row->changed) row->changed(*this, value);
}

GuiObject* TarnvikEngine::controlWidget(int id) const {
  if (id < 0 || !mState.window.main || !mState.window.main->main_window) return nullptr;
  for (GuiObject* child : mState.window.main->main_window->mChildren) {
    if (child->mId == id) return child;
  }
  return nullptr;
}

void TarnvikEngine::selectTrackBy(int delta) {
  // With several files the next track is the next of the track list, places left out.
  const std::vector<TrackListEntry>& rows = mState.documents.listRows;
  if (mState.documents.files.size() > 1 && !rows.empty()) {
    int at = -1;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].file == mState.documents.selected &&
          rows[i].track == selectedDocument().selectedTrack)
        at = static_cast<int>(i);
    for (int i = at + delta; at >= 0 && i >= 0 && i < static_cast<int>(rows.size()); i += delta) {
      if (rows[static_cast<size_t>(i)].place) continue;
      selectListedTrack(rows[static_cast<size_t>(i)].file, rows[static_cast<size_t>(i)].track);
      return;
    }
    return;
  }
  selectTrack(selectedDocument().selectedTrack + delta);
}
void TarnvikEngine::rotateX(int delta) { rotateAngle(mState.view.angleX, delta); }
void TarnvikEngine::rotateY(int delta) { rotateAngle(mState.view.angleY, delta); }
void TarnvikEngine::rotateZ(int delta) { rotateAngle(mState.view.angleZ, delta); }
void TarnvikEngine::chooseStatistic(int mode) { mState.options.statisticMode = std::max(0, mode); }
void TarnvikEngine::chooseGraphAxis(int kind) { mState.options.graphAxis = std::max(0, kind); }
void TarnvikEngine::chooseTrackColour(int kind) {
  mState.options.trackColour = std::max(0, kind);
  ++mState.documents.shownRevision;  // the density colouring is drawn beside the track
}
void TarnvikEngine::chooseLegend(bool shown) {
  mState.options.legendChoice = shown ? LegendChoice::Shown : LegendChoice::Hidden;
}
bool& TarnvikEngine::centerCursorFlag() { return mState.options.centerCursor; }
bool& TarnvikEngine::followDirectionFlag() { return mState.options.followDirection; }
bool& TarnvikEngine::showWaypointsFlag() { return mState.options.showWaypoints; }
bool& TarnvikEngine::showHeightFlag() { return mState.options.showHeight; }
bool& TarnvikEngine::showDirectFlag() { return mState.options.showDirect; }
bool& TarnvikEngine::showMapFlag() { return mState.options.showMap; }
bool& TarnvikEngine::showPlacesFlag() { return mState.options.showPlaces; }
bool& TarnvikEngine::showLegendFlag() { return mState.options.showLegend; }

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
  if (aw != mState.window.main) {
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
  GuiTextCtrl* const fields[] = {mState.controls.angleXInput, mState.controls.angleYInput,
                                 mState.controls.angleZInput};
  int current = -1;
  for (int i = 0; i < 3; ++i) {
    if (fields[i] && fields[i]->mFocused) current = i;
  }
  if (current < 0 || !mState.window.main) return;
  for (int step = 1; step <= 3; ++step) {
    GuiTextCtrl* next = fields[((current + direction * step) % 3 + 3) % 3];
    if (!next) continue;
    mState.window.main->main_window->setFocus(next);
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
  if (isEditCommand(binding.control)) {
    runEditCommand(binding.control);
    return;
  }
  if (isKeyOnlyCommand(binding.control)) {
    openNeighbourFile(binding.control == ID_NEXT_FILE ? 1 : -1);
    return;
  }
  if (binding.control < 0) {
    panBy(binding.panX, binding.panY);
    return;
  }
  const OptionControl opt = option(binding.control);
  if (opt.value) {
    toggleOption(opt.box, *opt.value);
  } else if (!stepChoice(binding.control)) {
    pressButton(binding.control, keyStep(mod));
  }
}

double wheelPanPixels(const SDL_MouseWheelEvent& wheel) {
  // A scroll to the right shows what lies right of the view: the picture moves
  // left, by as much per notch as an arrow key moves it.
  constexpr double kPixelsPerNotch = 50;
#if SDL_VERSION_ATLEAST(2, 0, 18)
  double notches = wheel.preciseX != 0 ? static_cast<double>(wheel.preciseX) : wheel.x;
#else
  double notches = wheel.x;
#endif
  if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
  return -kPixelsPerNotch * notches;
}

bool TarnvikEngine::onViewMouse(AppWindow* aw, GuiEvent& event) {
  const SDL_Event& raw = *event.raw;
  // The canvas and the graph belong to the main window: mouse events of a
  // dialog window lying over them are the dialog's.
  const bool mainWindow = aw == mState.window.main;

  // An open drop-down (the track list reaches over the canvas) takes the
  // presses and the wheel until it closes: a press on an item chooses it, one
  // elsewhere closes the list, as in every other place of the window.
  if (mainWindow && !aw->main_window->mPopups.empty() &&
      (raw.type == SDL_MOUSEBUTTONDOWN || raw.type == SDL_MOUSEWHEEL)) {
    aw->main_window->handleEvent(event);
    return true;
  }

  // A press on the track list's header sorts it by that column.
  if (mainWindow && raw.type == SDL_MOUSEBUTTONDOWN && raw.button.button == SDL_BUTTON_LEFT &&
      trackListHeaderPressed(raw.button.x, raw.button.y))
    return true;

  // Wheel over the canvas: the vertical wheel zooms, a sideways scroll (a
  // tilted wheel, buttons 6 and 7, a touchpad's swipe) pans.
  if (raw.type == SDL_MOUSEWHEEL && mainWindow && mouseOverCanvas()) {
    const double sideways = wheelPanPixels(raw.wheel);
    if (sideways != 0) panBy(sideways, 0);
    if (raw.wheel.y == 0) return true;
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    const double factor = raw.wheel.y > 0 ? 1.5 : 2.0 / 3.0;
    if (mState.run.logFrames) SDL_Log("Wheel step %.1f ms after start", millisecondsSinceStart());
    if (mState.options.centerCursor) {
      zoomBy(factor);
      centerOnCursor();
    } else {
      zoomAt(factor, x - mState.controls.canvas->mX, y - mState.controls.canvas->mY);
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
        if (mState.options.freeCursorMode) {
          setFreeCursorPosition(x, y);
        } else {
          selectNearestWaypoint(x, y);
        }
      } else if (raw.button.button == SDL_BUTTON_MIDDLE) {
        centerOnCursor();
      } else if (raw.button.button == SDL_BUTTON_RIGHT) {
        mState.window.dragging = true;
        mState.window.dragX = x;
        mState.window.dragY = y;
      }
      return true;
    }
    // Left button on the graph
    if (raw.button.button == SDL_BUTTON_LEFT && pointOverStatistics(x, y)) {
      Track* track = currentTrack();
      if (track && track->getWayPointCount() > 0) {
        setCursor(graphPointAt(*track, x - mState.controls.statCanvas->mX));
      }
      return true;
    }
  }

  // A right button release anywhere ends a drag.
  if (raw.type == SDL_MOUSEBUTTONUP && raw.button.button == SDL_BUTTON_RIGHT)
    mState.window.dragging = false;

  // Dragging pans.
  if (raw.type == SDL_MOUSEMOTION && mState.window.dragging && mainWindow) {
    panBy(raw.motion.x - mState.window.dragX, raw.motion.y - mState.window.dragY);
    mState.window.dragX = raw.motion.x;
    mState.window.dragY = raw.motion.y;
    return true;
  }
  return false;
}

void TarnvikEngine::presentFrame(AppWindow* aw) {
  if (aw == mState.window.main) {
    layout(aw);
    drawTrack();
  }
  // Other windows (the file dialogs) only draw their own widgets.
  aw->main_window->update(SDL_GetTicks());
  aw->main_window->render(aw->renderer);
  SDL_RenderPresent(aw->renderer);
}

