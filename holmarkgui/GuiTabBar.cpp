// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiTabBar.h"

#include <algorithm>
#include <cstdlib>

#include "detail/GuiDrawing.h"

namespace {

// Lays out a row of tabs, draws them and shows the page of the selected tab while hiding the
// others. Tab rectangles are not stored: tabRect() works them out from the current labels, font
// and size, and render(), tabAt() and partRect() share that geometry. A mouse press and
// setValueText() both end in setSelectedIndex(), which swaps the pages before any listener runs.
constexpr int kTabPadding = 10;  // pixels left and right of a label
constexpr int kTabGap = 2;       // pixels between two tabs

}  // namespace

GuiTabBar::GuiTabBar(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color background,
                     TTF_Font* font)
    : GuiObject(parent, id, x, y, w, h, background), mFont(font) {}

int GuiTabBar::addTab(const std::string& label, GuiObject* page) {
  mTabs.push_back(Tab{label, page});
  // Only the first tab moves the selection off -1; listeners are not told of it.
  if (mSelected < 0) mSelected = 0;
  // Runs for each added tab, so a page added behind the selected one is hidden at once.
  showSelectedPage();
  invalidate();
  return static_cast<int>(mTabs.size()) - 1;
}

void GuiTabBar::setSelectedIndex(int index, bool notify) {
  if (index < 0 || index >= static_cast<int>(mTabs.size()) || index == mSelected) return;
  mSelected = index;
  showSelectedPage();
  invalidate();
  if (!notify) return;
  // Iterates over a copy, because a listener may add to or remove from mListeners while it runs.
  const std::vector<Listener> listeners = mListeners;
  for (const Listener& listener : listeners) listener(this, mSelected);
}

void GuiTabBar::setTabLabel(int index, const std::string& label) {
  if (index < 0 || index >= static_cast<int>(mTabs.size())) return;
  mTabs[static_cast<size_t>(index)].label = label;
  invalidate();
}

void GuiTabBar::showSelectedPage() {
  for (size_t i = 0; i < mTabs.size(); ++i) {
    GuiObject* page = mTabs[i].page;
    if (!page) continue;
    const bool hidden = static_cast<int>(i) != mSelected;
    // Pages already in the right state are skipped, so only the ones that change are redrawn.
    if (page->mHidden == hidden) continue;
    page->mHidden = hidden;
    page->invalidate();
  }
}

std::vector<int> GuiTabBar::tabWidths() const {
  std::vector<int> widths;
  if (mTabs.empty()) return widths;
  const int count = static_cast<int>(mTabs.size());
  // The gaps come off before the width is shared. A bar of 300 pixels with 4 tabs has 300 - 6 =
  // 294 left, so equal tabs get 294 / 4 = 73 each.
  const int room = std::max(0, mW - kTabGap * (count - 1));
  int total = 0;
  for (const Tab& tab : mTabs) {
    int w = 0, h = 0;
    // A label that cannot be measured counts as 0 wide and its tab keeps the padding alone, 20
    // pixels.
    if (!mFont || tab.label.empty() || TTF_SizeUTF8(mFont, tab.label.c_str(), &w, &h) != 0) w = 0;
    widths.push_back(w + 2 * kTabPadding);
    total += widths.back();
  }
  if (!mFont || total > room) std::fill(widths.begin(), widths.end(), room / count);
  return widths;
}

SDL_Rect GuiTabBar::tabRect(int index) const {
  if (index < 0 || index >= static_cast<int>(mTabs.size())) return SDL_Rect{0, 0, 0, 0};
  const std::vector<int> widths = tabWidths();
  int x = mX;
  // With widths 50 and 60 in front of it, tab 2 starts at mX + 50 + 2 + 60 + 2 = mX + 114.
  for (int i = 0; i < index; ++i) x += widths[static_cast<size_t>(i)] + kTabGap;
  return SDL_Rect{x, mY, widths[static_cast<size_t>(index)], mH};
}

int GuiTabBar::tabAt(int x, int y) const {
  for (int i = 0; i < static_cast<int>(mTabs.size()); ++i) {
    const SDL_Rect r = tabRect(i);
    // Right and bottom edges are exclusive, and a point in the gap between two tabs hits neither.
    if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return i;
  }
  return -1;
}

bool GuiTabBar::getValueText(std::string& out) const {
  out = mSelected >= 0 ? mTabs[static_cast<size_t>(mSelected)].label : std::string();
  return true;
}

bool GuiTabBar::setValueText(const std::string& value) {
  for (size_t i = 0; i < mTabs.size(); ++i) {
    if (mTabs[i].label != value) continue;
    // Returns true even if the tab was selected already; setSelectedIndex() then does nothing and
    // no listener runs.
    setSelectedIndex(static_cast<int>(i), true);
    return true;
  }
  return false;
}

bool GuiTabBar::partRect(const std::string& part, SDL_Rect& rect) const {
  const std::string prefix = "tab:";
  // A bare "tab:" is refused here, since strtol would read the empty rest as 0 and name the first
  // tab.
  if (part.compare(0, prefix.size(), prefix) != 0 || part.size() == prefix.size()) return false;
  char* end = nullptr;
  const long index = std::strtol(part.c_str() + prefix.size(), &end, 10);
  // Anything left after the digits, as in "tab:2x", makes the part unknown.
  if (*end != '\0' || index < 0 || index >= static_cast<long>(mTabs.size())) return false;
  rect = tabRect(static_cast<int>(index));
  return true;
}

bool GuiTabBar::wantsRenderCache() const { return true; }

const char* GuiTabBar::className() const { return "GuiTabBar"; }

void GuiTabBar::render(SDL_Renderer* renderer) {
  if (!renderer) return;
  GuiDrawing::ClipGuard clip(renderer);
  clip.clip(SDL_Rect{mX, mY, mW, mH});
  GuiDrawing::fill(renderer, SDL_Rect{mX, mY, mW, mH}, mBackground);
  for (int i = 0; i < static_cast<int>(mTabs.size()); ++i) {
    const bool selected = i == mSelected;
    SDL_Rect r = tabRect(i);
    // Unselected tabs sit two pixels lower; the selected one reaches the bar's bottom edge.
    if (!selected) {
      r.y += 2;
      r.h -= 2;
    }
    GuiDrawing::fill(renderer, r, selected ? mSelectedColor : mTabColor);
    SDL_SetRenderDrawColor(renderer, mBorderColor.r, mBorderColor.g, mBorderColor.b,
                           mBorderColor.a);
    SDL_RenderDrawLine(renderer, r.x, r.y + r.h - 1, r.x, r.y);
    SDL_RenderDrawLine(renderer, r.x, r.y, r.x + r.w - 1, r.y);
    SDL_RenderDrawLine(renderer, r.x + r.w - 1, r.y, r.x + r.w - 1, r.y + r.h - 1);
    if (!selected) SDL_RenderDrawLine(renderer, r.x, r.y + r.h - 1, r.x + r.w - 1, r.y + r.h - 1);
    const std::string& label = mTabs[static_cast<size_t>(i)].label;
    int tw = 0, th = 0;
    if (mFont && TTF_SizeUTF8(mFont, label.c_str(), &tw, &th) != 0) tw = 0;
    // Centres the label, but never closer than 2 pixels to the left edge: a 60 pixel label in an
    // 80 pixel tab starts 10 pixels in, one wider than the tab starts 2 in.
    const int x = r.x + std::max(2, (r.w - tw) / 2);
    GuiDrawing::drawLine(mTextCache, renderer, mFont, label, mTextColor, x, r.y, r.h,
                         std::max(0, r.w - 4));
  }
  mTextCache.sweep();
}

void GuiTabBar::handleEvent(GuiEvent& event) {
  if (event.type != GE_RawSDL || !event.raw) return;
  const SDL_Event& raw = *event.raw;
  if (raw.type != SDL_MOUSEBUTTONDOWN || raw.button.button != SDL_BUTTON_LEFT) return;
  const int index = tabAt(raw.button.x, raw.button.y);
  if (index >= 0) setSelectedIndex(index, true);
}
