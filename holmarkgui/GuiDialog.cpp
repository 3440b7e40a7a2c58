// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiDialog.h"

#include "GuiEngine.h"

GuiDialog::GuiDialog(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color background)
    : GuiWindow(window, id, x, y, w, h, background) {}

GuiDialog::~GuiDialog() = default;

const char* GuiDialog::className() const { return "GuiDialog"; }

void GuiDialog::onAccept() { closeModal(ModalResult::Ok); }

void GuiDialog::onCancel() { closeModal(ModalResult::Cancel); }

void GuiDialog::onCommand(GuiEvent& /*event*/) {}

void GuiDialog::closeModal(ModalResult result) {
  GuiEngine* engine = mEngine;
  if (!engine || engine->mModalWindow != this) return;
  engine->mModalWindow = nullptr;
  GuiEngine::requestFrame();
  dispatchCommand(GUI_CMD_MODAL_CLOSED, static_cast<int>(result), 0, this);
  // The application may only request the window's destruction from its handler, so the engine
  // is still there; the dialog itself may not be used any more after this line.
  engine->mFocusedEditable = engine->mSavedEditable;
}
