// SPDX-License-Identifier: GPL-3.0-or-later
#include "detail/GuiTextCache.h"

#include "GuiEngine.h"
#include "detail/GuiTextTexture.h"

// Keeps rendered text lines between draws: get() marks each line it is asked for, and sweep()
// drops the unmarked ones and resets the marks, so sweeping must follow drawing.
GuiTextCache::~GuiTextCache() { clear(); }

void GuiTextCache::clear() {
  for (auto& entry : mLines) GuiRetireTexture(mRenderer, entry.second.texture);
  mLines.clear();
}

SDL_Texture* GuiTextCache::get(SDL_Renderer* renderer, TTF_Font* font, const std::string& text,
                               SDL_Color color, int& w, int& h) {
  if (!renderer || !font || text.empty()) return nullptr;
  if (renderer != mRenderer || font != mFont) {
    // Must run before mRenderer changes, because clear() retires the old textures with the
    // renderer they belong to.
    clear();
    mRenderer = renderer;
    mFont = font;
  }
  std::string key;
  key.reserve(4 + text.size());
  // The colour always fills exactly four bytes, so colour and text cannot run into each other in
  // the key.
  key += static_cast<char>(color.r);
  key += static_cast<char>(color.g);
  key += static_cast<char>(color.b);
  key += static_cast<char>(color.a);
  key += text;
  auto found = mLines.find(key);
  if (found == mLines.end()) {
    Line line;
    line.texture = GuiRenderText(renderer, font, text, color, line.w, line.h);
    found = mLines.emplace(std::move(key), line).first;
  }
  Line& line = found->second;
  // Set even for a null texture, so a failed line stays cached while it is requested.
  line.used = true;
  if (!line.texture) return nullptr;
  w = line.w;
  h = line.h;
  return line.texture;
}

void GuiTextCache::sweep() {
  for (auto it = mLines.begin(); it != mLines.end();) {
    if (it->second.used) {
      it->second.used = false;
      ++it;
    } else {
      GuiRetireTexture(mRenderer, it->second.texture);
      it = mLines.erase(it);
    }
  }
}
