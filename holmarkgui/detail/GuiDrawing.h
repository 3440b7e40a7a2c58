// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small drawing helpers of the widgets: one blended SDL_ttf line at whole-pixel positions in its
// natural size (never scaled, so it stays crisp), filled rectangles, and clipping that is undone
// when the widget is drawn.

#include <string>

#include <SDL.h>
#include <SDL_ttf.h>

#include "detail/GuiTextCache.h"

namespace GuiDrawing {

// Draws `text` in `color` with its left edge at x, vertically centred in the band
// [bandTop, bandTop + bandHeight) (top = bandTop + (bandHeight - text height) / 2). A
// positive `maxWidth` cuts the text on the right. The line's texture comes from and stays in
// the widget's `cache`. False, drawing nothing, for an empty text, a missing font or renderer, a
// `maxWidth` of 0, or a text that SDL_ttf cannot render.
bool drawLine(GuiTextCache& cache, SDL_Renderer* renderer, TTF_Font* font, const std::string& text,
              SDL_Color color, int x, int bandTop, int bandHeight, int maxWidth = -1);

// Fills `rect` with `color` (the renderer's blend mode applies). An opaque colour is filled
// without blending, which gives the same pixels; the software renderer's blending loop would
// cost several times a plain fill.
void fill(SDL_Renderer* renderer, const SDL_Rect& rect, SDL_Color color);

// Saves the renderer's clip rectangle on construction and restores it on destruction, so that
// a widget's clipping never leaks into what is drawn after it.
class ClipGuard {
 public:
  explicit ClipGuard(SDL_Renderer* renderer);
  ~ClipGuard();
  ClipGuard(const ClipGuard&) = delete;
  ClipGuard& operator=(const ClipGuard&) = delete;
  // Clips to `rect` (an empty rectangle clips everything away).
  void clip(const SDL_Rect& rect);

 private:
  SDL_Renderer* mRenderer;
  SDL_Rect mSaved{0, 0, 0, 0};
  bool mWasEnabled = false;
};

}  // namespace GuiDrawing
