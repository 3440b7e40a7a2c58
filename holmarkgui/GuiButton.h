// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiButton: a push or toggle button with an optional auto-repeat. A push button raises
// GUI_CMD_BUTTON on a release inside itself (or repeatedly while held with GUI_BUTTON_REPEAT);
// a toggle button flips mPressed on every press and reports only through mListeners.

#include <functional>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "GuiObject.h"
#include "GuiTypes.h"
#include "detail/GuiTextTexture.h"

// GuiButton::mFlags, combined with OR.
enum GuiButtonFlags : int {
  GUI_BUTTON_TOGGLE = 1,  // a press toggles mPressed; no command
  GUI_BUTTON_REPEAT = 2,  // while held, the push button repeats its command
};

class GuiButton : public GuiObject {
 public:
  // Called with the button and its mPressed after every press and every value change through
  // setPressedValue.
  using Listener = std::function<void(GuiButton*, bool)>;

  // Sets the alpha of mBackground to 0: a new button draws a bevelled frame and no fill.
  // `font` is not owned (normally GuiDefaultFont); `flags` are GuiButtonFlags.
  GuiButton(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color background,
            std::string label, TTF_Font* font, int flags);

  // "1"/"0" for toggle buttons; false for push buttons.
  bool getValueText(std::string& out) const override;
  // setPressedValue for toggle buttons; false for push buttons.
  bool setValueText(const std::string& value) override;
  bool wantsRenderCache() const override;  // true
  const char* className() const override;  // "GuiButton"
  // Auto-repeat of a held push button with GUI_BUTTON_REPEAT (mRepeatDelay, mRepeatInterval).
  void update(Uint32 now) override;
  // Frame, then the caption centred in black (one pixel lower while pressed).
  void render(SDL_Renderer* renderer) override;
  // Press (any mouse button) and release handling; logs "BUTTON DOWN" on every press
  // (a debug record of the SDL log).
  void handleEvent(GuiEvent& event) override;

  // Draws the two-pixel black outline with cut corners and either the flat fill (visible
  // mBackground) or the bevel.
  void renderFrame(SDL_Renderer* renderer);
  // Sets mBackground and invalidates; a visible colour replaces the bevel by a flat fill.
  void setBackgroundColor(SDL_Color color);
  // Writes "1" or "0" (mPressed); always true.
  bool getPressedValue(std::string& out) const;
  // Reads a bool text (GuiObject::parseValue); false when unreadable. An unchanged value returns
  // true and does nothing; a new one is stored, invalidated and reported to every listener.
  bool setPressedValue(const std::string& value);
  // Whether GUI_BUTTON_TOGGLE is set.
  bool isToggle() const { return (mFlags & GUI_BUTTON_TOGGLE) != 0; }

  // --- Fields --------------------------------------------------------------------------------
  std::string mLabel;              // caption (UTF-8)
  bool mPressed = false;           // held down (push button) or checked (toggle)
  int mFlags;                      // GuiButtonFlags
  TTF_Font* mFont;                 // caption font, not owned; null draws no caption
  Uint32 mRepeatDelay = 400;       // ms from the press to the first repeat
  Uint32 mRepeatInterval = 60;     // ms between repeats
  std::vector<Listener> mListeners;  // called in order after presses and value changes
  Uint32 mPressTime = 0;           // ticks of the press
  Uint32 mLastRepeat = 0;          // ticks of the last repeat
  bool mRepeated = false;          // a repeat fired during the current press (release adds none)

 protected:
  // A press on a toggle button (or check box): prints "BUTTON DOWN", flips mPressed,
  // invalidates and calls the listeners.
  void togglePress();
  // Calls every listener in order with (this, mPressed).
  void notifyListeners();
  // Raises GUI_CMD_BUTTON (source_id mId, param 0) through the window.
  void raiseCommand();

  GuiTextTexture mCaptionTexture;  // the caption as drawn last, kept until it changes
};
