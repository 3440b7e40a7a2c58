// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiDialog: the root widget of a modal dialog window. The application routes the commands of
// the dialog's window to onAccept (GUI_CMD_BUTTON from source id 1), onCancel (from source id 0)
// and onCommand (everything else). Closing raises GUI_CMD_MODAL_CLOSED; the application then
// requests the destruction of the dialog's window.

#include <SDL.h>

#include "GuiTypes.h"
#include "GuiWindow.h"

class GuiDialog : public GuiWindow {
 public:
  // Same arguments as GuiWindow.
  GuiDialog(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color background);

  const char* className() const override;  // "GuiDialog"
  ~GuiDialog() override;

  // Only while this dialog is the engine's mModalWindow: clears mModalWindow, requests a frame,
  // raises GUI_CMD_MODAL_CLOSED with ModalResult::Ok and this dialog as source, then restores
  // the engine's mFocusedEditable from mSavedEditable. Otherwise does nothing.
  virtual void onAccept();
  // The same with ModalResult::Cancel.
  virtual void onCancel();
  // Any other command of the dialog's window; the base ignores it.
  virtual void onCommand(GuiEvent& event);

 protected:
  // The closing sequence shared by onAccept, onCancel and derived dialogs; does nothing unless
  // this dialog is the engine's modal window.
  void closeModal(ModalResult result);
};
