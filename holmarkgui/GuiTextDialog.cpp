// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiTextDialog.h"

#include "GuiButton.h"
#include "GuiEngine.h"
#include "GuiLabel.h"
#include "GuiTextCtrl.h"
#include "GuiTranslation.h"

namespace {

// With the header's kHeight of 122, the prompt spans y 16 to 36, the field 40 to 64 and the
// buttons 80 to 106, so 16 pixels stay free above and below the buttons; a change to one of these
// heights has to be matched in kHeight.
constexpr int kMargin = 16;
constexpr int kLineHeight = 20;
constexpr int kFieldHeight = 24;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 26;
constexpr SDL_Color kButtonGrey{192, 192, 192, 255};

}  // namespace

GuiTextDialog::GuiTextDialog(AppWindow* window, int id, int x, int y, int w, int h,
                             SDL_Color background, const std::string& prompt,
                             const std::string& value)
    : GuiDialog(window, id, x, y, w, h, background) {
  addChild(new GuiLabel(nullptr, -1, kMargin, kMargin, w - 2 * kMargin, kLineHeight, background,
                        prompt, GuiDefaultFont, GUI_LABEL_LEFT | GUI_LABEL_ELIDE));
  mField = addChild(new GuiTextCtrl(nullptr, -1, kMargin, kMargin + kLineHeight + 4,
                                    w - 2 * kMargin, kFieldHeight, SDL_Color{255, 255, 255, 255},
                                    GuiDefaultFace, GUI_TEXTCTRL_NONE));
  mField->mName = "text";
  // mOnChange is still empty here, so the starting value notifies nobody; the caret keeps its
  // initial index 0, in front of that value.
  mField->setText(value);
  mOkButton = addChild(new GuiButton(nullptr, 1, w - kMargin - kButtonWidth,
                                     h - kMargin - kButtonHeight, kButtonWidth, kButtonHeight,
                                     kButtonGrey, GuiTr("OK"), GuiDefaultFont, 0));
  mOkButton->mName = "ok";
  // Placed from the OK button's position, so OK has to exist first; half a margin, 8 pixels,
  // separates the two.
  mCancelButton = addChild(new GuiButton(nullptr, 0, mOkButton->mX - kMargin / 2 - kButtonWidth,
                                         mOkButton->mY, kButtonWidth, kButtonHeight, kButtonGrey,
                                         GuiTr("Cancel"), GuiDefaultFont, 0));
  mCancelButton->mName = "cancel";
}

GuiTextDialog::~GuiTextDialog() = default;

const char* GuiTextDialog::className() const { return "GuiTextDialog"; }

void GuiTextDialog::focusField() { setFocus(mField); }

// Returns a copy, which the caller can keep after the field's text changes.
std::string GuiTextDialog::text() const { return mField ? mField->mText : std::string(); }

// Return, Enter and Escape are taken before the window's own handling and end here, whichever
// child has the focus; other events, including non-raw ones, for which raw is null, go on to
// GuiWindow.
void GuiTextDialog::handleEvent(GuiEvent& event) {
  const SDL_Event* raw = event.type == GE_RawSDL ? event.raw : nullptr;
  if (raw && raw->type == SDL_KEYDOWN) {
    const SDL_Keycode key = raw->key.keysym.sym;
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
      onAccept();
      return;
    }
    if (key == SDLK_ESCAPE) {
      onCancel();
      return;
    }
  }
  GuiWindow::handleEvent(event);
}
