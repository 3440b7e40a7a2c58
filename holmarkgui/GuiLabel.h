// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiLabel: a line of text drawn in black, centred or left-aligned, optionally shortened by the
// toolkit's elision rule (GuiElision: paths lose their front, sentences their end) with the
// whole text as its tooltip. Drawn every frame (no render cache); the background is not
// painted.

#include <string>

#include <SDL.h>
#include <SDL_ttf.h>

#include "GuiObject.h"
#include "GuiTypes.h"
#include "detail/GuiTextTexture.h"

// GuiLabel::mFlags, combined with OR.
enum GuiLabelFlags : int {
  GUI_LABEL_LEFT = 1,   // left-aligned instead of centred
  GUI_LABEL_ELIDE = 2,  // shorten text that does not fit (GuiElision), whole text as tooltip
};

class GuiLabel : public GuiObject {
 public:
  // `font` is not owned (normally GuiDefaultFont); `flags` are GuiLabelFlags.
  GuiLabel(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color background,
           std::string text, TTF_Font* font, int flags);

  bool getValueText(std::string& out) const override;    // copies mText; true
  bool setValueText(const std::string& value) override;  // replaces mText; true (no invalidate)
  const char* className() const override;                // "GuiLabel"
  // displayText() in black, vertically centred; x = mX (left) or centred.
  void render(SDL_Renderer* renderer) override;
  void handleEvent(GuiEvent& event) override;            // ignores every event
  // Brings the elision and its tooltip up to date (displayText), so that the window's tooltip
  // state, updated after its children, sees the tooltip of a text shortened since last frame.
  void update(Uint32 now) override;

  // The text to draw: mText, or with GUI_LABEL_ELIDE and a font its shortened form (shorten,
  // cached per text, width and font in mElideSource, mElideWidth, mElideText). While the text
  // is shown shortened and the label has no tooltip of its own, mTooltip is the whole text;
  // it is cleared again when the whole text fits. The reference stays valid until the label's
  // text, width or flags change.
  const std::string& displayText();

  // --- Fields --------------------------------------------------------------------------------
  std::string mText;           // the text (UTF-8); assigned directly by the application
  TTF_Font* mFont;             // font, not owned; null draws nothing
  int mFlags;                  // GuiLabelFlags
  std::string mElideSource;    // mText the cached elision was made for
  std::string mElideText;      // the cached shortened text
  int mElideWidth = -1;        // mW the cached elision was made for; -1 none yet
  bool mTooltipIsText = false; // mTooltip was set by the elision (the whole text)

 protected:
  // `text` as an eliding label shows it in mW pixels of mFont: GuiElision::elide. Labels that
  // shorten their own way (the file dialog's warning line) override it.
  virtual std::string shorten(const std::string& text) const;
  // Colour of the text; black.
  virtual SDL_Color textColor() const;

 private:
  TTF_Font* mElideFont = nullptr;  // font the cached elision was measured with
  GuiTextTexture mTextTexture;     // the text as drawn last, kept until it changes
};
