// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiTabBar: a row of tabs, one selected, each naming a page (a widget of the same window) that
// is shown while its tab is selected and hidden (GuiObject::mHidden) otherwise. A press on a
// tab selects it and tells mListeners; it raises no command and ignores the keyboard. Drawn
// through the window's render cache.

#include <functional>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "GuiObject.h"
#include "GuiTypes.h"
#include "detail/GuiTextCache.h"

class GuiTabBar : public GuiObject {
 public:
  // Called with the bar and the newly selected index after a press on another tab and after
  // setSelectedIndex with `notify`.
  using Listener = std::function<void(GuiTabBar*, int)>;

  struct Tab {
    std::string label;          // text shown (UTF-8)
    GuiObject* page = nullptr;  // shown while the tab is selected; not owned, may be null
  };

  // `font` is not owned (normally GuiDefaultFont; null: tabs of equal width without text).
  GuiTabBar(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color background,
            TTF_Font* font);

  // Appends a tab; the first one added is selected, the pages of the others are hidden.
  // Returns its index.
  int addTab(const std::string& label, GuiObject* page);
  // Selects `index` (ignored outside the tabs or when already selected): shows its page, hides
  // the others' and invalidates them; with `notify` tells mListeners.
  void setSelectedIndex(int index, bool notify);
  int getSelectedIndex() const { return mSelected; }
  // Replaces a tab's text (a language change); ignored outside the tabs.
  void setTabLabel(int index, const std::string& label);
  // Index of the tab under the window point (x, y), -1 for none.
  int tabAt(int x, int y) const;
  // The tab's rectangle in window coordinates: each tab as wide as its text with a margin, all
  // of equal width when they would not fit otherwise. Empty outside the tabs.
  SDL_Rect tabRect(int index) const;

  // Label of the selected tab (empty when none); true.
  bool getValueText(std::string& out) const override;
  // Selects the first tab with exactly that label (notifying); false when none has it.
  bool setValueText(const std::string& value) override;
  // "tab:N" is the rectangle of tab N (from 0).
  bool partRect(const std::string& part, SDL_Rect& rect) const override;
  bool wantsRenderCache() const override;  // true
  const char* className() const override;  // "GuiTabBar"
  // Background, the tabs (the selected one raised in mSelectedColor and joined to the page
  // below), their labels.
  void render(SDL_Renderer* renderer) override;
  // A press on a tab selects it; raw events only.
  void handleEvent(GuiEvent& event) override;

  // --- Fields --------------------------------------------------------------------------------
  std::vector<Tab> mTabs;                       // tabs, left to right
  std::vector<Listener> mListeners;             // told of every change of the selection
  TTF_Font* mFont;                              // text font, not owned
  SDL_Color mTabColor{225, 225, 225, 255};      // an unselected tab
  SDL_Color mSelectedColor{255, 255, 255, 255}; // the selected tab
  SDL_Color mBorderColor{150, 150, 150, 255};   // the tabs' outline
  SDL_Color mTextColor{0, 0, 0, 255};           // labels
  int mSelected = -1;                           // selected index, -1 for none

 private:
  // Width of each tab in pixels.
  std::vector<int> tabWidths() const;
  void showSelectedPage();
  GuiTextCache mTextCache;  // the labels as drawn last
};
