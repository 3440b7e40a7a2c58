// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiMessageDialog: a modal message in the toolkit's own look, for errors the user must read:
// the explanation first (wrapped to the width), the technical detail after it in grey, and an
// OK button (source id 1), with an action button beside it (source id 2, addActionButton) where
// the caller offers one. Return, the keypad's Enter and Escape close it as OK does; the action
// button closes it with ModalResult::Yes; the window's close button closes it as Cancel. A
// question (makeQuestion) has a third button, Cancel, which Escape presses. The
// texts come translated from the caller; the OK button's label goes through GuiTr.

#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "GuiDialog.h"
#include "GuiTypes.h"

class GuiButton;

class GuiMessageDialog : public GuiDialog {
 public:
  // The first seven arguments go to GuiDialog. `detail` may be empty.
  GuiMessageDialog(AppWindow* window, int id, int x, int y, int w, int h, SDL_Color background,
                   const std::string& explanation, const std::string& detail);

  const char* className() const override;  // "GuiMessageDialog"
  // Return, Enter and Escape: onAccept; everything else as in any window.
  void handleEvent(GuiEvent& event) override;
  // The action button (source id 2): closes the dialog with ModalResult::Yes.
  void onCommand(GuiEvent& event) override;
  ~GuiMessageDialog() override;

  // Adds the action button labelled `label` left of OK, as wide as its label needs (at least
  // as wide as OK). Once only; returns the button.
  GuiButton* addActionButton(const std::string& label);
  // The question form with three answers, right to left: `accept` on the OK
  // button (ModalResult::Ok), `action` (ModalResult::Yes) and `cancel`
  // (source id 0, ModalResult::Cancel); Escape then cancels.
  void makeQuestion(const std::string& accept, const std::string& action,
                    const std::string& cancel);

  // `text` broken into lines of at most `width` pixels of `font`: at the line breaks it holds,
  // and between words where a line would be wider (a single word wider than that stands on a
  // line of its own). No font: the text's own lines.
  static std::vector<std::string> wrapLines(TTF_Font* font, const std::string& text, int width);
  // The height a dialog `width` pixels wide needs for the two texts in GuiDefaultFont.
  static int preferredHeight(const std::string& explanation, const std::string& detail,
                             int width);

  std::vector<std::string> mExplanationLines;  // as shown
  std::vector<std::string> mDetailLines;       // as shown, below a gap
  GuiButton* mOkButton = nullptr;
  GuiButton* mActionButton = nullptr;  // null unless addActionButton was called
  GuiButton* mCancelButton = nullptr;  // null unless makeQuestion was called
};
