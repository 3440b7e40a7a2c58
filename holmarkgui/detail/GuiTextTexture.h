// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiTextTexture: one line of text rendered blended into a texture and kept until the text,
// font, colour or renderer changes, so that widgets drawn every frame (labels, buttons on
// renderers without render caches) do not rasterise the same text again each frame. A replaced
// texture is retired (GuiRetireTexture), never destroyed while queued drawing may use it.

#include <string>

#include <SDL.h>
#include <SDL_ttf.h>

// One line of `text` in `font` and `color`, rendered blended into a new texture that the caller
// owns; `w`, `h` receive its size. Null (w, h untouched) for an empty text, a null font or
// renderer, or a text SDL_ttf cannot render.
SDL_Texture* GuiRenderText(SDL_Renderer* renderer, TTF_Font* font, const std::string& text,
                           SDL_Color color, int& w, int& h);

class GuiTextTexture {
 public:
  GuiTextTexture() = default;
  GuiTextTexture(const GuiTextTexture&) = delete;
  GuiTextTexture& operator=(const GuiTextTexture&) = delete;
  // Retires the texture.
  ~GuiTextTexture();

  // Texture of `text` in `font` and `color` for `renderer`, rebuilt only when one of them
  // changed; `w`, `h` receive its size. Null (w = h = 0) for an empty text, a null font or
  // renderer, or a text SDL_ttf cannot render (not retried until the text changes).
  SDL_Texture* get(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, SDL_Color color,
                   int& w, int& h);
  // Draws the text with its top-left corner at (x, y), natural size; false when there is none.
  bool draw(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, SDL_Color color, int x,
            int y);
  // Retires the texture now and forgets the key.
  void release();

 private:
  SDL_Renderer* mRenderer = nullptr;  // renderer the texture belongs to
  TTF_Font* mFont = nullptr;          // font it was rendered with
  std::string mText;                  // text it shows
  SDL_Color mColor{0, 0, 0, 0};       // colour it was rendered in
  SDL_Texture* mTexture = nullptr;    // the text, null when none or rendering failed
  int mW = 0;                         // texture width in pixels
  int mH = 0;                         // texture height in pixels
  bool mValid = false;                // the key fields describe the current state
};
