// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiTextCache: the text lines one widget draws (the rows of a list, the cells of a tree list, a
// combo box's label), each rendered once into a texture and kept while the widget goes on
// drawing it, so that rows drawn every frame (renderers without render caches) or redrawn while
// the widget scrolls are not rasterised and uploaded again each time. Lines left undrawn are
// retired (GuiRetireTexture) at the next sweep.

#include <string>
#include <unordered_map>

#include <SDL.h>
#include <SDL_ttf.h>

class GuiTextCache {
 public:
  GuiTextCache() = default;
  GuiTextCache(const GuiTextCache&) = delete;
  GuiTextCache& operator=(const GuiTextCache&) = delete;
  // Retires every texture.
  ~GuiTextCache();

  // Texture of `text` in `font` and `color` for `renderer`, as GuiRenderText makes it, rendered
  // on the first request and kept; `w`, `h` receive its size. Null (w, h untouched) where
  // GuiRenderText gives none (not retried until the line was left undrawn for a sweep). Another
  // renderer or font than before drops every kept line first.
  SDL_Texture* get(SDL_Renderer* renderer, TTF_Font* font, const std::string& text,
                   SDL_Color color, int& w, int& h);
  // Retires the lines not asked for since the previous sweep; the widget calls it after
  // drawing.
  void sweep();
  // Retires every line.
  void clear();
  // Number of lines kept (tests, diagnostics).
  size_t size() const { return mLines.size(); }

 private:
  struct Line {
    SDL_Texture* texture = nullptr;  // the line, null when it could not be rendered
    int w = 0;                       // texture width in pixels
    int h = 0;                       // texture height in pixels
    bool used = true;                // asked for since the previous sweep
  };
  SDL_Renderer* mRenderer = nullptr;  // renderer the textures belong to
  TTF_Font* mFont = nullptr;          // font they were rendered with
  std::unordered_map<std::string, Line> mLines;  // by colour (4 bytes r, g, b, a) + text
};
