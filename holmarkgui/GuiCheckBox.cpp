// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiCheckBox.h"

#include <utility>

// Turns the button into a check box by forcing the toggle flag and replacing the drawing and event
// handling. State, listeners and caption texture stay those of the base class: a press goes
// through togglePress, which flips the state, invalidates the widget and informs the listeners,
// and the next render shows the result.
GuiCheckBox::GuiCheckBox(GuiObject* parent, int id, int x, int y, int w, int h,
                         SDL_Color background, std::string label, TTF_Font* font, int flags)
    : GuiButton(parent, id, x, y, w, h, background, std::move(label), font,
                flags | GUI_BUTTON_TOGGLE) {}

bool GuiCheckBox::getValueText(std::string& out) const { return getPressedValue(out); }

bool GuiCheckBox::setValueText(const std::string& value) { return setPressedValue(value); }

const char* GuiCheckBox::className() const { return "GuiCheckBox"; }

void GuiCheckBox::render(SDL_Renderer* renderer) {
  if (!renderer) return;
  const int X = mX;
  const int Y = mY;
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
  const SDL_Rect box{X + 2, Y + 2, 12, 12};
  SDL_RenderFillRect(renderer, &box);

  // Outlines of (X, Y, 16, 16) and (X + 1, Y + 1, 14, 14) as filled one-pixel rectangles.
  SDL_Rect outline[8];
  int count = 0;
  for (int inset = 0; inset < 2; ++inset) {
    const int x0 = X + inset;
    const int y0 = Y + inset;
    // Each inset takes a pixel from both sides: 16, then 14. The far edges therefore lie at
    // offsets 15 and 14, leaving the white 12 x 12 middle free.
    const int size = 16 - 2 * inset;
    outline[count++] = SDL_Rect{x0, y0, size, 1};
    outline[count++] = SDL_Rect{x0, y0 + size - 1, size, 1};
    outline[count++] = SDL_Rect{x0, y0, 1, size};
    outline[count++] = SDL_Rect{x0 + size - 1, y0, 1, size};
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderFillRects(renderer, outline, count);

  if (mPressed) {
    // Two diagonals of three-pixel strokes, as exact 45-degree runs of points.
    SDL_Point cross[2 * 3 * 14];
    int points = 0;
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i <= 13; ++i) {
        // The strokes stay within the box: at i = 13 and k = 2 the falling one ends at offset (14,
        // 15) and the rising one at (14, 0).
        cross[points++] = SDL_Point{X + 1 + i, Y + k + i};
        cross[points++] = SDL_Point{X + 1 + i, Y + 15 - k - i};
      }
    }
    SDL_RenderDrawPoints(renderer, cross, points);
  }
  if (mFont && !mLabel.empty()) {
    mCaptionTexture.draw(renderer, mFont, mLabel, SDL_Color{0, 0, 0, 255}, X + 25, Y);
  }
}

void GuiCheckBox::handleEvent(GuiEvent& event) {
  if (event.type != GE_RawSDL || !event.raw) return;
  // The position of the press is not tested here, so any press delivered to the widget toggles it,
  // on the caption too.
  if (event.raw->type == SDL_MOUSEBUTTONDOWN) togglePress();
}
