// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiTextDialog: a modal question for one line of text in the toolkit's own look: a prompt, a
// text field that holds the current value, and Cancel (source id 0) and OK (source id 1) at the
// bottom right. Return and the keypad's Enter accept (ModalResult::Ok), Escape and the window's
// close button cancel. The caller gives the field the keyboard focus once the dialog is modal
// (focusField) and reads the answer from text() when GUI_CMD_MODAL_CLOSED says Ok. The prompt
// comes translated from the caller; the buttons' labels go through GuiTr.

#include <string>

#include <SDL.h>

#include "GuiDialog.h"
#include "GuiTypes.h"

class GuiButton;
class GuiTextCtrl;

class GuiTextDialog : public GuiDialog {
 public:
  // The first seven arguments go to GuiDialog; `value` is the field's text at the start.
  GuiTextDialog(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color background,
                const std::string& prompt, const std::string& value);

  const char* className() const override;  // "GuiTextDialog"
  // Return, Enter: onAccept; Escape: onCancel; everything else as in any window.
  void handleEvent(GuiEvent& event) override;
  ~GuiTextDialog() override;

  // Gives the text field the keyboard focus.
  void focusField();
  // The field's text as it is now.
  std::string text() const;

  // The height the dialog needs: the prompt, the field and the buttons with their margins.
  static constexpr int kHeight = 122;

  GuiTextCtrl* mField = nullptr;
  GuiButton* mOkButton = nullptr;
  GuiButton* mCancelButton = nullptr;
};
